// First, before Testing Library loads: it takes React's act as it loads.
import { runAsTest } from "./actGuard";
import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach, aroundEach } from "vitest";
import { warmUp } from "./warmUp";

if (typeof window !== "undefined") warmUp();

aroundEach(async (runTest) => {
  await runAsTest(runTest);
});

afterEach(() => {
  if (typeof window === "undefined") return;
  cleanup();
  delete window.__PENWICK__;
  document.documentElement.className = "";
});
