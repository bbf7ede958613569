// Inputs for the long-line test and the text-rules benchmark.
import type { OcrResult } from "../findings";
import { seeded_random } from "../../testing/seeded_random";
import { ocr_line, result_of } from "./ocr_fixture";

export const LONG_LINE_LENGTH = 100_000;

/** Repeats `unit` until the text has `length` characters. */
const fill = (unit: string, length = LONG_LINE_LENGTH) => unit.repeat(Math.ceil(length / unit.length)).slice(0, length);

function random_text(alphabet: string, length: number, seed: number): string {
  const next = seeded_random(seed);
  let text = "";
  for (let i = 0; i < length; i += 1) text += alphabet[Math.floor(next() * alphabet.length)];
  return text;
}

const BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/**
 * Long lines of shapes that make naive patterns rescan from every start:
 * runs of word characters, separators, `=` and `:` chains, dots, at signs,
 * base64-like runs, repeated keywords and placeholders.
 */
export function long_line_shapes(): [string, string][] {
  return [
    ["word characters", fill("a")],
    ["mixed word characters", random_text("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_", LONG_LINE_LENGTH, 1)],
    ["hyphen-separated letters", fill("a-")],
    ["hyphens", fill("-")],
    ["spaces between letters", fill("a ")],
    ["equals chain", fill("=")],
    ["colon chain", fill(":")],
    ["colon-separated hex", fill("ab:")],
    ["assignment chain", fill("a=")],
    ["keyed assignments", fill("TOKEN=")],
    ["dots", fill(".")],
    ["dot-separated letters", fill("a.")],
    ["at signs", fill("@")],
    ["at-separated letters", fill("a@")],
    ["local part before one at sign", `${fill("a.", LONG_LINE_LENGTH / 2)}@${fill("b.", LONG_LINE_LENGTH / 2)}`],
    ["base64 run", random_text(BASE64, LONG_LINE_LENGTH, 2) + "=="],
    ["base64 words", random_text(`${BASE64}    `, LONG_LINE_LENGTH, 3)],
    ["credential word chain", fill("TOKEN")],
    ["keyword chain", fill("password ")],
    ["placeholder values", fill("YOUR_VALUE ")],
    ["placeholders inside one value", `secret=${fill("YOUR_KEY.", LONG_LINE_LENGTH - 7)}`],
    ["token prefixes", fill("sk-")],
    ["jwt-like segments", fill("eyJabcdefgh.")],
    ["bracket and colons", `[${fill(":", LONG_LINE_LENGTH - 1)}`],
    ["dotted numbers", fill("1.")],
    ["private host labels", fill("a-b.")],
    ["quotes", fill("password '")],
  ];
}

/** A line of `text` at 10,000, 10,000, one character 8 pixels wide and 20 high. */
export function long_line_result(text: string): OcrResult {
  return result_of([ocr_line(text, { x: 10_000, y: 10_000, charWidth: 8 })]);
}

/** An image in which a long line touches no edge. */
export const LONG_LINE_INSIDE = { width: 1_000_000, height: 20_000 };
/** An image whose right and bottom edges the long line touches: every word is an edge word. */
export const LONG_LINE_AT_EDGE = { width: 10_000 + 8 * LONG_LINE_LENGTH, height: 10_020 };

const PROSE = "the build step copies assets into the output folder and then runs every check once more".split(" ");
const SECRETS = [
  "export OPENAI_API_KEY=sk-proj-Q2xv9ZkP4mWb7RtY1nLc8HdJ",
  "DATABASE_URL=postgres://app:Wq8!rT2z@db.internal:5432/main",
  "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w",
  "contact: ops-team@company.io see http://grafana.local:3000/d/abc",
  "aws_access_key_id = AKIAABCDEFGHIJKLMNOP",
  "password: correct-horse-battery",
  "server 10.20.30.40 fe80::1ff:fe23:4567:890a",
  "id 123e4567-e89b-42d3-a456-426614174000",
];

/**
 * A realistic OCR result of a 1920 x 1080 screenshot of a terminal and editor:
 * 48 lines of up to about 150 characters, a secret on every sixth line.
 */
export function screenshot_1080p_result(): OcrResult {
  const next = seeded_random(7);
  const lines = Array.from({ length: 48 }, (_, index) => {
    const words: string[] = [];
    const count = 6 + Math.floor(next() * 18);
    for (let i = 0; i < count; i += 1) words.push(PROSE[Math.floor(next() * PROSE.length)]);
    if (index % 6 === 0) words.push(SECRETS[(index / 6) % SECRETS.length]);
    return ocr_line(words.join(" "), { x: 12, y: 10 + index * 22, height: 18, charWidth: 11, confidence: 88 + next() * 10 });
  });
  return result_of(lines);
}
