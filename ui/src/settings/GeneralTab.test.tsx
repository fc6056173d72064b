import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { FakeBridge, flush } from "../test/fakeBridge";
import { GeneralTab } from "./GeneralTab";

function generalBridge(settings: unknown = { global_shortcut: "CommandOrControl+Shift+E", appearance: "dark", api_host: "x" }) {
  return new FakeBridge("settings")
    .on("get_settings", () => settings)
    .on("update_settings", () => null)
    .on("track_analytics_event", () => null);
}

async function settle() {
  await act(async () => {
    await flush();
  });
}

async function open(bridge: FakeBridge) {
  render(<GeneralTab />);
  await settle();
  return bridge;
}

const caps = () => Array.from(document.querySelectorAll("kbd"), (k) => k.textContent);
const card = (name: "Light" | "Dark" | "System") => screen.getByRole("button", { name });
const selectedCards = () =>
  ["Light", "Dark", "System"].filter((n) => card(n as "Light").getAttribute("aria-pressed") === "true");
const button = (name: string) => screen.getByRole("button", { name });

/** A key-down on the focused element, as the browser dispatches it; answers whether it went past the recorder. */
async function press(code: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey", boolean>> = {}) {
  const reached = vi.fn();
  document.addEventListener("keydown", reached);
  let notCancelled = true;
  await act(async () => {
    notCancelled = fireEvent.keyDown(document.activeElement ?? document.body, { code, ...mods });
  });
  document.removeEventListener("keydown", reached);
  return { prevented: !notCancelled, reachedPage: reached.mock.calls.length > 0 };
}

describe("GeneralTab settings", () => {
  it("shows the stored hotkey as caps and selects the stored appearance", async () => {
    await open(generalBridge());
    expect(caps()).toEqual(["Ctrl", "Shift", "E"]);
    expect(selectedCards()).toEqual(["Dark"]);
  });

  it.each([
    ["a failed read", (b: FakeBridge) => b.fail("get_settings", "Failed to load settings")],
    ["no appearance", (b: FakeBridge) => b.on("get_settings", () => ({ global_shortcut: "" }))],
    ["a null appearance", (b: FakeBridge) => b.on("get_settings", () => ({ global_shortcut: "", appearance: null }))],
  ])("%s selects System and shows no caps", async (_name, setup) => {
    await open(setup(generalBridge()));
    expect(selectedCards()).toEqual(["System"]);
    expect(caps()).toEqual([]);
    expect(screen.queryByText(/Failed/)).toBeNull();
  });
});

describe("GeneralTab appearance", () => {
  it("a card is selected at once, sends appearance_changed, then update_settings; again when chosen again", async () => {
    const bridge = await open(generalBridge());
    fireEvent.click(card("Light"));
    expect(selectedCards()).toEqual(["Light"]);
    fireEvent.click(card("Light"));
    await settle();

    const sent = bridge.calls
      .filter((c) => c.cmd === "update_settings" || c.cmd === "track_analytics_event")
      .map((c) => ({ cmd: c.cmd, args: c.args }));
    const step = [
      { cmd: "track_analytics_event", args: { event: "appearance_changed", data: { value: "light" } } },
      { cmd: "update_settings", args: { key: "appearance", value: "light" } },
    ];
    expect(sent).toEqual([...step, ...step]);
    // The window is themed by "appearance-changed", not by the card.
    expect(document.documentElement).not.toHaveClass("dark");
  });

  it("a refused change shows its text under the hotkey card and the card stays selected", async () => {
    await open(generalBridge().fail("update_settings", "Failed to save settings: disk full"));
    fireEvent.click(card("System"));
    await settle();
    expect(screen.getByText("Failed to save settings: disk full")).toHaveClass("text-red-500");
    expect(selectedCards()).toEqual(["System"]);
  });

  it("a choice made before the stored settings arrive is kept", async () => {
    const bridge = generalBridge().hold("get_settings");
    await open(bridge);
    fireEvent.click(card("Light"));
    await act(async () => bridge.answer("get_settings", { global_shortcut: "Alt+F5", appearance: "dark" }));
    expect(selectedCards()).toEqual(["Light"]);
    expect(caps()).toEqual(["Alt", "F5"]);
  });
});

