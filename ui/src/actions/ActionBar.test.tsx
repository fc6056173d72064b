import { act, fireEvent, screen } from "@testing-library/react";
import type { DragEndEvent } from "@dnd-kit/core";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ActionInfo } from "../native/types";
import type { FakeBridge } from "../test/fakeBridge";
import { capture, emit, key, mountPanel, openPanel, panelBridge, sent, settle } from "../test/panelHarness";
import { cachedActions, setCachedActions, sortByOrder } from "./actionCache";
import type { ActionItem } from "./actionCache";

// The drag itself is dnd-kit's; the test drives the end of a drag.
const dnd = vi.hoisted(() => ({ onDragEnd: null as null | ((e: DragEndEvent) => void) }));
vi.mock("@dnd-kit/core", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@dnd-kit/core")>();
  const { createElement } = await import("react");
  return {
    ...actual,
    DndContext: (props: Parameters<typeof actual.DndContext>[0]) => {
      dnd.onDragEnd = props.onDragEnd ?? null;
      return createElement(actual.DndContext, props);
    },
  };
});

afterEach(() => vi.useRealTimers());

const info = (...keys: string[]): ActionInfo[] => keys.map((k) => ({ key: k, label: `Do ${k}`, icon: "bolt" }));
const items = (...keys: string[]): ActionItem[] => keys.map((k) => ({ id: k, label: `Do ${k}`, icon: "bolt" }));

const toolbarIds = () =>
  [...document.querySelectorAll<HTMLElement>("[data-action-button]")].map((b) => b.dataset.actionButton);
const toolbarHints = () =>
  [...document.querySelectorAll("[data-action-button] .shortcut-hint")].map((h) => h.textContent);
const toggle = () => screen.getByRole("button", { name: /all actions/ });

/** Opens the panel with `cached` as the remembered order (set after the harness clears it). */
async function openWith(bridge: FakeBridge, cached: string[]) {
  await mountPanel(bridge);
  setCachedActions(items(...cached));
  await emit(bridge, "shortcut-triggered-with-text", capture("abc"));
}

describe("sortByOrder", () => {
  it.each([
    ["known first, new after", ["X", "A", "B", "C"], ["C", "A", "B"], ["C", "A", "B", "X"]],
    ["withdrawn actions are gone", ["A", "C"], ["C", "A", "B"], ["C", "A"]],
    ["new ones keep the service's order", ["N2", "A", "N1"], ["A"], ["A", "N2", "N1"]],
    ["no remembered order", ["B", "A"], [], ["B", "A"]],
  ])("%s", (_name, service, order, expected) => {
    expect(sortByOrder(items(...service), items(...order)).map((a) => a.id)).toEqual(expected);
  });
});

