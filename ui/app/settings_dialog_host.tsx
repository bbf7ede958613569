// The settings dialog's props as the frame passes them, and the interim dialog that
// shows the capture action and status line until the full settings dialog is mounted here.
import { Camera, X } from "lucide-react";
import type { LifecycleSnapshot } from "../bridge/lifecycle_commands";
import type { DesktopSettings } from "../bridge/lifecycle_commands";

export interface SettingsDialogProps {
  isDesktop: boolean;
  captureHotkey: string;
  captureStatus: string;
  desktopLifecycle: LifecycleSnapshot;
  onCapture: () => void;
  onHotkeyChange: (hotkey: string) => void;
  onUpdateDesktopSettings: (settings: DesktopSettings) => void;
  onExitApp: () => void;
  onClose: () => void;
  onAccountOpen: () => void;
  accountServicesConfigured: boolean;
  accountSignedIn: boolean;
  contactConfigured: boolean;
}

export function SettingsDialogHost({ isDesktop, captureHotkey, captureStatus, onCapture, onClose }: SettingsDialogProps) {
  return (
    <div
      className="settings-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <section className="integrations-settings" role="dialog" aria-modal="true" aria-labelledby="settings-title">
        <div className="integrations-header">
          <div>
            <span className="settings-eyebrow">SETTINGS</span>
            <h2 id="settings-title">Capture and desktop</h2>
            <p>Capture shortcut: {captureHotkey}</p>
          </div>
          <button type="button" className="icon-button" aria-label="Close settings" onClick={onClose}>
            <X size={16} aria-hidden="true" />
          </button>
        </div>
        <div className="integration-group">
          <button type="button" className="primary-button" disabled={!isDesktop} onClick={onCapture}>
            <Camera size={16} aria-hidden="true" /> Capture screen region
          </button>
          {captureStatus ? (
            <p className="integration-message" role="status">
              {captureStatus}
            </p>
          ) : null}
        </div>
        <div className="integrations-footer">
          <button type="button" className="text-button" onClick={onClose}>
            Close
          </button>
        </div>
      </section>
    </div>
  );
}
