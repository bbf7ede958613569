// The barcode formats the code scan looks for, with the decoder's numeric codes.
import { BarcodeFormat } from "@zxing/library";

export const CODE_SCAN_MAX_SIDE = 1600;

export const CODE_FORMATS: readonly BarcodeFormat[] = [
  BarcodeFormat.QR_CODE,
  BarcodeFormat.DATA_MATRIX,
  BarcodeFormat.AZTEC,
  BarcodeFormat.PDF_417,
  BarcodeFormat.CODE_128,
  BarcodeFormat.CODE_39,
  BarcodeFormat.CODE_93,
  BarcodeFormat.CODABAR,
  BarcodeFormat.EAN_8,
  BarcodeFormat.EAN_13,
  BarcodeFormat.UPC_A,
  BarcodeFormat.UPC_E,
];

/** "QR code" for QR codes, "Barcode (<FORMAT>)" for the rest. */
export function code_label(format: BarcodeFormat): string {
  return format === BarcodeFormat.QR_CODE ? "QR code" : `Barcode (${BarcodeFormat[format]})`;
}
