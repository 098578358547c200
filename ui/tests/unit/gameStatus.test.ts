// The rules of the play control: labels, status texts, percentages, and how
// each change replaces the game status.
import { describe, expect, it } from 'vitest';
import {
  type GameStatus,
  buttonLabel,
  initialGameStatus,
  isButtonEnabled,
  percentOf,
  reduceGameStatus,
  statusLine,
} from '../../src/logic/gameStatus';

const status = (fields: Partial<GameStatus>): GameStatus => ({ ...initialGameStatus, ...fields });

describe('percentage', () => {
  it.each([
    [1, 3, 33],
    [1, 2, 50],
    [2, 3, 67],
    [0, 0, 0],
    [5, 0, 0],
    [29, 200, 15],
    [3, 3, 100],
  ])('%i of %i is %i%%', (progress, total, percent) => {
    expect(percentOf(progress, total)).toBe(percent);
  });
});

describe('button', () => {
  it.each([
    ['checking', null, 'Play', false],
    ['not_installed', null, 'Download', true],
    ['update_available', null, 'Update', true],
    ['up_to_date', null, 'Play', true],
    ['downloading', 'not_installed', 'Downloading…', false],
    ['extracting', 'not_installed', 'Downloading…', false],
    ['downloading', 'update_available', 'Updating…', false],
    ['extracting', 'update_available', 'Updating…', false],
    ['downloading', 'up_to_date', 'Play', false],
    ['error', 'not_installed', 'Download', true],
    ['error', 'update_available', 'Update', true],
    ['error', null, 'Play', true],
    ['up_to_date', 'update_available', 'Play', true],
  ])('in %s begun from %s reads %s (enabled: %s)', (phase, priorPhase, label, enabled) => {
    const s = status({ phase, priorPhase });
    expect(buttonLabel(s)).toBe(label);
    expect(isButtonEnabled(s)).toBe(enabled);
  });
});

describe('status line', () => {
  it.each([
    [status({ phase: 'checking' }), { kind: 'text', text: 'Checking for updates…' }],
    [status({ phase: 'update_available', latestVersion: '1.4.0' }), { kind: 'text', text: 'Update available — v1.4.0' }],
    [status({ phase: 'not_installed' }), { kind: 'text', text: 'Not installed' }],
    [status({ phase: 'up_to_date', localVersion: '1.3.2' }), { kind: 'text', text: 'Up to date — v1.3.2' }],
    [status({ phase: 'up_to_date' }), { kind: 'text', text: 'Up to date — v' }],
    [status({ phase: 'error', message: 'HTTP 404 fetching x' }), { kind: 'error', text: 'HTTP 404 fetching x' }],
    [
      status({ phase: 'extracting', progress: 2, total: 3, message: 'Extracting data.pak' }),
      { kind: 'progress', label: 'Extracting data.pak', percent: 67 },
    ],
  ])('%#', (s, line) => {
    expect(statusLine(s, null)).toEqual(line);
  });

  it('shows a launch error as an error, whatever the phase', () => {
    expect(statusLine(status({ phase: 'up_to_date' }), 'Failed to launch game: gone')).toEqual({
      kind: 'error',
      text: 'Failed to launch game: gone',
    });
  });
});

describe('game status changes', () => {
  const checked = status({ phase: 'update_available', localVersion: '1.0', latestVersion: '1.2' });

  it('takes a check answer whole and a failed check as up to date', () => {
    const result = { status: 'not_installed' as const, local_version: '', latest_version: '1.2' };
    const dirty = status({ phase: 'error', priorPhase: 'update_available', progress: 9, total: 10, message: 'x' });
    expect(reduceGameStatus(dirty, { type: 'checked', result })).toEqual(
      status({ phase: 'not_installed', latestVersion: '1.2' }),
    );
    expect(reduceGameStatus(status({ latestVersion: 'kept' }), { type: 'check_failed' })).toEqual(
      status({ phase: 'up_to_date', latestVersion: 'kept' }),
    );
  });

  it('starts a download from the current phase, and a retry from the failed run’s', () => {
    const started = reduceGameStatus(checked, { type: 'download_started' });
    expect(started).toEqual({ ...checked, phase: 'downloading', priorPhase: 'update_available', message: 'Starting…' });

    const failed = reduceGameStatus(started, { type: 'download_failed', message: 'error sending request' });
    expect(failed).toEqual({ ...started, phase: 'error', message: 'error sending request' });
    expect(reduceGameStatus(failed, { type: 'download_started' }).priorPhase).toBe('update_available');
  });

  it('replaces progress fields from each event and turns done into up to date', () => {
    const started = reduceGameStatus(checked, { type: 'download_started' });
    const event = { phase: 'downloading', progress: 10, total: 0, message: 'Downloading 1.2 patch' };
    const running = reduceGameStatus(started, { type: 'progress', event });
    expect(running).toEqual({ ...started, phase: 'downloading', progress: 10, total: 0, message: 'Downloading 1.2 patch' });

    const done = reduceGameStatus(running, { type: 'progress', event: { phase: 'done', progress: 1, total: 1, message: 'Done' } });
    expect(done).toEqual({ ...running, phase: 'up_to_date', localVersion: '1.2', progress: 0, total: 0, message: '' });
  });
});
