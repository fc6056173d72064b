// Pays once, before a file's first test, what every rendering test would
// otherwise pay inside its own time: each test file runs in a fresh worker,
// so its first render compiles React DOM, jsdom's style and selector code and
// Testing Library's role queries, and parses jsdom's default style sheet.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createElement as h } from "react";

export function warmUp(): void {
  render(
    h(
      "div",
      null,
      h("label", null, "Name", h("input", { defaultValue: "" })),
      h("button", { type: "button" }, h("span", { "aria-hidden": true }, "bolt"), "Go"),
      h("textarea", { defaultValue: "text" }),
    ),
  );
  const button = screen.getByRole("button", { name: /Go/ });
  fireEvent.click(button);
  fireEvent.keyDown(window, { code: "KeyA", ctrlKey: true });
  fireEvent.change(screen.getByRole("textbox", { name: "Name" }), { target: { value: "x" } });
  screen.getByText("Name");
  cleanup();
}
