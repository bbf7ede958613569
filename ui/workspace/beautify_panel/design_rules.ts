// The design suggestion, made once per image when its review is ready, and "Regenerate design".
import type { DecodedImage } from "../../detection/decoded_image";
import { review_status } from "../review/review_status";
import type { WorkspaceStore } from "../workspace_state";
import { DEFAULT_BRIGHTNESS, suggest_beautify_options } from "./design_suggestion";
import { measure_brightness } from "./measure_brightness";

export function install_design_suggestion(
  store: WorkspaceStore,
  measure: (image: DecodedImage) => Promise<number> = measure_brightness,
): () => void {
  /** The measure in flight; a change of image, readiness or text drops it. */
  let pending: { file: File; text: string } | null = null;

  const evaluate = () => {
    const state = store.get();
    const active = state.activeScreenshot;
    const file = active?.file ?? null;
    const text = state.ocrResult?.text ?? "";
    const { reviewReady } = review_status(state);
    if (pending && (pending.file !== file || pending.text !== text || !reviewReady)) pending = null;
    if (!active || !reviewReady || state.designSuggestedFor === file || pending) return;
    const request = { file: active.file, text };
    pending = request;
    measure(active.image)
      .catch(() => DEFAULT_BRIGHTNESS)
      .then((brightness) => {
        if (pending !== request) return;
        pending = null;
        store.update({
          imageBrightness: brightness,
          designVariant: 0,
          beautifyOptions: suggest_beautify_options(text, brightness, 0),
          designSuggestedFor: file,
        });
      });
  };

  evaluate();
  const unsubscribe = store.subscribe(evaluate);
  return () => {
    pending = null;
    unsubscribe();
  };
}

export function regenerate_design(store: WorkspaceStore): void {
  store.update((state) => {
    const designVariant = state.designVariant + 1;
    return {
      designVariant,
      beautifyOptions: suggest_beautify_options(state.ocrResult?.text ?? "", state.imageBrightness, designVariant),
      beautifyError: "",
    };
  });
}