describe("GeneralTab hotkey recorder", () => {
  it("records Ctrl+Shift+K, saves it, and sends shortcut_changed after the save", async () => {
    const bridge = await open(generalBridge());
    fireEvent.click(button("Record New"));
    expect(screen.getByText("Press a key combination…")).toBeInTheDocument();
    expect(button("Cancel")).toBeInTheDocument();

    expect(await press("KeyK", { ctrlKey: true, shiftKey: true })).toEqual({ prevented: true, reachedPage: false });
    expect(caps()).toEqual(["Ctrl", "Shift", "K"]);
    expect(button("Save")).toBeEnabled();

    bridge.hold("update_settings");
    fireEvent.click(button("Save"));
    expect(button("Saving…")).toBeDisabled();
    expect(bridge.callsTo("update_settings").map((c) => c.args)).toEqual([
      { key: "global_shortcut", value: "CommandOrControl+Shift+KeyK" },
    ]);
    expect(bridge.analytics()).toEqual([]);

    await act(async () => bridge.answer("update_settings", null));
    await settle();
    expect(bridge.analytics()).toEqual([{ event: "shortcut_changed", data: null }]);
    expect(button("Record New")).toBeInTheDocument();
    expect(caps()).toEqual(["Ctrl", "Shift", "K"]);
  });

  it.each([
    ["a letter alone", "KeyA", {}],
    ["a digit alone", "Digit1", {}],
    ["a function key alone", "F5", {}],
    ["Ctrl alone", "ControlLeft", { ctrlKey: true }],
    ["Shift alone", "ShiftRight", { shiftKey: true }],
    ["the Windows key alone", "MetaLeft", { metaKey: true }],
  ])("%s keeps recording and is swallowed", async (_name, code, mods) => {
    await open(generalBridge());
    fireEvent.click(button("Record New"));
    expect(await press(code, mods)).toEqual({ prevented: true, reachedPage: false });
    expect(screen.getByText("Press a key combination…")).toBeInTheDocument();
  });

  it.each([
    ["Escape", {}],
    ["Escape with modifiers", { ctrlKey: true, shiftKey: true, altKey: true }],
  ])("%s cancels recording", async (_name, mods) => {
    const bridge = await open(generalBridge());
    fireEvent.click(button("Record New"));
    expect(await press("Escape", mods)).toEqual({ prevented: true, reachedPage: false });
    expect(button("Record New")).toBeInTheDocument();
    expect(caps()).toEqual(["Ctrl", "Shift", "E"]);
    expect(bridge.callsTo("update_settings")).toEqual([]);
  });

  it("Ctrl with the up arrow is recorded as CommandOrControl+Up", async () => {
    const bridge = await open(generalBridge());
    fireEvent.click(button("Record New"));
    await press("ArrowUp", { ctrlKey: true });
    expect(caps()).toEqual(["Ctrl", "Up"]);
    fireEvent.click(button("Save"));
    await settle();
    expect(bridge.callsTo("update_settings")[0].args).toEqual({ key: "global_shortcut", value: "CommandOrControl+Up" });
  });

  it("listens to no key while pending or idle", async () => {
    await open(generalBridge());
    expect(await press("KeyJ", { ctrlKey: true })).toEqual({ prevented: false, reachedPage: true });
    fireEvent.click(button("Record New"));
    await press("KeyJ", { altKey: true });
    expect(await press("KeyL", { ctrlKey: true })).toEqual({ prevented: false, reachedPage: true });
    expect(await press("Escape")).toEqual({ prevented: false, reachedPage: true });
    expect(caps()).toEqual(["Alt", "J"]);
    expect(button("Save")).toBeInTheDocument();
  });

  it("a refused hotkey shows the text unchanged, stays pending, and Save can be tried again", async () => {
    const refusal = "Failed to register 'Alt+KeyJ': HotKey already registered. Reverted to 'CommandOrControl+Shift+E'.";
    const bridge = await open(generalBridge().fail("update_settings", refusal));
    fireEvent.click(button("Record New"));
    await press("KeyJ", { altKey: true });
    fireEvent.click(button("Save"));
    await settle();
    expect(screen.getByText(refusal)).toBeInTheDocument();
    expect(caps()).toEqual(["Alt", "J"]);
    expect(bridge.analytics()).toEqual([]);

    bridge.on("update_settings", () => null);
    fireEvent.click(button("Save"));
    // Save clears the error before it calls.
    expect(screen.queryByText(refusal)).toBeNull();
    await settle();
    expect(bridge.callsTo("update_settings").map((c) => c.args.value)).toEqual(["Alt+KeyJ", "Alt+KeyJ"]);
    expect(bridge.analytics()).toEqual([{ event: "shortcut_changed", data: null }]);
    expect(button("Record New")).toBeInTheDocument();
  });

  it("Cancel after a refused save drops the pending hotkey and the error", async () => {
    await open(generalBridge().fail("update_settings", "Failed to register"));
    fireEvent.click(button("Record New"));
    await press("KeyJ", { altKey: true });
    fireEvent.click(button("Save"));
    await settle();
    fireEvent.click(button("Cancel"));
    expect(screen.queryByText("Failed to register")).toBeNull();
    expect(caps()).toEqual(["Ctrl", "Shift", "E"]);
    expect(button("Record New")).toBeInTheDocument();
  });

  it("Record New clears an earlier error", async () => {
    await open(generalBridge().fail("update_settings", "Invalid appearance value: 'x'"));
    fireEvent.click(card("Dark"));
    await settle();
    expect(screen.getByText("Invalid appearance value: 'x'")).toBeInTheDocument();
    fireEvent.click(button("Record New"));
    expect(screen.queryByText("Invalid appearance value: 'x'")).toBeNull();
  });
});

