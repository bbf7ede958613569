// The failure of the last output, then the status line of the last export with the
// actions on the saved file when there is one.
export interface SavedFileStatusProps {
  error: string;
  message: string;
  savedPath: string | null;
  onOpen: () => void;
  onReveal: () => void;
}

export function SavedFileStatus({ error, message, savedPath, onOpen, onReveal }: SavedFileStatusProps) {
  return (
    <>
      {error && (
        <p className="redaction-error" role="alert">
          {error}
        </p>
      )}
      {message && (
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
      )}
    </>
  );
}
