// One thin wrapper per native command: exactly the command's argument keys,
// the command's promise returned unchanged (no retries, timeouts or mapping).
import { invoke } from "./bridge";
import type { ActionInfo, AppSettings, AuthStatus, HotkeyRoute, SelectedTextContext } from "./types";

export const getSettings = () => invoke<AppSettings>("get_settings");

export const updateSettings = (key: string, value: unknown) =>
  invoke<unknown>("update_settings", { key, value });

export const getHotkeyRoute = () => invoke<HotkeyRoute>("get_hotkey_route");

export const checkForUpdates = () => invoke<boolean>("check_for_updates");

export const getAuthStatus = () => invoke<AuthStatus>("get_auth_status");

export const login = () => invoke<unknown>("login");

export const logout = () => invoke<unknown>("logout");

export const getActions = () => invoke<ActionInfo[]>("get_actions");

export const streamLlmAction = (text: string, action: string, requestId: string) =>
  invoke<unknown>("stream_llm_action", { text, action, requestId });

export const cancelLlmStream = (requestId: string) =>
  invoke<unknown>("cancel_llm_stream", { requestId });

export const consumePendingContext = () =>
  invoke<SelectedTextContext | null>("consume_pending_context");

export const replaceInSource = (text: string) => invoke<unknown>("replace_in_source", { text });

export const openSettings = () => invoke<unknown>("open_settings");

export const hideApp = () => invoke<unknown>("hide_app");

export const trackAnalyticsEvent = (event: string, data: Record<string, unknown> | null) =>
  invoke<unknown>("track_analytics_event", { event, data });
