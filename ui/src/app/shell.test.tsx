import { act, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, flush } from "../test/fakeBridge";
import { installColorScheme } from "../test/colorScheme";

vi.mock("../panel/PanelRoot", () => ({ PanelRoot: () => <div>panel screen</div> }));
vi.mock("../settings/SettingsWindow", () => ({ SettingsWindow: () => <div>settings screen</div> }));

// The update check keeps its call in flight at module level: each test gets
// fresh modules.
async function loadAppRoot() {
  vi.resetModules();
  return (await import("../AppRoot")).AppRoot;
}

async function settle() {
  await act(async () => {
    await flush();
  });
}

const isDark = () => document.documentElement.classList.contains("dark");

beforeEach(() => {
  installColorScheme(false);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("AppRoot", () => {
  it.each([
    ["settings", "settings screen"],
    ["main", "panel screen"],
    ["other", "panel screen"],
    ["", "panel screen"],
  ])("label %j shows the %s", async (label, shown) => {
    new FakeBridge(label).on("get_settings", () => ({}));
    const AppRoot = await loadAppRoot();
    render(<AppRoot />);
    expect(screen.getByText(shown)).toBeInTheDocument();
  });
});

describe("useAppearance", () => {
  it.each([
    ["dark", false, true],
    ["light", true, false],
    ["system", true, true],
    [null, true, true],
    [undefined, false, false],
  ])("stored %j with the system dark=%j gives dark=%j", async (appearance, systemDark, dark) => {
    installColorScheme(systemDark);
    new FakeBridge("settings").on("get_settings", () => ({ global_shortcut: "X", appearance }));
    const AppRoot = await loadAppRoot();
    render(<AppRoot />);
    await settle();
    expect(isDark()).toBe(dark);
  });

  it('"system" follows the operating system live; a later "dark" ignores it', async () => {
    const scheme = installColorScheme(false);
    const bridge = new FakeBridge("main").on("get_settings", () => ({ appearance: "system" }));
    const AppRoot = await loadAppRoot();
    render(<AppRoot />);
    await settle();
    expect(isDark()).toBe(false);
    scheme.set(true);
    expect(isDark()).toBe(true);
    scheme.set(false);
    expect(isDark()).toBe(false);
    expect(scheme.listeners()).toBe(1);

    bridge.emit("appearance-changed", "dark");
    expect(isDark()).toBe(true);
    expect(scheme.listeners()).toBe(0);
    scheme.set(false);
    expect(isDark()).toBe(true);

    bridge.emit("appearance-changed", "system");
    bridge.emit("appearance-changed", "system");
    expect(scheme.listeners()).toBe(1);
    expect(isDark()).toBe(false);
  });

  it("a failing get_settings applies the system scheme, followed live", async () => {
    const scheme = installColorScheme(true);
    new FakeBridge("main").fail("get_settings", "Failed to load settings: bad json");
    const AppRoot = await loadAppRoot();
    render(<AppRoot />);
    await settle();
    expect(isDark()).toBe(true);
    scheme.set(false);
    expect(isDark()).toBe(false);
  });

  it("an unknown value follows the scheme of the moment, without a listener", async () => {
    const scheme = installColorScheme(true);
    const bridge = new FakeBridge("main").on("get_settings", () => ({ appearance: "light" }));
    const AppRoot = await loadAppRoot();
    render(<AppRoot />);
    await settle();
    bridge.emit("appearance-changed", "sepia");
    expect(isDark()).toBe(true);
    scheme.set(false);
    expect(isDark()).toBe(true);
    expect(scheme.listeners()).toBe(0);
  });

  it("an appearance-changed that overtakes the start-up answer is not undone by it", async () => {
    const bridge = new FakeBridge("main").hold("get_settings");
    const AppRoot = await loadAppRoot();
    render(<AppRoot />);
    await settle();
    bridge.emit("appearance-changed", "dark");
    bridge.answer("get_settings", { appearance: "light" });
    await settle();
    expect(isDark()).toBe(true);
  });

  it("unmounting removes the scheme listener and the subscription", async () => {
    const scheme = installColorScheme(false);
    const bridge = new FakeBridge("settings").on("get_settings", () => ({ appearance: "system" }));
    const AppRoot = await loadAppRoot();
    const { unmount } = render(<AppRoot />);
    await settle();
    expect(bridge.listening()).toEqual(["appearance-changed"]);
    unmount();
    expect(scheme.listeners()).toBe(0);
    expect(bridge.listening()).toEqual([]);
  });
});

describe("useUpdateCheck", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  });

  it("checks 5,000 ms after the panel's page starts", async () => {
    const bridge = new FakeBridge("main").on("get_settings", () => ({})).on("check_for_updates", () => false);
    const AppRoot = await loadAppRoot();
    render(<AppRoot />);
    await settle();
    vi.advanceTimersByTime(4999);
    expect(bridge.callsTo("check_for_updates")).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(bridge.callsTo("check_for_updates")).toHaveLength(1);
    expect(bridge.callsTo("check_for_updates")[0].args).toEqual({});
  });

  it("the tray's request sends its analytics event, then shares the check in flight", async () => {
    const bridge = new FakeBridge("main").on("get_settings", () => ({})).hold("check_for_updates");
    const AppRoot = await loadAppRoot();
    render(<AppRoot />);
    await settle();

    bridge.emit("check-for-updates");
    const order = bridge.calls.map((c) => c.cmd).filter((c) => c === "track_analytics_event" || c === "check_for_updates");
    expect(order).toEqual(["track_analytics_event", "check_for_updates"]);
    expect(bridge.analytics()).toEqual([{ event: "check_for_updates_clicked", data: null }]);

    bridge.emit("check-for-updates");
    vi.advanceTimersByTime(5000);
    expect(bridge.analytics()).toHaveLength(2);
    expect(bridge.callsTo("check_for_updates")).toHaveLength(1);

    bridge.answer("check_for_updates", false);
    await settle();
    bridge.emit("check-for-updates");
    expect(bridge.callsTo("check_for_updates")).toHaveLength(2);
  });

  it("a failed check warns with the error as its second argument, on either road", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const bridge = new FakeBridge("main")
      .on("get_settings", () => ({}))
      .fail("check_for_updates", "Update check failed: 404 Not Found");
    const AppRoot = await loadAppRoot();
    render(<AppRoot />);
    await settle();
    vi.advanceTimersByTime(5000);
    await settle();
    bridge.emit("check-for-updates");
    await settle();
    expect(warn.mock.calls).toEqual([
      ["Update check failed:", "Update check failed: 404 Not Found"],
      ["Update check failed:", "Update check failed: 404 Not Found"],
    ]);
  });

  it("the settings window never checks and sends no update analytics", async () => {
    const bridge = new FakeBridge("settings").on("get_settings", () => ({}));
    const AppRoot = await loadAppRoot();
    render(<AppRoot />);
    await settle();
    bridge.emit("check-for-updates");
    bridge.emit("auth-changed");
    vi.advanceTimersByTime(60_000);
    expect(bridge.callsTo("check_for_updates")).toEqual([]);
    expect(bridge.callsTo("get_auth_status")).toEqual([]);
    expect(bridge.analytics()).toEqual([]);
  });
});

