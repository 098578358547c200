// The interface root: splash, session restore, sign-in completion, sign-out
// and the launcher update banner.
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { App } from '../../src/App';
import { type Handler, deferred, quietBridge } from '../support/fakeBridge';

const STORED = { token: 'tok-stored', username: 'player@example.com' };

function renderApp() {
  const view = render(<App />);
  return { ...view, splash: () => view.container.querySelector('.splash') };
}

describe('session restore', () => {
  it('shows the splash, then the sign-in screen when nothing is stored', async () => {
    const loaded = deferred<null>();
    const bridge = quietBridge().on('load_token', () => loaded.promise).install();
    const app = renderApp();

    expect(app.splash()).not.toBeNull();
    expect(app.container.textContent).toBe('');
    loaded.resolve(null);

    expect(await screen.findByText('Sign in to continue')).toBeTruthy();
    expect(app.splash()).toBeNull();
    expect(bridge.callsOf('validate_session')).toEqual([]);
  });

  it('deletes a refused session, logs it and asks to sign in', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const bridge = quietBridge()
      .on('load_token', () => STORED)
      .on('validate_session', () => Promise.reject('Session invalid or expired.'))
      .install();
    renderApp();

    expect(await screen.findByText('Sign in to continue')).toBeTruthy();
    expect(bridge.callsOf('validate_session')).toEqual([{ token: 'tok-stored' }]);
    expect(error).toHaveBeenCalledWith('[auth] validate_session failed:', 'Session invalid or expired.');
    await waitFor(() => expect(bridge.callsOf('delete_token')).toHaveLength(1));
  });

  it('keeps the stored session when validation succeeds, as it does with the service unreachable', async () => {
    const bridge = quietBridge().on('load_token', () => STORED).install();
    renderApp();

    expect(await screen.findByRole('button', { name: 'Sign Out' })).toBeTruthy();
    expect(bridge.callsOf('delete_token')).toEqual([]);
  });

  it('logs a failed load and asks to sign in', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    quietBridge()
      .on('load_token', () => Promise.reject('Credential store unavailable'))
      .install();
    renderApp();

    expect(await screen.findByText('Sign in to continue')).toBeTruthy();
    expect(error).toHaveBeenCalledWith('[auth] load_token failed:', 'Credential store unavailable');
  });
});

describe('sign-in completion and sign-out', () => {
  async function signIn(user: ReturnType<typeof userEvent.setup>) {
    await user.type(await screen.findByLabelText('Email'), 'player@example.com');
    await user.type(screen.getByLabelText('Password'), 'secret');
    await user.click(screen.getByRole('button', { name: 'Sign In' }));
  }

  it('shows the home screen even when storing the session fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const bridge = quietBridge()
      .on('login', () => ({ token: 'tok-new', username: 'player@example.com' }))
      .on('store_token', () => Promise.reject('Access denied. (os error 5)'))
      .install();
    const user = userEvent.setup();
    renderApp();
    await signIn(user);

    expect(await screen.findByRole('button', { name: 'Sign Out' })).toBeTruthy();
    expect(bridge.callsOf('store_token')).toEqual([{ token: 'tok-new', username: 'player@example.com' }]);
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith('[auth] store_token failed:', 'Access denied. (os error 5)'),
    );
  });

  it('signs out at once even while logout hangs, and still deletes the stored session', async () => {
    const bridge = quietBridge()
      .on('load_token', () => STORED)
      .on('logout', () => new Promise(() => undefined))
      .install();
    const user = userEvent.setup();
    renderApp();
    await user.click(await screen.findByRole('button', { name: 'Sign Out' }));

    expect(screen.getByText('Sign in to continue')).toBeTruthy();
    expect(bridge.callsOf('logout')).toEqual([{ token: 'tok-stored' }]);
    await waitFor(() => expect(bridge.callsOf('delete_token')).toHaveLength(1));
  });

  it('never lets a slow sign-out delete the session of the sign-in after it', async () => {
    const deleting = deferred<null>();
    const credential: string[] = [];
    const bridge = quietBridge()
      .on('load_token', () => STORED)
      .on('delete_token', async () => {
        await deleting.promise;
        credential.push('delete');
        return null;
      })
      .on('store_token', (args) => {
        credential.push(`store ${String(args.token)}`);
        return null;
      })
      .on('login', () => ({ token: 'tok-new', username: 'player@example.com' }))
      .install();
    const user = userEvent.setup();
    renderApp();
    await user.click(await screen.findByRole('button', { name: 'Sign Out' }));
    await signIn(user);
    expect(await screen.findByRole('button', { name: 'Sign Out' })).toBeTruthy();

    expect(bridge.callsOf('store_token')).toEqual([]);
    deleting.resolve(null);
    await waitFor(() => expect(credential).toEqual(['delete', 'store tok-new']));
  });
});

