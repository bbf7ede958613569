// The size and type limits of image intake, their messages, and the size text of the toolbar.

export const ACCEPTED_IMAGE_TYPES: readonly string[] = ["image/png", "image/jpeg", "image/webp"];

/** The fixed cap of 20 MiB, independent of the configured limit. */
export const MAX_UPLOAD_BYTES = 20_971_520;

export const BYTES_PER_MB = 1_048_576;

export const WRONG_TYPE_MESSAGE = "Choose a PNG, JPEG, or WebP image to get started.";

export function too_large_message(maxFileSizeMb: number): string {
  return `This image is larger than ${maxFileSizeMb} MB. Choose a smaller screenshot.`;
}

export function is_accepted_upload(file: Pick<File, "type" | "size">): boolean {
  return ACCEPTED_IMAGE_TYPES.includes(file.type) && file.size <= MAX_UPLOAD_BYTES;
}

/** "<n> KB" below one MB (at least 1), else "<m.m> MB". */
export function format_file_size(bytes: number): string {
  if (bytes < BYTES_PER_MB) return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  return `${(bytes / BYTES_PER_MB).toFixed(1)} MB`;
}
