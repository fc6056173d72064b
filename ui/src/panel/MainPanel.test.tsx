import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../test/fakeBridge";
import {
  capture,
  emit,
  eventNames,
  key,
  mountPanel,
  nextFrame,
  nextWrite,
  openPanel,
  panelBridge,
  sent,
  settle,
  shownText,
  streamedView,
  textField,
} from "../test/panelHarness";
import { countChars, countWords } from "./counts";
import { STREAMING_COUNTS_INTERVAL_MS } from "./PanelFooter";
import { STREAMED_WRITE_INTERVAL_MS } from "./useActionRun";

const clipboard = { writeText: vi.fn((_text: string) => Promise.resolve()) };

beforeEach(() => {
  clipboard.writeText.mockClear();
  vi.stubGlobal("navigator", { ...navigator, clipboard });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/** Starts an action by clicking its toolbar button; answers its request id. */
function startRun(bridge: FakeBridge, label = "Summarize"): string {
  fireEvent.click(screen.getByRole("button", { name: new RegExp(label) }));
  return (bridge.callsTo("stream_llm_action").at(-1)!.args as { requestId: string }).requestId;
}

const chunk = (bridge: FakeBridge, payload: Record<string, unknown>) => emit(bridge, "llm-chunk", payload);
/** Sends each token as the host does, then lets the write that shows them happen. */
const tokens = async (bridge: FakeBridge, requestId: string, ...parts: string[]) => {
  for (const token of parts) await chunk(bridge, { request_id: requestId, token, done: false });
  await nextWrite();
};
const done = (bridge: FakeBridge, requestId: string, extra: Record<string, unknown> = {}) =>
  chunk(bridge, { request_id: requestId, done: true, ...extra });
const streaming = () => screen.queryByText("Generating...") !== null;

describe("action runs", () => {
  it("sends action_triggered, then stream_llm_action with the committed text; tokens make one history entry", async () => {
    const bridge = panelBridge();
    await openPanel(bridge, "abc");
    const requestId = startRun(bridge);
    expect(requestId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(bridge.callsTo("stream_llm_action")[0].args).toEqual({ text: "abc", action: "sum", requestId });
    expect(sent(bridge, "action_triggered")).toEqual([
      { action_id: "sum", request_id: requestId, input_method: "mouse", text_chars: 3, position: 2, from_overflow: false },
    ]);
    const triggeredAt = bridge.calls.findIndex((c) => c.args.event === "action_triggered");
    expect(triggeredAt).toBeLessThan(bridge.calls.findIndex((c) => c.cmd === "stream_llm_action"));
    expect(streaming()).toBe(true);

    await tokens(bridge, "another-run", "ignored");
    await tokens(bridge, requestId, "Hel", "lo");
    expect(shownText()).toBe("Hello");
    await done(bridge, requestId);
    expect(textField().value).toBe("Hello");
    expect(streaming()).toBe(false);

    key("KeyZ", { ctrl: true });
    await settle();
    expect(textField().value).toBe("abc");
    key("KeyZ", { ctrl: true });
    await settle();
    expect(textField().value).toBe("abc");
    key("KeyZ", { ctrl: true, shift: true });
    await settle();
    expect(textField().value).toBe("Hello");
    expect(sent(bridge, "panel_shortcut_used")).toEqual([{ shortcut: "undo" }, { shortcut: "undo" }, { shortcut: "redo" }]);

    key("Escape");
    await settle();
    expect(sent(bridge, "panel_closed")).toEqual([
      expect.objectContaining({ outcome: "action_completed", action_id: "sum", close_method: "escape" }),
    ]);
  });

  it("streamed tokens are appended to what the panel shows, a write at most every 50 ms, and make one history entry", async () => {
    const bridge = panelBridge();
    await openPanel(bridge, "abc");
    const requestId = startRun(bridge);
    expect(shownText()).toBe("abc");
    const firstWriteAt = performance.now(); // no later than the write itself
    await chunk(bridge, { request_id: requestId, token: "Hel", done: false });
    expect(shownText()).toBe("Hel"); // the first token at once, without waiting for a frame
    const firstPiece = streamedView()!.firstChild;
    for (const token of ["lo", " wor", "ld"]) await chunk(bridge, { request_id: requestId, token, done: false });
    await nextFrame();
    // Within 50 ms of the last write nothing more is shown; on a loaded
    // machine the steps above can take longer than that, and the write is due.
    if (performance.now() - firstWriteAt < STREAMED_WRITE_INTERVAL_MS) expect(shownText()).toBe("Hel");
    await nextWrite();
    expect(shownText()).toBe("Hello world");
    expect(streamedView()!.contains(firstPiece)).toBe(true); // appended, not replaced
    expect(textField()).not.toBeVisible();
    key("KeyA", { ctrl: true });
    expect(window.getSelection()?.toString()).toBe("Hello world");

    await done(bridge, requestId);
    expect(streamedView()).toBeNull();
    expect(screen.getByText("2 WORDS")).toBeInTheDocument();
    expect(screen.getByText("11 CHARS")).toBeInTheDocument();
    expect(textField()).toBeVisible();
    expect(textField()).toHaveValue("Hello world");
    expect(textField()).toHaveFocus();
    key("KeyZ", { ctrl: true });
    await settle();
    expect(textField()).toHaveValue("abc");
    key("KeyZ", { ctrl: true, shift: true });
    await settle();
    expect(textField()).toHaveValue("Hello world");
  });

  it.each([
    ["a done chunk", { done: true }, "the result"],
    ["an error chunk", { done: true, error: "500 Internal Server Error" }, "the result"],
  ])("tokens still waiting for their frame are in the text when %s ends the run", async (_name, end, text) => {
    const bridge = panelBridge();
    await openPanel(bridge, "abc");
    const requestId = startRun(bridge);
    for (const token of ["the", " re", "sult"]) await chunk(bridge, { request_id: requestId, token, done: false });
    await chunk(bridge, { request_id: requestId, ...end });
    expect(streaming()).toBe(false);
    expect(textField()).toHaveValue(text);
    await nextWrite();
    expect(textField()).toHaveValue(text);
    key("KeyZ", { ctrl: true });
    await settle();
    expect(textField()).toHaveValue("abc");
  });

  it("a run stopped midway, with tokens waiting for their frame, leaves the text before it", async () => {
    const bridge = panelBridge();
    await openPanel(bridge, "abc");
    const requestId = startRun(bridge);
    await tokens(bridge, requestId, "Hel");
    await chunk(bridge, { request_id: requestId, token: "lo", done: false });
    key("Escape");
    await settle();
    await nextWrite();
    expect(streamedView()).toBeNull();
    expect(textField()).toHaveValue("abc");
    key("KeyZ", { ctrl: true, shift: true });
    await settle();
    expect(textField()).toHaveValue("abc");
  });

  it.each([
    ["an error chunk", (b: FakeBridge, id: string) => chunk(b, { request_id: id, done: true, error: "429 Too Many Requests" }), "429 Too Many Requests"],
    ["a failing stream call", async () => {}, "Command stream_llm_action not found"],
  ])("%s shows its text in the banner, records error and ends the run", async (_name, fail, text) => {
    const bridge = panelBridge();
    if (text.startsWith("Command")) bridge.fail("stream_llm_action", text);
    await openPanel(bridge, "abc");
    const requestId = startRun(bridge);
    await tokens(bridge, requestId, "Par");
    await fail(bridge, requestId);
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent(text);
    expect(streaming()).toBe(false);
    expect(sent(bridge, "error_shown")).toEqual([{ error_type: text, action_id: "sum", request_id: requestId }]);
    fireEvent.click(screen.getByRole("button", { name: "Close error message" }));
    expect(screen.queryByRole("alert")).toBeNull();
    await emit(bridge, "host://blur");
    expect(sent(bridge, "panel_closed")[0]).toMatchObject({ outcome: "error", action_id: "sum" });
  });

  it("auth-required restarts under a new id on a renewal within 2 s, without the overlay", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const bridge = panelBridge();
    await openPanel(bridge, "abc");
    const first = startRun(bridge);
    await chunk(bridge, { request_id: first, done: true, error: "auth-required" });
    expect(streaming()).toBe(true);
    act(() => vi.advanceTimersByTime(1_999));
    await emit(bridge, "auth-token-refreshed");
    const calls = bridge.callsTo("stream_llm_action");
    expect(calls).toHaveLength(2);
    const second = (calls[1].args as { requestId: string }).requestId;
    expect(calls[1].args).toEqual({ text: "abc", action: "sum", requestId: second });
    expect(second).not.toBe(first);
    act(() => vi.advanceTimersByTime(5_000));
    expect(screen.queryByText("Sign in to continue")).toBeNull();

    await tokens(bridge, first, "stale");
    await tokens(bridge, second, "Fresh");
    expect(shownText()).toBe("Fresh");
    expect(sent(bridge, "action_triggered")).toHaveLength(1);
    expect(sent(bridge, "error_shown")).toEqual([]);
  });

  it("auth-required waits for the renewal itself: auth-changed does not restart the run", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const bridge = panelBridge();
    await openPanel(bridge, "abc");
    const first = startRun(bridge);
    await chunk(bridge, { request_id: first, done: true, error: "auth-required" });
    await emit(bridge, "auth-changed");
    expect(bridge.callsTo("stream_llm_action")).toHaveLength(1);
    act(() => vi.advanceTimersByTime(2_000));
    expect(screen.getByText("Sign in to continue")).toBeInTheDocument();
  });

  it("auth-required without a renewal shows the sign-in overlay after 2 s and reruns after sign-in", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const bridge = panelBridge().on("login", () => null);
    await openPanel(bridge, "abc");
    const first = startRun(bridge);
    await chunk(bridge, { request_id: first, done: true, error: "auth-required" });
    act(() => vi.advanceTimersByTime(2_000));
    expect(screen.getByText("Sign in to continue")).toBeInTheDocument();
    expect(sent(bridge, "error_shown")).toEqual([{ error_type: "auth_required" }]);
    fireEvent.click(screen.getByRole("button", { name: /Sign In/ }));
    await settle();
    expect(screen.queryByText("Sign in to continue")).toBeNull();
    expect(bridge.callsTo("stream_llm_action")).toHaveLength(2);
  });
});

