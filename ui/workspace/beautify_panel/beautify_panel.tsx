// The optional finishing step: a presentation canvas around the redacted screenshot.
import { Copy, Download, Image } from "lucide-react";
import { useState } from "react";
import {
  BEAUTIFY_PRESET_NAMES,
  beautify_preset_copy,
  type BeautifyAlignment,
  type BeautifyAspect,
  type BeautifyOptions,
  type BeautifyPresetId,
} from "../beautify";
import { ReviewedPreview } from "../export/reviewed_preview";
import { SavedFileStatus } from "../export/saved_file_status";

export interface BeautifyPanelProps {
  reviewReady: boolean;
  reviewMessage: string;
  hasRedactions: boolean;
  noRedactionsConfirmed: boolean;
  onConfirmNoRedactions: (confirmed: boolean) => void;
  enabled: boolean;
  onToggle: (enabled: boolean) => void;
  onRegenerate: () => void;
  finalPreviewReviewed: boolean;
  onFinalPreviewReviewedChange: (reviewed: boolean) => void;
  options: BeautifyOptions;
  onChange: (options: BeautifyOptions) => void;
  previewUrl: string | null;
  isBuilding: boolean;
  error: string;
  exportMessage: string;
  savedPath: string | null;
  onExport: () => void;
  onCopy: () => void;
  onOpenSaved: () => void;
  onRevealSaved: () => void;
}

const ASPECT_CHOICES: readonly (readonly [BeautifyAspect, string])[] = [
  ["auto", "Fit screenshot"],
  ["16:9", "16:9"],
  ["4:3", "4:3"],
  ["square", "Square"],
];

const ALIGNMENT_CHOICES: readonly (readonly [BeautifyAlignment, string])[] = [
  ["left", "Left"],
  ["center", "Center"],
  ["right", "Right"],
];

function AppearanceControls({ options, onChange }: Pick<BeautifyPanelProps, "options" | "onChange">) {
  const set = <K extends keyof BeautifyOptions>(field: K, value: BeautifyOptions[K]) =>
    onChange({ ...options, [field]: value });
  return (
    <div className="beautification-custom">
      <label>
        Background
        <input
          type="color"
          value={options.backgroundStart}
          disabled={options.transparent}
          onChange={(event) => set("backgroundStart", event.target.value)}
        />
      </label>
      {options.gradient && (
        <label>
          Gradient end
          <input type="color" value={options.backgroundEnd} onChange={(event) => set("backgroundEnd", event.target.value)} />
        </label>
      )}
      <label>
        Padding {options.padding}px
        <input
          type="range"
          min={0}
          max={120}
          step={4}
          value={options.padding}
          onChange={(event) => set("padding", Number(event.target.value))}
        />
      </label>
      <label>
        Corner radius {options.cornerRadius}px
        <input
          type="range"
          min={0}
          max={32}
          step={2}
          value={options.cornerRadius}
          onChange={(event) => set("cornerRadius", Number(event.target.value))}
        />
      </label>
      <label>
        <input type="checkbox" checked={options.gradient} onChange={(event) => set("gradient", event.target.checked)} /> Use
        a gradient background
      </label>
      <label>
        <input
          type="checkbox"
          checked={options.transparent}
          onChange={(event) => set("transparent", event.target.checked)}
        />{" "}
        Transparent outer canvas
      </label>
      <label>
        <input type="checkbox" checked={options.shadow} onChange={(event) => set("shadow", event.target.checked)} /> Subtle
        screenshot shadow
      </label>
    </div>
  );
}