describe("fetching", () => {
  it("the first opening shows an empty toolbar with the spinner until the answer, then the service's order", async () => {
    const bridge = panelBridge().hold("get_actions");
    await openPanel(bridge);
    expect(toolbarIds()).toEqual([]);
    expect(toggle()).toBeDisabled();
    expect(toggle()).toHaveTextContent("progress_activity");
    act(() => bridge.answer("get_actions", info("b", "a")));
    await settle();
    expect(toolbarIds()).toEqual(["b", "a"]);
    expect(toggle()).toHaveTextContent("expand_more");
    expect(cachedActions().map((a) => a.id)).toEqual(["b", "a"]);
  });

  it("the cached order shows and works while the fetch runs, and sorts the answer", async () => {
    const bridge = panelBridge().hold("get_actions");
    await openWith(bridge, ["C", "A", "B"]);
    expect(toolbarIds()).toEqual(["C", "A", "B"]);
    fireEvent.click(screen.getByRole("button", { name: /Do A/ }));
    expect(sent(bridge, "action_triggered")[0]).toMatchObject({ action_id: "A", position: 2 });
    act(() => bridge.answer("get_actions", info("X", "A", "B", "C")));
    await settle();
    expect(toolbarIds()).toEqual(["C", "A", "B", "X"]);
  });

  it("unauthenticated shows the sign-in overlay at once and fetches again after sign-in", async () => {
    const bridge = panelBridge().fail("get_actions", "unauthenticated").on("login", () => null);
    await openPanel(bridge);
    expect(screen.getByText("Sign in to continue")).toBeInTheDocument();
    expect(sent(bridge, "error_shown")).toEqual([{ error_type: "auth_required" }]);
    bridge.on("get_actions", () => info("a"));
    fireEvent.click(screen.getByRole("button", { name: /Sign In/ }));
    await settle();
    expect(bridge.callsTo("login")).toHaveLength(1);
    expect(screen.queryByText("Sign in to continue")).toBeNull();
    expect(toolbarIds()).toEqual(["a"]);
  });

  it.each(["auth-changed", "auth-token-refreshed"])(
    "auth-required followed within 5 s by %s fetches again without any overlay",
    async (renewal) => {
      vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
      const bridge = panelBridge().fail("get_actions", "auth-required");
      await openPanel(bridge);
      act(() => vi.advanceTimersByTime(4_999));
      bridge.on("get_actions", () => info("a"));
      await emit(bridge, renewal);
      await emit(bridge, "auth-changed"); // the retry is taken once
      act(() => vi.advanceTimersByTime(10_000));
      expect(bridge.callsTo("get_actions")).toHaveLength(2);
      expect(toolbarIds()).toEqual(["a"]);
      expect(screen.queryByText("Sign in to continue")).toBeNull();
      expect(sent(bridge, "error_shown")).toEqual([]);
    },
  );

  it("auth-required without a renewal shows the sign-in overlay after 5 s", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const bridge = panelBridge().fail("get_actions", "Error: auth-required");
    await openWith(bridge, ["C"]);
    act(() => vi.advanceTimersByTime(4_999));
    expect(screen.queryByText("Sign in to continue")).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByText("Sign in to continue")).toBeInTheDocument();
    // The cached actions stay on show; the list cannot be opened.
    expect(toolbarIds()).toEqual(["C"]);
    expect(toggle()).toBeDisabled();
  });

  it("a network failure empties the toolbar and shows Connection Lost; Retry sorts by the order of before", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = panelBridge().fail("get_actions", "Request failed: connection refused");
    await openWith(bridge, ["C", "A", "B"]);
    expect(toolbarIds()).toEqual([]);
    expect(screen.getByText("Connection Lost")).toBeInTheDocument();
    expect(screen.getByText("Check your network and try again.")).toBeInTheDocument();
    expect(error).toHaveBeenCalledWith("Failed to fetch actions:", "Request failed: connection refused");
    expect(sent(bridge, "error_shown")).toEqual([{ error_type: "network", title: "Connection Lost" }]);
    expect(cachedActions()).toEqual([]);

    bridge.fail("get_actions", "Request failed: timeout");
    fireEvent.click(screen.getByRole("button", { name: /Retry/ }));
    await settle();
    expect(sent(bridge, "error_shown")).toHaveLength(2);

    bridge.on("get_actions", () => info("A", "B", "C"));
    fireEvent.click(screen.getByRole("button", { name: /Retry/ }));
    fireEvent.click(screen.getByRole("button", { name: /Retry/ })); // busy: ignored
    await settle();
    expect(bridge.callsTo("get_actions")).toHaveLength(3);
    expect(screen.queryByText("Connection Lost")).toBeNull();
    expect(toolbarIds()).toEqual(["C", "A", "B"]);
  });

  it("after a network failure without a retry, the next opening shows the service's order", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = panelBridge().fail("get_actions", "Request failed");
    await openWith(bridge, ["C", "A", "B"]);
    await emit(bridge, "host://blur");
    bridge.on("get_actions", () => info("A", "B", "C"));
    await emit(bridge, "shortcut-triggered-with-text", capture("again"));
    expect(toolbarIds()).toEqual(["A", "B", "C"]);
  });
});

describe("number keys", () => {
  it("mod+2 flashes the second button for 150 ms, then starts it from the keyboard", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const bridge = panelBridge(info("a", "b", "c"));
    await openPanel(bridge);
    expect(key("Digit2", { ctrl: true, alt: true })).toBe(false);
    const second = document.querySelector('[data-action-button="b"]')!;
    expect(second).toHaveClass("bg-black/10");
    act(() => vi.advanceTimersByTime(149));
    expect(bridge.callsTo("stream_llm_action")).toHaveLength(0);
    act(() => vi.advanceTimersByTime(1));
    // Now the running action keeps the highlight.
    expect(second).toHaveClass("bg-black/10");
    expect(document.querySelector('[data-action-button="a"]')).not.toHaveClass("bg-black/10");
    expect(sent(bridge, "action_triggered")[0]).toMatchObject({ action_id: "b", input_method: "keyboard", position: 2, from_overflow: false });

    // While it streams, mod+1 does nothing.
    key("Digit1", { ctrl: true });
    act(() => vi.advanceTimersByTime(500));
    expect(bridge.callsTo("stream_llm_action")).toHaveLength(1);
  });

  it.each([
    ["50 ms apart", 50],
    ["at once", 0],
  ])("mod+1 then mod+2 %s starts the first action only", async (_name, gap) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const bridge = panelBridge(info("a", "b", "c"));
    await openPanel(bridge);
    key("Digit1", { ctrl: true });
    act(() => vi.advanceTimersByTime(gap));
    key("Digit2", { ctrl: true });
    act(() => vi.advanceTimersByTime(500));
    expect(bridge.callsTo("stream_llm_action").map((c) => c.args.action)).toEqual(["a"]);
    expect(sent(bridge, "action_triggered")).toEqual([expect.objectContaining({ action_id: "a", position: 1 })]);
  });

  it.each([
    ["beyond the list", "Digit4", { ctrl: true }],
    ["digit 0", "Digit0", { ctrl: true }],
    ["the keypad", "Numpad1", { ctrl: true }],
    ["without mod", "Digit1", {}],
  ])("%s does nothing", async (_name, code, mods) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const bridge = panelBridge(info("a", "b", "c"));
    await openPanel(bridge);
    expect(key(code, mods)).toBe(true);
    act(() => vi.advanceTimersByTime(500));
    expect(bridge.callsTo("stream_llm_action")).toHaveLength(0);
  });

  it("every button shows its position, also beyond nine", async () => {
    const bridge = panelBridge(info(..."abcdefghijkl".split("")));
    await openPanel(bridge);
    expect(toolbarHints()).toEqual(Array.from({ length: 12 }, (_, i) => `Ctrl+${i + 1}`));
  });
});

