import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { FakeBridge } from "../test/fakeBridge";
import * as a from "./events";

const NOW = 1_700_000_010_000;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"], now: NOW });
});
afterEach(() => vi.useRealTimers());

const capture = { text: "héllo 👋", editable: false, source_app: "gedit", capture_method: "clipboard_fallback" };
const bare = { text: "abc", editable: false };

// Every event of the vocabulary with the exact data it sends.
const cases: [string, () => void, string, Record<string, unknown> | null][] = [
  ["app launched", () => a.trackAppLaunched(), "app_launched", { report_os: true }],
  ["panel opened with a capture", () => a.trackPanelOpened(capture), "panel_opened",
    { source_app: "gedit", text_length: 8, capture_method: "clipboard_fallback", report_os: true }],
  ["panel opened with a bare capture", () => a.trackPanelOpened(bare), "panel_opened",
    { source_app: "unknown", text_length: 3, capture_method: "unknown", report_os: true }],
  ["panel opened with kept text", () => a.trackPanelOpenedWithoutCapture("kept"), "panel_opened",
    { source_app: "no_selection", text_length: 4, capture_method: "last_text", report_os: true }],
  ["panel opened with nothing kept", () => a.trackPanelOpenedWithoutCapture(""), "panel_opened",
    { source_app: "no_selection", text_length: 0, capture_method: "none", report_os: true }],
  ["capture failed", () => a.trackTextCaptureFailed({ ...bare, capture_error: "timeout" }), "text_capture_failed",
    { source_app: "unknown", method_attempted: "unknown", error: "timeout" }],
  ["capture failed with details", () => a.trackTextCaptureFailed({ ...capture, capture_error: "empty" }), "text_capture_failed",
    { source_app: "gedit", method_attempted: "clipboard_fallback", error: "empty" }],
  ["no capture at all", () => a.trackTextCaptureFailedWithoutCapture("unable-to-select-text"), "text_capture_failed",
    { error: "unable-to-select-text", source_app: "unknown", capture_method: "all_failed" }],
  ["action triggered", () => a.trackActionTriggered({ actionId: "fix", requestId: "r1", inputMethod: "keyboard", text: "😀a", position: 3, fromOverflow: false }),
    "action_triggered", { action_id: "fix", request_id: "r1", input_method: "keyboard", text_chars: 3, position: 3, from_overflow: false }],
  ["action cancelled", () => a.trackActionCancelled({ requestId: "r1", actionId: "fix", stoppedAt: NOW - 100, startedAt: NOW - 1600, received: "Hello" }),
    "action_cancelled", { request_id: "r1", action_id: "fix", cancel_after_ms: 1500, chars_received: 5 }],
  ["result copied", () => a.trackResultCopied({ requestId: "r1", actionId: "fix", text: "Hello", completedAt: NOW - 2500 }),
    "result_copied", { request_id: "r1", action_id: "fix", output_chars: 5, method: "shortcut", time_to_copy_ms: 2500 }],
  ["result replaced", () => a.trackResultReplaced({ requestId: "", actionId: "", text: "new", selectionCtx: bare }),
    "result_replaced", { request_id: "", action_id: "", output_chars: 3, source_app: "unknown" }],
  ["shortcut used", () => a.trackPanelShortcutUsed("select_all"), "panel_shortcut_used", { shortcut: "select_all" }],
  ["panel closed", () => a.trackPanelClosed({ outcome: "action_completed", actionId: "fix", openTimestamp: NOW - 4200, closeMethod: "escape" }),
    "panel_closed", { outcome: "action_completed", action_id: "fix", dwell_ms: 4200, close_method: "escape" }],
  ["panel closed untouched", () => a.trackPanelClosed({ outcome: "dismissed", actionId: null, openTimestamp: NOW, closeMethod: "blur" }),
    "panel_closed", { outcome: "dismissed", action_id: null, dwell_ms: 0, close_method: "blur" }],
  ["network overlay", () => a.trackNetworkErrorShown("Connection Lost"), "error_shown", { error_type: "network", title: "Connection Lost" }],
  ["sign-in overlay", () => a.trackAuthErrorShown(), "error_shown", { error_type: "auth_required" }],
  ["run failed", () => a.trackRunErrorShown("Request failed: 500 Internal Server Error", "fix", "r1"), "error_shown",
    { error_type: "Request failed: 500 Internal Server Error", action_id: "fix", request_id: "r1" }],
  ["reordered, two actions", () => a.trackActionsReordered(["b", "a"]), "actions_reordered",
    { first_action: "b", second_action: "a", third_action: null }],
  ["reordered, four actions", () => a.trackActionsReordered(["c", "a", "b", "d"]), "actions_reordered",
    { first_action: "c", second_action: "a", third_action: "b" }],
  ["overflow opened", () => a.trackToolbarMoreToggled(), "toolbar_more_toggled", { state: "open" }],
  ["dragged", () => a.trackPanelDragged(), "panel_dragged", null],
  ["resized", () => a.trackPanelResized(600.4, 299.5), "panel_resized", { width_px: 600, height_px: 300 }],
  ["tray update check", () => a.trackCheckForUpdatesClicked(), "check_for_updates_clicked", null],
  ["settings opened", () => a.trackSettingsOpened(), "settings_opened", null],
  ["tab viewed", () => a.trackSettingsTabViewed("account"), "settings_tab_viewed", { tab: "account" }],
  ["appearance chosen", () => a.trackAppearanceChanged("dark"), "appearance_changed", { value: "dark" }],
  ["shortcut saved", () => a.trackShortcutChanged(), "shortcut_changed", null],
  ["logout", () => a.trackLogout(), "logout", null],
];

it.each(cases)("%s", (_name, send, event, data) => {
  const bridge = new FakeBridge();
  send();
  expect(bridge.analytics()).toEqual([{ event, data }]);
});
