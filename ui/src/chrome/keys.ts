import { isMac } from "../app/platform";

/** The panel shortcuts' modifier: Command on macOS, Ctrl elsewhere. */
export function hasMod(e: Pick<KeyboardEvent, "metaKey" | "ctrlKey">): boolean {
  return isMac ? e.metaKey : e.ctrlKey;
}

/** The key hint of an action's place in the list: "⌘3" on macOS, "Ctrl+3" elsewhere. */
export function actionKeyHint(position: number): string {
  return isMac ? `⌘${position}` : `Ctrl+${position}`;
}
