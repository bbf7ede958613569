// The small text image a new OCR engine reads once before its first scan: a few lines of
// screen-like text, drawn on a canvas of the page. Undefined where the page cannot draw.
import { canvas_to_png } from "../scan/scaled_pixels";

const LINES = [
  "Settings  Account  Security",
  "API_TOKEN=sk_test_4f9Q2xLm8 user@example.com",
  "https://example.org/login?id=42",
];

export async function warm_up_image(): Promise<Blob | undefined> {
  if (typeof document === "undefined") return undefined;
  const canvas = document.createElement("canvas");
  canvas.width = 480;
  canvas.height = 96;
  const context = canvas.getContext("2d");
  if (!context) return undefined;
  context.fillStyle = "#ffffff";
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.fillStyle = "#202124";
  context.font = "16px 'DejaVu Sans', sans-serif";
  context.textBaseline = "top";
  LINES.forEach((line, index) => context.fillText(line, 10, 10 + index * 28));
  return canvas_to_png(canvas);
}
