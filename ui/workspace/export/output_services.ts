// The outputs as the page performs them: the save dialog, the native clipboard and the opener
// inside the desktop program; a download and the browser clipboard in the browser preview.
import { is_desktop_app } from "../../bridge/desktop_bridge";
import {
  CLIPBOARD_DESTINATION,
  copy_png_to_clipboard,
  open_saved_file,
  reveal_saved_file,
  save_png_with_dialog,
} from "../../bridge/desktop_files";
import { flatten_redactions_to_png } from "../flatten";
import { download_png } from "./local_export";
import type { OutputServices } from "./output_actions";

export function page_output_services(): OutputServices {
  return {
    isDesktop: is_desktop_app,
    savePng: save_png_with_dialog,
    downloadPng: (png, name) => download_png(png, name),
    flatten: flatten_redactions_to_png,
    copyPng: (png) => copy_png_to_clipboard(png, CLIPBOARD_DESTINATION.send),
    openSaved: open_saved_file,
    revealSaved: reveal_saved_file,
  };
}
