import { useEffect } from "react";
import { trackCheckForUpdatesClicked } from "../analytics/events";
import { currentWindowLabel, subscribe } from "../native/bridge";
import { checkForUpdates } from "./updateCheck";

export const FIRST_UPDATE_CHECK_DELAY_MS = 5000;

function runCheck(): void {
  checkForUpdates().catch((error: unknown) => {
    console.warn("Update check failed:", error);
  });
}

/** The panel's page checks for updates 5 s after start and on the tray's request. */
export function useUpdateCheck(): void {
  useEffect(() => {
    if (currentWindowLabel() !== "main") return;
    const timer = setTimeout(runCheck, FIRST_UPDATE_CHECK_DELAY_MS);
    const unsubscribe = subscribe("check-for-updates", () => {
      trackCheckForUpdatesClicked();
      runCheck();
    });
    return () => {
      clearTimeout(timer);
      unsubscribe();
    };
  }, []);
}