function DesignBlock(props: BeautifyPanelProps) {
  const { options, onChange, previewUrl, isBuilding, finalPreviewReviewed } = props;
  const [appearanceOpen, setAppearanceOpen] = useState(false);
  const outputsDisabled = !previewUrl || isBuilding || !finalPreviewReviewed;
  return (
    <div className="beautify-design">
      <p className="beautify-suggestion-note">Local design suggestion · based on screenshot content and brightness</p>
      <div className="beautify-controls">
        <label>
          Preset
          <select
            value={options.preset}
            onChange={(event) => onChange(beautify_preset_copy(event.target.value as BeautifyPresetId))}
          >
            {(Object.keys(BEAUTIFY_PRESET_NAMES) as BeautifyPresetId[]).map((id) => (
              <option key={id} value={id}>
                {BEAUTIFY_PRESET_NAMES[id]}
              </option>
            ))}
          </select>
        </label>
        <label>
          Canvas ratio
          <select
            value={options.aspect}
            onChange={(event) => onChange({ ...options, aspect: event.target.value as BeautifyAspect })}
          >
            {ASPECT_CHOICES.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <label>
          Alignment
          <select
            value={options.alignment}
            onChange={(event) => onChange({ ...options, alignment: event.target.value as BeautifyAlignment })}
          >
            {ALIGNMENT_CHOICES.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
      </div>
      <button type="button" className="text-button" onClick={() => setAppearanceOpen((open) => !open)}>
        {appearanceOpen ? "Hide appearance controls" : "Customize appearance"}
      </button>
      {appearanceOpen && <AppearanceControls options={options} onChange={onChange} />}
      <ReviewedPreview
        stageClassName="beautification-preview"
        live
        previewUrl={previewUrl}
        alt="Beautified screenshot preview with redactions flattened"
        placeholder={isBuilding ? "Preparing local preview…" : "Preview unavailable"}
        reviewLabel="I reviewed this flattened preview and am ready to export or copy it."
        reviewed={finalPreviewReviewed}
        onReviewedChange={props.onFinalPreviewReviewedChange}
      />
      <SavedFileStatus
        error={props.error}
        message={props.exportMessage}
        savedPath={props.savedPath}
        onOpen={props.onOpenSaved}
        onReveal={props.onRevealSaved}
      />
      <div className="beautification-export">
        <button type="button" className="text-button" disabled={outputsDisabled} onClick={props.onCopy}>
          <Copy size={15} aria-hidden="true" /> Copy beautified PNG
        </button>
        <button type="button" className="primary-button" disabled={outputsDisabled} onClick={props.onExport}>
          <Download size={15} aria-hidden="true" /> Export beautified PNG
        </button>
      </div>
    </div>
  );
}

export function BeautifyPanel(props: BeautifyPanelProps) {
  const { reviewReady, hasRedactions, noRedactionsConfirmed, enabled } = props;
  const ready = reviewReady && (hasRedactions || noRedactionsConfirmed);
  return (
    <section className="beautification-panel" aria-labelledby="beautification-title">
      <div className="beautification-heading">
        <small>OPTIONAL FINISHING STEP</small>
        <h2 id="beautification-title">
          <Image size={17} aria-hidden="true" /> Beautify screenshot
        </h2>
        <p>Redactions are flattened before the screenshot is placed on a presentation canvas.</p>
      </div>
      <div className="auto-beautify-row">
        <label className="auto-beautify-toggle">
          <input type="checkbox" checked={enabled} onChange={(event) => props.onToggle(event.target.checked)} />
          <span>
            <strong>Auto Beautify: {enabled ? "On" : "Off"}</strong>
            <small>Snapveil chooses a local layout from screenshot text and brightness.</small>
          </span>
        </label>
        {enabled && reviewReady && (
          <button type="button" className="text-button" onClick={props.onRegenerate}>
            Regenerate design
          </button>
        )}
      </div>
      {reviewReady ? (
        !hasRedactions && (
          <label className="no-redactions-check">
            <input
              type="checkbox"
              checked={noRedactionsConfirmed}
              onChange={(event) => props.onConfirmNoRedactions(event.target.checked)}
            />
            I reviewed the screenshot and no redactions are needed.
          </label>
        )
      ) : (
        <p className="beautification-gate" role="status">
          {props.reviewMessage}
        </p>
      )}
      {enabled && reviewReady && !ready && (
        <p className="beautification-gate">Confirm that no redactions are needed before preparing the final design.</p>
      )}
      {!enabled && (
        <p className="beautification-gate">
          Automatic presentation is off. You can still review and export the redacted screenshot.
        </p>
      )}
      {enabled && ready && <DesignBlock {...props} />}
      <p className="beautification-note">
        The source screenshot is unchanged in the editor. PNG export contains one flattened image; inspect it before
        sharing.
      </p>
    </section>
  );
}

/** The waiting text of the panel while the review is not complete. */
export function beautify_review_message(imageScanFinished: boolean, unreviewedCount: number): string {
  if (!imageScanFinished) return "Waiting for the local QR/barcode scan to finish.";
  return `${unreviewedCount} finding${unreviewedCount === 1 ? "" : "s"} still need review before beautifying.`;
}
