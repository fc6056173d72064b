/**
 * The faces the panel draws with, as font shorthands. Fonts load when text
 * first needs them; the panel's page has no text until its first opening, so
 * without this the first card after a start waits for them (the icon font
 * alone is 4 MB to fetch and decode) and its action bar stays blank while the
 * icon font blocks.
 */
export const PANEL_FACES = [
  '400 16px "Inter"',
  '500 16px "Inter"',
  '600 16px "Inter"',
  '400 16px "JetBrains Mono"',
  '500 16px "JetBrains Mono"',
  '400 18px "Material Symbols Outlined"',
] as const;

/** Starts loading every face of the panel now, while the page waits hidden; nothing is drawn. */
export function warmFonts(fonts: FontFaceSet | undefined = globalThis.document?.fonts): void {
  if (!fonts || typeof fonts.load !== "function") return;
  for (const face of PANEL_FACES) fonts.load(face).catch(() => {});
}
