import clsx from "clsx";
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { RefObject } from "react";
import { ActionBar } from "../actions/ActionBar";
import type { ActionBarHandle, ActionOptions } from "../actions/ActionBar";
import type { CloseMethod, PanelOutcome } from "../analytics/events";
import {
  trackActionCancelled,
  trackActionTriggered,
  trackPanelShortcutUsed,
  trackResultCopied,
  trackResultReplaced,
  trackRunErrorShown,
} from "../analytics/events";
import { useAuthError, useNetworkError } from "../chrome/errorProviders";
import { hasMod } from "../chrome/keys";
import { NetworkErrorOverlay, SignInOverlay } from "../chrome/overlays";
import { ResizeHandles } from "../chrome/ResizeHandles";
import { useWindowDrag } from "../chrome/useWindowDrag";
import { useWindowResize } from "../chrome/useWindowResize";
import { subscribe } from "../native/bridge";
import { cancelLlmStream, openSettings, replaceInSource, streamLlmAction } from "../native/commands";
import type { LlmChunk } from "../native/types";
import { PanelTextArea } from "../text/PanelTextArea";
import type { PanelTextAreaHandle } from "../text/PanelTextArea";
import { useTextContext } from "../text/TextProvider";
import { ErrorBanner } from "./ErrorBanner";
import { PanelFooter } from "./PanelFooter";

/** How long an "auth-required" run waits for a token renewal before asking to sign in. */
export const RERUN_WAIT_MS = 2_000;

