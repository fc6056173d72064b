import { act, fireEvent, renderHook, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "../test/fakeBridge";
import { ACTIONS, openPanel, panelBridge, sent, settle, textField } from "../test/panelHarness";
import { AuthErrorProvider, NetworkErrorProvider, useAuthError, useNetworkError } from "./errorProviders";
import { resizedRect } from "./useWindowResize";
import type { ResizeCorner } from "./useWindowResize";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("error providers", () => {
  it.each<[() => unknown, string]>([
    [() => useNetworkError(), "useNetworkError must be used within a NetworkErrorProvider"],
    [() => useAuthError(), "useAuthError must be used within an AuthErrorProvider"],
  ])("a hook outside its provider throws", (hook, message) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderHook(hook)).toThrow(message);
  });

  function authHook() {
    return renderHook(() => useAuthError(), { wrapper: AuthErrorProvider });
  }

  it("two sign-in requests send two error_shown; only the later one's onSuccess runs after sign-in", async () => {
    const bridge = new FakeBridge().on("login", () => null);
    const { result } = authHook();
    const first = vi.fn(async () => {});
    const second = vi.fn(async () => {});
    act(() => result.current.showAuthError({ onSuccess: first }));
    act(() => result.current.showAuthError({ onSuccess: second }));
    expect(bridge.analytics().map((a) => a.data)).toEqual([{ error_type: "auth_required" }, { error_type: "auth_required" }]);
    await act(() => result.current.onSignIn());
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([0, 1]);
    expect(result.current.isVisible).toBe(false);
  });

  it("a failed sign-in rejects and keeps the request and the overlay", async () => {
    new FakeBridge().fail("login", "Sign-in cancelled");
    const { result } = authHook();
    const onSuccess = vi.fn(async () => {});
    act(() => result.current.showAuthError({ onSuccess }));
    await act(() => expect(result.current.onSignIn()).rejects.toBe("Sign-in cancelled"));
    expect(result.current.isVisible).toBe(true);
    expect(onSuccess).not.toHaveBeenCalled();
  });

  it("retry runs the held error's operation and keeps the error held", async () => {
    const bridge = new FakeBridge();
    const { result } = renderHook(() => useNetworkError(), { wrapper: NetworkErrorProvider });
    const onRetry = vi.fn(async () => {});
    act(() => result.current.showError({ title: "Connection Lost", message: "m", onRetry }));
    await act(() => result.current.retry());
    expect(onRetry).toHaveBeenCalledTimes(1);
    expect(result.current.error?.title).toBe("Connection Lost");
    act(() => result.current.clearError());
    expect(result.current.error).toBeNull();
    expect(bridge.analytics()).toEqual([{ event: "error_shown", data: { error_type: "network", title: "Connection Lost" } }]);
  });
});

describe("overlays in the panel", () => {
  it("the sign-in overlay lies over the connection overlay; signing in uncovers it while it is held", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = panelBridge().fail("get_actions", "Request failed").hold("login");
    await openPanel(bridge);
    // Retry meets a refused sign-in: both overlays are raised.
    bridge.fail("get_actions", "unauthenticated");
    fireEvent.click(screen.getByRole("button", { name: /Retry/ }));
    await settle();
    const layer = (text: string) => screen.getByText(text).closest(".absolute")!;
    expect(layer("Sign in to continue")).toHaveClass("z-50");
    expect(layer("Connection Lost")).toHaveClass("z-40");

    bridge.hold("get_actions");
    const button = screen.getByRole("button", { name: /Sign In/ });
    fireEvent.click(button);
    await settle();
    expect(button).toBeDisabled();
    expect(button).toHaveTextContent("Signing In…");
    fireEvent.click(button);
    expect(bridge.callsTo("login")).toHaveLength(1);

    act(() => bridge.answer("login", null));
    await settle();
    expect(screen.queryByText("Sign in to continue")).toBeNull();
    expect(screen.getByText("Connection Lost")).toBeInTheDocument();
  });

  it("keys typed while an overlay covers the card stay out of the text field, which takes them again once uncovered", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const user = userEvent.setup();
    const bridge = panelBridge().fail("get_actions", "Request failed").hold("login");
    await openPanel(bridge, "");
    const field = textField();
    const retry = screen.getByRole("button", { name: /Retry/ });
    expect(retry).toHaveFocus();
    await user.keyboard("abc");
    expect(field.closest("[inert]")).not.toBeNull();

    // The sign-in overlay on top takes the focus from the connection overlay beneath.
    bridge.fail("get_actions", "unauthenticated");
    await user.click(retry);
    await settle();
    const signIn = screen.getByRole("button", { name: /Sign In/ });
    expect(signIn).toHaveFocus();
    expect(retry.closest("[inert]")).not.toBeNull();
    await user.keyboard("def");

    bridge.on("get_actions", () => ACTIONS);
    await user.click(signIn);
    act(() => bridge.answer("login", null));
    await settle();
    expect(screen.queryByText("Connection Lost")).toBeNull();
    expect(field).toHaveFocus();
    expect(field.value).toBe("");
    expect(field.closest("[inert]")).toBeNull();
    await user.keyboard("seen");
    expect(field.value).toBe("seen");
  });

  it("a failed sign-in leaves the overlay with its button back to Sign In", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = panelBridge().fail("get_actions", "unauthenticated").fail("login", "Login failed: closed");
    await openPanel(bridge);
    fireEvent.click(screen.getByRole("button", { name: /Sign In/ }));
    await settle();
    const button = screen.getByRole("button", { name: /Sign In/ });
    expect(button).toBeEnabled();
    expect(button).toHaveTextContent(/^loginSign In$/);
    expect(screen.queryByText(/Login failed/)).toBeNull();
  });
});

