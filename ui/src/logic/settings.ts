// The player's two settings, kept in the page's local storage as strings.

const INSTALL_DIR = 'installDir';
const AUTO_UPDATE = 'autoUpdate';

function read(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** The directory as typed; empty means the default directory. */
export function storedInstallDir(): string {
  return read(INSTALL_DIR) ?? '';
}

/** On unless the stored value is exactly "false". */
export function autoUpdateEnabled(): boolean {
  return read(AUTO_UPDATE) !== 'false';
}

export function saveSettings(installDir: string, autoUpdate: boolean): void {
  window.localStorage.setItem(INSTALL_DIR, installDir);
  window.localStorage.setItem(AUTO_UPDATE, autoUpdate ? 'true' : 'false');
}
