// The page's side of the host bridge: calls, failures, events and channels.
import { describe, expect, it } from 'vitest';
import { invoke, listen, openChannel } from '../../src/ipc';
import { FakeBridge } from '../support/fakeBridge';

describe('host bridge', () => {
  it('passes a failure on as the plain text the host gave', async () => {
    new FakeBridge().on('check_version', () => Promise.reject('HTTP 404 fetching https://x/version-history.json')).install();
    await expect(invoke('check_version', { installDir: 'C:\\Games' })).rejects.toBe(
      'HTTP 404 fetching https://x/version-history.json',
    );
  });

  it('fails with text, not an exception, when there is no host', async () => {
    await expect(invoke('load_token')).rejects.toBeTypeOf('string');
    expect(openChannel(() => undefined).token).toBe('');
  });

  it('listens for any target, hands over payloads in order, and unlistens by event id', async () => {
    const bridge = new FakeBridge().install();
    const seen: unknown[] = [];
    const stop = await listen('update_progress', (payload) => seen.push(payload));
    bridge.emit('update_progress', { phase: 'downloading', progress: 1, total: 2, message: 'a' });
    bridge.emit('other_event', { phase: 'x' });
    bridge.emit('update_progress', { phase: 'done', progress: 0, total: 0, message: '' });

    expect(seen).toEqual([
      { phase: 'downloading', progress: 1, total: 2, message: 'a' },
      { phase: 'done', progress: 0, total: 0, message: '' },
    ]);
    const [listenArgs] = bridge.callsOf('plugin:event|listen');
    expect(listenArgs).toEqual({ event: 'update_progress', target: { kind: 'Any' }, handler: expect.any(Number) });

    const [eventId] = bridge.listenerIds('update_progress');
    stop();
    expect(bridge.callsOf('plugin:event|unlisten')).toEqual([{ event: 'update_progress', eventId }]);
    bridge.emit('update_progress', { phase: 'late', progress: 0, total: 0, message: '' });
    expect(seen).toHaveLength(2);
  });

  it('names a channel "__CHANNEL__:<id>" and delivers its messages until closed', () => {
    const bridge = new FakeBridge().install();
    const messages: unknown[] = [];
    const channel = openChannel((m) => messages.push(m));
    expect(channel.token).toMatch(/^__CHANNEL__:\d+$/);

    bridge.sendToChannel(channel.token, { event: 'Started', data: { contentLength: null } });
    channel.close();
    bridge.sendToChannel(channel.token, { event: 'Finished' });
    expect(messages).toEqual([{ event: 'Started', data: { contentLength: null } }]);
  });
});
