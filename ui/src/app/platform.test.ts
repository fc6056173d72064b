import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, flush } from "../test/fakeBridge";
import { detectMac } from "./platform";
import { trackEvent } from "./trackEvent";

describe("detectMac", () => {
  afterEach(() => vi.unstubAllGlobals());

  const ua = {
    windows: "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36",
    mac: "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15",
    ipad: "Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)",
    linux: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15",
  };
  it.each([
    ["client hints macOS", { platform: "macOS" }, ua.windows, true],
    ["client hints Windows win over a Mac user agent", { platform: "Windows" }, ua.mac, false],
    ["empty client-hint platform falls back to the user agent", { platform: "" }, ua.mac, true],
    ["user agent Mac", undefined, ua.mac, true],
    ["user agent iPad", undefined, ua.ipad, true],
    ["user agent Windows", undefined, ua.windows, false],
    ["user agent Linux", undefined, ua.linux, false],
    ["lower-case mac in the user agent does not count", undefined, "something macintosh", false],
  ])("%s", (_name, hints, userAgent, expected) => {
    vi.stubGlobal("navigator", { userAgent, userAgentData: hints });
    expect(detectMac()).toBe(expected);
  });
});

describe("trackEvent", () => {
  it.each([
    ["no properties", undefined, null],
    ["an empty object", {}, null],
    ["properties", { tab: "general" }, { tab: "general" }],
  ])("with %s sends data accordingly", (_name, properties, data) => {
    const bridge = new FakeBridge();
    trackEvent("settings_tab_viewed", properties);
    expect(bridge.analytics()).toEqual([{ event: "settings_tab_viewed", data }]);
  });

  it("does not wait and drops a rejection", async () => {
    new FakeBridge().fail("track_analytics_event", "Analytics failed");
    expect(trackEvent("logout")).toBeUndefined();
    // An unhandled rejection here would fail the run.
    await flush();
  });
});
