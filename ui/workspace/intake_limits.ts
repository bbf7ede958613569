// The size and type limits of image intake, their messages, and the size text of the toolbar.
import { INVALID_DIMENSIONS_ERROR } from "./beautify";
import type { ProbeRefusal } from "./image_probe";

export const ACCEPTED_IMAGE_TYPES: readonly string[] = ["image/png", "image/jpeg", "image/webp"];

/** The fixed cap of 20 MiB, independent of the configured limit. */
export const MAX_UPLOAD_BYTES = 20_971_520;

export const BYTES_PER_MB = 1_048_576;

export const WRONG_TYPE_MESSAGE = "Choose a PNG, JPEG, or WebP image to get started.";

/** An image of an accepted type whose data is cut off, malformed, or cannot be decoded. */
export const UNREADABLE_IMAGE_MESSAGE = "This image is incomplete or cannot be read.";

/** The message of an image the intake's checks refused. */
export function probe_refusal(reason: ProbeRefusal): string {
  return reason === "dimensions" ? INVALID_DIMENSIONS_ERROR : UNREADABLE_IMAGE_MESSAGE;
}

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
