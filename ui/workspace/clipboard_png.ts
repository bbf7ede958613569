// A desktop clipboard image as the PNG the workspace takes. The program hands over the
// clipboard's bytes as they came and decodes nothing itself. PNG data goes on unchanged:
// the intake checks it like an opened file before it decodes it. JPEG, WebP, GIF and BMP
// data gets the same checks here (the size its header states, then whether its data runs
// to its end), is decoded once by the page's engine, and is written out as PNG.
import { ClipboardImageRefused } from "../bridge/desktop_files";
import { create_surface, encode_png, release_surface } from "./canvas_surface";
import { image_format_of } from "./image_bytes";
import { CLIPBOARD_FORMATS, probe_image_file } from "./image_probe";
import { probe_refusal } from "./intake_limits";

/** Rejects with `ClipboardImageRefused` and the intake's message for an image the checks refuse. */
export async function clipboard_png(encoded: Uint8Array): Promise<Blob> {
  if (image_format_of(encoded) === "png") return new Blob([encoded as BlobPart], { type: "image/png" });
  const probe = await probe_image_file(new Blob([encoded as BlobPart]), CLIPBOARD_FORMATS);
  if (!probe.ok) throw new ClipboardImageRefused(probe_refusal(probe.reason));
  const { bitmap, width, height } = probe.image;
  const surface = create_surface(width, height);
  try {
    if (!surface) throw new Error("Could not prepare the clipboard image.");
    surface.context.drawImage(bitmap, 0, 0);
    const png = await encode_png(surface.canvas);
    if (!png) throw new Error("Could not encode the clipboard image.");
    return png;
  } finally {
    bitmap.close();
    if (surface) release_surface(surface.canvas);
  }
}
