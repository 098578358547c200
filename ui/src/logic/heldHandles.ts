/**
 * Backend handles (rids) the page keeps for one purpose, such as a found
 * launcher update and its downloaded package. Each is closed at most once:
 * alone by `release`, or with the rest by `releaseAll` when the purpose is
 * given up; a handle that arrives after that is closed as soon as it is held.
 */
export interface HeldHandles {
  hold(rid: number): void;
  release(rid: number): void;
  releaseAll(): void;
}

export function createHeldHandles(close: (rid: number) => Promise<unknown>): HeldHandles {
  const held = new Set<number>();
  let givenUp = false;

  const release = (rid: number) => {
    if (!held.delete(rid)) return;
    // A handle the backend no longer knows is as good as closed.
    close(rid).catch(() => undefined);
  };

  return {
    hold(rid) {
      held.add(rid);
      if (givenUp) release(rid);
    },
    release,
    releaseAll() {
      givenUp = true;
      for (const rid of [...held]) release(rid);
    },
  };
}
