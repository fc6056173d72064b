// Accelerator text for the global hotkey: "CommandOrControl", "Alt" and
// "Shift" in this order, then one key, joined by "+". The recorder writes the
// key as the browser's key code ("KeyE", "Digit5", "F5"), arrows as "Up",
// "Down", "Left", "Right".

/** The parts of a key-down event the recorder reads. */
export type KeyCombination = Pick<KeyboardEvent, "code" | "metaKey" | "ctrlKey" | "altKey" | "shiftKey">;

const MODIFIER_CODES = new Set([
  "MetaLeft",
  "MetaRight",
  "ControlLeft",
  "ControlRight",
  "AltLeft",
  "AltRight",
  "ShiftLeft",
  "ShiftRight",
  "CapsLock",
]);

const ARROWS: Record<string, string> = {
  ArrowUp: "Up",
  ArrowDown: "Down",
  ArrowLeft: "Left",
  ArrowRight: "Right",
};

function keyName(code: string): string {
  const arrow = ARROWS[code];
  if (arrow) return arrow;
  // Single-character codes come from old engines only; name them as current ones do.
  if (code.length === 1) {
    if (/[a-z]/i.test(code)) return `Key${code.toUpperCase()}`;
    if (/[0-9]/.test(code)) return `Digit${code}`;
  }
  return code;
}

/**
 * The accelerator text of a key-down event, or null when it is no acceptable
 * combination: a modifier alone, a key without a modifier, or a key the
 * browser gives no code for.
 */
export function keyEventToAccelerator(event: KeyCombination): string | null {
  if (MODIFIER_CODES.has(event.code)) return null;
  // Without a code there is no key to register.
  if (event.code === "") return null;
  const parts: string[] = [];
  if (event.metaKey || event.ctrlKey) parts.push("CommandOrControl");
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  if (parts.length === 0) return null;
  parts.push(keyName(event.code));
  return parts.join("+");
}

function platformIsMac(): boolean {
  return typeof navigator !== "undefined" && (navigator.platform ?? "").toUpperCase().includes("MAC");
}

/** Display text: "CommandOrControl+Shift+KeyK" becomes "Ctrl + Shift + K". */
export function formatShortcut(accelerator: string): string {
  return accelerator
    .replaceAll("CommandOrControl", platformIsMac() ? "Cmd" : "Ctrl")
    .replace(/\bKey([A-Z])\b/g, "$1")
    .replace(/\bDigit([0-9])\b/g, "$1")
    .replaceAll("+", " + ");
}

/** The key-cap labels of an accelerator text; none for an empty or missing one. */
export function shortcutKeys(accelerator: string | null | undefined): string[] {
  if (!accelerator) return [];
  return formatShortcut(accelerator)
    .split(" + ")
    .map((part) => part.trim())
    .filter((part) => part !== "");
}
