import { describe, expect, it } from "vitest";
import { classify_screenshot_content } from "./content_kind";
import { suggest_beautify_options } from "./design_suggestion";
import { weighted_luma } from "./measure_brightness";

describe("classify_screenshot_content", () => {
  it.each([
    ["user@host:~$ npm install", "terminal"],
    ["PS C:\\Users\\me> dir", "terminal"],
    ["Windows PowerShell", "terminal"],
    ["run git  status", "terminal"],
    ["digit 3", "general"],
    ["open main.tsx", "code-editor"],
    ["const apiKey = 1; revenue", "code-editor"],
    ["function main()", "code-editor"],
    ["module.tsv", "general"],
    ["Revenue DASHBOARD", "dashboard"],
    ["Users\nactive 42", "dashboard"],
    ["total   sales", "dashboard"],
    ["https://example.test/login", "browser"],
    ["visit www.example.test", "browser"],
    ["Sign in to continue", "browser"],
    ["Researching", "browser"],
    ["Hello world", "general"],
  ])("%j is %s", (text, kind) => {
    expect(classify_screenshot_content(text)).toBe(kind);
  });
});

describe("suggest_beautify_options", () => {
  it("walks the terminal list round on every regeneration", () => {
    const text = "$ npm run build";
    expect([0, 1, 2, 3, -1].map((n) => suggest_beautify_options(text, 160, n).preset)).toEqual([
      "terminal-showcase",
      "clean-dark",
      "gradient-studio",
      "terminal-showcase",
      "gradient-studio",
    ]);
  });

  it.each([
    ["a dark dashboard ignores brightness", "revenue dashboard", 20, "gradient-studio"],
    ["code mentioning revenue goes by brightness", "const total = revenue", 20, "clean-dark"],
    ["a bright browser page", "https://example.test", 230, "minimal"],
    ["brightness exactly 112", "notes", 112, "clean-light"],
    ["brightness exactly 212", "notes", 212, "clean-light"],
    ["brightness 111.9", "notes", 111.9, "clean-dark"],
    ["brightness 212.1", "notes", 212.1, "minimal"],
  ])("%s", (_name, text, brightness, preset) => {
    expect(suggest_beautify_options(text, brightness).preset).toBe(preset);
  });

  it("returns a full, independent copy of the preset", () => {
    const first = suggest_beautify_options("$ git log");
    expect(first).toEqual({
      preset: "terminal-showcase",
      backgroundStart: "#10141c",
      backgroundEnd: "#1d2632",
      transparent: false,
      gradient: true,
      padding: 44,
      cornerRadius: 8,
      shadow: true,
      aspect: "16:9",
      alignment: "center",
    });
    first.padding = 0;
    expect(suggest_beautify_options("$ git log").padding).toBe(44);
  });
});

describe("weighted_luma", () => {
  it("weights by opacity and gives 160 for a fully transparent image", () => {
    expect(weighted_luma(new Uint8ClampedArray([255, 255, 255, 0, 0, 0, 0, 0]))).toBe(160);
    expect(weighted_luma(new Uint8ClampedArray([255, 255, 255, 255, 0, 0, 0, 0]))).toBeCloseTo(255);
    expect(weighted_luma(new Uint8ClampedArray([255, 255, 255, 255, 0, 0, 0, 255]))).toBeCloseTo(127.5);
    expect(weighted_luma(new Uint8ClampedArray([255, 0, 0, 255]))).toBeCloseTo(54.213);
  });
});
