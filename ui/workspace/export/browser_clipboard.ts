// Copying a finished PNG to the clipboard of the browser that shows the page.

export const NOT_A_PNG = "Only a flattened PNG can be copied.";
export const NO_IMAGE_CLIPBOARD =
  "Image clipboard writing is not supported in this browser. Use the Windows desktop app or download the PNG.";

export async function copy_png_to_browser_clipboard(png: Blob): Promise<void> {
  if (png.type !== "image/png") throw new Error(NOT_A_PNG);
  if (typeof navigator.clipboard?.write !== "function" || typeof ClipboardItem === "undefined") {
    throw new Error(NO_IMAGE_CLIPBOARD);
  }
  await navigator.clipboard.write([new ClipboardItem({ "image/png": png })]);
}
