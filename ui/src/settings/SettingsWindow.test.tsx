import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../test/fakeBridge";
import { SettingsWindow } from "./SettingsWindow";

const SIGNED_IN = { logged_in: true, email: "ada@example.com" };
const SIGNED_OUT = { logged_in: false, email: null };

function settingsBridge(status: unknown = SIGNED_IN) {
  return new FakeBridge("settings")
    .on("get_settings", () => ({ global_shortcut: "CommandOrControl+Shift+E", appearance: "system", api_host: "x" }))
    .on("get_auth_status", () => status)
    .on("plugin:app|version", () => "0.4.4")
    .on("track_analytics_event", () => null)
    .on("update_settings", () => null)
    .on("login", () => null)
    .on("logout", () => null);
}

async function settle() {
  await act(async () => {
    await flush();
  });
}

async function open(bridge: FakeBridge) {
  render(<SettingsWindow />);
  await settle();
  return bridge;
}

/** The page's own commands in order (subscriptions and analytics left out). */
const commands = (bridge: FakeBridge) =>
  bridge.calls
    .map((c) => c.cmd)
    .filter((cmd) => !cmd.startsWith("plugin:event|") && cmd !== "track_analytics_event");

const sidebar = () => screen.getByRole("complementary");
const tabButton = (name: "General" | "Account") => within(sidebar()).getByRole("button", { name: new RegExp(name) });
const click = async (el: HTMLElement) => {
  fireEvent.click(el);
  await settle();
};

describe("SettingsWindow start", () => {
  it("sends settings_opened, asks status and version, and listens to the account events", async () => {
    const bridge = await open(settingsBridge());
    expect(bridge.analytics()).toEqual([{ event: "settings_opened", data: null }]);
    expect(commands(bridge).sort()).toEqual(["get_auth_status", "get_hotkey_route", "get_settings", "plugin:app|version"]);
    expect(bridge.listening()).toEqual(["auth-changed", "auth-token-refreshed"]);
    expect(within(sidebar()).getByText("ada@example.com")).toBeInTheDocument();
    expect(within(sidebar()).getByText("version 0.4.4")).toBeInTheDocument();
    expect(tabButton("General")).toHaveAttribute("aria-current", "page");
    expect(tabButton("Account")).toBeEnabled();
  });

  it("shows only the spinner while the status query runs", async () => {
    const bridge = settingsBridge().hold("get_auth_status");
    await open(bridge);
    expect(screen.getByRole("status")).toHaveTextContent("cached");
    expect(screen.queryByText(/^version/)).toBeNull();
    expect(screen.queryByRole("button", { name: /Sign (In|out)/ })).toBeNull();

    await act(async () => bridge.answer("get_auth_status", SIGNED_IN));
    await settle();
    expect(screen.queryByRole("status")).toBeNull();
    expect(screen.getByText("version 0.4.4")).toBeInTheDocument();
  });

  it.each([
    ["a failed status query", (b: FakeBridge) => b.fail("get_auth_status", "boom")],
    ["logged_in false", (b: FakeBridge) => b.on("get_auth_status", () => SIGNED_OUT)],
    ["logged_in not exactly true", (b: FakeBridge) => b.on("get_auth_status", () => ({ logged_in: "yes", email: "a@b" }))],
  ])("%s shows the signed-out state", async (_name, setup) => {
    await open(setup(settingsBridge()));
    expect(within(sidebar()).getByRole("button", { name: "Sign In" })).toBeInTheDocument();
    expect(tabButton("Account")).toBeDisabled();
    expect(screen.queryByText("a@b")).toBeNull();
  });

  it("a failed version query shows no version line", async () => {
    await open(settingsBridge().fail("plugin:app|version", "plugin:app|version not allowed for window 'settings'"));
    expect(screen.queryByText(/^version/)).toBeNull();
    expect(within(sidebar()).getByText("ada@example.com")).toBeInTheDocument();
  });

  it("a status without an email shows Signed in in the sidebar and the Account tab", async () => {
    const bridge = await open(settingsBridge({ logged_in: true, email: null }));
    expect(within(sidebar()).getByText("Signed in")).toBeInTheDocument();
    await click(tabButton("Account"));
    expect(screen.getByRole("main")).toHaveTextContent("Email AddressSigned in");
    expect(bridge.analytics().at(-1)).toEqual({ event: "settings_tab_viewed", data: { tab: "account" } });
  });
});

describe("SettingsWindow tabs", () => {
  it("every click sends settings_tab_viewed, also on the tab shown", async () => {
    const bridge = await open(settingsBridge());
    await click(tabButton("General"));
    await click(tabButton("Account"));
    expect(screen.getByRole("heading", { name: "Account Settings" })).toBeInTheDocument();
    await click(tabButton("Account"));
    await click(tabButton("General"));
    expect(screen.getByText("Activation Hotkey")).toBeInTheDocument();
    expect(bridge.analytics().slice(1).map((a) => a.data?.tab)).toEqual(["general", "account", "account", "general"]);
  });

  it("a disabled Account tab cannot be selected", async () => {
    const bridge = await open(settingsBridge(SIGNED_OUT));
    await click(tabButton("Account"));
    expect(screen.queryByText("Account Settings")).toBeNull();
    expect(bridge.analytics()).toEqual([{ event: "settings_opened", data: null }]);
  });

  it("leaving the General tab forgets its recorder and reads the settings again on return", async () => {
    const bridge = await open(settingsBridge());
    fireEvent.click(screen.getByRole("button", { name: "Record New" }));
    await click(tabButton("Account"));
    await click(tabButton("General"));
    expect(screen.getByRole("button", { name: "Record New" })).toBeInTheDocument();
    expect(bridge.callsTo("get_settings")).toHaveLength(2);
  });
});

