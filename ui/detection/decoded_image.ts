// A screenshot decoded once when the workspace accepts it. Every stage reads its pixels
// from this bitmap; the file stays beside it for the OCR engine's source pass and for
// exports. Whoever holds the workspace's image releases the bitmap when the image goes.

export interface DecodedImage {
  file: Blob;
  bitmap: ImageBitmap;
  width: number;
  height: number;
}

export function decoded_image(file: Blob, bitmap: ImageBitmap): DecodedImage {
  return { file, bitmap, width: bitmap.width, height: bitmap.height };
}

/** Decodes `file` in full; rejects when the engine cannot decode it. */
export async function decode_image(file: Blob): Promise<DecodedImage> {
  return decoded_image(file, await createImageBitmap(file));
}
