import { afterEach, describe, expect, it, vi } from "vitest";
import { formatShortcut, keyEventToAccelerator, shortcutKeys } from "./shortcut";
import type { KeyCombination } from "./shortcut";

type Mods = Partial<Omit<KeyCombination, "code">>;
const key = (code: string, mods: Mods = {}): KeyCombination => ({
  code,
  metaKey: false,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe("keyEventToAccelerator", () => {
  it.each([
    ["Ctrl+Shift+K", key("KeyK", { ctrlKey: true, shiftKey: true }), "CommandOrControl+Shift+KeyK"],
    ["the Windows key like Ctrl", key("KeyK", { metaKey: true, shiftKey: true }), "CommandOrControl+Shift+KeyK"],
    ["Meta and Ctrl as one entry", key("KeyK", { metaKey: true, ctrlKey: true }), "CommandOrControl+KeyK"],
    ["all modifiers in order", key("Digit5", { shiftKey: true, altKey: true, ctrlKey: true }), "CommandOrControl+Alt+Shift+Digit5"],
    ["Shift with a letter", key("KeyA", { shiftKey: true }), "Shift+KeyA"],
    ["Alt with F5", key("F5", { altKey: true }), "Alt+F5"],
    ["Ctrl with the up arrow", key("ArrowUp", { ctrlKey: true }), "CommandOrControl+Up"],
    ["the other arrows", key("ArrowLeft", { altKey: true }), "Alt+Left"],
    ["down", key("ArrowDown", { shiftKey: true }), "Shift+Down"],
    ["right", key("ArrowRight", { ctrlKey: true }), "CommandOrControl+Right"],
    ["other codes unchanged", key("Numpad1", { ctrlKey: true }), "CommandOrControl+Numpad1"],
    ["space", key("Space", { ctrlKey: true }), "CommandOrControl+Space"],
    ["comma", key("Comma", { altKey: true }), "Alt+Comma"],
    ["an old one-letter code", key("e", { ctrlKey: true }), "CommandOrControl+KeyE"],
    ["an old one-digit code", key("7", { altKey: true }), "Alt+Digit7"],
    ["an old one-sign code", key(",", { altKey: true }), "Alt+,"],
  ])("%s", (_name, event, accelerator) => {
    expect(keyEventToAccelerator(event)).toBe(accelerator);
  });

  it.each<[string, KeyCombination]>([
    ...["MetaLeft", "MetaRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight", "ShiftLeft", "ShiftRight", "CapsLock"].map(
      (code): [string, KeyCombination] => [`${code} alone`, key(code, { ctrlKey: true, shiftKey: true, altKey: true, metaKey: true })],
    ),
    ["a letter without a modifier", key("KeyA")],
    ["a digit without a modifier", key("Digit1")],
    ["a function key without a modifier", key("F5")],
    ["a key without a code", key("", { ctrlKey: true })],
  ])("%s is no combination", (_name, event) => {
    expect(keyEventToAccelerator(event)).toBeNull();
  });
});

describe("formatShortcut and shortcutKeys", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["CommandOrControl+Shift+E", "Ctrl + Shift + E", ["Ctrl", "Shift", "E"]],
    ["CommandOrControl+Shift+KeyK", "Ctrl + Shift + K", ["Ctrl", "Shift", "K"]],
    ["CommandOrControl+Digit5", "Ctrl + 5", ["Ctrl", "5"]],
    ["Alt+Up", "Alt + Up", ["Alt", "Up"]],
    ["Alt+F5", "Alt + F5", ["Alt", "F5"]],
    // Only a whole word "Key"/"Digit" with one letter or digit is shortened.
    ["Alt+Numpad1", "Alt + Numpad1", ["Alt", "Numpad1"]],
    ["Shift+Keyk", "Shift + Keyk", ["Shift", "Keyk"]],
    ["Shift+KeyAB", "Shift + KeyAB", ["Shift", "KeyAB"]],
  ])("%s", (accelerator, display, caps) => {
    expect(formatShortcut(accelerator)).toBe(display);
    expect(shortcutKeys(accelerator)).toEqual(caps);
  });

  it("names the Command key on macOS", () => {
    vi.stubGlobal("navigator", { ...navigator, platform: "MacIntel" });
    expect(formatShortcut("CommandOrControl+Shift+KeyK")).toBe("Cmd + Shift + K");
  });

  it.each([[""], [null], [undefined]])("%j gives no caps", (text) => {
    expect(shortcutKeys(text)).toEqual([]);
  });

  it("drops empty pieces", () => {
    expect(shortcutKeys("Alt+")).toEqual(["Alt"]);
  });
});
