// What lies over the screenshot in the image stage: the OCR overlay and the mask layer.
import { RedactionLayer } from "../editor/redaction_layer";
import { useWorkspace } from "../workspace_context";
import { OcrOverlay } from "./ocr_overlay";
import { review_status } from "./review_status";

export function ImageOverlays() {
  const state = useWorkspace();
  const { width, height } = state.imageSize;
  return (
    <>
      {state.ocrResult && (
        <OcrOverlay
          words={state.ocrResult.words}
          imageWidth={width}
          imageHeight={height}
          detections={review_status(state).detections}
          reviewStates={state.reviewStates}
          focusedDetectionId={state.focusedDetectionId}
        />
      )}
      <RedactionLayer redactions={state.redactions} draft={state.draft} imageWidth={width} imageHeight={height} />
    </>
  );
}
