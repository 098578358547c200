// The home screen's play control against a fake host: checks, downloads,
// progress events, automatic updates and launches.
import { act, fireEvent, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { VersionCheckResult } from '../../src/api/types';
import { FakeBridge, deferred, quietBridge } from '../support/fakeBridge';
import { SESSION, renderHome } from '../support/renderHome';

const NOT_INSTALLED: VersionCheckResult = { status: 'not_installed', local_version: '', latest_version: '1.2.0' };
const UPDATE: VersionCheckResult = { status: 'update_available', local_version: '1.1.0', latest_version: '1.2.0' };
const CURRENT: VersionCheckResult = { status: 'up_to_date', local_version: '1.2.0', latest_version: '1.2.0' };

const playButton = () => document.querySelector('.play-button') as HTMLButtonElement;
const statusText = () => document.querySelector('.home-footer .play-control')!.textContent!.replace(playButton().textContent!, '');

function progressEvent(phase: string, progress: number, total: number, message: string) {
  return { phase, progress, total, message };
}

/** A bridge whose check answers come from a list, and whose downloads wait for the test. */
function gameBridge(checks: (VersionCheckResult | string)[]) {
  const downloads: { installDir: unknown; finish: ReturnType<typeof deferred<null>> }[] = [];
  const bridge = quietBridge()
    .on('check_version', () => {
      const next = checks.length > 1 ? checks.shift()! : checks[0];
      if (typeof next === 'string') throw next;
      return next;
    })
    .on('download_update', (args) => {
      const finish = deferred<null>();
      downloads.push({ installDir: args.installDir, finish });
      return finish.promise;
    })
    .install();
  return { bridge, downloads };
}

/** A fresh machine's home, its Download pressed and the download under way. */
async function downloadStarted() {
  const game = gameBridge([NOT_INSTALLED]);
  const { user } = renderHome();
  await waitFor(() => expect(playButton().textContent).toBe('Download'));
  await user.click(playButton());
  await waitFor(() => expect(game.downloads).toHaveLength(1));
  return game;
}

async function emit(bridge: FakeBridge, ...events: ReturnType<typeof progressEvent>[]) {
  await act(async () => {
    for (const event of events) bridge.emit('update_progress', event);
    await new Promise((resolve) => requestAnimationFrame(resolve));
  });
}

describe('play control', () => {
  it('walks a fresh machine from checking to installed', async () => {
    const check = deferred<VersionCheckResult>();
    const { bridge, downloads } = gameBridge([NOT_INSTALLED, CURRENT]);
    bridge.on('check_version', () => check.promise);
    const { user } = renderHome();

    expect(playButton().textContent).toBe('Play');
    expect(playButton().disabled).toBe(true);
    expect(statusText()).toBe('Checking for updates…');
    await waitFor(() => expect(bridge.callsOf('check_version')).toEqual([{ installDir: '/opt/orlix/client' }]));
    expect(bridge.listenerCount('update_progress')).toBe(1);
    check.resolve(NOT_INSTALLED);

    await waitFor(() => expect(statusText()).toBe('Not installed'));
    expect(playButton().textContent).toBe('Download');
    await user.click(playButton());

    await waitFor(() => expect(playButton().textContent).toBe('Downloading…'));
    expect(playButton().disabled).toBe(true);
    expect(statusText()).toBe('Starting…0%');
    expect(downloads.map((d) => d.installDir)).toEqual(['/opt/orlix/client']);

    await emit(bridge, progressEvent('downloading', 0, 0, 'Fetching update metadata…'));
    expect(statusText()).toBe('Fetching update metadata…0%');
    await emit(bridge, progressEvent('downloading', 1, 3, 'Downloading 1.2.0 base'));
    expect(statusText()).toBe('Downloading 1.2.0 base33%');
    await emit(bridge, progressEvent('extracting', 2, 3, 'Extracting Orlix.exe'));
    expect(statusText()).toBe('Extracting Orlix.exe67%');
    expect(playButton().textContent).toBe('Downloading…');

    bridge.on('check_version', () => CURRENT);
    await emit(bridge, progressEvent('done', 3, 3, 'Done'));
    expect(statusText()).toBe('Up to date — v1.2.0');
    expect(playButton().textContent).toBe('Play');
    expect(playButton().disabled).toBe(false);
    await waitFor(() => expect(bridge.callsOf('check_version')).toHaveLength(2));
    downloads[0].finish.resolve(null);
  });

  it('checks again quietly after done and continues an installation left behind', async () => {
    const { bridge, downloads } = await downloadStarted();

    const recheck = deferred<VersionCheckResult>();
    bridge.on('check_version', () => recheck.promise);
    await emit(bridge, progressEvent('done', 0, 0, 'Done'));
    expect(statusText()).toBe('Up to date — v1.2.0');
    recheck.resolve({ status: 'update_available', local_version: '1.0.0', latest_version: '1.2.0' });
    downloads[0].finish.resolve(null);

    await waitFor(() => expect(downloads).toHaveLength(2));
    expect(playButton().textContent).toBe('Updating…');
    expect(statusText()).toBe('Starting…0%');
  });

  it('does not repeat by itself a run that left the installed version where it was', async () => {
    const { bridge, downloads } = gameBridge([UPDATE]);
    renderHome();
    await waitFor(() => expect(downloads).toHaveLength(1));

    await emit(bridge, progressEvent('done', 0, 0, 'Done'));
    downloads[0].finish.resolve(null);
    await waitFor(() => expect(bridge.callsOf('check_version')).toHaveLength(2));
    await waitFor(() => expect(statusText()).toBe('Update available — v1.2.0'));
    await new Promise((r) => setTimeout(r, 20));

    expect(downloads).toHaveLength(1);
    expect(playButton().textContent).toBe('Update');
    expect(playButton().disabled).toBe(false);
  });

  it.each([
    [null, true],
    ['true', true],
    ['False', true],
    ['FALSE', true],
    ['0', true],
    ['', true],
    ['false ', true],
    ['false', false],
  ])('updates by itself with autoUpdate %j: %s', async (stored, automatic) => {
    if (stored !== null) localStorage.setItem('autoUpdate', stored);
    const { bridge, downloads } = gameBridge([UPDATE]);
    renderHome();
    await waitFor(() => expect(bridge.callsOf('check_version')).toHaveLength(1));

    if (automatic) {
      await waitFor(() => expect(playButton().textContent).toBe('Updating…'));
      expect(downloads).toHaveLength(1);
      return;
    }
    await waitFor(() => expect(statusText()).toBe('Update available — v1.2.0'));
    await new Promise((r) => setTimeout(r, 20));
    expect(playButton().textContent).toBe('Update');
    expect(downloads).toHaveLength(0);
  });

  it('treats a failed check as up to date with no version', async () => {
    gameBridge(['HTTP 500 fetching https://content/version-history.json']);
    renderHome();

    await waitFor(() => expect(statusText()).toBe('Up to date — v'));
    expect(playButton().textContent).toBe('Play');
    expect(playButton().disabled).toBe(false);
  });

  it('shows a failed download in the status line and starts again on the next press', async () => {
    localStorage.setItem('autoUpdate', 'false');
    const { downloads } = gameBridge([UPDATE]);
    const { user } = renderHome();
    await waitFor(() => expect(playButton().textContent).toBe('Update'));
    await user.click(playButton());
    await waitFor(() => expect(downloads).toHaveLength(1));

    downloads[0].finish.reject('error sending request for url (https://content/windows/1.2.0.zip)');
    await waitFor(() => expect(statusText()).toBe('error sending request for url (https://content/windows/1.2.0.zip)'));
    expect(document.querySelector('.status-error')).not.toBeNull();
    expect(playButton().textContent).toBe('Update');
    expect(playButton().disabled).toBe(false);

    await user.click(playButton());
    await waitFor(() => expect(downloads).toHaveLength(2));
    expect(playButton().textContent).toBe('Updating…');
  });

  it('launches with the stored directory as typed and the session token; a failure shows until the next press', async () => {
    localStorage.setItem('installDir', '/games/orlix ');
    let launches = 0;
    const bridge = gameBridge([CURRENT]).bridge.on('launch_game', () => {
      launches += 1;
      if (launches === 1) throw 'Failed to launch game: No such file or directory (os error 2)';
      return new Promise(() => undefined);
    });
    const { user } = renderHome();
    await waitFor(() => expect(statusText()).toBe('Up to date — v1.2.0'));
    await user.click(playButton());

    await waitFor(() => expect(statusText()).toBe('Failed to launch game: No such file or directory (os error 2)'));
    expect(bridge.callsOf('launch_game')).toEqual([{ installDir: '/games/orlix ', sessionToken: SESSION.token }]);
    expect(bridge.callsOf('get_default_install_dir')).toEqual([]);
    expect(bridge.callsOf('check_version')).toEqual([{ installDir: '/games/orlix ' }]);

    await user.click(playButton());
    expect(statusText()).toBe('Up to date — v1.2.0');
    expect(bridge.callsOf('launch_game')).toHaveLength(2);
  });

  type User = ReturnType<typeof renderHome>['user'];
  // How the second press follows the first: before React can redraw the
  // button, or once the backend has been asked.
  const pressTwice: [string, (user: User, asked: () => number) => Promise<void>][] = [
    [
      'two clicks before a redraw',
      async () => {
        act(() => {
          fireEvent.click(playButton());
          fireEvent.click(playButton());
        });
      },
    ],
    [
      'a second click while the call is out',
      async (user, asked) => {
        await user.click(playButton());
        await waitFor(() => expect(asked()).toBe(1));
        await user.click(playButton());
      },
    ],
  ];

  describe.each<[string, VersionCheckResult, string, string, 'answered' | 'failed', boolean]>([
    ['Download', NOT_INSTALLED, 'Download', 'download_update', 'failed', false],
    ['Update', UPDATE, 'Update', 'download_update', 'failed', false],
    ['retry after a failed download', UPDATE, 'Update', 'download_update', 'failed', true],
    ['Play, the game started', CURRENT, 'Play', 'launch_game', 'answered', false],
    ['Play, the launch failed', CURRENT, 'Play', 'launch_game', 'failed', false],
  ])('%s', (_, check, label, cmd, answer, afterFailure) => {
    it.each(pressTwice)('asks once for %s, and once more at the press after the answer', async (_when, press) => {
      localStorage.setItem('autoUpdate', 'false');
      const answers: ReturnType<typeof deferred<null>>[] = [];
      const bridge = gameBridge([check]).bridge.on(cmd, () => {
        const answerLater = deferred<null>();
        answers.push(answerLater);
        return answerLater.promise;
      });
      const { user } = renderHome();
      // "Play" is also the label of the disabled button while checking.
      await waitFor(() => expect([playButton().textContent, playButton().disabled]).toEqual([label, false]));
      if (afterFailure) {
        await user.click(playButton());
        await waitFor(() => expect(answers).toHaveLength(1));
        answers[0].reject('error sending request');
        await waitFor(() => expect(statusText()).toBe('error sending request'));
      }
      const before = bridge.commandOrder().length;
      const sincePress = () => bridge.commandOrder().slice(before);
      const asked = () => sincePress().filter((name) => name === cmd).length;

      await press(user, asked);
      await waitFor(() => expect(asked()).toBe(1));
      await new Promise((r) => setTimeout(r, 20));
      expect(sincePress()).toEqual(['get_default_install_dir', cmd]);

      const first = answers[answers.length - 1];
      if (answer === 'failed') first.reject('Failed: the first attempt');
      else first.resolve(null);
      await waitFor(() => expect(playButton().disabled).toBe(false));
      await new Promise((r) => setTimeout(r, 20));
      await user.click(playButton());
      await waitFor(() => expect(asked()).toBe(2));
      expect(sincePress()).toEqual(['get_default_install_dir', cmd, 'get_default_install_dir', cmd]);
    });
  });

  it('draws a burst of events once, with the newest record', async () => {
    const { bridge } = await downloadStarted();

    let drawnDuringBurst = '';
    await act(async () => {
      for (let n = 1; n <= 5000; n++) bridge.emit('update_progress', progressEvent('downloading', n, 10000, `chunk ${n}`));
      drawnDuringBurst = statusText();
      await new Promise((resolve) => requestAnimationFrame(resolve));
    });

    expect(drawnDuringBurst).toBe('Starting…0%');
    expect(statusText()).toBe('chunk 500050%');
    const fill = document.querySelector('.progress-fill') as HTMLElement;
    expect(fill.style.width).toBe('50%');
  });

  it('stops listening when the home screen goes', async () => {
    const { bridge } = gameBridge([CURRENT]);
    const { unmount } = renderHome();
    await waitFor(() => expect(bridge.listenerCount('update_progress')).toBe(1));
    unmount();
    expect(bridge.listenerCount('update_progress')).toBe(0);
  });
});
