/// <reference types="vitest/config" />
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

const root = dirname(fileURLToPath(import.meta.url));
const modules = resolve(root, "node_modules");

// The five font files the page ships, by the name their asset carries in the
// build output. The style sheet refers to them as "@font/<name>.woff2"; only
// these files are bundled (no other subsets, no woff fallbacks).
export const FONT_FILES: Record<string, string> = {
  "inter-regular": "@fontsource/inter/files/inter-latin-400-normal.woff2",
  "inter-medium": "@fontsource/inter/files/inter-latin-500-normal.woff2",
  "inter-semibold": "@fontsource/inter/files/inter-latin-600-normal.woff2",
  "jetbrains-mono-medium":
    "@fontsource-variable/jetbrains-mono/files/jetbrains-mono-latin-wght-normal.woff2",
  "material-symbols-outlined": "material-symbols/material-symbols-outlined.woff2",
};

const fontPaths = Object.fromEntries(
  Object.entries(FONT_FILES).map(([name, file]) => [name, resolve(modules, file)]),
);
const fontNameByPath = new Map(
  Object.entries(fontPaths).map(([name, path]) => [path, name]),
);

function assetFileName(asset: { names: string[]; originalFileNames: string[] }): string {
  for (const original of asset.originalFileNames) {
    const name = fontNameByPath.get(resolve(root, original));
    if (name) return `assets/${name}-[hash][extname]`;
  }
  return "assets/[name]-[hash][extname]";
}

export default defineConfig({
  base: "./",
  plugins: [react(), tailwindcss()],
  resolve: {
    alias: Object.entries(fontPaths).map(([name, path]) => ({
      find: `@font/${name}.woff2`,
      replacement: path,
    })),
  },
  server: {
    // `npm run dev` serves the page alone, for a look in a browser: without
    // the native bridge its commands fail. The program never loads the page
    // from here; every build embeds the built page.
    port: 5173,
    strictPort: true,
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // Fonts are always files of their own; anything else small (the logo) is
    // inlined, so the output is exactly the document, one script, one style
    // sheet and the five fonts.
    assetsInlineLimit: (file: string) => !file.endsWith(".woff2"),
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        assetFileNames: assetFileName,
      },
    },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    // The tests wait for events, never for a time, so a timeout only marks a
    // test that hangs. Their cost is processor time: a panel test takes
    // 0.2-0.5 s of it, and a few times that of wall time where the machine
    // is shared (CI's two cores beside the native builds).
    testTimeout: 20_000,
    hookTimeout: 30_000,
  },
});
