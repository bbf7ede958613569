// "Review flagged text": one card per finding with its decision, box editor and category.
import { useRef } from "react";
import { Check, EyeOff, RotateCcw, ShieldAlert, TriangleAlert } from "lucide-react";
import {
  CATEGORY_IDS,
  CATEGORY_LABELS,
  SOURCE_LABELS,
  type Finding,
  type FindingCategory,
  type ImageRect,
} from "../../detection/findings";
import { count_unreviewed } from "./detections";
import { hold_in_view } from "./hold_in_view";
import type { RequestedDecision } from "./review_decisions";
import type { ReviewDecision } from "./review_state";
import "./review.css";

export interface ReviewPanelProps {
  detections: readonly Finding[];
  reviewStates: Readonly<Record<string, ReviewDecision>>;
  onReview: (id: string, decision: RequestedDecision) => void;
  onLocate?: (id: string) => void;
  onAdjustBox?: (id: string, box: ImageRect) => void;
  onChangeCategory?: (id: string, category: FindingCategory) => void;
  autoRedactEnabled?: boolean;
  onAutoRedactChange?: (enabled: boolean) => void;
  automaticDetectionIds?: ReadonlySet<string>;
}

const LOW_CONFIDENCE_BELOW = 70;
const NO_AUTOMATIC_IDS: ReadonlySet<string> = new Set();

function source_kind(finding: Finding): "vision" | "code" | "ocr" {
  if (finding.source.includes("computer_vision")) return "vision";
  if (finding.source.includes("barcode") && !finding.source.includes("ocr_rules")) return "code";
  return "ocr";
}

const SOURCE_KIND_LABELS = { vision: "Vision model", code: "Code decoder", ocr: "OCR" } as const;
const LOW_CONFIDENCE_LABELS = {
  vision: "Low vision-model confidence",
  code: "Low code-detection confidence",
  ocr: "Low OCR confidence",
} as const;

function ConfidenceFlag({ finding }: { finding: Finding }) {
  const kind = source_kind(finding);
  const shown = Math.round(finding.confidence);
  if (finding.confidence < LOW_CONFIDENCE_BELOW) {
    const label = LOW_CONFIDENCE_LABELS[kind];
    return (
      <span
        className="ocr-confidence ocr-confidence-low"
        aria-label={`${label}: ${shown} percent; verify the finding and box`}
      >
        <TriangleAlert size={12} aria-hidden="true" />
        {label} · {shown}%
      </span>
    );
  }
  return (
    <span className="ocr-confidence">
      {SOURCE_KIND_LABELS[kind]} {shown}%
    </span>
  );
}

const BOX_FIELDS = [
  ["x", "x"],
  ["y", "y"],
  ["width", "width"],
  ["height", "height"],
] as const;

function BoxEditor({ finding, onAdjustBox }: { finding: Finding; onAdjustBox: (id: string, box: ImageRect) => void }) {
  return (
    <details>
      <summary>Adjust redaction box</summary>
      <div className="detection-box-editor">
        {BOX_FIELDS.map(([field, label]) => (
          <label key={field}>
            {label}
            <input
              type="number"
              min={0}
              step={1}
              value={Math.round(finding.box[field])}
              onChange={(event) => {
                const value = Number(event.target.value);
                if (Number.isFinite(value)) onAdjustBox(finding.id, { ...finding.box, [field]: value });
              }}
            />
          </label>
        ))}
      </div>
    </details>
  );
}

function DecisionArea({
  finding,
  decision,
  automatic,
  onReview,
}: {
  finding: Finding;
  decision: ReviewDecision | undefined;
  automatic: boolean;
  onReview: ReviewPanelProps["onReview"];
}) {
  if (decision === undefined) {
    return (
      <div className="review-actions">
        <button type="button" className="review-button mark-redact" onClick={() => onReview(finding.id, "redact")}>
          <Check size={14} aria-hidden="true" /> Mark for redaction
        </button>
        <button type="button" className="review-button dismiss-finding" onClick={() => onReview(finding.id, "dismiss")}>
          <EyeOff size={14} aria-hidden="true" /> Not sensitive
        </button>
      </div>
    );
  }
  let status;
  if (decision === "removed") {
    status = (
      <>
        <TriangleAlert size={14} aria-hidden="true" /> Auto-redaction removed · manually reviewed
      </>
    );
  } else if (decision === "dismiss") {
    status = (
      <>
        <EyeOff size={14} aria-hidden="true" /> Marked as not sensitive
      </>
    );
  } else {
    status = (
      <>
        <Check size={14} aria-hidden="true" />{" "}
        {automatic ? "Automatically redacted · review the mask" : "Marked for redaction"}
      </>
    );
  }
  return (
    <div className="review-complete">
      <span>{status}</span>
      {decision === "removed" ? (
        <button type="button" className="text-button" onClick={() => onReview(finding.id, "redact")}>
          <Check size={13} aria-hidden="true" /> Add mask
        </button>
      ) : (
        <button type="button" className="text-button" onClick={() => onReview(finding.id, null)}>
          <RotateCcw size={13} aria-hidden="true" /> Undo
        </button>
      )}
    </div>
  );
}

