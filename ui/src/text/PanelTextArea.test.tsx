import { act, fireEvent, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installColorScheme } from "../test/colorScheme";
import { PanelTextArea } from "./PanelTextArea";
import type { PanelTextAreaHandle } from "./PanelTextArea";
import { TextProvider, useTextContext } from "./TextProvider";
import type { TextContextValue } from "./TextProvider";

let ctx: TextContextValue;
function Probe() {
  ctx = useTextContext();
  return <span data-testid="committed">{ctx.text}</span>;
}

function renderField(text = "", isStreaming = false) {
  const handle = createRef<PanelTextAreaHandle>();
  const view = render(
    <TextProvider selectionCtx={{ text, editable: false }}>
      <PanelTextArea ref={handle} isStreaming={isStreaming} />
      <Probe />
    </TextProvider>,
  );
  const field = screen.getByPlaceholderText("Paste text or type command...") as HTMLTextAreaElement;
  const rerender = (streaming: boolean) =>
    view.rerender(
      <TextProvider selectionCtx={{ text, editable: false }}>
        <PanelTextArea ref={handle} isStreaming={streaming} />
        <Probe />
      </TextProvider>,
    );
  return { field, handle, rerender, committed: () => screen.getByTestId("committed").textContent };
}

const type = (field: HTMLTextAreaElement, value: string) => fireEvent.change(field, { target: { value } });

beforeEach(() => {
  installColorScheme(false);
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("PanelTextArea", () => {
  it("is focused on creation with completion, correction and spelling off", () => {
    const { field } = renderField("captured");
    expect(field).toHaveFocus();
    expect(field).toHaveValue("captured");
    expect(field).toHaveAttribute("autocomplete", "off");
    expect(field).toHaveAttribute("autocorrect", "off");
    expect(field).toHaveAttribute("autocapitalize", "off");
    expect(field).toHaveAttribute("spellcheck", "false");
    // The field takes the direction of its text (right-to-left for Arabic, Hebrew).
    expect(field).toHaveAttribute("dir", "auto");
    expect(field).not.toHaveAttribute("readonly");
  });

  it("shows typing at once and commits it 300 ms after the last keystroke as one entry", () => {
    const { field, committed } = renderField("abc");
    type(field, "abcd");
    act(() => vi.advanceTimersByTime(250));
    type(field, "abcde");
    expect(field).toHaveValue("abcde");
    act(() => vi.advanceTimersByTime(299));
    expect(committed()).toBe("abc");
    expect(ctx.canCopyResult).toBe(false);
    act(() => vi.advanceTimersByTime(1));
    expect(committed()).toBe("abcde");
    expect(ctx.canCopyResult).toBe(true);

    act(() => ctx.undo());
    expect(field).toHaveValue("abc");
    act(() => ctx.redo());
    expect(field).toHaveValue("abcde");
  });

  it("undo while typing works on the committed history; the typing lands after it", () => {
    const { field, committed } = renderField("a");
    act(() => ctx.setTextWithHistory("b"));
    type(field, "bx");
    act(() => ctx.undo());
    expect(field).toHaveValue("a");
    act(() => vi.advanceTimersByTime(300));
    expect(committed()).toBe("bx");
    act(() => ctx.undo());
    expect(committed()).toBe("a");
    act(() => ctx.redo());
    act(() => ctx.redo());
    expect(committed()).toBe("bx");
  });

  it("is read-only with a Generating... status while streaming", () => {
    const { field, rerender } = renderField("abc", true);
    expect(field).toHaveAttribute("readonly");
    expect(screen.getByRole("status")).toHaveTextContent("Generating...");
    expect(screen.getByRole("status")).toHaveClass("animate-pulse");
    rerender(false);
    expect(field).not.toHaveAttribute("readonly");
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("selectAll selects the whole content", () => {
    const { field, handle } = renderField("select me");
    field.setSelectionRange(2, 2);
    act(() => handle.current?.selectAll());
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, "select me".length]);
  });
});

describe("scroll shades", () => {
  function layout(field: HTMLElement, scrollHeight: number, clientHeight: number, scrollTop: number) {
    Object.defineProperty(field, "scrollHeight", { configurable: true, value: scrollHeight });
    Object.defineProperty(field, "clientHeight", { configurable: true, value: clientHeight });
    Object.defineProperty(field, "scrollTop", { configurable: true, value: scrollTop });
  }
  const shown = (which: "top" | "bottom") =>
    document.querySelector(`[data-shade="${which}"]`)!.classList.contains("opacity-100");

  it.each([
    ["no overflow", 100, 100, 0, false, false],
    ["overflow at the top", 300, 100, 0, false, true],
    ["scrolled 8 px", 300, 100, 8, false, true],
    ["scrolled 9 px", 300, 100, 9, true, true],
    ["2 px above the end", 300, 100, 198, true, false],
    ["3 px above the end", 300, 100, 197, true, true],
    ["at the end", 300, 100, 200, true, false],
  ])("%s: top=%j bottom=%j", (_name, scrollHeight, clientHeight, scrollTop, top, bottom) => {
    const { field } = renderField("text");
    layout(field, scrollHeight, clientHeight, scrollTop);
    fireEvent.scroll(field);
    expect([shown("top"), shown("bottom")]).toEqual([top, bottom]);
  });

  it("are recomputed on a window resize and when the committed text changes", () => {
    const { field } = renderField("text");
    layout(field, 300, 100, 0);
    act(() => {
      window.dispatchEvent(new Event("resize"));
    });
    expect(shown("bottom")).toBe(true);
    layout(field, 100, 100, 0);
    act(() => ctx.setTextWithHistory("short"));
    expect(shown("bottom")).toBe(false);
  });

  it.each([
    [true, "rgba(255,255,255,0.2), rgba(255,255,255,0.08), rgba(255,255,255,0.03)", "rgba(255,255,255,0.2), rgba(255,255,255,0.08), rgba(255,255,255,0.03)"],
    [false, "rgba(0,0,0,0.2), rgba(0,0,0,0.08), rgba(0,0,0,0.05)", "rgba(0,0,0,0.2), rgba(0,0,0,0.08), rgba(0,0,0,0.03)"],
  ])("follow the system scheme (dark=%j), not the page's class", (dark, top, bottom) => {
    installColorScheme(dark);
    document.documentElement.classList.toggle("dark", !dark);
    renderField("text", true);
    const topShade = document.querySelector<HTMLElement>('[data-shade="top"]')!;
    const bottomShade = document.querySelector<HTMLElement>('[data-shade="bottom"] > div')!;
    const squash = (s: string) => s.replace(/\s+/g, "");
    expect(squash(topShade.style.background)).toContain(squash(top));
    expect(squash(bottomShade.style.background)).toContain(squash(bottom));
  });

  it("while streaming, the bottom shade pulses only when it shows", () => {
    renderField("", true);
    const pulsing = () => document.querySelector('[data-shade="bottom"] > div')!.classList.contains("animate-pulse");
    expect(pulsing()).toBe(false);
    const field = screen.getByPlaceholderText("Paste text or type command...");
    layout(field, 300, 100, 0);
    fireEvent.scroll(field);
    expect([shown("bottom"), pulsing()]).toEqual([true, true]);
  });
});
