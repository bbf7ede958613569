import { describe, expect, it } from "vitest";
import type { OcrLine } from "./findings";
import { is_adjacent_word, locate_words_in_line, x_after_credential_label, x_at_char_offset } from "./line_geometry";
import { ocr_line } from "./testing/ocr_fixture";

const withWords = (text: string, words: string[]): OcrLine => {
  const line = ocr_line(text);
  return {
    ...line,
    words: words.map((word, i) => ({ text: word, confidence: 90, box: { x: 100 * i, y: 0, width: 50, height: 20 } })),
  };
};

describe("locate_words_in_line", () => {
  it("matches words left to right, case-insensitively, each after the previous one", () => {
    const spans = locate_words_in_line(withWords("Tokens TOKEN x", ["tokens", "token", "x"])).map(({ start, end }) => [
      start,
      end,
    ]);
    expect(spans).toEqual([
      [0, 6],
      [7, 12],
      [13, 14],
    ]);
  });

  it("marks a word missing from the text with -1 and keeps the cursor", () => {
    const spans = locate_words_in_line(withWords("abc def", ["abc", "zzz", "def", ""])).map(({ start, end }) => [
      start,
      end,
    ]);
    expect(spans).toEqual([
      [0, 3],
      [-1, -1],
      [4, 7],
      [-1, -1],
    ]);
  });

  it("keeps offsets when lower case would change a text's length", () => {
    const spans = locate_words_in_line(withWords("İstanbul key", ["İstanbul", "KEY"])).map(({ start }) => start);
    expect(spans).toEqual([0, 9]);
  });
});

describe("x_at_char_offset", () => {
  // "ab cd" with words at 100..120 and 130..150
  const line = ocr_line("ab cd");
  it.each([
    [0, 100],
    [1, 110],
    [2, 120],
    [3, 130],
    [4, 140],
    [5, 150],
    [9, 150],
  ])("offset %s gives x %s", (offset, x) => {
    expect(x_at_char_offset(line, offset)).toBe(x);
  });

  it("gives nothing when no word was located", () => {
    expect(x_at_char_offset(withWords("ab", ["zz"]), 1)).toBeNull();
  });
});

describe("x_after_credential_label", () => {
  it("gives the x after the last label, its separator, spaces and quote", () => {
    // "api-key: 'v1' token = x": words at 10 px per character from 100
    const line = ocr_line("api-key: 'v1' token = x");
    expect(x_after_credential_label(line, 22)).toBe(100 + 22 * 10);
    expect(x_after_credential_label(line, 12)).toBe(100 + 10 * 10);
    expect(x_after_credential_label(ocr_line("no label here"), 13)).toBeNull();
  });
});

describe("is_adjacent_word", () => {
  const run = { x: 100, y: 0, width: 40, height: 20 };
  const small = { x: 100, y: 0, width: 10, height: 5 };
  it.each([
    ["touching", { x: 60, y: 0, width: 40, height: 20 }, run, true],
    ["gap of 16 (0.8 of the height)", { x: 44, y: 0, width: 40, height: 20 }, run, true],
    ["gap above 16", { x: 43, y: 0, width: 40, height: 20 }, run, false],
    ["overlapping by a quarter height", { x: 65, y: 0, width: 40, height: 20 }, run, true],
    ["overlapping more", { x: 66, y: 0, width: 40, height: 20 }, run, false],
    ["vertical overlap of 0.35 height", { x: 60, y: 13, width: 40, height: 20 }, run, true],
    ["vertical overlap below 0.35 height", { x: 60, y: 13.5, width: 40, height: 20 }, run, false],
    ["small words allow a gap of 8", { x: 82, y: 0, width: 10, height: 5 }, small, true],
    ["small words, gap above 8", { x: 81.5, y: 0, width: 10, height: 5 }, small, false],
  ])("%s", (_name, left, target, expected) => {
    expect(is_adjacent_word(left, target)).toBe(expected);
  });
});
