import { act, render, screen } from "@testing-library/react";
import { setTimeout as sleep } from "node:timers/promises";
import { describe, expect, it } from "vitest";

// The first test runs out of time inside an async act() and goes on after
// Vitest has moved on; the second must still see its renders.
describe("a test that runs out of time", () => {
  let abandonedActThrew: unknown = null;

  it.fails("is abandoned inside act()", { timeout: 50 }, async () => {
    render(<button>Early</button>);
    await act(async () => {
      await sleep(300);
    });
    try {
      await act(async () => {
        await sleep(300);
      });
    } catch (error) {
      abandonedActThrew = error;
    }
  });

  it("leaves the next test a working page", async () => {
    expect(screen.queryByRole("button", { name: "Early" })).toBeNull();
    render(<button>Late</button>);
    await act(async () => {
      await sleep(600);
    });
    expect(screen.getByRole("button", { name: "Late" })).toBeInTheDocument();
    render(<p>After</p>);
    expect(screen.getByText("After")).toBeInTheDocument();
    expect(String(abandonedActThrew)).toMatch(/act\(\) after the end of its test/);
  });
});
