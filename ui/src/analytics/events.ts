// The page's analytics vocabulary: one function per event, each building its
// properties from the state handed to it at the moment of sending.
import { trackEvent } from "../app/trackEvent";
import type { SelectedTextContext } from "../native/types";

export type PanelOutcome = "dismissed" | "action_completed" | "error" | "cancelled";
export type CloseMethod = "blur" | "escape" | "copy_close" | "replace";
export type InputMethod = "mouse" | "keyboard";
export type PanelShortcut = "copy_close" | "open_settings" | "select_all" | "undo" | "redo";
export type SettingsTab = "general" | "account";

/** The record of one opening of the panel. */
export interface PanelSession {
  outcome: PanelOutcome;
  actionId: string | null;
  openTimestamp: number;
  closeMethod: CloseMethod;
}

const sourceApp = (ctx: Pick<SelectedTextContext, "source_app">) => ctx.source_app ?? "unknown";

export function trackAppLaunched(): void {
  trackEvent("app_launched", { report_os: true });
}

/** The panel opened with a capture that carries no `capture_error`. */
export function trackPanelOpened(ctx: SelectedTextContext): void {
  trackEvent("panel_opened", {
    source_app: sourceApp(ctx),
    text_length: ctx.text.length,
    capture_method: ctx.capture_method ?? "unknown",
    report_os: true,
  });
}

/** The panel opened without a capture, offering the text kept from the last opening. */
export function trackPanelOpenedWithoutCapture(keptText: string): void {
  trackEvent("panel_opened", {
    source_app: "no_selection",
    text_length: keptText.length,
    capture_method: keptText !== "" ? "last_text" : "none",
    report_os: true,
  });
}

/** A capture arrived with a `capture_error`; the panel stays closed. */
export function trackTextCaptureFailed(ctx: SelectedTextContext): void {
  trackEvent("text_capture_failed", {
    source_app: sourceApp(ctx),
    method_attempted: ctx.capture_method ?? "unknown",
    error: ctx.capture_error ?? null,
  });
}

/** "shortcut-triggered" arrived with an error (sent before its "panel_opened"). */
export function trackTextCaptureFailedWithoutCapture(error: string): void {
  trackEvent("text_capture_failed", {
    error,
    source_app: "unknown",
    capture_method: "all_failed",
  });
}

export interface ActionTriggered {
  actionId: string;
  requestId: string;
  inputMethod: InputMethod;
  /** The text sent to the service. */
  text: string;
  /** 1-based place of the action in the whole list. */
  position: number;
  fromOverflow: boolean;
}

export function trackActionTriggered(run: ActionTriggered): void {
  trackEvent("action_triggered", {
    action_id: run.actionId,
    request_id: run.requestId,
    input_method: run.inputMethod,
    text_chars: run.text.length,
    position: run.position,
    from_overflow: run.fromOverflow,
  });
}

export interface ActionCancelled {
  requestId: string;
  actionId: string;
  /** When the stop was requested. */
  stoppedAt: number;
  /** When the run started. */
  startedAt: number;
  /** The result received when the cancel succeeded. */
  received: string;
}

export function trackActionCancelled(run: ActionCancelled): void {
  trackEvent("action_cancelled", {
    request_id: run.requestId,
    action_id: run.actionId,
    cancel_after_ms: run.stoppedAt - run.startedAt,
    chars_received: run.received.length,
  });
}

export interface ResultCopied {
  requestId: string;
  actionId: string;
  /** The copied text. */
  text: string;
  /** When the run completed. */
  completedAt: number;
}

export function trackResultCopied(run: ResultCopied): void {
  trackEvent("result_copied", {
    request_id: run.requestId,
    action_id: run.actionId,
    output_chars: run.text.length,
    method: "shortcut",
    time_to_copy_ms: Date.now() - run.completedAt,
  });
}

export interface ResultReplaced {
  /** Of the last run; empty when no run started in this opening. */
  requestId: string;
  actionId: string;
  /** The text handed back. */
  text: string;
  selectionCtx: SelectedTextContext;
}

export function trackResultReplaced(run: ResultReplaced): void {
  trackEvent("result_replaced", {
    request_id: run.requestId,
    action_id: run.actionId,
    output_chars: run.text.length,
    source_app: sourceApp(run.selectionCtx),
  });
}

export function trackPanelShortcutUsed(shortcut: PanelShortcut): void {
  trackEvent("panel_shortcut_used", { shortcut });
}

export function trackPanelClosed(session: PanelSession): void {
  trackEvent("panel_closed", {
    outcome: session.outcome,
    action_id: session.actionId,
    dwell_ms: Date.now() - session.openTimestamp,
    close_method: session.closeMethod,
  });
}

/** The connection overlay is raised. */
export function trackNetworkErrorShown(title: string): void {
  trackEvent("error_shown", { error_type: "network", title });
}

/** The sign-in overlay is raised. */
export function trackAuthErrorShown(): void {
  trackEvent("error_shown", { error_type: "auth_required" });
}

/** A run failed; the error text goes unchanged. */
export function trackRunErrorShown(error: string, actionId: string, requestId: string): void {
  trackEvent("error_shown", { error_type: error, action_id: actionId, request_id: requestId });
}

/** The action ids in their new order. */
export function trackActionsReordered(actionIds: readonly string[]): void {
  trackEvent("actions_reordered", {
    first_action: actionIds[0] ?? null,
    second_action: actionIds[1] ?? null,
    third_action: actionIds[2] ?? null,
  });
}

/** The overflow list was opened (closing it sends nothing). */
export function trackToolbarMoreToggled(): void {
  trackEvent("toolbar_more_toggled", { state: "open" });
}

export function trackPanelDragged(): void {
  trackEvent("panel_dragged");
}

/** The window's final outer size, in logical pixels. */
export function trackPanelResized(width: number, height: number): void {
  trackEvent("panel_resized", { width_px: Math.round(width), height_px: Math.round(height) });
}

export function trackCheckForUpdatesClicked(): void {
  trackEvent("check_for_updates_clicked");
}

export function trackSettingsOpened(): void {
  trackEvent("settings_opened");
}

export function trackSettingsTabViewed(tab: SettingsTab): void {
  trackEvent("settings_tab_viewed", { tab });
}

export function trackAppearanceChanged(value: "light" | "dark" | "system"): void {
  trackEvent("appearance_changed", { value });
}

export function trackShortcutChanged(): void {
  trackEvent("shortcut_changed");
}

export function trackLogout(): void {
  trackEvent("logout");
}
