import { useEffect } from "react";
import { subscribe } from "../native/bridge";
import { getSettings } from "../native/commands";
import { applyAppearance, DARK_SCHEME_QUERY } from "./appearance";

/**
 * Applies the stored appearance and follows "appearance-changed". "system"
 * follows the operating system's colour scheme live, with one listener at most.
 */
export function useAppearance(): void {
  useEffect(() => {
    let active = true;
    let changedSinceStart = false;
    let removeSchemeListener: (() => void) | null = null;

    const apply = (value: unknown) => {
      removeSchemeListener?.();
      removeSchemeListener = null;
      applyAppearance(value);
      if (value === "system" && typeof window.matchMedia === "function") {
        const query = window.matchMedia(DARK_SCHEME_QUERY);
        const onChange = () => {
          document.documentElement.classList.toggle("dark", query.matches);
        };
        query.addEventListener("change", onChange);
        removeSchemeListener = () => query.removeEventListener("change", onChange);
      }
    };

    getSettings().then(
      (settings) => {
        // An "appearance-changed" that arrived first is newer than this answer.
        if (active && !changedSinceStart) apply(settings?.appearance ?? "system");
      },
      () => {
        if (active && !changedSinceStart) apply("system");
      },
    );

    const unsubscribe = subscribe<unknown>("appearance-changed", ({ payload }) => {
      changedSinceStart = true;
      apply(payload);
    });

    return () => {
      active = false;
      removeSchemeListener?.();
      removeSchemeListener = null;
      unsubscribe();
    };
  }, []);
}