describe("cancel, copy and replace", () => {
  it("Escape while streaming cancels, drops the partial result for good and keeps the panel open", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(10_000);
    const bridge = panelBridge().hold("cancel_llm_stream");
    await openPanel(bridge, "abc");
    const requestId = startRun(bridge);
    await tokens(bridge, requestId, "Hel", "lo");
    vi.setSystemTime(10_750);
    key("Escape");
    key("Escape"); // a second stop while the first is on its way does nothing
    await settle();
    expect(bridge.callsTo("cancel_llm_stream").map((c) => c.args)).toEqual([{ requestId }]);
    await done(bridge, requestId, { cancelled: true });
    act(() => bridge.answer("cancel_llm_stream", null));
    await settle();

    expect(textField().value).toBe("abc");
    expect(sent(bridge, "action_cancelled")).toEqual([
      { request_id: requestId, action_id: "sum", cancel_after_ms: 750, chars_received: 5 },
    ]);
    key("KeyZ", { ctrl: true, shift: true });
    await settle();
    expect(textField().value).toBe("abc");

    expect(streaming()).toBe(false);
    key("Escape");
    await settle();
    expect(textField()).toBeNull();
    expect(sent(bridge, "panel_closed")[0]).toMatchObject({ outcome: "cancelled", action_id: "sum", close_method: "escape" });
  });

  it("a failing cancel still ends the run and drops the result, without action_cancelled", async () => {
    const bridge = panelBridge().fail("cancel_llm_stream", "no stream");
    await openPanel(bridge, "abc");
    const requestId = startRun(bridge);
    await tokens(bridge, requestId, "Partial");
    key("Escape");
    await settle();
    expect(streaming()).toBe(false);
    expect(textField().value).toBe("abc");
    expect(sent(bridge, "action_cancelled")).toEqual([]);
  });

  // The native run may still send what it had in hand when the stop arrived,
  // and after a failed cancel it streams on.
  it.each([
    ["succeeds", null, "cancelled"],
    ["fails", "no stream", "dismissed"],
  ])("once a stop whose cancel %s has ended the run, its late chunks change nothing", async (_n, failure, outcome) => {
    const bridge = panelBridge();
    if (failure) bridge.fail("cancel_llm_stream", failure);
    await openPanel(bridge, "abc");
    const requestId = startRun(bridge);
    await tokens(bridge, requestId, "Hel");
    key("Escape");
    await settle();
    expect(textField().value).toBe("abc");

    await tokens(bridge, requestId, "lo");
    await done(bridge, requestId);
    expect(textField().value).toBe("abc");
    expect(streaming()).toBe(false);
    key("KeyZ", { ctrl: true, shift: true });
    await settle();
    expect(textField().value).toBe("abc");
    await emit(bridge, "host://blur");
    expect(sent(bridge, "panel_closed")[0]).toMatchObject({ outcome, action_id: outcome === "cancelled" ? "sum" : null });
  });

  it("a run stopped while it waits for sign-in does not restart after the sign-in", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const bridge = panelBridge().on("login", () => null);
    await openPanel(bridge, "abc");
    const first = startRun(bridge);
    await chunk(bridge, { request_id: first, done: true, error: "auth-required" });
    act(() => vi.advanceTimersByTime(2_000));
    key("Escape");
    await settle();
    expect(bridge.callsTo("cancel_llm_stream").map((c) => c.args)).toEqual([{ requestId: first }]);
    expect(streaming()).toBe(false);

    fireEvent.click(screen.getByRole("button", { name: /Sign In/ }));
    await settle();
    expect(screen.queryByText("Sign in to continue")).toBeNull();
    expect(bridge.callsTo("stream_llm_action")).toHaveLength(1);
    expect(streaming()).toBe(false);
  });

  it.each([
    ["with no token, the history is left alone", "abc", [] as string[], "abc"],
    ["from an empty panel, the partial result is removed", "", ["Par"], ""],
  ])("a cancel %s", async (_name, initial, parts, after) => {
    const bridge = panelBridge();
    await mountPanel(bridge);
    await emit(bridge, initial ? "shortcut-triggered-with-text" : "shortcut-triggered", initial ? capture(initial) : {});
    const requestId = startRun(bridge);
    await tokens(bridge, requestId, ...parts);
    key("Escape");
    await settle();
    expect(textField().value).toBe(after);
    key("KeyZ", { ctrl: true });
    await settle();
    expect(textField().value).toBe(after);
  });

  it("Copy & Close while streaming stops the run and keeps the panel open", async () => {
    const bridge = panelBridge();
    await openPanel(bridge, "abc");
    const requestId = startRun(bridge);
    await tokens(bridge, requestId, "Res");
    key("KeyC", { ctrl: true, shift: true });
    await settle();
    expect(bridge.callsTo("cancel_llm_stream")).toHaveLength(1);
    expect(textField()).not.toBeNull();
    expect(clipboard.writeText).not.toHaveBeenCalled();
    expect(sent(bridge, "panel_shortcut_used")).toEqual([{ shortcut: "copy_close" }]);
  });

  it("Copy & Close after a completed run sends result_copied, copies and closes with copy_close", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(50_000);
    const bridge = panelBridge();
    await openPanel(bridge, "abc");
    const requestId = startRun(bridge);
    await tokens(bridge, requestId, "Result");
    await done(bridge, requestId);
    vi.setSystemTime(51_200);
    fireEvent.click(screen.getByRole("button", { name: /Copy & Close/ }));
    await settle();
    expect(clipboard.writeText).toHaveBeenCalledWith("Result");
    expect(textField()).toBeNull();
    expect(eventNames(bridge).slice(-2)).toEqual(["result_copied", "panel_closed"]);
    expect(sent(bridge, "result_copied")).toEqual([
      { request_id: requestId, action_id: "sum", output_chars: 6, method: "shortcut", time_to_copy_ms: 1200 },
    ]);
    expect(sent(bridge, "panel_closed")[0]).toMatchObject({ close_method: "copy_close", outcome: "action_completed" });
  });

  it.each([
    ["succeeds", null, true],
    ["fails", "not supported", false],
  ])("Replace (mod+E) on an editable capture: replace_in_source %s, the panel closes with replace", async (_n, failure, reported) => {
    const bridge = panelBridge();
    if (failure) bridge.fail("replace_in_source", failure);
    else bridge.on("replace_in_source", () => null);
    await mountPanel(bridge);
    await emit(bridge, "shortcut-triggered-with-text", capture("abc", { editable: true, source_app: "Writer" }));
    expect(screen.queryByRole("button", { name: /Replace/ })).toBeNull();
    const requestId = startRun(bridge);
    await tokens(bridge, requestId, "New");
    key("KeyE", { ctrl: true }); // nothing while streaming
    await done(bridge, requestId);
    expect(screen.queryByRole("button", { name: /Copy & Close/ })).toBeNull();
    key("KeyE", { ctrl: true });
    await settle();
    expect(bridge.callsTo("replace_in_source").map((c) => c.args)).toEqual([{ text: "New" }]);
    expect(sent(bridge, "result_replaced")).toEqual(
      reported ? [{ request_id: requestId, action_id: "sum", output_chars: 3, source_app: "Writer" }] : [],
    );
    expect(textField()).toBeNull();
    expect(sent(bridge, "panel_closed")[0]).toMatchObject({ close_method: "replace" });
  });
});

