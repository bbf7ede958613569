// The empty state of the workbench: where a screenshot is chosen, dropped or pasted.
import { Clipboard, FolderOpen, Image } from "lucide-react";
import type { RefObject } from "react";
import "./upload_zone.css";

export interface UploadZoneProps {
  inputRef: RefObject<HTMLInputElement>;
  onFile: (file: File | undefined) => void;
  onChoose?: () => void;
}

export function UploadZone({ inputRef, onFile, onChoose }: UploadZoneProps) {
  return (
    <div className="upload-zone">
      <input
        ref={inputRef}
        className="visually-hidden"
        type="file"
        accept="image/png,image/jpeg,image/webp"
        aria-label="Choose a screenshot"
        onChange={(event) => onFile(event.currentTarget.files?.[0])}
      />
      <div className="upload-illustration" aria-hidden="true">
        <span className="upload-spark spark-one" />
        <span className="upload-spark spark-two" />
        <span className="upload-image">
          <Image size={22} />
          <span className="image-sun" />
          <span className="image-hill hill-one" />
          <span className="image-hill hill-two" />
        </span>
        <span className="upload-arrow">
          <FolderOpen size={14} />
        </span>
      </div>
      <h2>Drop your screenshot here</h2>
      <p className="upload-support">or choose a file from your device</p>
      <button
        type="button"
        className="primary-button choose-button"
        onClick={() => (onChoose ? onChoose() : inputRef.current?.click())}
      >
        <FolderOpen size={16} aria-hidden="true" /> Choose screenshot
      </button>
      <div className="upload-divider">
        <span>or</span>
      </div>
      <p className="paste-hint">
        <Clipboard size={13} aria-hidden="true" /> Paste from clipboard with <kbd>Ctrl</kbd> + <kbd>V</kbd>
      </p>
      <p className="file-types">
        PNG, JPG or WebP <span>·</span> up to 20 MB
      </p>
    </div>
  );
}
