import { trackAnalyticsEvent } from "../native/commands";

export type EventProperties = Record<string, string | number | boolean | null>;

/**
 * Sends one analytics event without waiting for it. Properties without any
 * own key go as `data` null; a rejection is dropped.
 */
export function trackEvent(event: string, properties?: EventProperties | null): void {
  const data = properties && Object.keys(properties).length > 0 ? properties : null;
  trackAnalyticsEvent(event, data).catch(() => {});
}
