// Records that cross the command boundary, in the host's own member names.

export interface SessionResult {
  token: string;
  username: string;
}

export type VersionStatus = 'not_installed' | 'update_available' | 'up_to_date';

export interface VersionCheckResult {
  status: VersionStatus;
  local_version: string;
  latest_version: string;
}

export interface UpdateProgress {
  phase: string;
  progress: number;
  total: number;
  message: string;
}

/** What the launcher self-update check hands back when a newer launcher exists. */
export interface LauncherUpdate {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
  rawJson?: unknown;
}

export interface NewsItem {
  id: string | number;
  slug: string;
  title: string;
  excerpt: string;
  category: string;
  image_url: string;
  published_at: string;
}

export interface Article {
  title: string;
  category: string;
  image_url: string;
  published_at: string;
  content: string;
}