describe("panel keys", () => {
  it("mod+Z while streaming does nothing and suppresses the browser's undo", async () => {
    const bridge = panelBridge();
    await openPanel(bridge, "abc");
    const requestId = startRun(bridge);
    await tokens(bridge, requestId, "Hi");
    expect(key("KeyZ", { ctrl: true })).toBe(false);
    await settle();
    expect(shownText()).toBe("Hi");
    expect(sent(bridge, "panel_shortcut_used")).toEqual([]);
  });

  it("Escape with mod does not close; mod+, opens the settings without closing", async () => {
    const bridge = panelBridge().on("open_settings", () => null);
    await openPanel(bridge);
    key("Escape", { ctrl: true });
    expect(key("Comma", { ctrl: true })).toBe(false);
    await settle();
    expect(textField()).not.toBeNull();
    expect(bridge.callsTo("open_settings")).toHaveLength(1);
    expect(sent(bridge, "panel_shortcut_used")).toEqual([{ shortcut: "open_settings" }]);
  });

  it("mod+A selects the whole text", async () => {
    const bridge = panelBridge();
    await openPanel(bridge, "select me");
    key("KeyA", { ctrl: true });
    expect([textField().selectionStart, textField().selectionEnd]).toEqual([0, 9]);
    expect(sent(bridge, "panel_shortcut_used")).toEqual([{ shortcut: "select_all" }]);
  });

  it("under the connection overlay mod+A, mod+Z and the number keys do nothing; Escape and mod+, still work", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = panelBridge().fail("get_actions", "Request failed: timeout").on("open_settings", () => null);
    await openPanel(bridge, "abc");
    expect(screen.getByText("Connection Lost")).toBeInTheDocument();
    key("KeyA", { ctrl: true });
    key("KeyZ", { ctrl: true });
    key("Digit1", { ctrl: true });
    act(() => vi.advanceTimersByTime(500));
    key("Comma", { ctrl: true });
    await settle();
    expect(sent(bridge, "panel_shortcut_used")).toEqual([{ shortcut: "open_settings" }]);
    key("Escape");
    await settle();
    expect(textField()).toBeNull();
  });
});

