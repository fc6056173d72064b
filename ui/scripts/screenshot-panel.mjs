#!/usr/bin/env node
// Renders the built page (ui/dist) as the panel window in headless Chromium
// with a scripted host, and writes one screenshot per appearance.
//
//   npm run build && node scripts/screenshot-panel.mjs [out-dir]   (default: $TMPDIR/penwick-panel-shots)
//
// Options through the environment: CHROMIUM (default /usr/bin/chromium),
// PANEL_WIDTH / PANEL_HEIGHT (the window's logical size, default 600 x 300),
// PANEL_TEXT (the captured text).
import { createServer } from "node:http";
import { mkdir, readFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const ui = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const dist = join(ui, "dist");
const outDir = resolve(process.argv[2] ?? join(tmpdir(), "penwick-panel-shots"));
const width = Number(process.env.PANEL_WIDTH ?? 600);
const height = Number(process.env.PANEL_HEIGHT ?? 300);
const text =
  process.env.PANEL_TEXT ??
  "Their going to the meeting tomorow, but nobody told them the room changed. Could you let them know?";

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
};

const server = createServer(async (req, res) => {
  const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname));
  const file = join(dist, path === "/" ? "index.html" : path);
  if (!file.startsWith(dist)) {
    res.writeHead(403).end();
    return;
  }
  try {
    const body = await readFile(file);
    res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" }).end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
const base = `http://127.0.0.1:${server.address().port}/index.html`;

// The host's injected object, answering the calls the panel makes.
function fakeHost({ appearance, actions }) {
  let nextEvent = 1;
  const answers = {
    get_settings: () => ({ global_shortcut: "CommandOrControl+Shift+E", appearance }),
    get_actions: () => actions,
    get_auth_status: () => ({ logged_in: true, email: "someone@example.com" }),
    consume_pending_context: () => null,
    "plugin:event|listen": () => nextEvent++,
    "plugin:window|scale_factor": () => 1,
  };
  window.__PENWICK__ = {
    label: "main",
    queue: [],
    onMessage: null,
    deliver(msg) {
      if (this.onMessage) this.onMessage(msg);
      else this.queue.push(msg);
    },
    post(raw) {
      const msg = JSON.parse(JSON.stringify(raw));
      const answer = answers[msg.cmd];
      setTimeout(() => this.deliver({ kind: "answer", id: msg.id, ok: true, value: answer ? answer(msg.args) : null }));
    },
  };
}

const ACTIONS = [
  { key: "fix_grammar", label: "Fix Grammar", icon: "spellcheck" },
  { key: "summarize", label: "Summarize", icon: "summarize" },
  { key: "translate", label: "Translate", icon: "translate" },
  { key: "shorter", label: "Make Shorter", icon: "compress" },
  { key: "friendly", label: "Friendly Tone", icon: "sentiment_satisfied" },
];

await mkdir(outDir, { recursive: true });
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
  ],
});
try {
  for (const appearance of ["light", "dark"]) {
    const page = await browser.newPage({ viewport: { width, height } });
    page.on("pageerror", (e) => console.error(`[${appearance}] page error:`, e.message));
    await page.addInitScript(fakeHost, { appearance, actions: ACTIONS });
    await page.goto(base);
    // The desktop behind the transparent window.
    await page.addStyleTag({ content: "html { background: #7c8aa0 !important; }" });
    await page.waitForFunction(() => window.__PENWICK__?.onMessage);
    await page.evaluate(
      (t) =>
        window.__PENWICK__.deliver({
          kind: "event",
          event: "shortcut-triggered-with-text",
          payload: { text: t, editable: false, capture_method: "clipboard_fallback" },
        }),
      text,
    );
    await page.waitForSelector("[data-action-button]");
    await page.evaluate(() => document.fonts.ready);
    await page.waitForTimeout(400);
    const out = join(outDir, `panel-${appearance}.png`);
    await page.screenshot({ path: out });
    console.log(out);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
