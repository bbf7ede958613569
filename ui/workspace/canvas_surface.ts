// A drawing surface of a given pixel size and its PNG encoding, on an offscreen canvas
// where the engine has one, else on a detached document canvas.

export type Surface = OffscreenCanvas | HTMLCanvasElement;
export type Context2D = OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D;

/** A canvas of exactly width x height with its 2D context, or null when none can be made. */
export function create_surface(
  width: number,
  height: number,
  options?: CanvasRenderingContext2DSettings,
): { canvas: Surface; context: Context2D } | null {
  try {
    if (typeof OffscreenCanvas !== "undefined") {
      const canvas = new OffscreenCanvas(width, height);
      const context = canvas.getContext("2d", options);
      return context ? { canvas, context } : null;
    }
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d", options);
    if (!context || canvas.width !== width || canvas.height !== height) return null;
    return { canvas, context };
  } catch {
    return null;
  }
}

/** The surface encoded as PNG, or null when the encoder gives nothing. */
export async function encode_png(canvas: Surface): Promise<Blob | null> {
  try {
    if ("convertToBlob" in canvas) return await canvas.convertToBlob({ type: "image/png" });
    return await new Promise<Blob | null>((done) => canvas.toBlob(done, "image/png"));
  } catch {
    return null;
  }
}

/** Drops the surface's pixel memory at once instead of waiting for collection. */
export function release_surface(canvas: Surface): void {
  canvas.width = 0;
  canvas.height = 0;
}
