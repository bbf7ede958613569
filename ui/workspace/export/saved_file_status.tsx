// The status line of the last export, with the actions on the saved file when there is one.
export interface SavedFileStatusProps {
  message: string;
  savedPath: string | null;
  onOpen: () => void;
  onReveal: () => void;
}

export function SavedFileStatus({ message, savedPath, onOpen, onReveal }: SavedFileStatusProps) {
  if (!message) return null;
  return (
    <div className="integration-message" role="status">
      <span>{message}</span>
      {savedPath && (
        <span className="saved-file-actions">
          <button type="button" className="text-button" onClick={onOpen}>
            Open image
          </button>
          <button type="button" className="text-button" onClick={onReveal}>
            Show in folder
          </button>
        </span>
      )}
    </div>
  );
}
