// Typed calls of the launcher's ten commands. Each rejects with the
// command's failure text as the host delivered it.
import { invoke } from '../ipc';
import type { SessionResult, VersionCheckResult } from './types';

export const UPDATE_PROGRESS_EVENT = 'update_progress';

export function login(email: string, password: string): Promise<SessionResult> {
  return invoke('login', { args: { email, password } });
}

export function logout(token: string): Promise<null> {
  return invoke('logout', { token });
}

export function validateSession(token: string): Promise<unknown> {
  return invoke('validate_session', { token });
}

export function storeToken(token: string, username: string): Promise<null> {
  return invoke('store_token', { token, username });
}

export function loadToken(): Promise<SessionResult | null> {
  return invoke('load_token');
}

export function deleteToken(): Promise<null> {
  return invoke('delete_token');
}

export function launchGame(installDir: string, sessionToken: string): Promise<null> {
  return invoke('launch_game', { installDir, sessionToken });
}

export function checkVersion(installDir: string): Promise<VersionCheckResult> {
  return invoke('check_version', { installDir });
}

/** Resolves once the whole update has finished; progress arrives as events. */
export function downloadUpdate(installDir: string): Promise<null> {
  return invoke('download_update', { installDir });
}

export function getDefaultInstallDir(): Promise<string> {
  return invoke('get_default_install_dir');
}
