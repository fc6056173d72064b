import clsx from "clsx";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { RefObject } from "react";
import { ActionBar } from "../actions/ActionBar";
import type { ActionBarHandle } from "../actions/ActionBar";
import type { CloseMethod, PanelOutcome } from "../analytics/events";
import { trackPanelShortcutUsed } from "../analytics/events";
import { useAuthError, useNetworkError } from "../chrome/errorProviders";
import { hasMod } from "../chrome/keys";
import { NetworkErrorOverlay, SignInOverlay } from "../chrome/overlays";
import { ResizeHandles } from "../chrome/ResizeHandles";
import { useWindowDrag } from "../chrome/useWindowDrag";
import { useWindowResize } from "../chrome/useWindowResize";
import { openSettings } from "../native/commands";
import { PanelTextArea } from "../text/PanelTextArea";
import type { PanelTextAreaHandle } from "../text/PanelTextArea";
import { useTextContext, useTextOperations } from "../text/TextProvider";
import { ErrorBanner } from "./ErrorBanner";
import { PanelFooter } from "./PanelFooter";
import { useActionRun } from "./useActionRun";

export { RERUN_WAIT_MS } from "./useActionRun";

export interface MainPanelProps {
  onDismiss: (closeMethod?: CloseMethod) => void;
  onOutcome: (outcome: PanelOutcome, actionId: string | null) => void;
  /** Kept equal to the committed text. */
  currentTextRef: RefObject<string>;
}

interface CommittedFacts {
  canCopyResult: boolean;
  canRewriteResult: boolean;
}

/**
 * Keeps `currentTextRef` and `facts` equal to the committed text and what it
 * allows. It renders nothing: the text changes with every frame of a streamed
 * result, and only this and the components that show the text follow it.
 */
function CommittedTextRefs({ textRef, facts }: { textRef: RefObject<string>; facts: RefObject<CommittedFacts> }) {
  const { text, canCopyResult, canRewriteResult } = useTextContext();
  useLayoutEffect(() => {
    textRef.current = text;
    facts.current = { canCopyResult, canRewriteResult };
  }, [text, canCopyResult, canRewriteResult, textRef, facts]);
  return null;
}

/** The panel's card: text, actions, footer, and the streamed runs of one opening. */
export function MainPanel({ onDismiss, onOutcome, currentTextRef }: MainPanelProps) {
  const { undo, redo } = useTextOperations();
  const committed = useRef<CommittedFacts>({ canCopyResult: false, canRewriteResult: false });
  const network = useNetworkError();
  const auth = useAuthError();
  const { onDragStart, isDragging } = useWindowDrag();
  const { onResizeStart } = useWindowResize();

  const [overflowOpen, setOverflowOpen] = useState(false);
  const textArea = useRef<PanelTextAreaHandle>(null);
  const actionBar = useRef<ActionBarHandle>(null);

  const { isStreaming, streamingRef: streaming, activeActionId, error, clearError, runAction, cancelOrClose, replaceResult } =
    useActionRun({ onDismiss, onOutcome, currentTextRef });

  const onKeyDown = (e: KeyboardEvent) => {
    const mod = hasMod(e);
    const { canCopyResult, canRewriteResult } = committed.current;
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
  // While an overlay covers the card, what lies beneath it takes no keys
  // (typing would land in the hidden text field): the topmost overlay's
  // button takes the focus, and the text field takes it back once the card
  // shows again.
  const topOverlay = auth.isVisible ? "sign-in" : network.error ? "network" : null;
  const covered = topOverlay !== null;
  const networkLayer = useRef<HTMLDivElement>(null);
  const signInLayer = useRef<HTMLDivElement>(null);
  const shownOverlay = useRef<typeof topOverlay>(null);
  useEffect(() => {
    if (topOverlay === shownOverlay.current) return;
    const uncovered = shownOverlay.current !== null && topOverlay === null;
    shownOverlay.current = topOverlay;
    const layer = topOverlay === "sign-in" ? signInLayer : topOverlay === "network" ? networkLayer : null;
    if (layer) layer.current?.querySelector("button")?.focus();
    else if (uncovered) textArea.current?.focus();
  }, [topOverlay]);

  const onKeyDownRef = useRef(onKeyDown);
  onKeyDownRef.current = onKeyDown;

  // Listening from the commit that puts the card in the page, before it is
  // painted: a passive effect runs only after the paint, and a key pressed at
  // the card as soon as it shows (the first showing after start, with the
  // page still busy) would reach a page with nobody listening.
  useLayoutEffect(() => {
    const listener = (e: KeyboardEvent) => onKeyDownRef.current(e);
    window.addEventListener("keydown", listener);
    return () => window.removeEventListener("keydown", listener);
  }, []);

  return (
    <div className="h-screen w-screen p-5">
      <CommittedTextRefs textRef={currentTextRef} facts={committed} />
      <div className="glass-container animate-panel-enter relative flex h-full w-full flex-col rounded-window">
        {/* Laid out as the card's own children; inert while an overlay covers them. */}
        <div className="contents" inert={covered}>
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
            activeActionId={activeActionId}
            onOverflowChange={setOverflowOpen}
          />
          <PanelFooter
            isStreaming={isStreaming}
            onCancel={() => cancelOrClose()}
            onCopyAndCancel={() => cancelOrClose(true)}
            onReplace={replaceResult}
          />
        </div>

        <div
          data-drag-strip
          onMouseDown={onDragStart}
          className={clsx("absolute inset-x-0 top-0 z-20 h-1", isDragging ? "cursor-grabbing" : "cursor-grab")}
        />
        <ResizeHandles onResizeStart={onResizeStart} />
        {network.error && (
          <div
            ref={networkLayer}
            className="absolute inset-0 z-40"
            inert={topOverlay !== "network"}
          >
            <NetworkErrorOverlay
              title={network.error.title}
              message={network.error.message}
              onRetry={network.retry}
            />
          </div>
        )}
        {auth.isVisible && (
          <div ref={signInLayer} className="absolute inset-0 z-50">
            <SignInOverlay onSignIn={auth.onSignIn} />
          </div>
        )}
        <ErrorBanner error={error} onClose={clearError} />
      </div>
    </div>
  );
}
