// The real engines in Chromium: OCR, code scan and face scan on generated screenshots,
// all loaded from the page's own origin.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { open_browser, serve_folder, type BrowserSession, type StaticServer } from "../testing/browser";
import type { ImageRect } from "./findings";
import { build_engine_page } from "./testing/build_engine_page";
import type { Harness, Piece } from "./testing/engine_harness";

const ASTRONAUT = resolve(import.meta.dirname, "../../tests/fixtures/packaged/astronaut.png");
const CONTRACT_FIXTURES = resolve(import.meta.dirname, "../../tests/fixtures/ocr_contract");
const CONTRACT_CASES = (
  JSON.parse(readFileSync(resolve(CONTRACT_FIXTURES, "cases.json"), "utf8")) as { cases: ContractCase[] }
).cases;
const CREDENTIAL_LINES = [
  "export DATABASE_URL=postgres://admin:Hunter2secret@db.internal:5432/app",
  "AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
  "password: correct-horse-battery-staple",
  "Deployment finished in 42 seconds.",
];

interface ContractCase {
  name: string;
  image: string;
  width: number;
  height: number;
  lines: { contains: string; topWithin: [number, number] }[];
  minWords: number;
}

let fixtures: string;
let page: { folder: string; remove(): void };
let server: StaticServer;
let session: BrowserSession;

function tool(command: string, args: string[]): string {
  const out = join(fixtures, `${command}-${Math.random().toString(36).slice(2)}.png`);
  execFileSync(command, [...args.map((arg) => arg.replace("{out}", out))]);
  return readFileSync(out).toString("base64");
}

const call = <K extends keyof Harness>(name: K, ...args: unknown[]) =>
  session.page.evaluate(
    ([name, args]) =>
      (window as unknown as { harness: Record<string, (...a: unknown[]) => unknown> }).harness[name](...args),
    [name, args] as const,
  ) as Promise<Awaited<ReturnType<Harness[K]>>>;

const compose = (width: number, height: number, lines: string[], pieces: Piece[] = [], background?: string) =>
  call("compose", width, height, lines, pieces, background) as Promise<string>;

beforeAll(async () => {
  fixtures = mkdtempSync(join(tmpdir(), "snapveil-fixtures-"));
  page = await build_engine_page();
  server = await serve_folder(page.folder);
  session = await open_browser();
  await session.page.goto(`${server.origin}/detection/testing/engine_harness.html`);
  await session.page.waitForFunction(() => "harness" in window);
});

afterAll(async () => {
  const foreign = session?.requestedUrls.filter((url) => !url.startsWith(server.origin)) ?? [];
  await session?.close();
  await server?.close();
  page?.remove();
  rmSync(fixtures, { recursive: true, force: true });
  expect(foreign).toEqual([]);
});

describe("OCR pipeline", () => {
  it("reads credential lines of a rendered screenshot with boxes in source pixels", async () => {
    const png = await compose(1280, 720, CREDENTIAL_LINES);
    const { result, progress } = await call("ocr", png);
    const texts = result.lines.map((line) => line.text);
    expect(texts.some((text) => text.includes("postgres://admin:Hunter2secret@db.internal"))).toBe(true);
    expect(texts.some((text) => text.includes("correct-horse-battery-staple"))).toBe(true);
    const passwordLine = result.lines.find((line) => line.text.startsWith("password"))!;
    expect(passwordLine.box.x).toBeGreaterThan(30);
    expect(passwordLine.box.x).toBeLessThan(60);
    expect(passwordLine.box.y).toBeGreaterThan(40 + 2 * 36 - 10);
    expect(passwordLine.box.y).toBeLessThan(40 + 3 * 36);
    expect(result.words.length).toBeGreaterThan(8);
    expect(progress).toContain("recognizing text");
  });

  it("gives an empty result for an image without text", async () => {
    const { result } = await call("ocr", await compose(640, 360, []));
    expect(result).toEqual({ text: "", lines: [], words: [] });
  });

  it("settles a cancel at once with the cancel message", async () => {
    const { error, settleMs } = await call("cancelOcr", await compose(1280, 720, CREDENTIAL_LINES));
    expect(error).toBe("OCR cancelled.");
    expect(settleMs).toBeLessThan(1000);
  });

  it("fails a corrupt file with the engine's failure", async () => {
    const error = await session.page.evaluate(async () => {
      const { harness } = window as unknown as { harness: Harness };
      return harness.errorOf(() => harness.codes(btoa("not a png at all")));
    });
    expect(error).not.toBe("");
  });
});

