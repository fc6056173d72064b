export const DARK_SCHEME_QUERY = "(prefers-color-scheme: dark)";

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(DARK_SCHEME_QUERY).matches;
}

/** Sets or removes the class "dark" on the document's root element. */
export function applyAppearance(value: unknown): void {
  const dark = value === "dark" ? true : value === "light" ? false : systemPrefersDark();
  document.documentElement.classList.toggle("dark", dark);
}
