// "Redaction editor": the mask list, the draw switch and the flattened preview with its outputs.
import { Clipboard, Download, Eraser, MousePointer2, Plus, Trash2 } from "lucide-react";
import type { RedactionRect } from "../redaction";
import { ReviewedPreview } from "../export/reviewed_preview";
import { SavedFileStatus } from "../export/saved_file_status";

export interface RedactionEditorProps {
  redactions: readonly RedactionRect[];
  drawMode: boolean;
  previewUrl: string | null;
  isBuildingPreview: boolean;
  error: string;
  onToggleDraw: () => void;
  onRemove: (maskId: string) => void;
  onClear: () => void;
  onDownload: () => void;
  onCopy: () => void;
  exportMessage: string;
  savedPath: string | null;
  onOpenSaved: () => void;
  onRevealSaved: () => void;
  previewReviewed: boolean;
  onPreviewReviewedChange: (reviewed: boolean) => void;
}

function mask_label(mask: RedactionRect, position: number): string {
  if (mask.automatic) return "Automatically redacted finding";
  if (mask.source === "detection") return "Reviewed detected finding";
  return `Manual rectangle ${position}`;
}

function MaskRow({ mask, position, onRemove }: { mask: RedactionRect; position: number; onRemove: (id: string) => void }) {
  const kind = mask.source === "detection" ? "detected" : "manual";
  return (
    <li>
      <span className="redaction-swatch" aria-hidden="true" />
      <span className="redaction-label">{mask_label(mask, position)}</span>
      <code>
        x {Math.round(mask.x)}, y {Math.round(mask.y)}, w {Math.round(mask.width)}, h {Math.round(mask.height)}
      </code>
      <button
        type="button"
        className="remove-redaction"
        title="Remove redaction"
        aria-label={`Remove ${kind} redaction ${position}`}
        onClick={() => onRemove(mask.id)}
      >
        <Trash2 size={15} aria-hidden="true" />
      </button>
    </li>
  );
}

export function RedactionEditor(props: RedactionEditorProps) {
  const { redactions, drawMode, previewUrl, isBuildingPreview, previewReviewed } = props;
  const count = redactions.length;
  const outputsDisabled = !previewUrl || isBuildingPreview || !previewReviewed;
  return (
    <section className="redaction-tools" aria-labelledby="redaction-tools-title">
      <div className="redaction-heading">
        <div>
          <h2 id="redaction-tools-title">Redaction editor</h2>
          <p>Draw over the image or mark a detected finding for redaction.</p>
        </div>
        <span className="redaction-total">{count === 1 ? "1 rectangle" : `${count} rectangles`}</span>
      </div>
      <div className="redaction-toolbar">
        <button
          type="button"
          className={drawMode ? "redaction-draw-button is-active" : "redaction-draw-button"}
          aria-pressed={drawMode}
          onClick={props.onToggleDraw}
        >
          {drawMode ? (
            <>
              <MousePointer2 size={15} aria-hidden="true" /> Drawing enabled
            </>
          ) : (
            <>
              <Plus size={15} aria-hidden="true" /> Draw redaction
            </>
          )}
        </button>
        {drawMode && <span className="draw-help">Drag over the screenshot to add an opaque rectangle.</span>}
        {count > 0 && (
          <button type="button" className="text-button clear-redactions" onClick={props.onClear}>
            <Eraser size={14} aria-hidden="true" /> Clear all
          </button>
        )}
      </div>
      {count > 0 && (
        <ol className="redaction-list" aria-label="Redaction rectangles">
          {redactions.map((mask, index) => (
            <MaskRow key={mask.id} mask={mask} position={index + 1} onRemove={props.onRemove} />
          ))}
        </ol>
      )}
      <SavedFileStatus
        error={props.error}
        message={props.exportMessage}
        savedPath={props.savedPath}
        onOpen={props.onOpenSaved}
        onReveal={props.onRevealSaved}
      />
      {count > 0 && (
        <div className="redacted-preview-panel">
          <div className="redacted-preview-heading">
            <div>
              <h3>Flattened redacted preview</h3>
              <p>Black rectangles are written into the image pixels.</p>
            </div>
            <div className="export-actions">
              <button type="button" className="text-button" disabled={outputsDisabled} onClick={props.onCopy}>
                <Clipboard size={15} aria-hidden="true" /> Copy PNG
              </button>
              <button type="button" className="primary-button download-redacted" disabled={outputsDisabled} onClick={props.onDownload}>
                <Download size={15} aria-hidden="true" /> Download PNG
              </button>
            </div>
          </div>
          <ReviewedPreview
            stageClassName="redacted-image-stage"
            previewUrl={previewUrl}
            alt="Flattened image preview with redaction pixels applied"
            placeholder={isBuildingPreview ? "Preparing redacted preview…" : "Preview unavailable"}
            reviewLabel="I reviewed this flattened redacted preview."
            reviewed={previewReviewed}
            onReviewedChange={props.onPreviewReviewedChange}
          />
        </div>
      )}
    </section>
  );
}
