// The page's side of the native bridge. The host injects `window.__PENWICK__`
// at document start; calls go out through its `post`, answers and events come
// back through `deliver`, which this module takes over on first use.

export type BridgeMessage =
  | { kind: "answer"; id: number; ok: true; value: unknown }
  | { kind: "answer"; id: number; ok: false; error: string }
  | { kind: "event"; event: string; payload: unknown };

export interface PenwickGlobal {
  label: string;
  queue: unknown[];
  onMessage: ((msg: unknown) => void) | null;
  deliver(msg: unknown): void;
  post(msg: unknown): void;
}

declare global {
  interface Window {
    __PENWICK__?: PenwickGlobal;
  }
}

export interface NativeEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventHandler<T = unknown> = (event: NativeEvent<T>) => void;
export type UnlistenFn = () => void;

interface PendingCall {
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

const NO_BRIDGE = "The native bridge is not available";

let nextId = 1;
const pending = new Map<number, PendingCall>();
const handlers = new Map<string, Map<number, EventHandler<never>>>();
let connected: PenwickGlobal | null = null;

function bridge(): PenwickGlobal | null {
  return typeof window === "undefined" ? null : (window.__PENWICK__ ?? null);
}

function dispatch(raw: unknown): void {
  if (typeof raw !== "object" || raw === null) return;
  const msg = raw as Partial<BridgeMessage> & Record<string, unknown>;
  if (msg.kind === "answer" && typeof msg.id === "number") {
    const call = pending.get(msg.id);
    if (!call) return;
    pending.delete(msg.id);
    if (msg.ok === true) call.resolve(msg.value);
    else call.reject(typeof msg.error === "string" ? msg.error : String(msg.error));
  } else if (msg.kind === "event" && typeof msg.event === "string") {
    const forEvent = handlers.get(msg.event);
    if (!forEvent) return;
    const event: NativeEvent<never> = {
      event: msg.event,
      payload: (msg.payload ?? null) as never,
    };
    // A handler may unlisten (itself or others) while we iterate.
    for (const handler of [...forEvent.values()]) {
      try {
        handler(event);
      } catch (error) {
        console.error(`Handler for "${msg.event}" failed:`, error);
      }
    }
  }
}

function connect(): PenwickGlobal | null {
  const b = bridge();
  if (!b) return null;
  if (connected !== b || b.onMessage !== dispatch) {
    connected = b;
    b.onMessage = dispatch;
    const queued = Array.isArray(b.queue) ? b.queue.splice(0, b.queue.length) : [];
    for (const msg of queued) dispatch(msg);
  }
  return b;
}

/** The label of the window this page runs in ("main" or "settings"). */
export function currentWindowLabel(): string {
  return bridge()?.label ?? "";
}

/**
 * Calls a native command or framework operation. The promise settles with the
 * command's JSON value, or is rejected with its error text unchanged.
 */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const b = connect();
    if (!b) {
      reject(NO_BRIDGE);
      return;
    }
    const id = nextId++;
    pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
    try {
      b.post({ id, cmd, args });
    } catch (error) {
      pending.delete(id);
      reject(error instanceof Error ? error.message : String(error));
    }
  });
}

/**
 * Subscribes to a native event. Resolves to the unsubscribe function once the
 * host has accepted the subscription; rejects when the host refuses it.
 */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const eventId = await invoke<number>("plugin:event|listen", { event });
  let forEvent = handlers.get(event);
  if (!forEvent) {
    forEvent = new Map();
    handlers.set(event, forEvent);
  }
  // Keyed locally by our own token: the host's id need not be unique across names.
  const token = nextId++;
  forEvent.set(token, handler as EventHandler<never>);
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    const current = handlers.get(event);
    current?.delete(token);
    if (current?.size === 0) handlers.delete(event);
    // Delivery already stopped locally; a failed host-side removal only means
    // events that nobody receives.
    invoke("plugin:event|unlisten", { event, eventId }).catch(() => {});
  };
}

/**
 * `listen` for effects: returns at once a function that ends the subscription,
 * also when it is called before the host has answered the listen call.
 */
export function subscribe<T = unknown>(event: string, handler: EventHandler<T>): () => void {
  let disposed = false;
  let unlisten: UnlistenFn | null = null;
  listen<T>(event, (e) => {
    if (!disposed) handler(e);
  }).then(
    (fn) => {
      if (disposed) fn();
      else unlisten = fn;
    },
    (error) => console.error(`Could not listen to "${event}":`, error),
  );
  return () => {
    if (disposed) return;
    disposed = true;
    unlisten?.();
  };
}

/** The window's own focus changes, sent to this window only. */
export const WINDOW_FOCUS_EVENT = "host://focus";
export const WINDOW_BLUR_EVENT = "host://blur";
