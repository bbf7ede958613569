// The outputs as the browser preview performs them: a download and the browser clipboard.
import { flatten_redactions_to_png } from "../flatten";
import { copy_png_to_browser_clipboard } from "./browser_clipboard";
import { download_png } from "./local_export";
import type { OutputServices } from "./output_actions";


export function browser_output_services(): OutputServices {
  return {
    isDesktop: () => false,
    savePng: async () => null,
    downloadPng: (png, name) => download_png(png, name),
    flatten: flatten_redactions_to_png,
    copyPng: copy_png_to_browser_clipboard,
    openSaved: async () => Promise.reject(new Error("Opening saved files is available only in the Snapveil desktop app.")),
    revealSaved: async () => Promise.reject(new Error("Showing saved files is available only in the Snapveil desktop app.")),
  };
}
