import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { capture, emit, eventNames, key, mountPanel, openPanel, panelBridge, sent, settle, textField } from "../test/panelHarness";

afterEach(() => vi.useRealTimers());

describe("opening the panel", () => {
  it("a capture opens the panel with its text and reports panel_opened", async () => {
    const bridge = panelBridge();
    await openPanel(bridge, "Hello world");
    expect(textField().value).toBe("Hello world");
    expect(bridge.analytics()).toContainEqual({
      event: "panel_opened",
      data: { source_app: "unknown", text_length: 11, capture_method: "clipboard_fallback", report_os: true },
    });
    expect(bridge.callsTo("get_actions")).toHaveLength(1);
  });

  it("a capture with a capture_error reports text_capture_failed and opens nothing", async () => {
    const bridge = panelBridge();
    await mountPanel(bridge);
    await emit(bridge, "shortcut-triggered-with-text", { text: "", editable: false, source_app: "Notes", capture_error: "timeout" });
    expect(textField()).toBeNull();
    expect(bridge.analytics()).toEqual([
      { event: "text_capture_failed", data: { source_app: "Notes", method_attempted: "unknown", error: "timeout" } },
    ]);
  });

  it("without a capture it offers the kept text: last_text after a blur, none after Copy & Close", async () => {
    const bridge = panelBridge();
    await mountPanel(bridge);
    const triggered = () => emit(bridge, "shortcut-triggered", { error: "unable-to-select-text" });

    await triggered();
    expect(bridge.analytics()).toEqual([
      { event: "text_capture_failed", data: { error: "unable-to-select-text", source_app: "unknown", capture_method: "all_failed" } },
      { event: "panel_opened", data: { source_app: "no_selection", text_length: 0, capture_method: "none", report_os: true } },
    ]);
    expect(textField().value).toBe("");
    await emit(bridge, "host://blur");

    await emit(bridge, "shortcut-triggered-with-text", capture("kept me"));
    await emit(bridge, "host://blur");
    await triggered();
    expect(textField().value).toBe("kept me");
    expect(sent(bridge, "panel_opened").at(-1)).toMatchObject({ source_app: "no_selection", text_length: 7, capture_method: "last_text" });

    // Copy & Close needs a changed text; a completed run gives one.
    fireEvent.click(screen.getByRole("button", { name: /Summarize/ }));
    const { requestId } = bridge.callsTo("stream_llm_action")[0].args as { requestId: string };
    await emit(bridge, "llm-chunk", { request_id: requestId, token: "Short.", done: false });
    await emit(bridge, "llm-chunk", { request_id: requestId, done: true });
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText: vi.fn(() => Promise.resolve()) } });
    key("KeyC", { ctrl: true, shift: true });
    await settle();
    expect(textField()).toBeNull();

    await triggered();
    expect(textField().value).toBe("");
    expect(sent(bridge, "panel_opened").at(-1)).toMatchObject({ text_length: 0, capture_method: "none" });
    vi.unstubAllGlobals();
  });

  it("on focus it opens with the pending context; null or a failure changes nothing", async () => {
    const bridge = panelBridge();
    await mountPanel(bridge);
    await emit(bridge, "host://focus");
    expect(textField()).toBeNull();
    bridge.fail("consume_pending_context", "state missing");
    await emit(bridge, "host://focus");
    expect(textField()).toBeNull();

    bridge.on("consume_pending_context", () => capture("from focus"));
    await emit(bridge, "host://focus");
    expect(textField().value).toBe("from focus");
    expect(sent(bridge, "panel_opened")).toHaveLength(1);
  });

  it.each([
    ["focused, a capture waiting", true, capture("pressed while loading"), "pressed while loading", 1, "panel_opened"],
    ["focused, nothing waiting (shown without a capture)", true, null, "", 1, "panel_opened"],
    ["not focused", false, capture("pressed while loading"), null, 0, undefined],
  ])(
    "a page that starts in a window natively %s opens once or not at all",
    async (_name, focused, pending, text, takes, reported) => {
      // The document's own focus state lags behind the window's on a busy machine.
      const documentFocus = vi.spyOn(document, "hasFocus").mockReturnValue(false);
      const bridge = panelBridge();
      bridge.on("plugin:window|is_focused", () => focused);
      bridge.on("consume_pending_context", () => pending);
      await mountPanel(bridge);
      expect(textField()?.value ?? null).toBe(text);
      expect(bridge.callsTo("consume_pending_context")).toHaveLength(takes);
      expect(eventNames(bridge)[0]).toBe(reported);
      documentFocus.mockRestore();
    },
  );

  it.each([
    ["event first", ["event", "focus"]],
    ["focus first", ["focus", "event"]],
  ])("one showing delivered twice (%s) reports and opens once", async (_name, order) => {
    const bridge = panelBridge();
    await mountPanel(bridge);
    const ctx = capture("twice");
    bridge.on("consume_pending_context", () => ctx);
    for (const road of order) {
      await emit(bridge, road === "event" ? "shortcut-triggered-with-text" : "host://focus", ctx);
    }
    expect(textField().value).toBe("twice");
    expect(eventNames(bridge)).toEqual(["panel_opened"]);
    expect(bridge.callsTo("get_actions")).toHaveLength(1);

    // The next showing of the same text reports again.
    await emit(bridge, "host://blur");
    await emit(bridge, "shortcut-triggered-with-text", ctx);
    expect(sent(bridge, "panel_opened")).toHaveLength(2);
  });
});

