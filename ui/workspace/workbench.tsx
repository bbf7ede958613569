// The workbench section: the upload zone while no image is loaded, else the file
// toolbar, the image stage and the places where the editor and scan controls plug in.
import { FileImage, X } from "lucide-react";
import { useRef, type DragEvent, type ReactNode, type RefObject } from "react";
import { format_file_size } from "./intake_limits";
import { UploadZone } from "./upload_zone";
import { useWorkspace, useWorkspaceStore } from "./workspace_context";
import "./workbench.css";

export interface WorkbenchSlots {
  /** Drawn over the image inside `annotated-image` (text overlay, mask layer) once its width is known. */
  imageOverlays?: ReactNode;
  /** Props for the annotated image element (the drawing pointer handlers). */
  annotatedImageProps?: React.HTMLAttributes<HTMLDivElement>;
  /** The redaction editor, under the image stage. */
  editor?: ReactNode;
  /** The next-step prompt, OCR progress, OCR error and image-scan status lines. */
  scanControls?: ReactNode;
  /** The element `locate_finding` scrolls to. */
  annotatedImageRef?: RefObject<HTMLDivElement>;
}

/** Everything the workspace plugs into the page: the workbench's slots and the result panels. */
export interface WorkspacePageSlots extends WorkbenchSlots {
  /**
   * The recognized-text, review and Beautify panels; shown under the error line once
   * the current image has an OCR result and a known width.
   */
  resultPanels?: ReactNode;
}

export interface WorkbenchProps extends WorkbenchSlots {
  /** The "Choose screenshot" action; without it the button opens the hidden file input. */
  onChoose?: () => void;
  inputRef: RefObject<HTMLInputElement>;
}

function leaves_element(event: DragEvent<HTMLElement>): boolean {
  const next = event.relatedTarget;
  return !(next instanceof Node && event.currentTarget.contains(next));
}

export function Workbench({
  onChoose,
  inputRef,
  imageOverlays,
  annotatedImageProps,
  editor,
  scanControls,
  annotatedImageRef,
}: WorkbenchProps) {
  const store = useWorkspaceStore();
  const state = useWorkspace();
  const fallbackRef = useRef<HTMLDivElement>(null);
  const active = state.activeScreenshot;
  const classes = ["workbench", state.isDragging ? "is-dragging" : "", active ? "has-image" : ""]
    .filter(Boolean)
    .join(" ");
  return (
    <section
      className={classes}
      aria-label="Screenshot workbench"
      onDragOver={(event) => {
        event.preventDefault();
        if (!store.get().isDragging) store.update({ isDragging: true });
      }}
      onDragLeave={(event) => {
        if (leaves_element(event)) store.update({ isDragging: false });
      }}
      onDrop={(event) => {
        event.preventDefault();
        store.update({ isDragging: false });
        const file = event.dataTransfer?.files?.[0];
        if (file) void store.add_screenshot(file);
      }}
    >
      {!active ? (
        <UploadZone inputRef={inputRef} onFile={(file) => void store.add_screenshot(file)} onChoose={onChoose} />
      ) : (
        <div className="preview-state">
          <div className="preview-toolbar">
            <div className="file-info">
              <span className="file-icon">
                <FileImage size={17} aria-hidden="true" />
              </span>
              <div className="file-copy">
                <strong>{active.file.name}</strong>
                <span>{format_file_size(active.file.size)}</span>
              </div>
            </div>
            <button
              type="button"
              className="icon-button"
              aria-label="Remove screenshot"
              title="Remove screenshot"
              onClick={() => store.remove_screenshot()}
            >
              <X size={16} aria-hidden="true" />
            </button>
          </div>
          <div className="image-stage">
            <div
              {...annotatedImageProps}
              ref={annotatedImageRef ?? fallbackRef}
              className={["annotated-image", state.drawMode ? "is-drawing" : ""].filter(Boolean).join(" ")}
            >
              {/* Lays the image out at its known pixel size before the picture itself is decoded again for display. */}
              <canvas
                className="image-size"
                width={state.imageSize.width}
                height={state.imageSize.height}
                aria-hidden="true"
              />
              <img
                src={active.previewUrl}
                alt="Screenshot added for review"
                draggable={false}
                onLoad={(event) => {
                  const { naturalWidth: width, naturalHeight: height } = event.currentTarget;
                  const current = store.get().imageSize;
                  if (current.width !== width || current.height !== height)
                    store.update({ imageSize: { width, height } });
                }}
              />
              {state.imageSize.width > 0 ? imageOverlays : null}
            </div>
          </div>
          {editor}
          {state.copyMessage ? (
            <p className="integration-message" role="status">
              {state.copyMessage}
            </p>
          ) : null}
          {scanControls}
        </div>
      )}
    </section>
  );
}