describe("resizedRect", () => {
  const start = { x: 100, y: 100, width: 600, height: 400 };
  it.each<[string, ResizeCorner, number, number, typeof start]>([
    ["se only changes the size", "se", 30, 20, { x: 100, y: 100, width: 630, height: 420 }],
    ["nw keeps the bottom-right corner", "nw", -30, 20, { x: 70, y: 120, width: 630, height: 380 }],
    ["sw of a 420 px panel pulled 50 px right stops at 400 with the right edge kept", "sw", 50, 0, { x: 120, y: 100, width: 400, height: 400 }],
    ["ne below 300 px high stops at 300 with the bottom edge kept", "ne", 0, 150, { x: 100, y: 200, width: 600, height: 300 }],
  ])("%s", (_name, corner, dx, dy, expected) => {
    const from = corner === "sw" ? { ...start, width: 420 } : start;
    expect(resizedRect(from, corner, dx, dy)).toEqual(expected);
  });
});

describe("drag and resize", () => {
  const windowAt = (bridge: FakeBridge) =>
    bridge
      .on("plugin:window|outer_position", () => ({ x: 200, y: 100 }))
      .on("plugin:window|outer_size", () => ({ width: 1280, height: 720 }))
      .on("plugin:window|scale_factor", () => 2)
      .on("plugin:window|set_position", () => null)
      .on("plugin:window|set_size", () => null);
  const strip = () => document.querySelector("[data-drag-strip]")!;
  const handle = (corner: string) => document.querySelector(`[data-resize="${corner}"]`)!;
  const moves = (bridge: FakeBridge, cmd: string) => bridge.callsTo(cmd).map((c) => c.args.value);

  it("a drag moves the window in physical pixels on every move and reports once on release", async () => {
    vi.stubGlobal("devicePixelRatio", 2);
    const bridge = windowAt(panelBridge());
    await openPanel(bridge);
    fireEvent.mouseDown(strip(), { screenX: 500, screenY: 300 });
    expect(strip()).toHaveClass("cursor-grabbing");
    await settle();
    fireEvent.mouseMove(window, { screenX: 510, screenY: 295 });
    fireEvent.mouseMove(window, { screenX: 520.3, screenY: 301 });
    expect(moves(bridge, "plugin:window|set_position")).toEqual([
      { type: "Physical", x: 220, y: 90 },
      { type: "Physical", x: 241, y: 102 },
    ]);
    fireEvent.mouseUp(window);
    fireEvent.mouseMove(window, { screenX: 600, screenY: 300 });
    expect(bridge.callsTo("plugin:window|set_position")).toHaveLength(2);
    expect(strip()).toHaveClass("cursor-grab");

    // A press and release without moving also counts.
    fireEvent.mouseDown(strip(), { screenX: 1, screenY: 1 });
    await settle();
    fireEvent.mouseUp(window);
    expect(sent(bridge, "panel_dragged")).toEqual([null, null]);
  });

  it.each([
    ["the window reads fail", true],
    ["the release comes before the reads", false],
  ])("no drag begins when %s", async (_name, failReads) => {
    const bridge = windowAt(panelBridge());
    if (failReads) bridge.fail("plugin:window|outer_position", "no window");
    else bridge.hold("plugin:window|outer_position");
    await openPanel(bridge);
    fireEvent.mouseDown(strip(), { screenX: 500, screenY: 300 });
    if (!failReads) fireEvent.mouseUp(window);
    await settle();
    if (!failReads) {
      act(() => bridge.answer("plugin:window|outer_position", { x: 0, y: 0 }));
      await settle();
    }
    fireEvent.mouseMove(window, { screenX: 600, screenY: 300 });
    expect(bridge.callsTo("plugin:window|set_position")).toHaveLength(0);
  });

  it("a resize sends at most one update per frame, the latest, and reports the final logical size", async () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
    vi.stubGlobal("cancelAnimationFrame", (id: number) => {
      frames[id - 1] = () => {};
    });
    const runFrames = () => frames.splice(0).forEach((f) => f(0));
    const bridge = windowAt(panelBridge());
    await openPanel(bridge);

    fireEvent.mouseDown(handle("se"), { screenX: 700, screenY: 400 });
    await settle();
    fireEvent.mouseMove(window, { screenX: 710, screenY: 410 });
    fireEvent.mouseMove(window, { screenX: 750, screenY: 430 });
    runFrames();
    expect(moves(bridge, "plugin:window|set_size")).toEqual([{ type: "Logical", width: 690, height: 390 }]);
    expect(bridge.callsTo("plugin:window|set_position")).toHaveLength(0);

    fireEvent.mouseMove(window, { screenX: 800, screenY: 430 });
    fireEvent.mouseUp(window);
    runFrames();
    await settle();
    expect(bridge.callsTo("plugin:window|set_size")).toHaveLength(1);
    expect(sent(bridge, "panel_resized")).toEqual([{ width_px: 640, height_px: 360 }]);
    expect(sent(bridge, "panel_dragged")).toEqual([]);

    fireEvent.mouseDown(handle("nw"), { screenX: 0, screenY: 0 });
    await settle();
    fireEvent.mouseMove(window, { screenX: -10, screenY: 5 });
    runFrames();
    expect(bridge.calls.filter((c) => c.cmd.startsWith("plugin:window|set_")).slice(-2).map((c) => c.args.value)).toEqual([
      { type: "Logical", x: 90, y: 55 },
      { type: "Logical", width: 650, height: 355 },
    ]);
  });
});

describe("AppLogo", () => {
  it("is the tray icon's image", () => {
    const root = resolve(__dirname, "../../..");
    expect(readFileSync(resolve(root, "ui/src/chrome/logo.png")).equals(readFileSync(resolve(root, "config/icons/tray.png")))).toBe(true);
  });
});
