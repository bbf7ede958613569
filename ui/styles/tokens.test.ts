// @vitest-environment node
// A custom property that no rule defines makes its declaration fall back silently (a text
// turns black, a button loses its background): every one the stylesheets use must exist.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const UI = resolve(__dirname, "..");

function stylesheets(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    if (entry.name === "node_modules" || entry.name === "dist") return [];
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return stylesheets(path);
    return entry.name.endsWith(".css") ? [path] : [];
  });
}

const definedIn = (css: string) => new Set([...css.matchAll(/(--[\w-]+)\s*:/g)].map((match) => match[1]));
const usedIn = (css: string) => [...css.matchAll(/var\(\s*(--[\w-]+)/g)].map((match) => match[1]);

describe("design tokens", () => {
  const sheets = stylesheets(UI).map((path) => ({ name: relative(UI, path), css: readFileSync(path, "utf8") }));
  const defined = new Set(sheets.flatMap(({ css }) => [...definedIn(css)]));

  it("finds the token file and the feature stylesheets", () => {
    const names = sheets.map(({ name }) => name);
    expect(names).toEqual(expect.arrayContaining(["styles/tokens.css", "styles/app.css", "admin/admin_console.css"]));
  });

  it("defines every custom property a stylesheet uses", () => {
    const undefinedUses = sheets.flatMap(({ name, css }) =>
      usedIn(css)
        .filter((token) => !defined.has(token))
        .map((token) => `${name}: ${token}`),
    );
    expect(undefinedUses).toEqual([]);
  });
});