describe("footer", () => {
  it("Copy & Close shows only while the text differs from the capture", async () => {
    const bridge = panelBridge();
    await openPanel(bridge, "abc");
    const copy = () => screen.queryByRole("button", { name: /Copy & Close/ });
    expect(copy()).toBeNull();
    const requestId = startRun(bridge);
    expect(screen.getByRole("button", { name: /Stop/ })).toBeInTheDocument();
    await tokens(bridge, requestId, "x");
    await done(bridge, requestId);
    expect(copy()).not.toBeNull();
    expect(screen.getByText(/Ctrl\+Shift\+C/)).toBeInTheDocument();
    key("KeyZ", { ctrl: true });
    await settle();
    expect(copy()).toBeNull();
    expect(screen.getByText("3 CHARS")).toBeInTheDocument();
  });

  it("while a run streams the counts follow the text every 250 ms; they are exact once it ends", async () => {
    // Faked intervals drive jsdom's animation frames too: `wait` lets the
    // counts' interval, the writes' waits and their frames run.
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "setTimeout", "clearTimeout"] });
    const wait = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));
    const counts = () => [...document.querySelectorAll("[data-count]")].map((el) => el.textContent);
    const send = (requestId: string, token: string) => chunk(bridge, { request_id: requestId, token, done: false });
    const bridge = panelBridge();
    await openPanel(bridge, "abc");
    const requestId = startRun(bridge);
    await send(requestId, "Hel");
    await send(requestId, "lo");
    await wait(70);
    expect(shownText()).toBe("Hello");
    expect(counts()).toEqual(["1 WORDS", "3 CHARS"]); // still the text before the run
    await wait(STREAMING_COUNTS_INTERVAL_MS - 70);
    expect(counts()).toEqual(["1 WORDS", "5 CHARS"]);
    await send(requestId, " wor");
    await send(requestId, "ld");
    await wait(STREAMING_COUNTS_INTERVAL_MS - 1);
    expect(shownText()).toBe("Hello world");
    expect(counts()).toEqual(["1 WORDS", "5 CHARS"]);
    await done(bridge, requestId);
    expect(counts()).toEqual(["2 WORDS", "11 CHARS"]);

    // A stopped run: the counts are those of the text it goes back to.
    const second = startRun(bridge);
    await send(second, "one two three");
    expect(counts()).toEqual(["2 WORDS", "11 CHARS"]); // the text before this run, not the last sample
    await wait(STREAMING_COUNTS_INTERVAL_MS);
    expect(counts()).toEqual(["3 WORDS", "13 CHARS"]);
    key("Escape");
    await settle();
    expect(counts()).toEqual(["2 WORDS", "11 CHARS"]);
  });

  it.each([
    ["", 0, 0],
    ["   \t ", 0, 5],
    ["  one\ttwo\nthree  ", 3, 17],
    ["caf\u00e9", 1, 4],
    ["\u{1F600}", 1, 2],
    ["a\u00a0b", 2, 3],
  ])("%j has %i words and %i characters", (text, words, chars) => {
    expect([countWords(text), countChars(text)]).toEqual([words, chars]);
  });
});
