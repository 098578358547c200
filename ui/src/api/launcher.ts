// The launcher's own update, restart and version, served by host modules.
import { invoke, openChannel } from '../ipc';
import type { LauncherUpdate } from './types';

/** null when no newer launcher is published. */
export function checkLauncherUpdate(): Promise<LauncherUpdate | null> {
  return invoke('plugin:updater|check');
}

/** Downloads and verifies the package; resolves with the package's handle. */
export async function downloadLauncherUpdate(rid: number): Promise<number> {
  // Progress is not shown, but the host wants a channel to report it on.
  const channel = openChannel(() => undefined);
  try {
    return await invoke<number>('plugin:updater|download', { rid, onEvent: channel.token });
  } finally {
    channel.close();
  }
}

export function installLauncherUpdate(updateRid: number, bytesRid: number): Promise<unknown> {
  return invoke('plugin:updater|install', { updateRid, bytesRid });
}

/** Drops a handle the backend keeps for the page, such as a downloaded package. */
export function closeResource(rid: number): Promise<unknown> {
  return invoke('plugin:resources|close', { rid });
}

export function restartLauncher(): Promise<unknown> {
  return invoke('plugin:process|restart');
}

export function launcherVersion(): Promise<string> {
  return invoke('plugin:app|version');
}
