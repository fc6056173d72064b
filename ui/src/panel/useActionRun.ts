import { useCallback, useEffect, useRef, useState } from "react";
import type { RefObject } from "react";
import type { ActionOptions } from "../actions/ActionBar";
import type { CloseMethod, PanelOutcome } from "../analytics/events";
import {
  trackActionCancelled,
  trackActionTriggered,
  trackResultCopied,
  trackResultReplaced,
  trackRunErrorShown,
} from "../analytics/events";
import { useRenewalWait } from "../chrome/useRenewalWait";
import { subscribe } from "../native/bridge";
import { cancelLlmStream, replaceInSource, streamLlmAction } from "../native/commands";
import type { LlmChunk } from "../native/types";
import { useTextOperations } from "../text/TextProvider";

/**
 * The least time between two writes of a streaming result into the text. Each
 * write lays out and repaints the panel; tokens come faster than a reader
 * notices, at 50 a second and more, so they are shown two or three at a time.
 */
export const STREAMED_WRITE_INTERVAL_MS = 50;
/** A write of the tokens that is due: its wait, then its animation frame. */
type PendingWrite = { frame: number | null; timer: ReturnType<typeof setTimeout> | null };
/** How long an "auth-required" run waits for a token renewal before asking to sign in. */
export const RERUN_WAIT_MS = 2_000;
/** Only a renewal restarts a run at once; otherwise it restarts after the sign-in overlay. */
const RENEWAL_EVENTS = ["auth-token-refreshed"] as const;

export interface ActionRunOptions {
  onDismiss: (closeMethod?: CloseMethod) => void;
  onOutcome: (outcome: PanelOutcome, actionId: string | null) => void;
  /** Kept equal to the committed text by the caller. */
  currentTextRef: RefObject<string>;
}

export interface ActionRun {
  isStreaming: boolean;
  /** Read synchronously by key handlers that run between renders. */
  streamingRef: RefObject<boolean>;
  /** The running action's id while streaming, else null. */
  activeActionId: string | null;
  /** The error text of the latest failed run, for the banner. */
  error: string | null;
  clearError(): void;
  runAction(actionId: string, options: ActionOptions): void;
  cancelOrClose(copy?: boolean): void;
  replaceResult(): void;
}

interface RunState {
  requestId: string;
  /** The tokens of the current run, joined. */
  result: string;
  /** Whether the current run has opened its history entry. */
  hasEntry: boolean;
  actionId: string;
  input: string;
  startedAt: number;
  completedAt: number;
  /** The request whose cancel is awaiting its answer. */
  cancelling: string | null;
  /**
   * The user stopped this run. Once it has ended on the page it takes no
   * more chunks (the native run may still be sending), and it never restarts.
   */
  stopped: boolean;
}

const newRequestId = () => crypto.randomUUID();

/**
 * The streamed runs of one opening: starting a run, its chunks written into
 * the text history, the restart after an "auth-required" chunk, stopping,
 * copying and replacing.
 */
