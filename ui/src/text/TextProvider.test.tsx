import { act, render, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TextProvider, useTextContext } from "./TextProvider";
import type { TextSelection } from "./TextProvider";

function setup(initial: TextSelection | string) {
  const selectionCtx = typeof initial === "string" ? { text: initial, editable: false } : initial;
  const wrapper = ({ children }: { children?: ReactNode }) => (
    <TextProvider selectionCtx={selectionCtx}>{children}</TextProvider>
  );
  const hook = renderHook(() => useTextContext(), { wrapper });
  const run = (fn: (ctx: ReturnType<typeof useTextContext>) => void) =>
    act(() => fn(hook.result.current));
  return { hook, run, text: () => hook.result.current.text };
}

/**
 * Walks the history from the current entry: the texts undo reaches, then the
 * texts redo reaches on the way back (adjacent entries are distinct here).
 */
function walk(s: ReturnType<typeof setup>): { back: string[]; forward: string[] } {
  const step = (op: "undo" | "redo") => {
    const seen: string[] = [];
    for (;;) {
      const at = s.text();
      s.run((c) => c[op]());
      if (s.text() === at) return seen;
      seen.push(s.text());
    }
  };
  const start = s.text();
  const back = [start, ...step("undo")];
  return { back, forward: step("redo") };
}

afterEach(() => vi.useRealTimers());

describe("TextProvider history", () => {
  it("an empty opening has no history: undo, redo and apply touch only the text", () => {
    const s = setup("");
    s.run((c) => c.undo());
    s.run((c) => c.redo());
    expect(s.text()).toBe("");
    s.run((c) => c.applyTextWithoutHistory("draft"));
    expect(s.text()).toBe("draft");
    s.run((c) => c.setTextWithHistory("one"));
    s.run((c) => c.undo());
    expect(s.text()).toBe("one");
  });

  it("keeps the last 50 entries with the index on the newest", () => {
    const s = setup("");
    s.run((c) => {
      for (let i = 1; i <= 51; i++) c.setTextWithHistory(`e${i}`);
    });
    expect(s.text()).toBe("e51");
    s.run((c) => {
      for (let i = 0; i < 49; i++) c.undo();
    });
    expect(s.text()).toBe("e2");
    s.run((c) => c.undo());
    expect(s.text()).toBe("e2");
  });

  it("a new entry after undo discards the entries after the current one", () => {
    const s = setup("a");
    s.run((c) => c.setTextWithHistory("b"));
    s.run((c) => c.setTextWithHistory("c"));
    s.run((c) => c.undo());
    s.run((c) => c.setTextWithHistory("d"));
    s.run((c) => c.redo());
    expect(s.text()).toBe("d");
    expect(walk(s)).toEqual({ back: ["d", "b", "a"], forward: ["b", "d"] });
  });

  it("undo with dropCurrent removes the entry it leaves; at index 0 it does nothing", () => {
    const s = setup("a");
    s.run((c) => {
      c.setTextWithHistory("b");
      c.setTextWithHistory("c");
    });
    s.run((c) => c.undo(true));
    expect(s.text()).toBe("b");
    s.run((c) => c.redo());
    expect(s.text()).toBe("b");
    s.run((c) => c.undo(true));
    s.run((c) => c.undo(true));
    expect(s.text()).toBe("a");
    s.run((c) => c.redo());
    expect(s.text()).toBe("a");
  });

  it("applyTextWithoutHistory rewrites the current entry; an empty text leaves an empty entry alone", () => {
    const s = setup("a");
    s.run((c) => c.setTextWithHistory("b"));
    s.run((c) => c.applyTextWithoutHistory(""));
    s.run((c) => c.undo());
    s.run((c) => c.redo());
    expect(s.text()).toBe("");
    s.run((c) => c.applyTextWithoutHistory(""));
    expect(walk(s)).toEqual({ back: ["", "a"], forward: [""] });
  });

  it("two operations in one handler see each other: a streamed result is one entry", () => {
    const s = setup("abc");
    let result = "";
    for (const token of ["Hel", "lo"]) {
      s.run((c) => {
        if (result === "") c.setTextWithHistory("");
        result += token;
        c.applyTextWithoutHistory(result);
      });
    }
    expect(s.text()).toBe("Hello");
    expect(walk(s)).toEqual({ back: ["Hello", "abc"], forward: ["Hello"] });
  });

  it("throttledSetTextWithHistory commits only the last value, 300 ms after the last call", () => {
    vi.useFakeTimers();
    const s = setup("");
    s.run((c) => c.throttledSetTextWithHistory("h"));
    act(() => vi.advanceTimersByTime(200));
    s.run((c) => c.throttledSetTextWithHistory("hi"));
    act(() => vi.advanceTimersByTime(299));
    expect(s.text()).toBe("");
    act(() => vi.advanceTimersByTime(1));
    expect(s.text()).toBe("hi");
    s.run((c) => c.undo());
    expect(s.text()).toBe("hi");
  });

  it("each provider has its own debouncer, cancelled when it goes away", () => {
    vi.useFakeTimers();
    const first = setup("");
    const second = setup("");
    first.run((c) => c.throttledSetTextWithHistory("one"));
    second.run((c) => c.throttledSetTextWithHistory("two"));
    second.hook.unmount();
    act(() => vi.advanceTimersByTime(300));
    expect(first.text()).toBe("one");
    expect(second.text()).toBe("");
  });
});

describe("canCopyResult and canRewriteResult", () => {
  it.each([
    [false, "same", "same", false, false],
    [false, "same", "same ", true, false],
    [false, "same", "other", true, false],
    [true, "same", "same", false, false],
    [true, "same", "other", false, true],
  ])("editable=%j captured %j text %j: copy=%j rewrite=%j", (editable, captured, text, copy, rewrite) => {
    const s = setup({ text: captured, editable });
    s.run((c) => c.setTextWithHistory(text));
    expect(s.hook.result.current.canCopyResult).toBe(copy);
    expect(s.hook.result.current.canRewriteResult).toBe(rewrite);
  });

  it("undo back to the captured text hides the copy again", () => {
    const s = setup("captured");
    s.run((c) => c.setTextWithHistory("result"));
    expect(s.hook.result.current.canCopyResult).toBe(true);
    s.run((c) => c.undo());
    expect(s.hook.result.current.canCopyResult).toBe(false);
  });

  it("a new context while open keeps the text and only changes the comparison", () => {
    let ctx = { text: "a", editable: false };
    const { result, rerender } = renderHook(() => useTextContext(), {
      wrapper: ({ children }) => <TextProvider selectionCtx={ctx}>{children}</TextProvider>,
    });
    act(() => result.current.setTextWithHistory("b"));
    expect(result.current.canCopyResult).toBe(true);
    ctx = { text: "b", editable: false };
    rerender();
    expect(result.current.text).toBe("b");
    expect(result.current.canCopyResult).toBe(false);
  });
});

it("useTextContext outside a provider throws", () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  function Orphan() {
    useTextContext();
    return null;
  }
  expect(() => render(<Orphan />)).toThrow("useTextContext must be used within a TextProvider");
});
