// Values exchanged with the native side.

export type Appearance = "light" | "dark" | "system";

export interface AppSettings {
  global_shortcut: string;
  api_host?: string;
  appearance?: Appearance | null;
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