export interface MainPanelProps {
  onDismiss: (closeMethod?: CloseMethod) => void;
  onOutcome: (outcome: PanelOutcome, actionId: string | null) => void;
  /** Kept equal to the committed text. */
  currentTextRef: RefObject<string>;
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

/** The panel's card: text, actions, footer, and the streamed runs of one opening. */
export function MainPanel({ onDismiss, onOutcome, currentTextRef }: MainPanelProps) {
  const textCtx = useTextContext();
  const { text, selectionCtx, canCopyResult, canRewriteResult } = textCtx;
  const { setTextWithHistory, applyTextWithoutHistory, undo, redo } = textCtx;
  const network = useNetworkError();
  const auth = useAuthError();
  const { onDragStart, isDragging } = useWindowDrag();
  const { onResizeStart } = useWindowResize();

  const [isStreaming, setStreaming] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [activeActionId, setActiveActionId] = useState("");
  const [overflowOpen, setOverflowOpen] = useState(false);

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
  const pendingRerun = useRef<(() => Promise<void>) | null>(null);
  const rerunTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const textArea = useRef<PanelTextAreaHandle>(null);
  const actionBar = useRef<ActionBarHandle>(null);

  useLayoutEffect(() => {
    currentTextRef.current = text;
  }, [text, currentTextRef]);

  const setIsStreaming = useCallback((value: boolean) => {
    streaming.current = value;
    setStreaming(value);
  }, []);

  const clearRerunTimer = () => {
    if (rerunTimer.current !== null) clearTimeout(rerunTimer.current);
    rerunTimer.current = null;
  };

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
  const rerun = useCallback(async (r: RunState) => {
    if (run.current !== r || r.stopped || r.actionId === "") return;
    const requestId = newRequestId();
    r.requestId = requestId;
    r.result = "";
    try {
      await streamLlmAction(r.input, r.actionId, requestId);
    } catch (failure) {
      if (run.current.requestId === requestId) failRun(String(failure), r.actionId, requestId);
    }
  }, [failRun]);

  const onChunk = useCallback(
    (chunk: LlmChunk) => {
      const r = run.current;
      if (!chunk || chunk.request_id !== r.requestId || r.requestId === "") return;
      if (r.stopped && !streaming.current) return;
      if (chunk.error === "auth-required") {
        pendingRerun.current = () => rerun(r);
        clearRerunTimer();
        rerunTimer.current = setTimeout(() => {
          rerunTimer.current = null;
          const again = pendingRerun.current;
          pendingRerun.current = null;
          if (again) auth.showAuthError({ onSuccess: again });
        }, RERUN_WAIT_MS);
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
        if (!r.hasEntry) {
          // One history entry per run: the text before it stays one undo step back.
          setTextWithHistory("");
          r.hasEntry = true;
        }
        r.result += chunk.token;
        applyTextWithoutHistory(r.result);
      }
    },
    [auth, rerun, failRun, onOutcome, setIsStreaming, setTextWithHistory, applyTextWithoutHistory],
  );

  const onChunkRef = useRef(onChunk);
  onChunkRef.current = onChunk;

  useEffect(() => {
    const stops = [
      subscribe<LlmChunk>("llm-chunk", (e) => onChunkRef.current(e.payload)),
      subscribe("auth-token-refreshed", () => {
        clearRerunTimer();
        const again = pendingRerun.current;
        pendingRerun.current = null;
        if (again) void again();
      }),
    ];
    return () => {
      stops.forEach((stop) => stop());
      clearRerunTimer();
      pendingRerun.current = null;
    };
  }, []);

  const cancelOrClose = useCallback(
    (copy = false) => {
      const r = run.current;
      if (streaming.current) {
        const requestId = r.requestId;
        // A second stop while the first is on its way would drop a second entry.
        if (r.cancelling === requestId) return;
        r.cancelling = requestId;
        r.stopped = true;
        pendingRerun.current = null;
        clearRerunTimer();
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
    [currentTextRef, onDismiss, onOutcome, setIsStreaming, undo, applyTextWithoutHistory],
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

  const onKeyDown = (e: KeyboardEvent) => {
    const mod = hasMod(e);
    if (canCopyResult && e.code === "KeyC" && e.shiftKey && mod) {
      e.preventDefault();
      trackPanelShortcutUsed("copy_close");
      cancelOrClose(true);
    } else if (canRewriteResult && !streaming.current && e.code === "KeyE" && mod) {
      e.preventDefault();
      replaceResult();
    } else if (e.code === "Escape" && !mod) {
      cancelOrClose(false);
    } else if (e.code === "Comma" && mod) {
      e.preventDefault();
      trackPanelShortcutUsed("open_settings");
      openSettings().catch(() => {});
    } else if (network.error) {
      // The connection overlay covers the text and the actions.
    } else if (e.code === "KeyA" && mod) {
      e.preventDefault();
      trackPanelShortcutUsed("select_all");
      textArea.current?.selectAll();
    } else if (e.code === "KeyZ" && mod) {
      e.preventDefault();
      if (streaming.current) return;
      if (e.shiftKey) {
        trackPanelShortcutUsed("redo");
        redo();
      } else {
        trackPanelShortcutUsed("undo");
        undo();
      }
    } else {
      actionBar.current?.handleKeyDown(e);
    }
  };
  const onKeyDownRef = useRef(onKeyDown);
  onKeyDownRef.current = onKeyDown;

  useEffect(() => {
    const listener = (e: KeyboardEvent) => onKeyDownRef.current(e);
    window.addEventListener("keydown", listener);
    return () => window.removeEventListener("keydown", listener);
  }, []);

  return (
    <div className="h-screen w-screen p-5">
      <div className="glass-container animate-panel-enter relative flex h-full w-full flex-col rounded-window">
        <div
          className={clsx("flex min-h-0 flex-col pt-3", overflowOpen ? "flex-none" : "flex-1")}
          data-text-area
        >
          <PanelTextArea ref={textArea} isStreaming={isStreaming} />
        </div>
        <ActionBar
          ref={actionBar}
          onAction={runAction}
          isStreaming={isStreaming}
          activeActionId={isStreaming ? activeActionId : null}
          onOverflowChange={setOverflowOpen}
        />
        <PanelFooter
          isStreaming={isStreaming}
          onCancel={() => cancelOrClose()}
          onCopyAndCancel={() => cancelOrClose(true)}
          onReplace={replaceResult}
        />

        <div
          data-drag-strip
          onMouseDown={onDragStart}
          className={clsx("absolute inset-x-0 top-0 z-20 h-1", isDragging ? "cursor-grabbing" : "cursor-grab")}
        />
        <ResizeHandles onResizeStart={onResizeStart} />
        {network.error && (
          <div className="absolute inset-0 z-40">
            <NetworkErrorOverlay
              title={network.error.title}
              message={network.error.message}
              onRetry={network.retry}
            />
          </div>
        )}
        {auth.isVisible && (
          <div className="absolute inset-0 z-50">
            <SignInOverlay onSignIn={auth.onSignIn} />
          </div>
        )}
        <ErrorBanner error={error} onClose={() => setError(null)} />
      </div>
    </div>
  );
}