export function useActionRun({ onDismiss, onOutcome, currentTextRef }: ActionRunOptions): ActionRun {
  const { selectionCtx, setTextWithHistory, applyTextWithoutHistory, undo } = useTextOperations();
  const renewal = useRenewalWait(RENEWAL_EVENTS, RERUN_WAIT_MS);

  const [isStreaming, setStreaming] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [activeActionId, setActiveActionId] = useState("");

  const run = useRef<RunState>({
    requestId: "",
    result: "",
    hasEntry: false,
    actionId: "",
    input: "",
    startedAt: 0,
    completedAt: 0,
    cancelling: null,
    stopped: false,
  });
  const streaming = useRef(false);

  // Tokens reach the text at most every STREAMED_WRITE_INTERVAL_MS, in the
  // animation frame after that: a burst of tokens costs one update of the
  // panel, not one each. Whatever ends or restarts a run writes the tokens
  // still due first, so the text never lags an outcome.
  const pendingWrite = useRef<PendingWrite | null>(null);
  const lastWrite = useRef(0);
  const cancelPendingWrite = () => {
    const pending = pendingWrite.current;
    if (!pending) return false;
    if (pending.frame !== null) cancelAnimationFrame(pending.frame);
    if (pending.timer !== null) clearTimeout(pending.timer);
    pendingWrite.current = null;
    return true;
  };
  const writeTokens = useCallback(() => {
    if (!cancelPendingWrite()) return;
    lastWrite.current = performance.now();
    applyTextWithoutHistory(run.current.result);
  }, [applyTextWithoutHistory]);
  const writeTokensSoon = useCallback(() => {
    if (pendingWrite.current) return;
    const pending: PendingWrite = { frame: null, timer: null };
    pendingWrite.current = pending;
    const wait = lastWrite.current + STREAMED_WRITE_INTERVAL_MS - performance.now();
    if (wait <= 0) {
      pending.frame = requestAnimationFrame(writeTokens);
      return;
    }
    pending.timer = setTimeout(() => {
      pending.timer = null;
      pending.frame = requestAnimationFrame(writeTokens);
    }, wait);
  }, [writeTokens]);
  // The tokens of a card that closes mid-run reach no one.
  useEffect(() => () => void cancelPendingWrite(), []);

  const setIsStreaming = useCallback(
    (value: boolean) => {
      writeTokens();
      streaming.current = value;
      setStreaming(value);
    },
    [writeTokens],
  );

  const failRun = useCallback(
    (message: string, actionId: string, requestId: string) => {
      trackRunErrorShown(message, actionId, requestId);
      onOutcome("error", actionId);
      setError(message);
      setIsStreaming(false);
    },
    [onOutcome, setIsStreaming],
  );

  const runAction = useCallback(
    (actionId: string, { inputMethod, position, fromOverflow }: ActionOptions) => {
      // The bar starts nothing while a run streams; two of its timers may
      // still fire before it has seen the first run start.
      if (streaming.current) return;
      const requestId = newRequestId();
      const input = currentTextRef.current;
      run.current = {
        requestId,
        result: "",
        hasEntry: false,
        actionId,
        input,
        startedAt: Date.now(),
        completedAt: 0,
        cancelling: null,
        stopped: false,
      };
      setActiveActionId(actionId);
      setIsStreaming(true);
      trackActionTriggered({ actionId, requestId, inputMethod, text: input, position, fromOverflow });
      streamLlmAction(input, actionId, requestId).catch((failure) => {
        if (run.current.requestId !== requestId) return;
        failRun(String(failure), actionId, requestId);
      });
    },
    [currentTextRef, failRun, setIsStreaming],
  );

  // Restarts the run `r` under a new request id once the token is renewed,
  // unless it was stopped or another run has started since.
  // The tokens already shown, if any, are rewritten in the same history entry.
  const rerun = useCallback(
    async (r: RunState) => {
      if (run.current !== r || r.stopped || r.actionId === "") return;
      writeTokens();
      const requestId = newRequestId();
      r.requestId = requestId;
      r.result = "";
      try {
        await streamLlmAction(r.input, r.actionId, requestId);
      } catch (failure) {
        if (run.current.requestId === requestId) failRun(String(failure), r.actionId, requestId);
      }
    },
    [failRun, writeTokens],
  );

  const onChunk = useCallback(
    (chunk: LlmChunk) => {
      const r = run.current;
      if (!chunk || chunk.request_id !== r.requestId || r.requestId === "") return;
      if (r.stopped && !streaming.current) return;
      if (chunk.error === "auth-required") {
        renewal.wait(() => rerun(r));
        return;
      }
      if (typeof chunk.error === "string" && chunk.error !== "") {
        failRun(chunk.error, r.actionId, r.requestId);
        return;
      }
      if (chunk.done && chunk.cancelled) {
        setIsStreaming(false);
        return;
      }
      if (chunk.done) {
        r.completedAt = Date.now();
        onOutcome("action_completed", r.actionId);
        setIsStreaming(false);
        return;
      }
      if (typeof chunk.token === "string" && chunk.token !== "") {
        r.result += chunk.token;
        if (!r.hasEntry) {
          // One history entry per run: the text before it stays one undo step back.
          // The first token is shown at once, in the same update that opens the entry.
          setTextWithHistory("");
          r.hasEntry = true;
          lastWrite.current = performance.now();
          applyTextWithoutHistory(r.result);
          return;
        }
        writeTokensSoon();
      }
    },
    [renewal, rerun, failRun, onOutcome, setIsStreaming, setTextWithHistory, applyTextWithoutHistory, writeTokensSoon],
  );

  // One subscription for the card's life, always reaching the latest handler.
  const onChunkRef = useRef(onChunk);
  onChunkRef.current = onChunk;
  useEffect(() => subscribe<LlmChunk>("llm-chunk", (e) => onChunkRef.current(e.payload)), []);

  const cancelOrClose = useCallback(
    (copy = false) => {
      const r = run.current;
      if (streaming.current) {
        const requestId = r.requestId;
        // A second stop while the first is on its way would drop a second entry.
        if (r.cancelling === requestId) return;
        r.cancelling = requestId;
        r.stopped = true;
        renewal.cancel();
        const stoppedAt = Date.now();
        cancelLlmStream(requestId)
          .then(
            () => {
              trackActionCancelled({
                requestId,
                actionId: r.actionId,
                stoppedAt,
                startedAt: r.startedAt,
                received: r.result,
              });
              onOutcome("cancelled", r.actionId);
            },
            () => {},
          )
          .finally(() => {
            if (run.current !== r || r.requestId !== requestId) return;
            r.cancelling = null;
            setIsStreaming(false);
            // Drop the partial result. A run that showed nothing has no entry to drop.
            if (r.hasEntry) {
              r.hasEntry = false;
              undo(true);
              // From an empty history the result took the first entry, which
              // undo cannot step back from: empty it instead.
              if (r.input === "") applyTextWithoutHistory("");
            }
            r.result = "";
          });
        return;
      }
      if (copy) {
        const committed = currentTextRef.current;
        if (r.completedAt > 0) {
          trackResultCopied({ requestId: r.requestId, actionId: r.actionId, text: committed, completedAt: r.completedAt });
        }
        navigator.clipboard?.writeText(committed).catch(() => {});
        onDismiss("copy_close");
        return;
      }
      onDismiss("escape");
    },
    [renewal, currentTextRef, onDismiss, onOutcome, setIsStreaming, undo, applyTextWithoutHistory],
  );

  const replaceResult = useCallback(() => {
    if (streaming.current) return;
    const r = run.current;
    const committed = currentTextRef.current;
    replaceInSource(committed)
      .then(
        () =>
          trackResultReplaced({ requestId: r.requestId, actionId: r.actionId, text: committed, selectionCtx }),
        () => {},
      )
      .finally(() => onDismiss("replace"));
  }, [currentTextRef, onDismiss, selectionCtx]);

  const clearError = useCallback(() => setError(null), []);

  return {
    isStreaming,
    streamingRef: streaming,
    activeActionId: isStreaming ? activeActionId : null,
    error,
    clearError,
    runAction,
    cancelOrClose,
    replaceResult,
  };
}
