// A stand-in for the host's injected `window.__PENWICK__`: records every call
// the page posts and lets a test answer calls and emit events.
import type { PenwickGlobal } from "../native/bridge";

export interface PostedCall {
  id: number;
  cmd: string;
  args: Record<string, unknown>;
}

type Responder = (args: Record<string, unknown>) => unknown;

/** Thrown by a responder to answer the call with an error text. */
export class CallError {
  constructor(readonly error: string) {}
}

export class FakeBridge {
  readonly calls: PostedCall[] = [];
  private readonly responders = new Map<string, Responder>();
  private readonly answered = new Set<number>();
  private nextEventId = 1;
  readonly global: PenwickGlobal;

  constructor(label = "main") {
    this.global = {
      label,
      queue: [],
      onMessage: null,
      deliver(msg: unknown) {
        if (this.onMessage) this.onMessage(msg);
        else this.queue.push(msg);
      },
      post: (msg: unknown) => {
        // The host receives the message as JSON text.
        const call = JSON.parse(JSON.stringify(msg)) as PostedCall;
        this.calls.push(call);
        const responder = this.responders.get(call.cmd);
        if (responder) this.respond(call, responder);
      },
    };
    // Subscriptions succeed unless a test says otherwise.
    this.on("plugin:event|listen", () => this.nextEventId++);
    this.on("plugin:event|unlisten", () => null);
    window.__PENWICK__ = this.global;
  }

  /** Answers every later call of `cmd` (asynchronously) with the responder's result. */
  on(cmd: string, responder: Responder): this {
    this.responders.set(cmd, responder);
    return this;
  }

  /** Answers every later call of `cmd` with an error text. */
  fail(cmd: string, error: string): this {
    return this.on(cmd, () => {
      throw new CallError(error);
    });
  }

  /** Leaves later calls of `cmd` unanswered until `answer`/`reject` is called. */
  hold(cmd: string): this {
    this.responders.delete(cmd);
    return this;
  }

  callsTo(cmd: string): PostedCall[] {
    return this.calls.filter((c) => c.cmd === cmd);
  }

  /** The arguments of every `track_analytics_event` call, in order. */
  analytics(): { event: string; data: Record<string, unknown> | null }[] {
    return this.callsTo("track_analytics_event").map(
      (c) => c.args as { event: string; data: Record<string, unknown> | null },
    );
  }

  /** Names of the events the page currently listens to (listens minus unlistens). */
  listening(): string[] {
    const names = this.callsTo("plugin:event|listen").map((c) => c.args.event as string);
    for (const c of this.callsTo("plugin:event|unlisten")) {
      const at = names.indexOf(c.args.event as string);
      if (at >= 0) names.splice(at, 1);
    }
    return names.sort();
  }

  /** Answers a held call: the oldest unanswered call of `cmd`, or the call with that id. */
  answer(which: string | number, value: unknown): void {
    this.deliverAnswer(this.pendingCall(which), { ok: true, value });
  }

  reject(which: string | number, error: string): void {
    this.deliverAnswer(this.pendingCall(which), { ok: false, error });
  }

  /** Sends a native event to the page. */
  emit(event: string, payload: unknown = null): void {
    this.global.deliver({ kind: "event", event, payload });
  }

  private pendingCall(which: string | number): PostedCall {
    const call = this.calls.find(
      (c) => !this.answered.has(c.id) && (typeof which === "number" ? c.id === which : c.cmd === which),
    );
    if (!call) throw new Error(`no unanswered call ${String(which)}`);
    return call;
  }

  private respond(call: PostedCall, responder: Responder): void {
    let outcome: { ok: true; value: unknown } | { ok: false; error: string };
    try {
      outcome = { ok: true, value: responder(call.args) ?? null };
    } catch (e) {
      if (!(e instanceof CallError)) throw e;
      outcome = { ok: false, error: e.error };
    }
    this.answered.add(call.id);
    queueMicrotask(() => this.global.deliver({ kind: "answer", id: call.id, ...outcome }));
  }

  private deliverAnswer(call: PostedCall, outcome: { ok: true; value: unknown } | { ok: false; error: string }) {
    this.answered.add(call.id);
    this.global.deliver({ kind: "answer", id: call.id, ...outcome });
  }
}

/** Lets queued answers and the promise callbacks they start run. */
export async function flush(): Promise<void> {
  for (let i = 0; i < 5; i++) await Promise.resolve();
}
