import { describe, expect, it } from "vitest";
import type { OcrResult } from "../findings";
import { ocr_line, ocr_result, result_of } from "../testing/ocr_fixture";
import { run_text_rules } from "./run_text_rules";

const ids = (result: OcrResult, W = 4000, H = 4000) => run_text_rules(result, W, H).map((finding) => finding.id);

describe("keyword-only lines", () => {
  it("mark the whole next line, naming the keyword line", () => {
    const [finding, ...rest] = run_text_rules(ocr_result(["  Password  ", "hunter22 now"]), 4000, 4000);
    expect(rest).toEqual([]);
    expect(finding).toMatchObject({
      id: "1-0-12",
      text: "hunter22 now",
      categories: ["credential_context"],
      risk: "high",
      reason: "Text follows a credential keyword (Password)",
    });
  });

  it.each([
    ["a label with a colon and nothing after it counts", ["Client Secret:", "abc"], ["1-0-3"]],
    ["a value on the keyword line leaves the next line alone", ["password: hunter2", "other words"], ["0-10-17"]],
    ["a next line of two characters is too short", ["api key", "ab"], []],
    ["a keyword inside a longer word is none", ["credentials", "something"], []],
  ])("%s", (_name, lines, expected) => {
    expect(ids(ocr_result(lines))).toEqual(expected);
  });

  it.each([
    [50, 1],
    [51, 0],
  ])("a gap of %s pixels below a 20 pixel line gives %s hit(s)", (gap, count) => {
    const result = result_of([ocr_line("token secret", { y: 100 }), ocr_line("s3cr3t-value", { y: 120 + gap })]);
    expect(ids(result)).toHaveLength(count);
  });
});

describe("private-key blocks", () => {
  const body = (n: number) => Array.from({ length: n }, (_, i) => `MIIEvQIBADANBgkqhkiG9w0BAQEFAASC${i}`);

  it("covers the block from header to end marker without its contents", () => {
    const result = ocr_result(["-----BEGIN RSA PRIVATE KEY-----", ...body(3), "-----END RSA PRIVATE KEY-----"], { confidence: 80 });
    result.lines[1].confidence = 60;
    const blocks = run_text_rules(result, 4000, 4000).filter((finding) => finding.categories.includes("private_key"));
    expect(blocks).toEqual([
      {
        id: "private-key-0-4",
        text: "Private key block (5 OCR lines; contents hidden)",
        categories: ["private_key"],
        risk: "high",
        reason: "Private-key block detected locally; review and redact the complete block",
        box: { x: 100, y: 100, width: 330, height: 140 },
        confidence: 76,
        source: ["ocr_rules"],
      },
    ]);
  });

  it("keeps the line rules' hits on the block's lines", () => {
    const result = ocr_result(["-----BEGIN PRIVATE KEY-----", "Zx9Qw3Er7Ty1Ui5Op2As8Df4Gh6Jk0Lm", "-----END PRIVATE KEY-----"]);
    expect(ids(result)).toEqual(["private-key-0-2", "1-0-32"]);
  });

  it("without an end marker is cut at 200 lines, and a second header inside starts no block", () => {
    const lines = ["-----BEGIN OPENSSH PRIVATE KEY-----", ...body(50), "-----BEGIN EC PRIVATE KEY-----", ...body(250)];
    const blocks = run_text_rules(ocr_result(lines), 40000, 40000).filter((finding) => finding.categories.includes("private_key"));
    expect(blocks.map((block) => [block.id, block.text, block.reason])).toEqual([
      ["private-key-0-199", "Private key block (200 OCR lines; contents hidden)", "Private-key header found; OCR did not find its matching end marker"],
    ]);
  });

  it("looks for the end marker in the next 199 lines only", () => {
    const at_limit = ["-----BEGIN PRIVATE KEY-----", ...body(198), "-----END PRIVATE KEY-----"];
    const beyond = ["-----BEGIN PRIVATE KEY-----", ...body(199), "-----END PRIVATE KEY-----"];
    const block_of = (lines: string[]) => run_text_rules(ocr_result(lines), 40000, 40000).find((f) => f.categories.includes("private_key"))!;
    expect(block_of(at_limit)).toMatchObject({ id: "private-key-0-199", reason: expect.stringContaining("detected locally") });
    expect(block_of(beyond)).toMatchObject({ id: "private-key-0-199", reason: expect.stringContaining("did not find") });
  });

  it.each([
    ["-----BEGIN RSAPRIVATE KEY-----", 1],
    ["-----begin dsa   private key-----", 1],
    ["-----BEGIN ENCRYPTED PRIVATE KEY-----", 0],
    ["-----BEGIN PUBLIC KEY-----", 0],
  ])("%s opens %s block(s)", (header, count) => {
    const blocks = run_text_rules(ocr_result([header, "-----END PRIVATE KEY-----"]), 4000, 4000).filter((f) => f.categories.includes("private_key"));
    expect(blocks).toHaveLength(count);
  });
});

describe("bad input", () => {
  const secret = ocr_result(["password: hunter2"]);

  it.each([
    [0, 100],
    [100, 0],
    [-1, 100],
    [Number.NaN, 100],
  ])("an image of %s x %s gives no findings", (W, H) => {
    expect(run_text_rules(secret, W, H)).toEqual([]);
  });

  it("an empty result, empty lines and words missing from their lines give what they can, never a throw", () => {
    expect(run_text_rules({ text: "", lines: [], words: [] }, 100, 100)).toEqual([]);
    const odd: OcrResult = result_of([
      { ...ocr_line("x"), text: "", words: [] },
      { ...ocr_line("password: hunter2"), words: [{ text: "elsewhere", confidence: 99, box: { x: 0, y: 0, width: 10, height: 10 } }] },
    ]);
    const [finding] = run_text_rules(odd, 100, 100);
    // no word is located: the hit takes the line's box and confidence, and no edge hit arises
    expect(finding).toMatchObject({ id: "1-10-17", box: odd.lines[1].box, confidence: odd.lines[1].confidence });
    expect(run_text_rules(odd, 100, 100)).toHaveLength(1);
  });
});

describe("per OCR result and image size", () => {
  it("gives equal, independent lists for the same input and other findings for another size", () => {
    const result = ocr_result(["password: hunter2"], { x: 0 });
    const first = run_text_rules(result, 4000, 4000);
    first[0].categories.push("face");
    first[0].box.x = 999;
    const second = run_text_rules(result, 4000, 4000);
    expect(second).toEqual(run_text_rules(ocr_result(["password: hunter2"], { x: 0 }), 4000, 4000));
    expect(second[0].categories).toEqual(["password"]);
    // at width 200 the line's words touch the right edge as well
    expect(run_text_rules(result, 200, 4000).some((finding) => finding.categories.includes("edge_text"))).toBe(true);
  });
});
