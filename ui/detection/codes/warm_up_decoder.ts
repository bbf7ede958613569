// A fresh worker's decoder runs its first image in code the engine has not optimised yet
// (in WebKitGTK about twice as slow as later ones). A prepared worker decodes two small
// images of its own before any scan: one with a QR code (the path that finds a code) and
// a blank one (the three attempts that find nothing). Their results are dropped.
import { BarcodeFormat, QRCodeWriter } from "@zxing/library";
import { decode_visual_code } from "./decode_visual_code";

const WIDTH = 480;
const HEIGHT = 270;
const QR_OFFSET = 40;

function blank_image(): Uint8ClampedArray {
  return new Uint8ClampedArray(WIDTH * HEIGHT * 4).fill(255);
}

function qr_image(): Uint8ClampedArray {
  const rgba = blank_image();
  const matrix = new QRCodeWriter().encode("warm-up", BarcodeFormat.QR_CODE, 180, 180, new Map());
  for (let y = 0; y < matrix.getHeight(); y += 1) {
    for (let x = 0; x < matrix.getWidth(); x += 1) {
      if (!matrix.get(x, y)) continue;
      const o = ((y + QR_OFFSET) * WIDTH + x + QR_OFFSET) * 4;
      rgba.fill(0, o, o + 3);
    }
  }
  return rgba;
}

export function warm_up_decoder(): void {
  decode_visual_code(qr_image(), WIDTH, HEIGHT);
  decode_visual_code(blank_image(), WIDTH, HEIGHT);
}
