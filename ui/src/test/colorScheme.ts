// A controllable "(prefers-color-scheme: dark)" for jsdom, which has no matchMedia.
import { vi } from "vitest";

export interface ColorScheme {
  set(dark: boolean): void;
  listeners(): number;
}

export function installColorScheme(initiallyDark: boolean): ColorScheme {
  let dark = initiallyDark;
  const listeners = new Set<(e: { matches: boolean }) => void>();
  const query = {
    media: "(prefers-color-scheme: dark)",
    get matches() {
      return dark;
    },
    addEventListener: (_type: string, fn: (e: { matches: boolean }) => void) => listeners.add(fn),
    removeEventListener: (_type: string, fn: (e: { matches: boolean }) => void) => listeners.delete(fn),
  };
  vi.stubGlobal(
    "matchMedia",
    vi.fn((media: string) => (media === query.media ? query : { ...query, matches: false })),
  );
  return {
    set(next) {
      dark = next;
      for (const fn of [...listeners]) fn({ matches: next });
    },
    listeners: () => listeners.size,
  };
}
