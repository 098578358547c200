// A value whose every change is applied at once, but which is drawn at most
// once per animation frame when asked to. Progress events can come thousands
// of times a second; the screen only needs the newest one per frame.
import { useCallback, useEffect, useRef, useState } from 'react';

export enum Draw {
  Now,
  NextFrame,
}

function scheduleFrame(callback: () => void): () => void {
  if (typeof window.requestAnimationFrame === 'function') {
    const id = window.requestAnimationFrame(callback);
    return () => window.cancelAnimationFrame(id);
  }
  const id = window.setTimeout(callback, 16);
  return () => window.clearTimeout(id);
}

export function useFrameDrawnState<T>(initial: T): {
  drawn: T;
  current: () => T;
  set(next: T, draw: Draw): void;
} {
  const latest = useRef(initial);
  const [drawn, setDrawn] = useState(initial);
  const cancelFrame = useRef<(() => void) | null>(null);

  const flush = useCallback(() => {
    cancelFrame.current?.();
    cancelFrame.current = null;
    setDrawn(latest.current);
  }, []);

  const set = useCallback(
    (next: T, draw: Draw) => {
      latest.current = next;
      if (draw === Draw.Now) {
        flush();
        return;
      }
      if (cancelFrame.current) return;
      cancelFrame.current = scheduleFrame(() => {
        cancelFrame.current = null;
        setDrawn(latest.current);
      });
    },
    [flush],
  );

  useEffect(() => () => cancelFrame.current?.(), []);

  const current = useCallback(() => latest.current, []);
  return { drawn, current, set };
}
