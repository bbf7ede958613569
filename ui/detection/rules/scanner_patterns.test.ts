import { describe, expect, it } from "vitest";
import { CREDENTIAL_ENV_PATTERN, EMAIL_PATTERN, PRIVATE_URL_PATTERN } from "./patterns";
import type { TextPattern } from "./text_pattern";

// The linear scanners must give exactly the occurrences of the plain
// backtracking expressions they stand for.
const PLAIN = {
  email: /\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}\b/gi,
  private_url:
    /\b(?:https?:\/\/)?(?:localhost|127(?:\.\d{1,3}){3}|10(?:\.\d{1,3}){3}|192\.168(?:\.\d{1,3}){2}|172\.(?:1[6-9]|2\d|3[01])(?:\.\d{1,3}){2}|[A-Za-z0-9-]+\.(?:localhost|local|internal|test))(?::\d{1,5})?(?:\/\S*)?/gi,
  credential_env:
    /\b(?:export\s+)?[A-Za-z0-9_]*(?:API_KEY|ACCESS_TOKEN|TOKEN|SECRET|PASSWORD|PRIVATE_KEY|CLIENT_SECRET|DATABASE_URL|SESSION_ID|CUSTOMER_ID)[A-Za-z0-9_]*\s*=\s*["']?([^\s'"`,;]{4,})/dgi,
};

function plain_occurrences(pattern: RegExp, text: string): string[] {
  const found: string[] = [];
  pattern.lastIndex = 0;
  for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
    const value = match.indices?.[1] ?? [match.index, match.index + match[0].length];
    found.push(`${value[0]}-${value[1]}`);
  }
  return found;
}

function scanner_occurrences(pattern: TextPattern, text: string, group: number): string[] {
  return pattern.find_all(text).map((match) => `${match.groups[group]!.start}-${match.groups[group]!.end}`);
}

function random_texts(pieces: string[], count: number, seed: number): string[] {
  let state = seed;
  const next = () => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return state / 4294967296;
  };
  return Array.from({ length: count }, () => {
    let text = "";
    const length = 1 + Math.floor(next() * 14);
    for (let i = 0; i < length; i += 1) text += pieces[Math.floor(next() * pieces.length)];
    return text;
  });
}

describe("linear scanners agree with the plain expressions", () => {
  it.each<[string, TextPattern, RegExp, number, string[]]>([
    [
      "e-mail",
      EMAIL_PATTERN,
      PLAIN.email,
      0,
      ["a", "b1", ".", "@", "-", "_", "%", "+", " ", "io", "x.de", "@c.", ",", "Z"],
    ],
    [
      "private URL",
      PRIVATE_URL_PATTERN,
      PLAIN.private_url,
      0,
      [
        "http://",
        "https://",
        "localhost",
        "127",
        "10",
        "192.168",
        "172.16",
        "172.32",
        ".1",
        ".22",
        ".333",
        "a",
        "-",
        ".",
        ".local",
        ".test",
        "ing",
        ".internal",
        ":",
        "80",
        "/",
        "x y",
        "_",
      ],
    ],
    [
      "credential variable",
      CREDENTIAL_ENV_PATTERN,
      PLAIN.credential_env,
      1,
      ["export ", "MY_", "token", "SECRET", "api_key", "x", "=", " ", "'", '"', "abcd", "ef", ",", ";", "-", "1"],
    ],
  ])("%s", (_name, scanner, plain, group, pieces) => {
    for (const text of random_texts(pieces, 4000, 7)) {
      expect(scanner_occurrences(scanner, text, group), text).toEqual(plain_occurrences(plain, text));
    }
  });
});
