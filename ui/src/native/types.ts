// Values exchanged with the native side.

export type Appearance = "light" | "dark" | "system";

export interface AppSettings {
  global_shortcut: string;
  api_host?: string;
  appearance?: Appearance | null;
}

/** How the hotkey reaches the program (`get_hotkey_route`). */
export interface HotkeyRoute {
  kind: "key_grab" | "portal" | "command";
  /** portal: how the desktop describes the bound trigger, when it says. */
  trigger: string;
  /** command: the command line to bind in the desktop's key settings. */
  command: string;
  /** command: a configuration line that binds it, where the desktop takes one. */
  binding: string;
}

export interface AuthStatus {
  logged_in: boolean;
  email: string | null;
}

export interface ActionInfo {
  key: string;
  label: string;
  icon: string;
}

export type CaptureMethod = "accessibility" | "clipboard_fallback";
export type CaptureError = "empty" | "permission_denied" | "timeout" | "not_available";

export interface SelectedTextContext {
  text: string;
  editable: boolean;
  source_app?: string;
  capture_method?: CaptureMethod | string;
  capture_error?: CaptureError | string;
}

export interface LlmChunk {
  request_id: string;
  token?: string;
  done: boolean;
  cancelled?: boolean;
  error?: string;
}

/** Payload of "shortcut-triggered": the panel is shown without a capture. */
export interface ShortcutTriggered {
  error?: string;
}