describe("overflow list", () => {
  it("a drag onto another row reorders, reports the first three, renumbers and is remembered", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const bridge = panelBridge(info("a", "b", "c"));
    await openPanel(bridge);
    act(() => dnd.onDragEnd!({ active: { id: "c" }, over: { id: "c" } } as DragEndEvent));
    act(() => dnd.onDragEnd!({ active: { id: "c" }, over: null } as DragEndEvent));
    expect(sent(bridge, "actions_reordered")).toEqual([]);
    act(() => dnd.onDragEnd!({ active: { id: "c" }, over: { id: "a" } } as DragEndEvent));
    expect(toolbarIds()).toEqual(["c", "a", "b"]);
    expect(sent(bridge, "actions_reordered")).toEqual([{ first_action: "c", second_action: "a", third_action: "b" }]);
    key("Digit1", { ctrl: true });
    act(() => vi.advanceTimersByTime(150));
    expect(sent(bridge, "action_triggered")[0]).toMatchObject({ action_id: "c", position: 1 });

    await emit(bridge, "host://blur");
    await emit(bridge, "shortcut-triggered-with-text", capture("next"));
    expect(toolbarIds()).toEqual(["c", "a", "b"]);
  });

  it("opening sends toolbar_more_toggled (closing sends nothing); a row click runs from the overflow and closes it", async () => {
    const bridge = panelBridge(info("a", "b"));
    await openPanel(bridge);
    const list = () => document.querySelector("[data-overflow]")!;
    fireEvent.click(toggle());
    expect(list()).toHaveAttribute("data-overflow", "open");
    fireEvent.click(toggle());
    fireEvent.click(toggle());
    expect(sent(bridge, "toolbar_more_toggled")).toEqual([{ state: "open" }, { state: "open" }]);

    fireEvent.click(document.querySelector('[data-action-row="b"] [title="Drag to reorder"]')!);
    expect(bridge.callsTo("stream_llm_action")).toHaveLength(0);
    fireEvent.click(document.querySelector('[data-action-row="b"]')!);
    expect(list()).toHaveAttribute("data-overflow", "closed");
    expect(sent(bridge, "action_triggered")[0]).toMatchObject({ action_id: "b", input_method: "mouse", position: 2, from_overflow: true });
  });

  it.each([
    ["the last three of seven buttons lie beyond the right edge", 0, 4],
    ["the last button is visible", 300, null],
  ])("when %s, opening the list scrolls only after 250 ms, to the first hidden trailing row", async (_name, scrollLeft, row) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const bridge = panelBridge(info(..."abcdefg".split("")));
    await openPanel(bridge);
    const toolbar = screen.getByRole("toolbar");
    // Buttons 100 px wide; the toolbar shows 400 px.
    Object.defineProperty(toolbar, "clientWidth", { value: 400 });
    toolbar.scrollLeft = scrollLeft;
    document.querySelectorAll<HTMLElement>("[data-action-button]").forEach((b, i) => {
      Object.defineProperty(b, "offsetLeft", { value: i * 100 });
      Object.defineProperty(b, "offsetWidth", { value: 100 });
    });
    document.querySelectorAll<HTMLElement>("[data-action-row]").forEach((r, i) => {
      Object.defineProperty(r, "offsetTop", { value: i * 36 });
    });
    const list = document.querySelector<HTMLElement>("[data-overflow]")!;
    const scrollTo = vi.fn();
    list.scrollTo = scrollTo as typeof list.scrollTo;
    fireEvent.click(toggle());
    act(() => vi.advanceTimersByTime(249));
    expect(scrollTo).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    if (row === null) expect(scrollTo).not.toHaveBeenCalled();
    else expect(scrollTo).toHaveBeenCalledWith({ top: row * 36, behavior: "smooth" });
  });

  it("a mostly vertical wheel over the toolbar scrolls it sideways", async () => {
    const bridge = panelBridge(info("a", "b"));
    await openPanel(bridge);
    const toolbar = screen.getByRole("toolbar");
    expect(fireEvent.wheel(toolbar, { deltaY: 60, deltaX: 5 })).toBe(false);
    expect(toolbar.scrollLeft).toBe(60);
    expect(fireEvent.wheel(toolbar, { deltaY: 5, deltaX: 60 })).toBe(true);
  });
});
