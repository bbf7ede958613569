// The two flattened previews follow the image and its masks: every change rebuilds them,
// withdraws the user's confirmation, and drops whatever an overtaken build produces.
import { error_message_of } from "../../bridge/desktop_bridge";
import type { DecodedImage } from "../../detection/decoded_image";
import type { BeautifyOptions } from "../beautify";
import type { RedactionRect } from "../redaction";
import { review_status } from "../review/review_status";
import type { WorkspaceState, WorkspaceStore } from "../workspace_state";

export const REDACTED_PREVIEW_FAILED = "Could not create the redacted preview.";
export const BEAUTIFIED_PREVIEW_FAILED = "Could not prepare a local beautified preview.";

export interface PreviewRenderers {
  flatten: (image: DecodedImage, masks: readonly RedactionRect[]) => Promise<Blob>;
  render: (image: DecodedImage, masks: readonly RedactionRect[], options: BeautifyOptions) => Promise<Blob>;
  createUrl?: (blob: Blob) => string;
  revokeUrl?: (url: string) => void;
}

interface Inputs {
  image: DecodedImage | null;
  redactions: readonly RedactionRect[];
  autoBeautifyEnabled: boolean;
  beautifyReady: boolean;
  beautifyOptions: BeautifyOptions;
}

function inputs_of(state: WorkspaceState): Inputs {
  return {
    image: state.activeScreenshot?.image ?? null,
    redactions: state.redactions,
    autoBeautifyEnabled: state.autoBeautifyEnabled,
    beautifyReady: review_status(state).beautifyReady,
    beautifyOptions: state.beautifyOptions,
  };
}

/** One preview: at most one build counts, and only the current preview URL stays alive. */
class PreviewSlot {
  private generation = 0;
  private url: string | null = null;

  constructor(
    private readonly createUrl: (blob: Blob) => string,
    private readonly revokeUrl: (url: string) => void,
  ) {}

  /** Abandons any build in flight and frees the current preview. */
  drop(): void {
    this.generation += 1;
    if (this.url) this.revokeUrl(this.url);
    this.url = null;
  }

  start(build: () => Promise<Blob>, done: (png: Blob, url: string) => void, failed: (error: unknown) => void): void {
    this.drop();
    const generation = this.generation;
    build().then(
      (png) => {
        if (generation !== this.generation) return;
        this.url = this.createUrl(png);
        done(png, this.url);
      },
      (error: unknown) => {
        if (generation === this.generation) failed(error);
      },
    );
  }
}

export function install_preview_rules(store: WorkspaceStore, renderers: PreviewRenderers): () => void {
  const createUrl = renderers.createUrl ?? ((blob: Blob) => URL.createObjectURL(blob));
  const revokeUrl = renderers.revokeUrl ?? ((url: string) => URL.revokeObjectURL(url));
  const redacted = new PreviewSlot(createUrl, revokeUrl);
  const beautified = new PreviewSlot(createUrl, revokeUrl);
  let seen: Inputs | null = null;

  const rebuild_redacted = ({ image, redactions }: Inputs) => {
    if (!image || redactions.length === 0) {
      redacted.drop();
      store.update({ redactedPreviewUrl: null, isBuildingPreview: false });
      return;
    }
    store.update({ redactedPreviewUrl: null, isBuildingPreview: true });
    redacted.start(
      () => renderers.flatten(image, redactions),
      (_png, url) => store.update({ redactedPreviewUrl: url, isBuildingPreview: false }),
      (error) => store.update({ editorError: error_message_of(error, REDACTED_PREVIEW_FAILED), isBuildingPreview: false }),
    );
  };

  const rebuild_beautified = ({ image, redactions, autoBeautifyEnabled, beautifyReady, beautifyOptions }: Inputs) => {
    if (!image || !autoBeautifyEnabled || !beautifyReady) {
      beautified.drop();
      store.update({ beautifiedPreviewUrl: null, beautifiedPng: null, isBuildingBeautified: false });
      return;
    }
    store.update({ beautifyError: "", beautifiedPreviewUrl: null, beautifiedPng: null, isBuildingBeautified: true });
    beautified.start(
      () => renderers.render(image, redactions, beautifyOptions),
      (png, url) => store.update({ beautifiedPng: png, beautifiedPreviewUrl: url, isBuildingBeautified: false }),
      (error) =>
        store.update({ beautifyError: error_message_of(error, BEAUTIFIED_PREVIEW_FAILED), isBuildingBeautified: false }),
    );
  };

  const evaluate = () => {
    const now = inputs_of(store.get());
    const before = seen;
    seen = now;
    const fileChanged = !before || before.image !== now.image;
    const masksChanged = fileChanged || before.redactions !== now.redactions;
    const settingsChanged =
      masksChanged ||
      before.autoBeautifyEnabled !== now.autoBeautifyEnabled ||
      before.beautifyOptions !== now.beautifyOptions;
    const beautifyChanged = settingsChanged || before.beautifyReady !== now.beautifyReady;

    if (fileChanged && before) {
      // The saved-file actions belong to the image that was exported, never to the next one.
      store.update({ savedPath: null, beautifySavedPath: null });
    }
    if (masksChanged) {
      store.update({ previewReviewed: false });
      rebuild_redacted(now);
    }
    if (settingsChanged) store.update({ finalPreviewReviewed: false });
    if (beautifyChanged) rebuild_beautified(now);
  };

  evaluate();
  const unsubscribe = store.subscribe(evaluate);
  return () => {
    unsubscribe();
    redacted.drop();
    beautified.drop();
  };
}
