import { useEffect, useRef } from "react";
import { trackAppLaunched } from "../analytics/events";
import { currentWindowLabel, subscribe } from "../native/bridge";
import { getAuthStatus } from "../native/commands";

/**
 * Sends "app_launched" once per life of the panel's page: at start when the
 * user is signed in, else after the first "auth-changed" that finds them so.
 */
export function useLaunchAnalytics(): void {
  const sent = useRef(false);

  useEffect(() => {
    if (currentWindowLabel() !== "main" || sent.current) return;
    let active = true;

    const check = () => {
      if (sent.current) return;
      getAuthStatus().then(
        (status) => {
          // Tested again: two overlapping queries must send one event.
          if (!active || sent.current || status?.logged_in !== true) return;
          sent.current = true;
          trackAppLaunched();
        },
        () => {},
      );
    };

    check();
    const unsubscribe = subscribe("auth-changed", check);
    return () => {
      active = false;
      unsubscribe();
    };
  }, []);
}
