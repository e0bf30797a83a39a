// The one way to the host: `invoke` for the host's commands, `service` for the platform
// services, `Channel` for progress messages. Outside the host window `isHost()` is false
// and every call rejects with "no_host".

export interface HostChannel<T> {
  readonly id: number;
  onmessage: ((message: T) => void) | null;
  close(): void;
}

interface HostBridge {
  readonly host: true;
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  service(name: string, args?: Record<string, unknown>): Promise<unknown>;
  readonly Channel: new <T>(onmessage?: (message: T) => void) => HostChannel<T>;
}

declare global {
  interface Window {
    __KALEMBA__?: HostBridge;
  }
}

function bridge(): HostBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__KALEMBA__;
}

/** Whether the page runs inside the host window. */
export function isHost(): boolean {
  return bridge()?.host === true;
}

/** Calls a host command; rejects with the command's error text. */
export function invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject('no_host');
  return b.invoke(name, args) as Promise<T>;
}

/** Calls a platform service ("opener.open_url", "dialog.save", ...). */
export function service<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject('no_host');
  return b.service(name, args) as Promise<T>;
}

/** A progress channel to pass as a command argument; messages arrive in order. */
export function createChannel<T>(onmessage: (message: T) => void): HostChannel<T> {
  const b = bridge();
  if (!b) throw new Error('no_host');
  return new b.Channel<T>(onmessage);
}
