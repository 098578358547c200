// The settings panel, opened from the home screen's gear button.
import { screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { quietBridge } from '../support/fakeBridge';
import { renderHome } from '../support/renderHome';

async function openSettings() {
  const home = renderHome();
  await home.user.click(screen.getByTitle('Settings'));
  return home;
}

const dirField = () => screen.getByLabelText('Install directory') as HTMLInputElement;
const autoSwitch = () => screen.getByRole('switch');
const stored = () => [localStorage.getItem('installDir'), localStorage.getItem('autoUpdate')];

describe('settings panel', () => {
  it('opens on a first run with an empty directory, the switch on and the version badge', async () => {
    const bridge = quietBridge().install();
    await openSettings();

    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getAllByRole('heading').map((h) => h.textContent)).toEqual(['Settings', 'Account', 'Game']);
    expect(within(dialog).getAllByRole('button').map((b) => b.textContent)).toEqual(['✕', 'Cancel', 'Save']);
    expect(screen.getByText('player@example.com')).toBeTruthy();
    expect(dirField().value).toBe('');
    expect(dirField().placeholder).toBe('Default (alongside launcher)');
    expect(screen.getByText('Leave blank to install alongside the launcher.')).toBeTruthy();
    expect(screen.getByText('Automatically download and apply updates on launch.')).toBeTruthy();
    expect(autoSwitch().getAttribute('aria-checked')).toBe('true');
    expect(await screen.findByText('v0.1.9')).toBeTruthy();
    expect(bridge.callsOf('plugin:app|version')).toHaveLength(1);
  });

  it('shows no badge when the version cannot be read', async () => {
    quietBridge().on('plugin:app|version', () => Promise.reject('not allowed')).install();
    await openSettings();
    await new Promise((r) => setTimeout(r, 20));

    expect(screen.getByText('Auto-update')).toBeTruthy();
    expect(document.querySelector('.version-badge')).toBeNull();
  });

  it('saves the directory exactly as typed and the switch as "false"', async () => {
    quietBridge().install();
    const { user } = await openSettings();
    await user.type(dirField(), 'D:\\Games\\Orlix ');
    await user.click(autoSwitch());
    expect(autoSwitch().getAttribute('aria-checked')).toBe('false');
    await user.click(screen.getByRole('button', { name: 'Save' }));

    expect(stored()).toEqual(['D:\\Games\\Orlix ', 'false']);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('saves a cleared directory as the empty string', async () => {
    localStorage.setItem('installDir', '/old/place');
    localStorage.setItem('autoUpdate', 'false');
    quietBridge().install();
    const { user } = await openSettings();
    expect(dirField().value).toBe('/old/place');
    expect(autoSwitch().getAttribute('aria-checked')).toBe('false');
    await user.clear(dirField());
    await user.click(screen.getByRole('button', { name: 'Save' }));

    expect(stored()).toEqual(['', 'false']);
  });

  it.each([
    ['Cancel', () => screen.getByRole('button', { name: 'Cancel' })],
    ['✕', () => screen.getByRole('button', { name: '✕' })],
    ['the backdrop', () => screen.getByTestId('settings-backdrop')],
  ])('closes without writing on %s, and opens afresh', async (_, target) => {
    quietBridge().install();
    const { user } = await openSettings();
    await user.type(dirField(), '/somewhere');
    await user.click(autoSwitch());
    await user.click(target());

    expect(screen.queryByRole('dialog')).toBeNull();
    expect(stored()).toEqual([null, null]);
    await user.click(screen.getByTitle('Settings'));
    expect(dirField().value).toBe('');
    expect(autoSwitch().getAttribute('aria-checked')).toBe('true');
  });

  it('stays open for presses inside the panel, and for a drag that ends on the backdrop', async () => {
    quietBridge().install();
    const { user } = await openSettings();
    await user.click(screen.getByText('Account'));
    await user.click(dirField());
    await user.pointer([
      { keys: '[MouseLeft>]', target: dirField() },
      { target: screen.getByTestId('settings-backdrop') },
      { keys: '[/MouseLeft]' },
    ]);

    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('has its new directory used by the next launch', async () => {
    const bridge = quietBridge().on('launch_game', () => null).install();
    const { user } = await openSettings();
    await waitFor(() => expect(bridge.callsOf('check_version')).toHaveLength(1));
    await user.type(dirField(), '/new/dir');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect((document.querySelector('.play-button') as HTMLButtonElement).disabled).toBe(false));
    await user.click(document.querySelector('.play-button')!);

    await waitFor(() => expect(bridge.callsOf('launch_game')).toEqual([{ installDir: '/new/dir', sessionToken: 'tok-1' }]));
  });
});
