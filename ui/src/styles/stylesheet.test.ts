// @vitest-environment node
// Builds the page as the release does and checks what the build emits: the
// eight assets, the document, and how the style sheet's own rules cascade.
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { JSDOM } from "jsdom";
import { chromium } from "playwright-core";
import type { Browser, Page } from "playwright-core";
import { build } from "vite";
import type { Plugin } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { FONT_FILES } from "../../vite.config";
import { TOOLBAR_BUTTON_CLASS, TOOLBAR_CLASS } from "../actions/toolbarClasses";

const uiRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const CHROMIUM = "/usr/bin/chromium";

// Utilities the cascade checks put beside the own classes; added to this
// build only, so the release style sheet carries only what the page uses.
const cascadeUtilities: Plugin = {
  name: "cascade-utilities",
  enforce: "pre",
  load(id) {
    if (!id.endsWith("/src/styles/index.css")) return null;
    return `${readFileSync(id, "utf8")}\n@source inline("text-[16px] text-2xl! tracking-wide");\n`;
  },
};

let outDir: string;
let files: string[];
let css: string;
let html: string;
let doc: Document;
const asset = (pattern: RegExp) => files.find((f) => pattern.test(f))!;

function listFiles(dir: string, prefix = ""): string[] {
  return readdirSync(dir).flatMap((name) =>
    statSync(join(dir, name)).isDirectory() ? listFiles(join(dir, name), `${prefix}${name}/`) : [`${prefix}${name}`],
  );
}

/** The style sheet with every `@layer ... { ... }` block cut out, and the blocks. */
function splitLayers(sheet: string): { unlayered: string; layered: string; lastLayerEnd: number } {
  let unlayered = "";
  let layered = "";
  let lastLayerEnd = 0;
  let i = 0;
  while (i < sheet.length) {
    const start = sheet.indexOf("@layer", i);
    if (start < 0) {
      unlayered += sheet.slice(i);
      break;
    }
    unlayered += sheet.slice(i, start);
    const brace = sheet.indexOf("{", start);
    const semi = sheet.indexOf(";", start);
    if (semi >= 0 && semi < brace) {
      i = semi + 1; // a layer-order statement
      continue;
    }
    let depth = 0;
    let j = brace;
    for (; j < sheet.length; j++) {
      if (sheet[j] === "{") depth++;
      else if (sheet[j] === "}" && --depth === 0) break;
    }
    layered += sheet.slice(start, j + 1);
    i = lastLayerEnd = j + 1;
  }
  return { unlayered, layered, lastLayerEnd };
}

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), "penwick-page-"));
  await build({
    root: uiRoot,
    configFile: resolve(uiRoot, "vite.config.ts"),
    logLevel: "silent",
    plugins: [cascadeUtilities],
    build: { outDir, emptyOutDir: true },
  });
  files = listFiles(outDir).sort();
  css = readFileSync(join(outDir, asset(/\.css$/)), "utf8");
  // Parsed here, within the build's own time: the first JSDOM of a worker
  // sets up all of jsdom, seconds of work on a loaded machine.
  html = readFileSync(join(outDir, "index.html"), "utf8");
  doc = new JSDOM(html).window.document;
}, 120_000);