describe("visual code scan", () => {
  it("finds a QR code with its format and a box around it", async () => {
    const qr = tool("qrencode", ["-s", "6", "-m", "2", "-o", "{out}", "WIFI:S:office;T:WPA;P:sup3rs3cret;;"]);
    const png = await compose(1280, 720, ["Scan to join the network"], [{ png: qr, x: 700, y: 200 }]);
    const findings = await call("codes", png);
    expect(findings).toHaveLength(1);
    const [code] = findings;
    expect(code.id).toMatch(/^visual-code-\d+-\d+-11$/);
    expect(code.text).toBe("QR code detected (contents hidden)");
    expect(code.risk).toBe("high");
    expect(JSON.stringify(code)).not.toContain("sup3rs3cret");
    // The code's modules span x 712..898 and y 212..398 (198 px image, 12 px quiet zone).
    expect(code.box.x).toBeLessThanOrEqual(712);
    expect(code.box.x).toBeGreaterThan(680);
    expect(code.box.x + code.box.width).toBeGreaterThanOrEqual(898);
    expect(code.box.y).toBeLessThanOrEqual(212);
    expect(code.box.y + code.box.height).toBeGreaterThanOrEqual(398);
  });

  it("finds a Code 128 barcode and an inverted QR code", async () => {
    const barcode = tool("zint", ["-b", "20", "--height=60", "-o", "{out}", "-d", "ORDER-2024-88731"]);
    const barcodeFindings = await call("codes", await compose(1280, 720, [], [{ png: barcode, x: 300, y: 300 }]));
    expect(barcodeFindings.map((f) => f.text)).toEqual(["Barcode (CODE_128) detected (contents hidden)"]);
    expect(barcodeFindings[0].id).toMatch(/-4$/);
    expect(barcodeFindings[0].box.x).toBeGreaterThan(250);
    expect(barcodeFindings[0].box.y).toBeLessThan(400);

    const qr = tool("qrencode", ["-s", "6", "-m", "2", "-o", "{out}", "https://example.com/welcome"]);
    const inverted = await call(
      "codes",
      await compose(1280, 720, [], [{ png: qr, x: 200, y: 100, invert: true }], "#000000"),
    );
    expect(inverted.map((f) => [f.text, f.risk])).toEqual([["QR code detected (contents hidden)", "low"]]);
  });

  it("gives no finding for a screenshot without a code and for a damaged code", async () => {
    expect(await call("codes", await compose(1280, 720, CREDENTIAL_LINES))).toEqual([]);
    const qr = tool("qrencode", ["-s", "4", "-m", "2", "-o", "{out}", "damaged"]);
    const damaged = await compose(400, 400, [], [{ png: qr, x: 100, y: 100 }]);
    const blanked = await session.page.evaluate(async (png) => {
      const { harness } = window as unknown as { harness: Harness };
      const bitmap = await createImageBitmap(harness.blobOf(png));
      const canvas = document.createElement("canvas");
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      const context = canvas.getContext("2d")!;
      context.drawImage(bitmap, 0, 0);
      context.fillStyle = "#fff";
      context.fillRect(100, 100, 60, 60);
      const blob = await new Promise<Blob>((resolve) => canvas.toBlob((b) => resolve(b!), "image/png"));
      return harness.codes(btoa(String.fromCharCode(...new Uint8Array(await blob.arrayBuffer()))));
    }, damaged);
    expect(blanked).toEqual([]);
  });
});

