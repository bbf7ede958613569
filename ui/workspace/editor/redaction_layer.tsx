// The masks drawn over the screenshot exactly as flattening will blacken them.
import { clamp_mask_to_image, type RedactionRect } from "../redaction";
import "./editor.css";

export interface RedactionLayerProps {
  redactions: readonly RedactionRect[];
  draft: RedactionRect | null;
  imageWidth: number;
  imageHeight: number;
}

export function RedactionLayer({ redactions, draft, imageWidth, imageHeight }: RedactionLayerProps) {
  if (redactions.length === 0 && !draft) return null;
  return (
    <svg
      className="redaction-layer"
      viewBox={`0 0 ${imageWidth} ${imageHeight}`}
      preserveAspectRatio="none"
      role="img"
      aria-label={`${redactions.length} opaque redaction rectangles`}
    >
      {redactions.map((mask) => {
        const pixels = clamp_mask_to_image(mask, imageWidth, imageHeight);
        if (!pixels) return null;
        return <rect key={mask.id} className="redaction-pixel-preview" {...pixels} />;
      })}
      {draft && draft.width > 0 && draft.height > 0 && (
        <rect
          className="redaction-pixel-preview draft"
          x={draft.x}
          y={draft.y}
          width={draft.width}
          height={draft.height}
        />
      )}
    </svg>
  );
}
