// Once per page: look for a newer launcher, fetch it at once, and offer it.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  checkLauncherUpdate,
  closeResource,
  downloadLauncherUpdate,
  installLauncherUpdate,
  restartLauncher,
} from '../api/launcher';
import { type HeldHandles, createHeldHandles } from '../logic/heldHandles';

export interface PendingLauncherUpdate {
  updateRid: number;
  bytesRid: number;
}

async function fetchLauncherUpdate(handles: HeldHandles): Promise<PendingLauncherUpdate | null> {
  const update = await checkLauncherUpdate();
  if (!update) return null;
  handles.hold(update.rid);
  let bytesRid: number;
  try {
    bytesRid = await downloadLauncherUpdate(update.rid);
  } catch (error) {
    // Without its package the found update is of no use to this page.
    handles.release(update.rid);
    throw error;
  }
  handles.hold(bytesRid);
  return { updateRid: update.rid, bytesRid };
}

export function useLauncherUpdate(): {
  pending: PendingLauncherUpdate | null;
  apply(): void;
} {
  const [pending, setPending] = useState<PendingLauncherUpdate | null>(null);
  const applying = useRef(false);

  useEffect(() => {
    let live = true;
    // The backend keeps the package (up to 512 MiB) until the page closes its
    // handle. The banner keeps it while shown, so a failed install can be
    // pressed again; a page that goes lets go of the update.
    const handles = createHeldHandles(closeResource);
    // A reload or a closing window leaves without unmounting.
    const onPageHide = (event: PageTransitionEvent) => {
      if (!event.persisted) handles.releaseAll();
    };
    window.addEventListener('pagehide', onPageHide);
    // Every failure here is silent: no banner this run, the next start tries again.
    fetchLauncherUpdate(handles)
      .then((ready) => {
        if (live && ready) setPending(ready);
      })
      .catch(() => undefined);
    return () => {
      live = false;
      window.removeEventListener('pagehide', onPageHide);
      handles.releaseAll();
    };
  }, []);

  const apply = useCallback(() => {
    if (!pending || applying.current) return;
    applying.current = true;
    installLauncherUpdate(pending.updateRid, pending.bytesRid)
      .then(() => restartLauncher())
      .catch(() => undefined)
      .finally(() => {
        applying.current = false;
      });
  }, [pending]);

  return { pending, apply };
}