describe('launcher update banner', () => {
  const HANDLE = { rid: 7, currentVersion: '0.1.9', version: '0.2.0', date: null, body: null, rawJson: {} };

  it('appears with the first screen once the new launcher is downloaded, never on the splash', async () => {
    const loaded = deferred<null>();
    const bridge = quietBridge()
      .on('load_token', () => loaded.promise)
      .on('plugin:updater|check', () => HANDLE)
      .on('plugin:updater|download', () => 42)
      .install();
    const app = renderApp();
    await waitFor(() => expect(bridge.callsOf('plugin:updater|download')).toHaveLength(1));

    expect(app.splash()).not.toBeNull();
    expect(screen.queryByText('A launcher update is ready —')).toBeNull();
    loaded.resolve(null);

    expect(await screen.findByText('A launcher update is ready —')).toBeTruthy();
    expect(screen.getByText('Sign in to continue')).toBeTruthy();
    const download = bridge.callsOf('plugin:updater|download')[0];
    expect(download.rid).toBe(7);
    expect(String(download.onEvent)).toMatch(/^__CHANNEL__:\d+$/);
    expect(bridge.commandOrder().slice(0, 2)).toEqual(['plugin:updater|check', 'load_token']);
  });

  it('installs, then restarts; a failed install keeps the banner and asks no restart', async () => {
    let installs = 0;
    const bridge = quietBridge()
      .on('plugin:updater|check', () => HANDLE)
      .on('plugin:updater|download', () => 42)
      .on('plugin:updater|install', () => {
        installs += 1;
        if (installs === 1) throw 'Failed to write installer';
        return null;
      })
      .on('plugin:process|restart', () => null)
      .install();
    const user = userEvent.setup();
    renderApp();
    const restart = await screen.findByRole('button', { name: 'Restart to apply' });

    await user.click(restart);
    await waitFor(() => expect(bridge.callsOf('plugin:updater|install')).toHaveLength(1));
    expect(bridge.callsOf('plugin:updater|install')[0]).toEqual({ updateRid: 7, bytesRid: 42 });
    expect(bridge.callsOf('plugin:process|restart')).toEqual([]);
    expect(screen.getByRole('button', { name: 'Restart to apply' })).toBeTruthy();
    // The banner still offers the update, so its handles stay open for the next press.
    expect(bridge.callsOf('plugin:resources|close')).toEqual([]);

    await user.click(restart);
    await waitFor(() => expect(bridge.callsOf('plugin:process|restart')).toHaveLength(1));
  });

  it.each<[string, Handler, Handler, number[]]>([
    ['no newer launcher', () => null, () => 42, []],
    ['a failed check', () => Promise.reject('error sending request'), () => 42, []],
    ['a failed download', () => HANDLE, () => Promise.reject('signature mismatch'), [7]],
  ])('stays away after %s, with nothing logged', async (_, check, download, closed) => {
    const error = vi.spyOn(console, 'error');
    const bridge = quietBridge()
      .on('plugin:updater|check', check)
      .on('plugin:updater|download', download)
      .install();
    renderApp();
    await screen.findByText('Sign in to continue');
    await waitFor(() => expect(bridge.callsOf('plugin:updater|check')).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 20));

    expect(screen.queryByText('A launcher update is ready —')).toBeNull();
    expect(error).not.toHaveBeenCalled();
    expect(bridge.callsOf('plugin:resources|close')).toEqual(closed.map((rid) => ({ rid })));
  });

  enum Leave {
    Unmount,
    PageHide,
    PageKeptInMemory,
  }

  function leave(app: ReturnType<typeof renderApp>, how: Leave) {
    if (how === Leave.Unmount) app.unmount();
    else window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: how === Leave.PageKeptInMemory }));
  }

  // The package can be 512 MiB; the backend keeps it until the page closes it.
  it.each<[string, Leave, 'downloaded' | 'downloading', 'closes' | 'refuses', number[]]>([
    ['the page unmounts with the banner shown', Leave.Unmount, 'downloaded', 'closes', [7, 42]],
    ['the page is hidden for good (reload, window closing)', Leave.PageHide, 'downloaded', 'closes', [7, 42]],
    ['the page is hidden but kept in memory', Leave.PageKeptInMemory, 'downloaded', 'closes', []],
    ['the page unmounts during the download', Leave.Unmount, 'downloading', 'closes', [7]],
    ['the page is hidden during the download', Leave.PageHide, 'downloading', 'closes', [7]],
    ['the backend refuses the close', Leave.Unmount, 'downloaded', 'refuses', [7, 42]],
  ])('closes each handle once when %s', async (_, how, stage, closeAnswer, closedAtLeave) => {
    const error = vi.spyOn(console, 'error');
    const download = deferred<number>();
    const bridge = quietBridge()
      .on('plugin:updater|check', () => HANDLE)
      .on('plugin:updater|download', () => download.promise)
      .on('plugin:resources|close', (args) => {
        if (closeAnswer === 'refuses') throw `resource id ${String(args.rid)} is invalid`;
        return null;
      })
      .install();
    const app = renderApp();
    const closed = () => bridge.callsOf('plugin:resources|close').map((args) => args.rid);
    await waitFor(() => expect(bridge.callsOf('plugin:updater|download')).toHaveLength(1));
    if (stage === 'downloaded') {
      download.resolve(42);
      await screen.findByText('A launcher update is ready —');
    }
    expect(closed()).toEqual([]);

    leave(app, how);
    await waitFor(() => expect(closed()).toEqual(closedAtLeave));
    if (stage === 'downloading') download.resolve(42);
    // Whatever is still held goes with the page; nothing is closed twice.
    if (how !== Leave.Unmount) app.unmount();
    leave(app, Leave.PageHide);
    await waitFor(() => expect(closed()).toEqual([7, 42]));
    await new Promise((r) => setTimeout(r, 20));

    expect(closed()).toEqual([7, 42]);
    expect(error).not.toHaveBeenCalled();
  });
});
