// Once per page: look for a newer launcher, fetch it at once, and offer it.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  checkLauncherUpdate,
  downloadLauncherUpdate,
  installLauncherUpdate,
  restartLauncher,
} from '../api/launcher';

export interface PendingLauncherUpdate {
  updateRid: number;
  bytesRid: number;
}

async function fetchLauncherUpdate(): Promise<PendingLauncherUpdate | null> {
  const update = await checkLauncherUpdate();
  if (!update) return null;
  const bytesRid = await downloadLauncherUpdate(update.rid);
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
    // Every failure here is silent: no banner this run, the next start tries again.
    fetchLauncherUpdate()
      .then((ready) => {
        if (live && ready) setPending(ready);
      })
      .catch(() => undefined);
    return () => {
      live = false;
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
