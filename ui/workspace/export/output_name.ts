// File names proposed for the outputs: the source name without its last extension plus a suffix.

export const REDACTED_SUFFIX = "-redacted.png";
export const BEAUTIFIED_SUFFIX = "-beautified.png";

export function output_name(sourceName: string, suffix: string): string {
  return sourceName.replace(/\.[^.]+$/, "") + suffix;
}