function FindingCard({ finding, props }: { finding: Finding; props: ReviewPanelProps }) {
  const decision = props.reviewStates[finding.id];
  const { x, y, width, height } = finding.box;
  const card = useRef<HTMLElement>(null);
  const review: ReviewPanelProps["onReview"] = (id, requested) => {
    if (card.current) hold_in_view(card.current);
    props.onReview(id, requested);
  };
  return (
    <article ref={card} className={decision ? `detection-card review-${decision}` : "detection-card"}>
      <div className="detection-card-top">
        <div className="detection-tags">
          <span className={`risk-badge risk-${finding.risk}`}>{finding.risk} risk</span>
          <span className="category-label">{finding.categories.map((c) => CATEGORY_LABELS[c]).join(" · ")}</span>
          <span className="category-label detection-source">
            {finding.source.map((s) => SOURCE_LABELS[s]).join(" · ")}
          </span>
        </div>
        <ConfidenceFlag finding={finding} />
      </div>
      <code className="detection-value">{finding.text}</code>
      <p className="detection-reason">{finding.reason}</p>
      <p className="detection-coordinates">
        x {Math.round(x)}, y {Math.round(y)}, w {Math.round(width)}, h {Math.round(height)}
      </p>
      <div className="detection-review-tools">
        {props.onLocate && (
          <button type="button" className="text-button" onClick={() => props.onLocate?.(finding.id)}>
            Locate on image
          </button>
        )}
        {props.onChangeCategory && (
          <label>
            Category
            <select
              value={finding.categories[0]}
              onChange={(event) => props.onChangeCategory?.(finding.id, event.target.value as FindingCategory)}
            >
              {CATEGORY_IDS.map((category) => (
                <option key={category} value={category}>
                  {CATEGORY_LABELS[category]}
                </option>
              ))}
            </select>
          </label>
        )}
        {props.onAdjustBox && <BoxEditor finding={finding} onAdjustBox={props.onAdjustBox} />}
      </div>
      <DecisionArea
        finding={finding}
        decision={decision}
        automatic={(props.automaticDetectionIds ?? NO_AUTOMATIC_IDS).has(finding.id)}
        onReview={review}
      />
    </article>
  );
}

export function ReviewPanel(props: ReviewPanelProps) {
  const { detections, reviewStates, autoRedactEnabled = true, onAutoRedactChange } = props;
  const total = detections.length;
  const unreviewed = count_unreviewed(detections, reviewStates);
  return (
    <section className="detection-review" aria-labelledby="detection-title">
      <div className="detection-heading">
        <div>
          <div className="detection-title-line">
            <ShieldAlert size={17} aria-hidden="true" />
            <h2 id="detection-title">Review flagged text</h2>
          </div>
          <p>
            {total > 0 ? `${unreviewed} of ${total} need review` : "No suspicious patterns were found by these rules."}
          </p>
        </div>
        <span className="detection-count">{total === 1 ? "1 finding" : `${total} findings`}</span>
      </div>
      <label className="auto-redact-control">
        <input
          type="checkbox"
          checked={autoRedactEnabled}
          onChange={(event) => onAutoRedactChange?.(event.target.checked)}
        />
        <span>
          <strong>Auto-redact high-confidence secrets</strong>
          <small>Lower-confidence, clipped, placeholder, and visual findings stay in review.</small>
        </span>
      </label>
      {total > 0 ? (
        <div className="detection-list">
          {detections.map((finding) => (
            <FindingCard key={finding.id} finding={finding} props={props} />
          ))}
        </div>
      ) : (
        <p className="no-findings-note">
          No findings does not mean the screenshot is safe. Check the image and recognized text yourself.
        </p>
      )}
      <p className="detection-disclaimer">
        Local rules and vision suggestions can miss or misread content. Review every finding, mask, and the screenshot
        before sharing.
      </p>
    </section>
  );
}
