// Renders the panel's root against the fake bridge and drives it like the host.
import { act, fireEvent, render } from "@testing-library/react";
import { vi } from "vitest";
import { setCachedActions } from "../actions/actionCache";
import type { ActionInfo, SelectedTextContext } from "../native/types";
import { PanelRoot } from "../panel/PanelRoot";
import { STREAMED_WRITE_INTERVAL_MS } from "../panel/useActionRun";
import { FakeBridge, flush } from "./fakeBridge";

export const ACTIONS: ActionInfo[] = [
  { key: "fix", label: "Fix Grammar", icon: "spellcheck" },
  { key: "sum", label: "Summarize", icon: "summarize" },
  { key: "tr", label: "Translate", icon: "translate" },
];

export const capture = (text: string, extra: Partial<SelectedTextContext> = {}): SelectedTextContext => ({
  text,
  editable: false,
  capture_method: "clipboard_fallback",
  ...extra,
});

/** Lets answers, subscriptions and the renders they cause run. */
export async function settle(): Promise<void> {
  await act(async () => {
    await flush();
  });
}

export async function emit(bridge: FakeBridge, event: string, payload: unknown = null): Promise<void> {
  act(() => bridge.emit(event, payload));
  await settle();
}

export function key(code: string, mods: { ctrl?: boolean; shift?: boolean; meta?: boolean; alt?: boolean } = {}) {
  return fireEvent.keyDown(window, {
    code,
    ctrlKey: mods.ctrl ?? false,
    shiftKey: mods.shift ?? false,
    metaKey: mods.meta ?? false,
    altKey: mods.alt ?? false,
  });
}

/** A host that answers the calls a panel makes; tests override single commands. */
export function panelBridge(actions: ActionInfo[] = ACTIONS): FakeBridge {
  return new FakeBridge("main")
    .on("get_actions", () => actions)
    .on("consume_pending_context", () => null)
    .on("plugin:window|is_focused", () => false)
    .on("hide_app", () => null)
    .on("plugin:window|hide", () => null)
    .on("stream_llm_action", () => null)
    .on("cancel_llm_stream", () => null)
    .on("track_analytics_event", () => null);
}

/** Mounts the root (on `bridge`) with an empty action cache and waits for its subscriptions. */
export async function mountPanel(_bridge: FakeBridge) {
  setCachedActions([]);
  const view = render(<PanelRoot />);
  await settle();
  return view;
}

/** Mounts the root and opens the panel with a capture of `text`. */
export async function openPanel(bridge: FakeBridge, text = "abc") {
  const view = await mountPanel(bridge);
  await emit(bridge, "shortcut-triggered-with-text", capture(text));
  return view;
}

export const textField = () => document.querySelector("textarea") as HTMLTextAreaElement;
/** The streamed view that stands in for the text field while a run streams, if shown. */
export const streamedView = () => document.querySelector<HTMLElement>("[data-streamed-text]");
/** The text the panel shows: the streamed view's while a run streams, else the field's. */
export const shownText = () => streamedView()?.textContent ?? textField().value;

/** Lets a streaming run's next write of its tokens happen: its wait, then its frame. */
export async function nextWrite(): Promise<void> {
  // Under faked timeouts the wait is moved on by the fake clock (a faked
  // timeout carries that clock); otherwise it is waited for.
  if (vi.isFakeTimers() && "clock" in setTimeout) act(() => void vi.advanceTimersByTime(STREAMED_WRITE_INTERVAL_MS));
  else {
    await act(async () => {
      await new Promise<void>((resolve) => setTimeout(resolve, STREAMED_WRITE_INTERVAL_MS));
    });
  }
  await nextFrame();
}

/** Lets the next animation frame run, and the renders it causes. */
export async function nextFrame(): Promise<void> {
  await act(async () => {
    await new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
  });
}

/** Analytics events of one name, their data only. */
export const sent = (bridge: FakeBridge, event: string) =>
  bridge.analytics().filter((a) => a.event === event).map((a) => a.data);

export const eventNames = (bridge: FakeBridge) =>
  bridge.analytics().map((a) => a.event);
