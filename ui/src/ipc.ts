// The one place that talks to the window host. Everything else goes through
// these functions, so tests can stand in a fake bridge behind window.__ORLIX__.

export interface HostBridge {
  config: { accountUrl: string };
  invoke(cmd: string, args?: object): Promise<unknown>;
  transformCallback(fn: (message: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __ORLIX__?: HostBridge;
  }
}

const MISSING_BRIDGE = 'The launcher host is not available.';

function bridge(): HostBridge | undefined {
  return window.__ORLIX__;
}

/** Calls a host command; rejects with the host's failure text unchanged. */
export function invoke<T>(cmd: string, args?: object): Promise<T> {
  const host = bridge();
  if (!host) return Promise.reject(MISSING_BRIDGE);
  return host.invoke(cmd, args ?? {}) as Promise<T>;
}

/** Base URL of the account service, without a trailing slash. */
export function accountUrl(): string {
  return bridge()?.config.accountUrl ?? '';
}

export type Unlisten = () => void;

interface EventMessage<T> {
  event: string;
  id: number;
  payload: T;
}

/**
 * Subscribes to a host event for any target. Resolves once the host has
 * registered the listener; the returned function ends the subscription.
 */
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  const host = bridge();
  if (!host) throw MISSING_BRIDGE;
  const callbackId = host.transformCallback((message) => {
    handler((message as EventMessage<T>).payload);
  });
  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', {
      event,
      target: { kind: 'Any' },
      handler: callbackId,
    });
  } catch (error) {
    host.unregisterCallback(callbackId);
    throw error;
  }
  return () => {
    invoke('plugin:event|unlisten', { event, eventId }).catch(() => undefined);
    host.unregisterCallback(callbackId);
  };
}

export interface Channel {
  /** The value to pass as a channel argument: "__CHANNEL__:<id>". */
  readonly token: string;
  close(): void;
}

/** Opens a channel whose messages the host delivers to `onMessage`. */
export function openChannel(onMessage: (message: unknown) => void): Channel {
  const host = bridge();
  if (!host) return { token: '', close: () => undefined };
  const id = host.transformCallback(onMessage);
  return { token: `__CHANNEL__:${id}`, close: () => host.unregisterCallback(id) };
}