describe("GeneralTab hotkey route", () => {
  const route = (r: Record<string, string>) => ({ kind: "key_grab", trigger: "", command: "", binding: "", ...r });
  const note = () => screen.queryByTestId("hotkey-route")?.textContent ?? null;

  it("says nothing where the program grabs the key itself, or when the route cannot be read", async () => {
    await open(generalBridge().on("get_hotkey_route", () => route({ kind: "key_grab" })));
    expect(note()).toBeNull();
  });

  it("names the desktop's shortcut service and the trigger it bound", async () => {
    await open(generalBridge().on("get_hotkey_route", () => route({ kind: "portal", trigger: "Ctrl+Shift+E" })));
    expect(note()).toContain("Registered with your desktop's shortcut service, which binds it to Ctrl+Shift+E.");
  });

  it("gives the command to bind and, in sway, the line that binds it; asks again after a save", async () => {
    let binding = "bindsym Ctrl+Shift+e exec /usr/bin/penwick --trigger";
    const bridge = await open(
      generalBridge().on("get_hotkey_route", () => route({ kind: "command", command: "/usr/bin/penwick --trigger", binding })),
    );
    expect(screen.getByText("/usr/bin/penwick --trigger").tagName).toBe("CODE");
    expect(screen.getByText(binding).tagName).toBe("CODE");

    binding = "bindsym Alt+F5 exec /usr/bin/penwick --trigger";
    fireEvent.click(button("Record New"));
    await press("F5", { altKey: true });
    fireEvent.click(button("Save"));
    await settle();
    expect(bridge.callsTo("get_hotkey_route")).toHaveLength(2);
    expect(screen.getByText(binding).tagName).toBe("CODE");
  });
});