describe("useLaunchAnalytics", () => {
  const launched = (bridge: FakeBridge) => bridge.analytics().filter((a) => a.event === "app_launched");

  it("signed in at start: one app_launched with report_os, also in strict mode", async () => {
    const bridge = new FakeBridge("main")
      .on("get_settings", () => ({}))
      .on("get_auth_status", () => ({ logged_in: true, email: "a@b.c" }));
    const AppRoot = await loadAppRoot();
    render(
      <StrictMode>
        <AppRoot />
      </StrictMode>,
    );
    await settle();
    bridge.emit("auth-changed");
    await settle();
    expect(launched(bridge)).toEqual([{ event: "app_launched", data: { report_os: true } }]);
  });

  it("signed out at start, then signed in: one event; later sign-ins send none", async () => {
    let loggedIn = false;
    const bridge = new FakeBridge("main")
      .on("get_settings", () => ({}))
      .on("get_auth_status", () => ({ logged_in: loggedIn, email: null }));
    const AppRoot = await loadAppRoot();
    render(<AppRoot />);
    await settle();
    expect(launched(bridge)).toEqual([]);

    loggedIn = true;
    bridge.emit("auth-changed");
    await settle();
    loggedIn = false;
    bridge.emit("auth-changed");
    loggedIn = true;
    bridge.emit("auth-changed");
    await settle();
    expect(launched(bridge)).toHaveLength(1);
    expect(bridge.callsTo("get_auth_status")).toHaveLength(2);
  });

  it("two overlapping queries that both find the user signed in send one event", async () => {
    const bridge = new FakeBridge("main").on("get_settings", () => ({})).hold("get_auth_status");
    const AppRoot = await loadAppRoot();
    render(<AppRoot />);
    await settle();
    bridge.emit("auth-changed");
    expect(bridge.callsTo("get_auth_status")).toHaveLength(2);
    bridge.answer("get_auth_status", { logged_in: true, email: null });
    bridge.answer("get_auth_status", { logged_in: true, email: null });
    await settle();
    expect(launched(bridge)).toHaveLength(1);
  });

  it("a failed or signed-out query sends nothing; the next auth-changed asks again", async () => {
    const bridge = new FakeBridge("main").on("get_settings", () => ({})).fail("get_auth_status", "boom");
    const AppRoot = await loadAppRoot();
    render(<AppRoot />);
    await settle();
    bridge.on("get_auth_status", () => ({ logged_in: false, email: null }));
    bridge.emit("auth-changed");
    await settle();
    expect(launched(bridge)).toEqual([]);
    bridge.on("get_auth_status", () => ({ logged_in: true, email: null }));
    bridge.emit("auth-changed");
    await settle();
    expect(launched(bridge)).toHaveLength(1);
  });

  it("an answer arriving after unmount sends nothing", async () => {
    const bridge = new FakeBridge("main").on("get_settings", () => ({})).hold("get_auth_status");
    const AppRoot = await loadAppRoot();
    const { unmount } = render(<AppRoot />);
    await settle();
    unmount();
    bridge.answer("get_auth_status", { logged_in: true, email: null });
    await settle();
    expect(launched(bridge)).toEqual([]);
  });
});
