import debounce from "lodash/debounce";
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";
import type { SelectedTextContext } from "../native/types";

export const HISTORY_LIMIT = 50;
export const TYPING_COMMIT_DELAY_MS = 300;

/**
 * The opening's context: a capture, or {text, editable: false} for an opening
 * without one. The history reads only `text` and `editable`.
 */
export type TextSelection = SelectedTextContext;

export interface TextContextValue {
  selectionCtx: TextSelection;
  /** The committed text: what counts, copy, replace and action runs use. */
  text: string;
  canCopyResult: boolean;
  canRewriteResult: boolean;
  setTextWithHistory(text: string): void;
  applyTextWithoutHistory(text: string): void;
  undo(dropCurrent?: boolean): void;
  redo(): void;
  /** setTextWithHistory, 300 ms after the last call of a burst. */
  throttledSetTextWithHistory(text: string): void;
}

/** The provider's operations and the opening's context: they never change during an opening. */
export type TextOperations = Omit<TextContextValue, "text" | "canCopyResult" | "canRewriteResult">;
type CommittedText = Pick<TextContextValue, "text" | "canCopyResult" | "canRewriteResult">;

// Two contexts, so that what only needs the operations (the card, its action
// runs) is not rendered again with every change of the text, such as every
// frame of a streamed result.
const OperationsContext = createContext<TextOperations | null>(null);
const CommittedTextContext = createContext<CommittedText | null>(null);

/** The text of one opening of the panel with its undo history. */
export function TextProvider({
  selectionCtx,
  children,
}: {
  selectionCtx: TextSelection;
  children?: ReactNode;
}) {
  const initial = selectionCtx.text;
  const [text, setText] = useState(initial);
  // Read and written at once by every operation, so two operations in one
  // handler see each other's result before React publishes the state.
  const history = useRef<string[]>(initial !== "" ? [initial] : []);
  const index = useRef(initial !== "" ? 0 : -1);

  const moveTo = useCallback((to: number) => {
    index.current = to;
    setText(history.current[to] ?? "");
  }, []);

  const setTextWithHistory = useCallback((next: string) => {
    let entries = [...history.current.slice(0, index.current + 1), next];
    if (entries.length > HISTORY_LIMIT) entries = entries.slice(entries.length - HISTORY_LIMIT);
    history.current = entries;
    index.current = entries.length - 1;
    setText(next);
  }, []);

  const applyTextWithoutHistory = useCallback((next: string) => {
    setText(next);
    const at = index.current;
    if (at < 0) return;
    if (history.current[at] === "" && next === "") return;
    const entries = [...history.current];
    entries[at] = next;
    history.current = entries;
  }, []);

  const undo = useCallback(
    (dropCurrent = false) => {
      const at = index.current;
      if (at <= 0) return;
      if (dropCurrent) {
        const entries = [...history.current];
        entries.splice(at, 1);
        history.current = entries;
      }
      moveTo(at - 1);
    },
    [moveTo],
  );

  const redo = useCallback(() => {
    if (index.current < history.current.length - 1) moveTo(index.current + 1);
  }, [moveTo]);

  const throttledSetTextWithHistory = useMemo(
    () => debounce(setTextWithHistory, TYPING_COMMIT_DELAY_MS),
    [setTextWithHistory],
  );
  // A commit still due when the opening ends has nothing left to change.
  useEffect(() => () => throttledSetTextWithHistory.cancel(), [throttledSetTextWithHistory]);

  const operations = useMemo<TextOperations>(
    () => ({ selectionCtx, setTextWithHistory, applyTextWithoutHistory, undo, redo, throttledSetTextWithHistory }),
    [selectionCtx, setTextWithHistory, applyTextWithoutHistory, undo, redo, throttledSetTextWithHistory],
  );
  const changed = text !== selectionCtx.text;
  const committed = useMemo<CommittedText>(
    () => ({
      text,
      canCopyResult: !selectionCtx.editable && changed,
      canRewriteResult: selectionCtx.editable === true && changed,
    }),
    [selectionCtx, text, changed],
  );

  return (
    <OperationsContext.Provider value={operations}>
      <CommittedTextContext.Provider value={committed}>{children}</CommittedTextContext.Provider>
    </OperationsContext.Provider>
  );
}

const OUTSIDE_PROVIDER = "useTextContext must be used within a TextProvider";

export function useTextContext(): TextContextValue {
  const operations = useContext(OperationsContext);
  const committed = useContext(CommittedTextContext);
  const value = useMemo(
    () => (operations && committed ? { ...operations, ...committed } : null),
    [operations, committed],
  );
  if (!value) throw new Error(OUTSIDE_PROVIDER);
  return value;
}

/** The operations alone: a component using only these is not rendered again when the text changes. */
export function useTextOperations(): TextOperations {
  const operations = useContext(OperationsContext);
  if (!operations) throw new Error(OUTSIDE_PROVIDER);
  return operations;
}
