// A flattened preview (or its placeholder) followed by the checkbox that confirms the user
// looked at it; the checkbox shows only while there is a preview to look at.
export interface ReviewedPreviewProps {
  stageClassName: string;
  previewUrl: string | null;
  alt: string;
  placeholder: string;
  reviewLabel: string;
  reviewed: boolean;
  onReviewedChange: (reviewed: boolean) => void;
  live?: boolean;
}

export function ReviewedPreview(props: ReviewedPreviewProps) {
  return (
    <>
      <div className={props.stageClassName} aria-live={props.live ? "polite" : undefined}>
        {props.previewUrl ? <img src={props.previewUrl} alt={props.alt} /> : <span>{props.placeholder}</span>}
      </div>
      {props.previewUrl && (
        <label className="preview-review-check">
          <input
            type="checkbox"
            checked={props.reviewed}
            onChange={(event) => props.onReviewedChange(event.target.checked)}
          />
          {props.reviewLabel}
        </label>
      )}
    </>
  );
}
