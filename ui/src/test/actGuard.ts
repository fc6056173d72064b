// Keeps a test that timed out from breaking the tests after it.
//
// Vitest cannot stop a test body that ran out of time: it moves on to the
// next test while the body goes on at its next await. React keeps a single
// act() depth for the whole file, and two async act() scopes that overlap
// (the abandoned body's and the next test's) leave it one too high for good:
// every later render then waits for a flush that never comes, and the rest
// of the file finds an empty document. So each test runs under a token of
// its own; once the test is over, act() called from its body throws, and the
// next test starts only after the act() scopes it left open have closed.
//
// Imported first by the setup file: it wraps React's act before Testing
// Library (which takes React's act when it loads) is imported.
import { AsyncLocalStorage } from "node:async_hooks";
import { setTimeout as sleep } from "node:timers/promises";
import React from "react";

interface TestToken {
  ended: boolean;
}

type Act = typeof React.act;

const currentTest = new AsyncLocalStorage<TestToken>();
/** Async act() scopes entered and not yet left, of any test. */
let openScopes = 0;

const isThenable = (value: unknown): value is PromiseLike<unknown> =>
  value !== null && typeof value === "object" && typeof (value as { then?: unknown }).then === "function";

const reactAct: Act = React.act;
const guardedAct = ((callback: () => unknown) => {
  if (currentTest.getStore()?.ended) {
    throw new Error("act() after the end of its test (it timed out); the tests after it run on");
  }
  let async = false;
  const result = reactAct(() => {
    const value = callback();
    async = isThenable(value);
    return value;
  }) as PromiseLike<unknown>;
  if (!async) return result;
  openScopes++;
  // React's thenable does its closing work only when awaited; the scope
  // counts as open until that work has settled. Its then() is called at
  // once, as an await of React's own thenable would: React warns about an
  // act() not awaited within a few microtasks.
  let left = false;
  const leave = () => {
    if (!left) (left = true), openScopes--;
  };
  return {
    then(onFulfilled?: (value: unknown) => unknown, onRejected?: (reason: unknown) => unknown) {
      return new Promise((resolve, reject) =>
        result.then(
          (value) => (leave(), resolve(value)),
          (reason: unknown) => (leave(), reject(reason)),
        ),
      ).then(onFulfilled, onRejected);
    },
  };
}) as Act;
(React as { act: Act }).act = guardedAct;

/** How long an abandoned test body may stay inside act() before the next test gives up on it. */
const SCOPES_CLOSE_WITHIN_MS = 8_000;
const POLL_MS = 10;

// Counted in polls, on Node's own timers: the abandoned body may have faked
// the page's clock and timers.
async function actScopesClosed(): Promise<void> {
  for (let polls = 0; openScopes > 0; polls++) {
    if (polls * POLL_MS > SCOPES_CLOSE_WITHIN_MS) {
      throw new Error(
        `a test that ended still holds ${openScopes} act() scope(s) open; the tests after it cannot render`,
      );
    }
    await sleep(POLL_MS);
  }
}

/** Runs one test (its hooks included) under its own token; for an aroundEach hook. */
export async function runAsTest(runTest: () => Promise<void>): Promise<void> {
  const token: TestToken = { ended: false };
  try {
    await currentTest.run(token, runTest);
  } finally {
    token.ended = true;
    await actScopesClosed();
  }
}