afterAll(() => {
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

describe("build output", () => {
  it("is exactly the document, one script, one style sheet and five fonts", () => {
    const roles = [
      /^index\.html$/,
      /^assets\/index-[\w-]{8}\.js$/,
      /^assets\/index-[\w-]{8}\.css$/,
      /^assets\/inter-regular-[\w-]{8}\.woff2$/,
      /^assets\/inter-medium-[\w-]{8}\.woff2$/,
      /^assets\/inter-semibold-[\w-]{8}\.woff2$/,
      /^assets\/jetbrains-mono-medium-[\w-]{8}\.woff2$/,
      /^assets\/material-symbols-outlined-[\w-]{8}\.woff2$/,
    ];
    expect(files).toHaveLength(8);
    for (const role of roles) expect(files.filter((f) => role.test(f)), String(role)).toHaveLength(1);
  });

  it("ships the chosen font files unchanged: Latin subsets and the full icon font", () => {
    for (const [name, source] of Object.entries(FONT_FILES)) {
      const built = readFileSync(join(outDir, asset(new RegExp(`^assets/${name}-[\\w-]{8}\\.woff2$`))));
      expect(built.equals(readFileSync(resolve(uiRoot, "node_modules", source))), name).toBe(true);
    }
    expect(statSync(join(outDir, asset(/material-symbols-outlined/))).size).toBeGreaterThan(3_000_000);
  });

  it("the document holds only what the page needs", () => {
    expect(html.startsWith("<!doctype html>")).toBe(true);
    expect(doc.documentElement.lang).toBe("en");
    const head = [...doc.head.children].map((el) => el.outerHTML);
    expect(head).toEqual([
      '<meta charset="UTF-8">',
      '<meta name="viewport" content="width=device-width, initial-scale=1.0">',
      "<title>Penwick</title>",
      `<script type="module" crossorigin="" src="./${asset(/\.js$/)}"></script>`,
      `<link rel="stylesheet" crossorigin="" href="./${asset(/\.css$/)}">`,
    ]);
    expect(doc.body.innerHTML.trim()).toBe('<div id="root"></div>');
  });

  it("the script never contacts the development server", () => {
    const script = readFileSync(join(outDir, asset(/\.js$/)), "utf8");
    expect(script).not.toMatch(/5173|@vite\/client/);
  });
});

describe("style sheet source", () => {
  it("keeps its own rules after Tailwind's layers and outside them", () => {
    const { unlayered, layered, lastLayerEnd } = splitLayers(css);
    const own = [
      ".glass-container{",
      ".dark .glass-container{",
      ".shortcut-hint{",
      ".animate-panel-enter{",
      ".opaque-window .animate-panel-enter{",
      ".custom-textarea::-webkit-scrollbar",
      ".toolbar-btn:hover{",
      ".settings-scrollbar{",
      ".scrollbar-hide{",
      ".cursor-nwse-custom{",
      ".cursor-nesw-custom{",
      ".material-symbols-outlined{",
      "textarea::selection{",
      "html,body{",
      ".dark{",
      "@keyframes panel-enter",
      "@keyframes pulse-stepped",
    ];
    for (const rule of own) {
      expect(unlayered, rule).toContain(rule);
      expect(layered, rule).not.toContain(rule);
      expect(css.indexOf(rule), rule).toBeGreaterThan(lastLayerEnd - 1);
    }
    expect(layered).toMatch(/@layer utilities\{/);
  });

  it("dark mode is class based only", () => {
    expect(css).toContain(".dark\\:text-white:is(.dark *)");
    expect(css).not.toContain("prefers-color-scheme");
  });

  it("declares the six font faces, each pointing at a built file", () => {
    const faces = css.match(/@font-face\{[^}]*\}/g) ?? [];
    const summary = faces.map((face) => {
      const get = (prop: string) => face.match(new RegExp(`${prop}:([^;}]+)`))?.[1];
      const url = face.match(/url\(\.\/([^)]+)\)/)?.[1] ?? "";
      expect(files, url).toContain(`assets/${url}`);
      expect(face).not.toContain("unicode-range");
      return [get("font-family"), get("font-weight"), get("font-display"), url.replace(/-[\w-]{8}\.woff2$/, "")];
    });
    expect(summary).toEqual([
      ["Inter", "400", "swap", "inter-regular"],
      ["Inter", "500", "swap", "inter-medium"],
      ["Inter", "600", "swap", "inter-semibold"],
      ["JetBrains Mono", "400", "swap", "jetbrains-mono-medium"],
      ["JetBrains Mono", "500", "swap", "jetbrains-mono-medium"],
      ["Material Symbols Outlined", "100 700", "block", "material-symbols-outlined"],
    ]);
  });

  it.each([
    ["nwse", "M3 3L13 13M7 3H3V7M9 13H13V9", "nwse-resize"],
    ["nesw", "M13 3L3 13M9 3H13V7M3 9V13H7", "nesw-resize"],
  ])("the %s cursor is a two-tone diagonal arrow with its fallback", (dir, path, fallback) => {
    const rule = css.match(new RegExp(`\\.cursor-${dir}-custom\\{cursor:([^}]+)\\}`))?.[1] ?? "";
    const [, base64, rest] = rule.match(/url\(data:image\/svg\+xml;base64,([^)]+)\)(.*)$/) ?? [];
    expect(rest.replace(/\s/g, "")).toBe(`88,${fallback}!important`);
    const svg = new JSDOM(Buffer.from(base64, "base64").toString("utf8"), { contentType: "image/svg+xml" }).window
      .document.documentElement;
    expect([svg.getAttribute("width"), svg.getAttribute("height"), svg.getAttribute("viewBox")]).toEqual(["16", "16", "0 0 16 16"]);
    const strokes = [...svg.querySelectorAll("path")].map((p) => [p.getAttribute("d"), p.getAttribute("stroke"), p.getAttribute("stroke-width")]);
    expect(strokes).toEqual([
      [path, "#fff", "3"],
      [path, "#000", "1.5"],
    ]);
    const group = svg.querySelector("g")!;
    expect([group.getAttribute("fill"), group.getAttribute("stroke-linecap"), group.getAttribute("stroke-linejoin")]).toEqual(["none", "round", "round"]);
  });

  it("writes the card's backdrop filter only in its WebKit-prefixed form", () => {
    expect(css).toMatch(/\.glass-container\{[^}]*-webkit-backdrop-filter:blur\(32px\)\s?saturate\(180%\)/);
    expect(css).not.toMatch(/\.glass-container\{[^}]*[;{]backdrop-filter/);
  });
});

// Where the browser checks must run (the build step of scripts/test.sh sets
// PENWICK_REQUIRE_CHROMIUM=1), a missing Chromium fails instead of skipping.
const chromiumRequired = process.env.PENWICK_REQUIRE_CHROMIUM === "1";
if (chromiumRequired && !existsSync(CHROMIUM)) {
  describe("style sheet in a browser", () => {
    it("has Chromium to run in", () => {
      throw new Error(`${CHROMIUM} is missing: scripts/install-deps.sh installs it`);
    });
  });
}

describe.skipIf(!existsSync(CHROMIUM))("style sheet in a browser", () => {
  let browser: Browser;
  let page: Page;

  beforeAll(async () => {
    writeFileSync(
      join(outDir, "cascade.html"),
      `<!doctype html><html><head><link rel="stylesheet" href="./${asset(/\.css$/)}"></head><body>
        <div id="glass" class="glass-container"></div>
        <div id="ref-light" style="background:#fff;box-shadow:0 0 0 1px #00000014,0 8px 16px -4px #0000001a;-webkit-backdrop-filter:blur(32px) saturate(180%)"></div>
        <div id="ref-dark" style="background:#121214;box-shadow:0 0 0 1px #ffffff14,0 8px 16px -4px #0006"></div>
        <span id="icon-plain" class="material-symbols-outlined text-[16px]">info</span>
        <span id="icon-important" class="material-symbols-outlined text-2xl!">info</span>
        <span id="icon-inline" class="material-symbols-outlined" style="font-size:30px">info</span>
        <span id="hint" class="shortcut-hint tracking-wide">Ctrl</span>
        <span id="ref-spacing" style="letter-spacing:-0.02em">Ctrl</span>
        <span id="secondary" class="text-text-secondary">x</span>
        <div id="pulse" class="animate-pulse"></div>
        <div id="enter" class="animate-panel-enter"></div>
        <div id="toolbar" class="${TOOLBAR_CLASS}" style="width:240px">
          ${[1, 2, 3, 4, 5].map((n) => `<button id="action-${n}" class="${TOOLBAR_BUTTON_CLASS}">Action ${n}</button>`).join("")}
        </div>
      </body></html>`,
    );
    browser = await chromium.launch({
      executablePath: CHROMIUM,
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
    page = await browser.newPage();
    await page.goto(`file://${join(outDir, "cascade.html")}`);
  }, 60_000);

  afterAll(async () => {
    await browser?.close();
  });

  const style = (id: string, prop: string) =>
    page.evaluate(([id, prop]) => getComputedStyle(document.getElementById(id)!).getPropertyValue(prop), [id, prop]);
  const setDark = (dark: boolean) =>
    page.evaluate((dark) => document.documentElement.classList.toggle("dark", dark), dark);

  it("the card is white with a dark hairline, and #121214 with a white one under .dark", async () => {
    for (const [dark, ref] of [[false, "ref-light"], [true, "ref-dark"], [false, "ref-light"]] as const) {
      await setDark(dark);
      expect(await style("glass", "background-color")).toBe(await style(ref, "background-color"));
      expect(await style("glass", "box-shadow")).toBe(await style(ref, "box-shadow"));
    }
    expect(await style("glass", "-webkit-backdrop-filter")).toBe(await style("ref-light", "-webkit-backdrop-filter"));
  });

  it("an icon stays 18 px under a plain size utility and takes an important or inline size", async () => {
    expect(await style("icon-plain", "font-size")).toBe("18px");
    expect(await style("icon-important", "font-size")).toBe("24px");
    expect(await style("icon-inline", "font-size")).toBe("30px");
  });

  it("a key hint keeps its monospace family and -0.02em beside a tracking utility", async () => {
    expect(await style("hint", "letter-spacing")).toBe(await style("ref-spacing", "letter-spacing"));
    expect(await style("hint", "font-family")).toMatch(/^"JetBrains Mono", monospace$/);
  });

  it("the pulse keeps Tailwind's curve and period, held in 16 steps a second", async () => {
    // Tailwind's pulse: opacity 1 -> 0.5 -> 1 over 2 s, cubic-bezier(0.4, 0, 0.6, 1) each way.
    const samples = await page.evaluate(() => {
      const animation = document.getElementById("pulse")!.getAnimations()[0];
      animation.pause();
      const out: [number, number][] = [];
      for (let t = 0; t < 4000; t += 5) {
        animation.currentTime = t;
        out.push([t, Number(getComputedStyle(document.getElementById("pulse")!).opacity)]);
      }
      return out;
    });
    const bezier = (x: number) => {
      // y of cubic-bezier(0.4, 0, 0.6, 1) at x, by bisection on the curve's parameter.
      const at = (u: number, a: number, b: number) => 3 * a * u * (1 - u) ** 2 + 3 * b * u * u * (1 - u) + u ** 3;
      let lo = 0;
      let hi = 1;
      for (let i = 0; i < 40; i++) {
        const mid = (lo + hi) / 2;
        if (at(mid, 0.4, 0.6) < x) lo = mid;
        else hi = mid;
      }
      return at((lo + hi) / 2, 0, 1);
    };
    const tailwind = (t: number) => {
      const phase = (t % 2000) / 1000;
      return phase <= 1 ? 1 - 0.5 * bezier(phase) : 0.5 + 0.5 * bezier(phase - 1);
    };
    let changes = 0;
    for (const [i, [t, opacity]] of samples.entries()) {
      // Held for a step of 62.5 ms: never further from the curve than one step's change.
      expect(Math.abs(opacity - tailwind(t)), `at ${t} ms`).toBeLessThan(0.05);
      if (i > 0 && opacity !== samples[i - 1][1]) changes++;
    }
    expect(Math.min(...samples.map(([, o]) => o))).toBe(0.5);
    expect(Math.max(...samples.map(([, o]) => o))).toBe(1);
    expect(changes).toBeLessThanOrEqual(64); // 4 s at 16 a second
  });

  it("a toolbar button's keyboard focus ring lies inside the button, where the toolbar's scroll box never clips it", async () => {
    // The scroll box clips whatever lies outside it, above and below the
    // buttons too: a ring drawn around a button's box is cut there.
    const ring = () =>
      page.evaluate(() => {
        const button = document.activeElement as HTMLElement;
        const style = getComputedStyle(button);
        const rect = button.getBoundingClientRect();
        const box = document.getElementById("toolbar")!.getBoundingClientRect();
        return {
          id: button.id,
          shown: style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0,
          reach: parseFloat(style.outlineOffset) + parseFloat(style.outlineWidth),
          withinBox: rect.left >= box.left && rect.right <= box.right && rect.top >= box.top && rect.bottom <= box.bottom,
        };
      });
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press("Tab");
    // The first button, wholly inside the box: its ring shows whole.
    expect(await ring()).toEqual({ id: "action-1", shown: true, reach: 0, withinBox: true });
    for (let i = 0; i < 4; i++) await page.keyboard.press("Tab");
    // The last one, scrolled in from beyond the box's right edge.
    expect(await page.evaluate(() => document.getElementById("toolbar")!.scrollLeft)).toBeGreaterThan(0);
    expect(await ring()).toMatchObject({ id: "action-5", shown: true, reach: 0 });
  });

  it("the card enters with its animation, and without one in an opaque window", async () => {
    expect(await style("enter", "animation-name")).toBe("panel-enter");
    await page.evaluate(() => document.documentElement.classList.add("opaque-window"));
    expect(await style("enter", "animation-name")).toBe("none");
    await page.evaluate(() => document.documentElement.classList.remove("opaque-window"));
  });

  it("the secondary text colour switches with .dark", async () => {
    await setDark(true);
    expect(await style("secondary", "color")).toBe("rgb(161, 161, 170)");
    await setDark(false);
    expect(await style("secondary", "color")).toBe("rgb(113, 113, 122)");
  });
});
