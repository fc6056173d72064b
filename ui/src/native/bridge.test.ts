import { describe, expect, it, vi } from "vitest";
import { CallError, FakeBridge, flush } from "../test/fakeBridge";
import { invoke, listen, subscribe } from "./bridge";
import * as commands from "./commands";
import * as win from "./window";

describe("invoke", () => {
  it("posts id, cmd and an args object and settles with the answer", async () => {
    const bridge = new FakeBridge().on("get_settings", () => ({ appearance: "dark" }));
    bridge.fail("logout", "Logout failed: keyring locked");

    await expect(invoke("get_settings")).resolves.toEqual({ appearance: "dark" });
    await expect(invoke("logout")).rejects.toBe("Logout failed: keyring locked");

    const [a, b] = bridge.calls;
    expect(a).toEqual({ id: a.id, cmd: "get_settings", args: {} });
    expect(Number.isInteger(a.id) && Number.isInteger(b.id)).toBe(true);
    expect(a.id).not.toBe(b.id);
  });

  it("matches answers to calls by id, in any order", async () => {
    const bridge = new FakeBridge();
    const first = invoke("get_actions");
    const second = invoke("get_auth_status");
    bridge.answer("get_auth_status", { logged_in: true, email: null });
    bridge.answer("get_actions", []);
    await expect(first).resolves.toEqual([]);
    await expect(second).resolves.toEqual({ logged_in: true, email: null });
  });

  it("rejects with a clear text when the page runs without the host", async () => {
    await expect(invoke("get_settings")).rejects.toBe("The native bridge is not available");
  });

  it("rejects when posting throws", async () => {
    const bridge = new FakeBridge();
    bridge.global.post = () => {
      throw new Error("message handler missing");
    };
    await expect(invoke("get_settings")).rejects.toBe("message handler missing");
  });

  it("takes over delivery and drains what the host queued before", async () => {
    const bridge = new FakeBridge();
    bridge.global.queue.push({ kind: "event", event: "llm-chunk", payload: {} });
    void invoke("hide_app");
    expect(bridge.global.queue).toEqual([]);
    expect(typeof bridge.global.onMessage).toBe("function");
  });
});

describe("command wrappers", () => {
  // Each wrapper passes exactly its command's argument keys.
  const cases: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
    ["getSettings", () => commands.getSettings(), "get_settings", {}],
    ["updateSettings", () => commands.updateSettings("appearance", "dark"), "update_settings", { key: "appearance", value: "dark" }],
    ["checkForUpdates", () => commands.checkForUpdates(), "check_for_updates", {}],
    ["getAuthStatus", () => commands.getAuthStatus(), "get_auth_status", {}],
    ["login", () => commands.login(), "login", {}],
    ["logout", () => commands.logout(), "logout", {}],
    ["getActions", () => commands.getActions(), "get_actions", {}],
    ["streamLlmAction", () => commands.streamLlmAction("abc", "summarize", "r-1"), "stream_llm_action", { text: "abc", action: "summarize", requestId: "r-1" }],
    ["cancelLlmStream", () => commands.cancelLlmStream("r-1"), "cancel_llm_stream", { requestId: "r-1" }],
    ["consumePendingContext", () => commands.consumePendingContext(), "consume_pending_context", {}],
    ["replaceInSource", () => commands.replaceInSource("new"), "replace_in_source", { text: "new" }],
    ["openSettings", () => commands.openSettings(), "open_settings", {}],
    ["hideApp", () => commands.hideApp(), "hide_app", {}],
    ["trackAnalyticsEvent", () => commands.trackAnalyticsEvent("logout", null), "track_analytics_event", { event: "logout", data: null }],
    ["hideWindow", () => win.hideWindow(), "plugin:window|hide", {}],
    ["outerPosition", () => win.outerPosition(), "plugin:window|outer_position", {}],
    ["outerSize", () => win.outerSize(), "plugin:window|outer_size", {}],
    ["scaleFactor", () => win.scaleFactor(), "plugin:window|scale_factor", {}],
    ["setPositionPhysical", () => win.setPositionPhysical(10, -20), "plugin:window|set_position", { value: { type: "Physical", x: 10, y: -20 } }],
    ["setPositionLogical", () => win.setPositionLogical(5, 6), "plugin:window|set_position", { value: { type: "Logical", x: 5, y: 6 } }],
    ["setSizeLogical", () => win.setSizeLogical(600, 300), "plugin:window|set_size", { value: { type: "Logical", width: 600, height: 300 } }],
    ["getVersion", () => win.getVersion(), "plugin:app|version", {}],
  ];

  it.each(cases)("%s posts its command with exactly its keys", (_name, call, cmd, args) => {
    const bridge = new FakeBridge();
    void call();
    expect(bridge.calls.map(({ cmd, args }) => ({ cmd, args }))).toEqual([{ cmd, args }]);
  });

  it("returns the command's promise unchanged: value and error text", async () => {
    const bridge = new FakeBridge().on("plugin:window|outer_size", () => ({ width: 1200, height: 600 }));
    bridge.fail("plugin:window|scale_factor", "plugin:window|scale_factor not allowed for window 'main'");
    await expect(win.outerSize()).resolves.toEqual({ width: 1200, height: 600 });
    await expect(win.scaleFactor()).rejects.toBe("plugin:window|scale_factor not allowed for window 'main'");
  });
});

