// The home screen's game status: one record, replaced as a whole on each change.
import type { UpdateProgress, VersionCheckResult } from '../api/types';

export type Phase =
  | 'checking'
  | 'not_installed'
  | 'update_available'
  | 'up_to_date'
  | 'downloading'
  | 'extracting'
  | 'error'
  | (string & {});

export interface GameStatus {
  phase: Phase;
  /** Phase in which the current or last download began; only the label reads it. */
  priorPhase: Phase | null;
  localVersion: string;
  latestVersion: string;
  progress: number;
  total: number;
  message: string;
}

export const initialGameStatus: GameStatus = {
  phase: 'checking',
  priorPhase: null,
  localVersion: '',
  latestVersion: '',
  progress: 0,
  total: 0,
  message: '',
};

export type GameAction =
  | { type: 'checked'; result: VersionCheckResult }
  | { type: 'check_failed' }
  | { type: 'progress'; event: UpdateProgress }
  | { type: 'download_started' }
  | { type: 'download_failed'; message: string };

export function reduceGameStatus(status: GameStatus, action: GameAction): GameStatus {
  switch (action.type) {
    case 'checked':
      return {
        phase: action.result.status,
        priorPhase: null,
        localVersion: action.result.local_version,
        latestVersion: action.result.latest_version,
        progress: 0,
        total: 0,
        message: '',
      };
    case 'check_failed':
      return { ...status, phase: 'up_to_date' };
    case 'progress':
      return applyProgress(status, action.event);
    case 'download_started':
      return {
        ...status,
        phase: 'downloading',
        // A retry after a failure keeps the phase the failed download began in.
        priorPhase: status.phase === 'error' ? status.priorPhase : status.phase,
        progress: 0,
        total: 0,
        message: 'Starting…',
      };
    case 'download_failed':
      return { ...status, phase: 'error', message: action.message };
  }
}

function applyProgress(status: GameStatus, event: UpdateProgress): GameStatus {
  if (event.phase === 'done') {
    return {
      ...status,
      phase: 'up_to_date',
      localVersion: status.latestVersion,
      progress: 0,
      total: 0,
      message: '',
    };
  }
  return {
    ...status,
    phase: event.phase,
    progress: event.progress,
    total: event.total,
    message: event.message,
  };
}

const BUSY_PHASES: readonly Phase[] = ['checking', 'downloading', 'extracting'];
const RUNNING_PHASES: readonly Phase[] = ['downloading', 'extracting'];

export function isButtonEnabled(status: GameStatus): boolean {
  return !BUSY_PHASES.includes(status.phase);
}

export function isDownloading(status: GameStatus): boolean {
  return RUNNING_PHASES.includes(status.phase);
}

/** A press in these phases starts a download rather than the game. */
export function pressStartsDownload(phase: Phase): boolean {
  return phase === 'not_installed' || phase === 'update_available' || phase === 'error';
}

export function buttonLabel(status: GameStatus): string {
  const running = isDownloading(status);
  const labelPhase = running || status.phase === 'error' ? status.priorPhase : status.phase;
  if (labelPhase === 'not_installed') return running ? 'Downloading…' : 'Download';
  if (labelPhase === 'update_available') return running ? 'Updating…' : 'Update';
  return 'Play';
}

/** Whole percent of the step, rounded half up; 0 while the total is unknown. */
export function percentOf(progress: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.round((progress * 100) / total);
}

export type StatusLine =
  | { kind: 'text'; text: string }
  | { kind: 'error'; text: string }
  | { kind: 'progress'; label: string; percent: number };

export function statusLine(status: GameStatus, launchError: string | null): StatusLine {
  if (launchError !== null) return { kind: 'error', text: launchError };
  switch (status.phase) {
    case 'checking':
      return { kind: 'text', text: 'Checking for updates…' };
    case 'downloading':
    case 'extracting':
      return { kind: 'progress', label: status.message, percent: percentOf(status.progress, status.total) };
    case 'update_available':
      return { kind: 'text', text: `Update available — v${status.latestVersion}` };
    case 'not_installed':
      return { kind: 'text', text: 'Not installed' };
    case 'error':
      return { kind: 'error', text: status.message };
    default:
      return { kind: 'text', text: `Up to date — v${status.localVersion}` };
  }
}
