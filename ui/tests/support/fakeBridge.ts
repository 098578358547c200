// A stand-in for the window host: answers commands from per-test handlers,
// records every call, and delivers events and channel messages like the host.
import type { HostBridge } from '../../src/ipc';

export type Handler = (args: Record<string, unknown>) => unknown;

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export const ACCOUNT_URL = 'https://accounts.test';

export class FakeBridge {
  readonly calls: Call[] = [];
  private readonly handlers = new Map<string, Handler>();
  private readonly callbacks = new Map<number, (message: unknown) => void>();
  private readonly listeners = new Map<number, { event: string; callbackId: number }>();
  private nextId = 1;

  /** A handler returns the result, or throws (or rejects with) the failure text. */
  on(cmd: string, handler: Handler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  callsOf(cmd: string): Record<string, unknown>[] {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  }

  commandOrder(): string[] {
    return this.calls.map((call) => call.cmd).filter((cmd) => !cmd.startsWith('plugin:event|'));
  }

  /** Sends an event to every listener, as the host does for each emit. */
  emit(event: string, payload: unknown): void {
    for (const [eventId, listener] of this.listeners) {
      if (listener.event !== event) continue;
      this.callbacks.get(listener.callbackId)?.({ event, id: eventId, payload });
    }
  }

  listenerCount(event: string): number {
    return this.listenerIds(event).length;
  }

  listenerIds(event: string): number[] {
    return [...this.listeners].filter(([, l]) => l.event === event).map(([id]) => id);
  }

  sendToChannel(token: string, message: unknown): void {
    const id = Number(token.replace('__CHANNEL__:', ''));
    this.callbacks.get(id)?.(message);
  }

  install(): this {
    const bridge: HostBridge = {
      config: { accountUrl: ACCOUNT_URL },
      invoke: (cmd, args) => this.invoke(cmd, (args ?? {}) as Record<string, unknown>),
      transformCallback: (fn) => {
        const id = this.nextId++;
        this.callbacks.set(id, fn);
        return id;
      },
      unregisterCallback: (id) => {
        this.callbacks.delete(id);
      },
    };
    window.__ORLIX__ = bridge;
    return this;
  }

  private invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    if (cmd === 'plugin:event|listen') {
      const eventId = this.nextId++;
      this.listeners.set(eventId, { event: String(args.event), callbackId: Number(args.handler) });
      return Promise.resolve(eventId);
    }
    if (cmd === 'plugin:event|unlisten') {
      this.listeners.delete(Number(args.eventId));
      return Promise.resolve(null);
    }
    const handler = this.handlers.get(cmd);
    if (!handler) return Promise.reject(`Command ${cmd} not found`);
    return Promise.resolve().then(() => handler(args));
  }
}

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A bridge for a quiet start: nothing stored, no launcher update, game up to date. */
export function quietBridge(): FakeBridge {
  return new FakeBridge()
    .on('load_token', () => null)
    .on('plugin:updater|check', () => null)
    .on('plugin:resources|close', () => null)
    .on('get_default_install_dir', () => '/opt/orlix/client')
    .on('check_version', () => ({ status: 'up_to_date', local_version: '1.0.0', latest_version: '1.0.0' }))
    .on('plugin:app|version', () => '0.1.9')
    .on('store_token', () => null)
    .on('delete_token', () => null)
    .on('logout', () => null)
    .on('validate_session', () => null);
}