describe("listen", () => {
  it("subscribes through the host and dispatches events by name until unlistened", async () => {
    const bridge = new FakeBridge();
    const chunks: unknown[] = [];
    const unlisten = await listen("llm-chunk", (e) => chunks.push(e.payload));
    expect(bridge.callsTo("plugin:event|listen")[0].args).toEqual({ event: "llm-chunk" });

    bridge.emit("llm-chunk", { request_id: "r", token: "Hi", done: false });
    bridge.emit("auth-changed");
    expect(chunks).toEqual([{ request_id: "r", token: "Hi", done: false }]);

    unlisten();
    unlisten();
    bridge.emit("llm-chunk", { request_id: "r", done: true });
    expect(chunks).toHaveLength(1);
    // The fake host numbers subscriptions from 1.
    expect(bridge.callsTo("plugin:event|unlisten").map((c) => c.args)).toEqual([{ event: "llm-chunk", eventId: 1 }]);
  });

  it("registers nothing when the host refuses the subscription", async () => {
    const bridge = new FakeBridge().fail("plugin:event|listen", "plugin:event|listen not allowed for window 'x'");
    const handler = vi.fn();
    await expect(listen("auth-changed", handler)).rejects.toBe("plugin:event|listen not allowed for window 'x'");
    bridge.emit("auth-changed");
    expect(handler).not.toHaveBeenCalled();
  });

  it("keeps delivering to other handlers when one throws", async () => {
    const bridge = new FakeBridge();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const other = vi.fn();
    const stops = [
      await listen("auth-changed", () => {
        throw new Error("broken handler");
      }),
      await listen("auth-changed", other),
    ];
    bridge.emit("auth-changed");
    stops.forEach((stop) => stop());
    expect(other).toHaveBeenCalledWith({ event: "auth-changed", payload: null });
    expect(error).toHaveBeenCalled();
  });

  it("subscribe ended before the host answers delivers nothing and unlistens", async () => {
    const bridge = new FakeBridge().hold("plugin:event|listen");
    const handler = vi.fn();
    const stop = subscribe("auth-changed", handler);
    stop();
    bridge.answer("plugin:event|listen", 7);
    await flush();
    bridge.emit("auth-changed");
    expect(handler).not.toHaveBeenCalled();
    expect(bridge.callsTo("plugin:event|unlisten").map((c) => c.args)).toEqual([{ event: "auth-changed", eventId: 7 }]);
  });

  it("reports a refused subscription on the console", async () => {
    new FakeBridge().on("plugin:event|listen", () => {
      throw new CallError("refused");
    });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    subscribe("auth-changed", () => {});
    await flush();
    expect(error).toHaveBeenCalledWith('Could not listen to "auth-changed":', "refused");
  });
});