describe("SettingsWindow account", () => {
  it.each(["Sign out", "Log Out"])(
    '"%s" on the Account tab sends logout, signs out, refreshes and returns to General',
    async (button) => {
      const bridge = await open(settingsBridge());
      await click(tabButton("Account"));
      bridge.on("get_auth_status", () => SIGNED_OUT);
      await click(screen.getByRole("button", { name: button }));

      // The General tab mounts again and reads the settings.
      expect(commands(bridge).slice(-4)).toEqual(["logout", "get_auth_status", "get_settings", "get_hotkey_route"]);
      expect(bridge.analytics().slice(1)).toEqual([
        { event: "settings_tab_viewed", data: { tab: "account" } },
        { event: "logout", data: null },
        { event: "settings_tab_viewed", data: { tab: "general" } },
      ]);
      expect(screen.getByText("Activation Hotkey")).toBeInTheDocument();
      expect(within(sidebar()).getByRole("button", { name: "Sign In" })).toBeInTheDocument();
    },
  );

  it("logout is sent before the command", async () => {
    const bridge = await open(settingsBridge());
    await click(within(sidebar()).getByRole("button", { name: "Sign out" }));
    const order = bridge.calls.map((c) => (c.cmd === "track_analytics_event" ? `event ${String(c.args.event)}` : c.cmd));
    expect(order.indexOf("event logout")).toBeGreaterThan(-1);
    expect(order.indexOf("event logout")).toBeLessThan(order.indexOf("logout"));
  });

  it.each([
    ["sign-in", "Sign In", SIGNED_OUT, "login", "Login timed out — no callback received within 2 minutes"],
    ["sign-out", "Sign out", SIGNED_IN, "logout", "keyring error: the collection is locked"],
  ])("a failed %s shows its text unchanged and refreshes the status", async (_n, button, status, cmd, error) => {
    const bridge = await open(settingsBridge(status).fail(cmd, error));
    await click(within(sidebar()).getByRole("button", { name: button }));
    expect(within(sidebar()).getByText(error)).toHaveClass("text-red-500");
    expect(commands(bridge).slice(-2)).toEqual([cmd, "get_auth_status"]);
  });

  it("sign-in clears the last error, waits for login, then refreshes", async () => {
    const bridge = await open(settingsBridge(SIGNED_OUT).fail("login", "Token exchange failed: timeout"));
    await click(screen.getByRole("button", { name: "Sign In" }));
    expect(screen.getByText("Token exchange failed: timeout")).toBeInTheDocument();

    bridge.hold("login");
    fireEvent.click(screen.getByRole("button", { name: "Sign In" }));
    await settle();
    expect(screen.queryByText("Token exchange failed: timeout")).toBeNull();
    expect(commands(bridge).at(-1)).toBe("login");

    // The button stays usable: a second click starts a new sign-in.
    fireEvent.click(screen.getByRole("button", { name: "Sign In" }));
    expect(bridge.callsTo("login")).toHaveLength(3);

    bridge.on("get_auth_status", () => SIGNED_IN);
    await act(async () => {
      bridge.answer("login", null);
      bridge.answer("login", null);
    });
    await settle();
    expect(within(sidebar()).getByText("ada@example.com")).toBeInTheDocument();
  });

  it.each(["auth-changed", "auth-token-refreshed"])("%s refreshes the status", async (event) => {
    const bridge = await open(settingsBridge(SIGNED_OUT));
    bridge.on("get_auth_status", () => SIGNED_IN);
    await act(async () => bridge.emit(event));
    await settle();
    expect(bridge.callsTo("get_auth_status")).toHaveLength(2);
    expect(within(sidebar()).getByText("ada@example.com")).toBeInTheDocument();
  });

  it("keeps the previous status during a refresh and takes only the latest answer", async () => {
    const bridge = await open(settingsBridge());
    await click(tabButton("Account"));
    bridge.hold("get_auth_status");
    await act(async () => bridge.emit("auth-changed"));
    await act(async () => bridge.emit("auth-token-refreshed"));
    // Still signed in while the queries run: the Account tab stays.
    expect(screen.getByText("Account Settings")).toBeInTheDocument();

    const [older, newer] = bridge.callsTo("get_auth_status").slice(1);
    await act(async () => bridge.answer(newer.id, { logged_in: true, email: "new@example.com" }));
    await act(async () => bridge.answer(older.id, SIGNED_OUT));
    await settle();
    expect(screen.queryByRole("status")).toBeNull();
    expect(within(sidebar()).getByText("new@example.com")).toBeInTheDocument();
    expect(screen.getByText("Account Settings")).toBeInTheDocument();
  });

  it("stops listening when the window's screen ends", async () => {
    const bridge = settingsBridge();
    const { unmount } = render(<SettingsWindow />);
    await settle();
    unmount();
    expect(bridge.listening()).toEqual([]);
  });
});
