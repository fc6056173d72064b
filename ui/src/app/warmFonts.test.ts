// @vitest-environment node
import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { PANEL_FACES, warmFonts } from "./warmFonts";

const styleSheet = readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), "../styles/index.css"), "utf8");

interface Face {
  family: string;
  lightest: number;
  boldest: number;
}

// Every face the style sheet declares, with its weight or weight range.
function declaredFaces(css: string): Face[] {
  return [...css.matchAll(/@font-face\s*{([^}]*)}/g)].map(([, body]) => {
    const [lightest, boldest = lightest] = (/font-weight:\s*([\d ]+);/.exec(body)?.[1] ?? "").trim().split(/\s+/).map(Number);
    return { family: /font-family:\s*"([^"]+)"/.exec(body)?.[1] ?? "", lightest, boldest };
  });
}

describe("warmFonts", () => {
  it("loads every face the style sheet declares", () => {
    const loaded: string[] = [];
    warmFonts({ load: (face: string) => (loaded.push(face), Promise.resolve([])) } as unknown as FontFaceSet);
    expect(loaded).toEqual([...PANEL_FACES]);
    const asked = loaded.map((face) => /^(\d+) \d+px "([^"]+)"$/.exec(face)!);
    const declared = declaredFaces(styleSheet);
    expect(declared.length).toBeGreaterThan(0);
    for (const { family, lightest, boldest } of declared) {
      const covered = asked.some(([, weight, name]) => name === family && +weight >= lightest && +weight <= boldest);
      expect(covered, `${lightest} ${family}`).toBe(true);
    }
  });

  it("leaves a failed load and a page without a font set alone", async () => {
    const failing = { load: () => Promise.reject(new Error("no such font")) } as unknown as FontFaceSet;
    expect(() => warmFonts(failing)).not.toThrow();
    expect(() => warmFonts(undefined)).not.toThrow();
    await new Promise((settle) => setTimeout(settle, 0)); // an unhandled rejection would fail the run
  });
});
