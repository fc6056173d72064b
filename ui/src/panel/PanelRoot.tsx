import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { RefObject } from "react";
import type { CloseMethod, PanelOutcome, PanelSession } from "../analytics/events";
import {
  trackPanelClosed,
  trackPanelOpened,
  trackPanelOpenedWithoutCapture,
  trackTextCaptureFailed,
  trackTextCaptureFailedWithoutCapture,
} from "../analytics/events";
import { AuthErrorProvider, NetworkErrorProvider } from "../chrome/errorProviders";
import { subscribe, WINDOW_BLUR_EVENT, WINDOW_FOCUS_EVENT } from "../native/bridge";
import { consumePendingContext, hideApp } from "../native/commands";
import type { SelectedTextContext, ShortcutTriggered } from "../native/types";
import { hideWindow, isFocused } from "../native/window";
import { TextProvider } from "../text/TextProvider";
import { MainPanel } from "./MainPanel";

export interface PanelProvidersProps {
  selectionCtx: SelectedTextContext;
  onDismiss: (closeMethod?: CloseMethod) => void;
  onOutcome: (outcome: PanelOutcome, actionId: string | null) => void;
  currentTextRef: RefObject<string>;
}

/** Everything one opening of the panel owns, built afresh at each opening. */
export function PanelProviders({ selectionCtx, onDismiss, onOutcome, currentTextRef }: PanelProvidersProps) {
  return (
    <AuthErrorProvider>
      <NetworkErrorProvider>
        <TextProvider selectionCtx={selectionCtx}>
          <MainPanel onDismiss={onDismiss} onOutcome={onOutcome} currentTextRef={currentTextRef} />
        </TextProvider>
      </NetworkErrorProvider>
    </AuthErrorProvider>
  );
}

const newSession = (openTimestamp: number): PanelSession => ({
  outcome: "dismissed",
  actionId: null,
  openTimestamp,
  closeMethod: "blur",
});

// Identifies a delivered capture within one showing.
const contextKey = (ctx: SelectedTextContext) =>
  JSON.stringify([ctx.text, ctx.editable, ctx.source_app, ctx.capture_method, ctx.capture_error]);

/**
 * The root of the panel window's page. The page outlives every showing; the
 * panel's content exists only while the panel is open.
 */
export function PanelRoot() {
  const [open, setOpen] = useState(false);
  const [selectionCtx, setSelectionCtx] = useState<SelectedTextContext>({ text: "", editable: false });
  // Bumped at every opening so each one gets fresh providers, also when a
  // close and the next opening land in the same render.
  const [opening, setOpening] = useState(0);

  const isOpen = useRef(false);
  const session = useRef<PanelSession>(newSession(0));
  const keptText = useRef("");
  const currentTextRef = useRef("");
  // A showing with a capture delivers it twice (the event and the pending
  // context read on focus); the second delivery of the same capture is silent.
  const delivered = useRef<string | null>(null);

  const openPanel = useCallback(() => {
    if (isOpen.current) return;
    isOpen.current = true;
    session.current = newSession(Date.now());
    setOpening((n) => n + 1);
    setOpen(true);
  }, []);

  const closePanel = useCallback(() => {
    delivered.current = null;
    if (!isOpen.current) return;
    isOpen.current = false;
    const closed = session.current;
    trackPanelClosed(closed);
    keptText.current =
      closed.closeMethod === "copy_close" || closed.closeMethod === "replace" ? "" : currentTextRef.current;
    setOpen(false);
  }, []);

  /** A capture from the event or from the pending context; returns whether it reports. */
  const firstDelivery = useCallback((ctx: SelectedTextContext) => {
    const key = contextKey(ctx);
    if (delivered.current === key) return false;
    delivered.current = key;
    return true;
  }, []);

  const openWithCapture = useCallback(
    (ctx: SelectedTextContext, setText: boolean) => {
      const report = firstDelivery(ctx);
      if (ctx.capture_error) {
        if (report) trackTextCaptureFailed(ctx);
        return;
      }
      // While open the panel's own text stays, and with it the current text.
      if (setText && !isOpen.current) currentTextRef.current = ctx.text;
      setSelectionCtx(ctx);
      if (report) trackPanelOpened(ctx);
      openPanel();
    },
    [firstDelivery, openPanel],
  );

  const openWithoutCapture = useCallback(
    (payload: ShortcutTriggered | null) => {
      if (payload?.error) trackTextCaptureFailedWithoutCapture(payload.error);
      const kept = keptText.current;
      delivered.current = null;
      // As with a capture: while open the panel's own text stays current.
      if (!isOpen.current) currentTextRef.current = kept;
      setSelectionCtx({ text: kept, editable: false });
      trackPanelOpenedWithoutCapture(kept);
      openPanel();
    },
    [openPanel],
  );

  const checkedFocusAtStart = useRef(false);
  useEffect(() => {
    // `atStart`: taken at the page's start in a focused window, where no
    // capture waiting means a showing without one (see below).
    const takePendingContext = (atStart: boolean) => {
      consumePendingContext().then(
        (ctx) => {
          if (ctx && typeof ctx.text === "string") openWithCapture(ctx, false);
          else if (atStart && ctx === null && !isOpen.current) openWithoutCapture(null);
        },
        () => {},
      );
    };
    const stops = [
      subscribe<SelectedTextContext>("shortcut-triggered-with-text", (e) => {
        if (e.payload && typeof e.payload.text === "string") openWithCapture(e.payload, true);
      }),
      subscribe<ShortcutTriggered | null>("shortcut-triggered", (e) => openWithoutCapture(e.payload)),
      subscribe(WINDOW_FOCUS_EVENT, () => takePendingContext(false)),
      subscribe(WINDOW_BLUR_EVENT, closePanel),
    ];
    // A showing made while the page was still loading (the hotkey, the
    // tray's "Open Penwick") showed the window before anything here listened:
    // its event and focus change are gone. A capture still waits natively;
    // a focused window with none waiting was shown without one. The window's
    // focus is asked of the native side: on a busy machine the document's own
    // focus state had not caught up yet when the page first ran, and the
    // shown panel stayed blank.
    if (!checkedFocusAtStart.current) {
      checkedFocusAtStart.current = true;
      isFocused().then(
        (focused) => {
          if (focused) takePendingContext(true);
        },
        () => {},
      );
    }
    return () => stops.forEach((stop) => stop());
  }, [openWithCapture, openWithoutCapture, closePanel]);

  // Bound to one opening: a late answer of a closed opening's run or dismiss
  // must not touch the next opening's record.
  const { onDismiss, onOutcome } = useMemo(() => {
    const own = session.current;
    const current = () => session.current === own && isOpen.current;
    return {
      onDismiss(closeMethod: CloseMethod = "escape") {
        if (!current()) return;
        own.closeMethod = closeMethod;
        hideApp()
          .then(() => hideWindow())
          .catch(() => {})
          .finally(() => {
            if (session.current === own) closePanel();
          });
      },
      onOutcome(outcome: PanelOutcome, actionId: string | null) {
        if (!current()) return;
        own.outcome = outcome;
        own.actionId = actionId;
      },
    };
    // A new opening makes a new record; `opening` marks it, though the body
    // reads the record through the ref.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [opening, closePanel]);

  if (!open) return null;
  return (
    <PanelProviders
      key={opening}
      selectionCtx={selectionCtx}
      onDismiss={onDismiss}
      onOutcome={onOutcome}
      currentTextRef={currentTextRef}
    />
  );
}