describe("closing the panel", () => {
  it("a blur sends panel_closed with the dwell time and close method blur, once", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(1_000_000);
    const bridge = panelBridge();
    await openPanel(bridge);
    vi.setSystemTime(1_004_250);
    await emit(bridge, "host://blur");
    await emit(bridge, "host://blur");
    expect(textField()).toBeNull();
    expect(sent(bridge, "panel_closed")).toEqual([
      { outcome: "dismissed", action_id: null, dwell_ms: 4250, close_method: "blur" },
    ]);
  });

  it("Escape hides through hide_app and then the window; the blur that follows sends nothing more", async () => {
    const bridge = panelBridge();
    await openPanel(bridge);
    key("Escape");
    await settle();
    expect(textField()).toBeNull();
    const hides = bridge.calls.filter((c) => c.cmd === "hide_app" || c.cmd === "plugin:window|hide").map((c) => c.cmd);
    expect(hides).toEqual(["hide_app", "plugin:window|hide"]);
    await emit(bridge, "host://blur");
    expect(sent(bridge, "panel_closed")).toEqual([expect.objectContaining({ close_method: "escape", outcome: "dismissed" })]);
  });

  it("Escape pressed as soon as the card is in the page, before React's passive effects ran, hides it", async () => {
    // As in the browser: the opening renders on React's own scheduler, and
    // the key comes in the first moment the page could see it, straight
    // after the commit that put the card in the document.
    const bridge = panelBridge();
    await mountPanel(bridge);
    const actEnvironment = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    const wasActEnvironment = actEnvironment.IS_REACT_ACT_ENVIRONMENT;
    actEnvironment.IS_REACT_ACT_ENVIRONMENT = false;
    const pressed = new Promise<void>((resolve) => {
      const watch = new MutationObserver(() => {
        if (!textField()) return;
        watch.disconnect();
        key("Escape");
        resolve();
      });
      watch.observe(document.body, { childList: true, subtree: true });
    });
    try {
      bridge.emit("shortcut-triggered-with-text", capture("first showing"));
      await pressed;
      await vi.waitFor(() => expect(bridge.callsTo("plugin:window|hide")).toHaveLength(1), { timeout: 10_000 });
    } finally {
      actEnvironment.IS_REACT_ACT_ENVIRONMENT = wasActEnvironment;
    }
    await settle();
    expect(sent(bridge, "panel_closed")).toEqual([expect.objectContaining({ close_method: "escape" })]);
  });

  it("a failing hide_app skips the window hide and still closes the content", async () => {
    const bridge = panelBridge().fail("hide_app", "no window");
    await openPanel(bridge);
    key("Escape");
    await settle();
    expect(textField()).toBeNull();
    expect(bridge.callsTo("plugin:window|hide")).toHaveLength(0);
    expect(sent(bridge, "panel_closed")).toHaveLength(1);
  });

  it("typing then a blur within 300 ms keeps the committed text, without the last keystrokes", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    const bridge = panelBridge();
    await openPanel(bridge, "one");
    fireEvent.change(textField(), { target: { value: "one two" } });
    act(() => vi.advanceTimersByTime(300));
    fireEvent.change(textField(), { target: { value: "one two three" } });
    act(() => vi.advanceTimersByTime(100));
    await emit(bridge, "host://blur");
    await emit(bridge, "shortcut-triggered", { error: "unable-to-select-text" });
    expect(textField().value).toBe("one two");
  });

  it("a showing without a capture while open keeps the panel's text, and the next opening offers it", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    const bridge = panelBridge();
    await openPanel(bridge, "one");
    fireEvent.change(textField(), { target: { value: "typed" } });
    act(() => vi.advanceTimersByTime(300));
    await emit(bridge, "shortcut-triggered", { error: "unable-to-select-text" });
    expect(textField().value).toBe("typed");
    await emit(bridge, "host://blur");
    await emit(bridge, "shortcut-triggered", { error: "unable-to-select-text" });
    expect(textField().value).toBe("typed");
    expect(sent(bridge, "panel_opened").at(-1)).toMatchObject({ text_length: 5, capture_method: "last_text" });
  });

  it("every opening starts afresh: a new fetch, no overlay or banner left from before", async () => {
    const bridge = panelBridge().fail("get_actions", "Request failed: timeout");
    vi.spyOn(console, "error").mockImplementation(() => {});
    await openPanel(bridge);
    expect(screen.getByText("Connection Lost")).toBeInTheDocument();
    await emit(bridge, "host://blur");
    bridge.on("get_actions", () => []);
    await emit(bridge, "shortcut-triggered-with-text", capture("again"));
    expect(screen.queryByText("Connection Lost")).toBeNull();
    expect(bridge.callsTo("get_actions")).toHaveLength(2);
  });
});
