// Vector layer over the screenshot: a thin box per recognised word and a coloured box per finding.
import type { Finding, OcrWord } from "../../detection/findings";
import type { ReviewDecision } from "./review_state";
import "./review.css";

export interface OcrOverlayProps {
  words: readonly OcrWord[];
  imageWidth: number;
  imageHeight: number;
  detections: readonly Finding[];
  reviewStates: Readonly<Record<string, ReviewDecision>>;
  focusedDetectionId: string | null;
}

const DECISION_CLASSES: Partial<Record<ReviewDecision, string>> = { redact: "is-marked", dismiss: "is-dismissed" };

function detection_classes(finding: Finding, decision: ReviewDecision | undefined, focused: boolean): string {
  const classes = ["detection-box", `risk-${finding.risk}`];
  const marked = decision && DECISION_CLASSES[decision];
  if (marked) classes.push(marked);
  if (focused) classes.push("is-focused");
  return classes.join(" ");
}

export function OcrOverlay({
  words,
  imageWidth,
  imageHeight,
  detections,
  reviewStates,
  focusedDetectionId,
}: OcrOverlayProps) {
  return (
    <svg
      className="ocr-overlay"
      viewBox={`0 0 ${imageWidth} ${imageHeight}`}
      preserveAspectRatio="none"
      role="img"
      aria-label={`${words.length} recognized text regions highlighted on the screenshot`}
    >
      {words.map((word, index) => (
        <rect
          key={`word-${index}`}
          className="ocr-box"
          x={word.box.x}
          y={word.box.y}
          width={word.box.width}
          height={word.box.height}
          rx={Math.max(1, Math.min(0.08 * word.box.height, 4))}
        >
          <title>{`${word.text} · ${Math.round(word.confidence)}% confidence`}</title>
        </rect>
      ))}
      {detections.map((finding) => (
        <rect
          key={finding.id}
          className={detection_classes(finding, reviewStates[finding.id], finding.id === focusedDetectionId)}
          x={finding.box.x}
          y={finding.box.y}
          width={finding.box.width}
          height={finding.box.height}
          rx={Math.max(2, Math.min(0.1 * finding.box.height, 5))}
        >
          <title>{`${finding.risk} risk: ${finding.text}`}</title>
        </rect>
      ))}
    </svg>
  );
}