describe("face scan", () => {
  it("finds the astronaut's face in the worker and reports its passes", async () => {
    const { findings, progress } = await call("faces", readFileSync(ASTRONAUT).toString("base64"));
    expect(findings.length).toBeGreaterThanOrEqual(1);
    const face = findings[0];
    expect(face.categories).toEqual(["face"]);
    expect(face.confidence).toBeGreaterThan(80);
    // The face sits roughly at x 170..270, y 60..190 in the 512 x 512 photo.
    expect(face.box.x).toBeGreaterThan(120);
    expect(face.box.x + face.box.width).toBeLessThan(330);
    expect(face.box.y).toBeLessThan(120);
    expect(progress[0]).toBe("Loading the bundled local face model…");
    expect(progress.slice(1)).toEqual([1, 2, 3, 4, 5].map((i) => `Scanning visual regions locally (${i}/5)…`));
  });

  it("finds the same face on the page thread, the route of engines without WebGL in workers, scan after scan", async () => {
    // The second scan's detector is a new instance of the runtime the first one compiled.
    for (const scan of [1, 2]) {
      const messages = await call("facesOnPage", readFileSync(ASTRONAUT).toString("base64"));
      const done = messages.at(-1)!;
      expect(done.type, `scan ${scan}`).toBe("done");
      expect(done.type === "done" && done.faces.length).toBeGreaterThanOrEqual(1);
    }
  });

  it("finds no face in a text screenshot", async () => {
    const { findings } = await call("faces", await compose(1280, 720, CREDENTIAL_LINES));
    expect(findings).toEqual([]);
  });
});

/** A box inside the image (one pixel of slack for rounding). */
function expect_box_within(box: ImageRect, width: number, height: number) {
  expect(box.x).toBeGreaterThanOrEqual(0);
  expect(box.y).toBeGreaterThanOrEqual(0);
  expect(box.width).toBeGreaterThan(0);
  expect(box.height).toBeGreaterThan(0);
  expect(box.x + box.width).toBeLessThanOrEqual(width + 1);
  expect(box.y + box.height).toBeLessThanOrEqual(height + 1);
}

/** A word's centre lies on its line (a word's box may reach past the line's). */
function expect_centre_on(word: ImageRect, line: ImageRect) {
  const cx = word.x + word.width / 2;
  const cy = word.y + word.height / 2;
  expect(cx).toBeGreaterThanOrEqual(line.x - 1);
  expect(cx).toBeLessThanOrEqual(line.x + line.width + 1);
  expect(cy).toBeGreaterThanOrEqual(line.y - 1);
  expect(cy).toBeLessThanOrEqual(line.y + line.height + 1);
}

// The contract the desktop program's native reader passes too (tests/fixtures/ocr_contract/cases.json;
// native side in tests/platform/tesseract/ocr_contract_test.cpp): the same grey images, the same checks.
describe("OCR result contract of the page's engine", () => {
  it.each(CONTRACT_CASES)("$name", async (expected) => {
    const file = readFileSync(resolve(CONTRACT_FIXTURES, expected.image)).toString("base64");
    const result = await call("read", file);

    for (const line of result.lines) {
      expect(line.text).toBe(line.text.trim());
      expect(line.text).not.toBe("");
      expect(line.confidence).toBeGreaterThanOrEqual(0);
      expect(line.confidence).toBeLessThanOrEqual(100);
      expect_box_within(line.box, expected.width, expected.height);
      for (const word of line.words) {
        expect(word.text).not.toMatch(/^$|\s/);
        expect_box_within(word.box, expected.width, expected.height);
        expect_centre_on(word.box, line.box);
      }
    }
    expect(result.words).toEqual(result.lines.flatMap((line) => line.words));
    expect(result.words.length).toBeGreaterThanOrEqual(expected.minWords);
    if (expected.lines.length === 0) expect(result).toEqual({ text: "", lines: [], words: [] });
    for (const want of expected.lines) {
      const line = result.lines.find((candidate) => candidate.text.includes(want.contains));
      expect(line, `no line reads ${want.contains} in ${result.text}`).toBeDefined();
      expect(line!.box.y).toBeGreaterThanOrEqual(want.topWithin[0]);
      expect(line!.box.y).toBeLessThanOrEqual(want.topWithin[1]);
      expect(result.text).toContain(want.contains);
    }
  });
});
