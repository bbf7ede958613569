// The Integrations dialog: capture now, the global capture shortcut with its recorder,
// the tray and startup switches, exit, and the static integration notes. It keeps no
// lifecycle state of its own; every change goes to the handlers of the main page.
import { useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";
import { Camera, Check, Clipboard, FileImage, Keyboard, Link2, Power, UserRound, X } from "lucide-react";
import {
  DEFAULT_CAPTURE_HOTKEY,
  DEFAULT_DESKTOP_SETTINGS,
  type DesktopSettings,
  type LifecycleSnapshot,
} from "../bridge/lifecycle_commands";
import { usePageScrollLock } from "../hooks/use_page_scroll_lock";
import { is_modifier_press, shortcut_text_of } from "./hotkey_recording";
import "./settings_dialog.css";

export interface SettingsDialogProps {
  isDesktop: boolean;
  captureHotkey: string;
  captureStatus: string;
  desktopLifecycle?: LifecycleSnapshot;
  onCapture: () => void;
  onHotkeyChange: (hotkey: string) => void;
  onUpdateDesktopSettings?: (settings: DesktopSettings) => void;
  onExitApp?: () => void;
  onClose: () => void;
  onAccountOpen: () => void;
  accountServicesConfigured: boolean;
  accountSignedIn: boolean;
  contactConfigured: boolean;
}

/**
 * The snapshot as the desktop application sends it: `trayIconShown` tells whether a
 * notification area shows the tray icon (absent in the browser preview).
 */
export type LifecycleView = LifecycleSnapshot & { trayIconShown?: boolean };

export const NO_TRAY_REASON =
  "This desktop shows no system tray icon, so closing or minimizing keeps Snapveil in the taskbar instead; the global shortcut keeps working.";

const ISSUE_PHRASES = ["could not register", "conflict", "failed", "unavailable"];

/** The shortcut problem to show: the status's own error, else a status text that reads like one. */
export function registration_issue(desktopLifecycle: LifecycleSnapshot | undefined, captureStatus: string): string {
  const error = desktopLifecycle?.shortcutStatus?.error;
  if (error) return error;
  const lowered = captureStatus.toLowerCase();
  if (captureStatus && ISSUE_PHRASES.some((phrase) => lowered.includes(phrase))) return captureStatus;
  return "";
}

function IntegrationStatusPill({ ready, children }: { ready: boolean; children: string }) {
  return (
    <span className={`integration-status ${ready ? "is-ready" : "is-unavailable"}`}>
      <span />
      {children}
    </span>
  );
}

type SwitchKey = "closeToTray" | "minimizeToTray" | "launchAtStartup";

export function SettingsDialog(props: SettingsDialogProps) {
  const { isDesktop, captureHotkey, captureStatus, desktopLifecycle, onUpdateDesktopSettings, onExitApp } = props;
  const [listening, setListening] = useState(false);
  usePageScrollLock();

  const settings: DesktopSettings = desktopLifecycle?.settings ?? { ...DEFAULT_DESKTOP_SETTINGS, captureHotkey };
  const shortcutStatus = desktopLifecycle?.shortcutStatus;
  const issue = registration_issue(desktopLifecycle, captureStatus);
  const switchesEnabled = isDesktop && Boolean(onUpdateDesktopSettings);
  // Without a shown tray icon the two tray switches have no effect: say why instead.
  const noTray = isDesktop && (desktopLifecycle as LifecycleView | undefined)?.trayIconShown === false;

  const recordHotkey = (event: ReactKeyboardEvent<HTMLInputElement>) => {
    if (!listening) return;
    event.preventDefault();
    if (is_modifier_press(event)) return;
    const text = shortcut_text_of(event);
    if (text === null) return;
    props.onHotkeyChange(text);
    setListening(false);
  };

  const toggleLifecycleOption = (key: SwitchKey, checked: boolean) => {
    onUpdateDesktopSettings?.({ ...settings, [key]: checked });
  };

  const registeredNote = !isDesktop
    ? "Available in the desktop app."
    : shortcutStatus?.registered
      ? "Registered in the desktop background while Snapveil is open, minimized, or in the system tray."
      : "Snapveil must be running (open or in the system tray) for the global shortcut to trigger.";

  const accountPill = !isDesktop
    ? "Desktop app only"
    : !props.accountServicesConfigured
      ? "Not configured"
      : !props.accountSignedIn
        ? "Sign in required"
        : "Connected";

  const switches: { key: SwitchKey; enabled: boolean; title: string; description: ReactNode }[] = [
    {
      key: "closeToTray",
      enabled: switchesEnabled && !noTray,
      title: "Keep running in system tray when closed",
      description: <>Closing the window keeps Snapveil in the desktop tray so {captureHotkey} continues working.</>,
    },
    {
      key: "minimizeToTray",
      enabled: switchesEnabled && !noTray,
      title: "Minimize to system tray",
      description: "Hide Snapveil from the taskbar to the system tray when minimized.",
    },
    {
      key: "launchAtStartup",
      enabled: switchesEnabled && desktopLifecycle?.startupSupported === true,
      title: "Launch Snapveil in tray at desktop session startup",
      description: "Start Snapveil quietly in the background when you sign in to the desktop session.",
    },
  ];

  return (
    <div
      className="settings-backdrop"
      role="presentation"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) props.onClose();
      }}
    >
      <section className="integrations-settings" role="dialog" aria-modal="true" aria-labelledby="integrations-title">
        <div className="integrations-header">
          <div>
            <span className="settings-eyebrow">SNAPVEIL SETTINGS</span>
            <h2 id="integrations-title">Integrations</h2>
            <p>Configure screen capture, background shortcut lifecycle, and local tools.</p>
          </div>
          <button
            type="button"
            className="icon-button"
            aria-label="Close integrations settings"
            onClick={props.onClose}
          >
            <X size={18} aria-hidden="true" />
          </button>
        </div>

        <section className="integration-group" aria-labelledby="capture-integration-title">
          <div className="integration-item-heading">
            <Camera size={17} aria-hidden="true" />
            <h3 id="capture-integration-title">Desktop screen capture</h3>
            <IntegrationStatusPill ready={isDesktop}>
              {isDesktop ? "Available in desktop app" : "Desktop app only"}
            </IntegrationStatusPill>
          </div>
          <p>
            {isDesktop
              ? "Press the global shortcut or capture now to select any region on screen. Captures open straight in the editor and start local scanning automatically."
              : "Capture is available in the installed desktop app."}
          </p>
          <button
            type="button"
            className="primary-button integration-action"
            disabled={!isDesktop}
            onClick={props.onCapture}
          >
            <Camera size={15} aria-hidden="true" /> Capture screenshot region
          </button>
          {captureStatus ? (
            <p className="integration-message" role="status">
              {captureStatus}
            </p>
          ) : null}
          <label className="hotkey-setting">
            <span>
              <Keyboard size={15} aria-hidden="true" /> Global capture shortcut
            </span>
            <span>
              <input
                type="text"
                readOnly
                aria-label="Global capture shortcut"
                value={listening ? "Press a key combination…" : captureHotkey}
                onFocus={() => setListening(true)}
                onBlur={() => setListening(false)}
                onKeyDown={recordHotkey}
              />
              <button
                type="button"
                className="text-button"
                disabled={listening || !isDesktop}
                onClick={() => setListening(true)}
              >
                {listening ? "Listening" : "Change"}
              </button>
              {captureHotkey !== DEFAULT_CAPTURE_HOTKEY ? (
                <button
                  type="button"
                  className="text-button"
                  disabled={!isDesktop}
                  onClick={() => props.onHotkeyChange(DEFAULT_CAPTURE_HOTKEY)}
                >
                  Reset default
                </button>
              ) : null}
            </span>
          </label>
          <p className="integration-note">
            Current shortcut: {captureHotkey.replaceAll("+", " + ")}. {registeredNote}
          </p>
          {issue ? (
            <p className="integration-message settings-error" role="alert">
              Shortcut registration issue: {issue}
            </p>
          ) : null}
          <div className="lifecycle-options">
            {noTray ? (
              <p className="integration-note tray-unavailable" id="tray-unavailable-reason">
                {NO_TRAY_REASON}
              </p>
            ) : null}
            {switches.map((option) => (
              <label className="lifecycle-toggle" key={option.key}>
                <input
                  type="checkbox"
                  checked={settings[option.key]}
                  disabled={!option.enabled}
                  aria-describedby={noTray && option.key !== "launchAtStartup" ? "tray-unavailable-reason" : undefined}
                  onChange={(event) => toggleLifecycleOption(option.key, event.target.checked)}
                />
                <span>
                  <strong>{option.title}</strong>
                  <small>{option.description}</small>
                </span>
              </label>
            ))}
          </div>
          {isDesktop && onExitApp ? (
            <div className="lifecycle-exit-row">
              <p className="integration-note">
                Selecting Exit Snapveil unregisters {captureHotkey} and stops the background process completely.
              </p>
              <button type="button" className="text-button" onClick={onExitApp}>
                <Power size={13} aria-hidden="true" /> Exit Snapveil
              </button>
            </div>
          ) : null}
          <div className="integration-item-heading secondary">
            <Camera size={16} aria-hidden="true" />
            <h3>Active window capture</h3>
            <IntegrationStatusPill ready={false}>Not supported</IntegrationStatusPill>
          </div>
          <p>Window-only capture is not enabled because it may omit occluded or GPU-rendered content.</p>
        </section>

        <section className="integration-group" aria-labelledby="clipboard-integration-title">
          <div className="integration-item-heading">
            <Clipboard size={17} aria-hidden="true" />
            <h3 id="clipboard-integration-title">System clipboard</h3>
            <IntegrationStatusPill ready={isDesktop}>
              {isDesktop ? "Available in desktop app" : "Browser permission required"}
            </IntegrationStatusPill>
          </div>
          <p>Paste screenshots with Ctrl+V. Copy PNG is available from the flattened redacted preview.</p>
          <p className="integration-note">
            Available in the desktop app — the desktop does not show a separate clipboard permission prompt.
          </p>
        </section>

        <section className="integration-group">
          <div className="integration-item-heading">
            <UserRound size={17} aria-hidden="true" />
            <h3>Central account</h3>
            <IntegrationStatusPill ready={isDesktop && props.accountServicesConfigured && props.accountSignedIn}>
              {accountPill}
            </IntegrationStatusPill>
          </div>
          <button type="button" className="text-button" onClick={props.onAccountOpen}>
            Open account
          </button>
        </section>

        <section className="integration-group future-integrations" aria-label="Planned developer destinations">
          <div className="integration-item-heading">
            <Link2 size={17} aria-hidden="true" />
            <h3>Developer destinations</h3>
            <IntegrationStatusPill ready={false}>Planned</IntegrationStatusPill>
          </div>
          <div className="planned-services">
            {["GitHub ", "Slack ", "Discord ", "Jira "].map((service) => (
              <span key={service}>
                {service}
                <strong>Not connected</strong>
              </span>
            ))}
          </div>
          <p>
            These services are not connected. Future integrations must use secure authorization and send only the
            reviewed, flattened image after you confirm.
          </p>
        </section>

        <section className="integration-group">
          <div className="integration-item-heading">
            <FileImage size={17} aria-hidden="true" />
            <h3>Local export actions</h3>
            <IntegrationStatusPill ready>{isDesktop ? "Available" : "Browser download"}</IntegrationStatusPill>
          </div>
          <p>
            Save a flattened PNG, copy it to the clipboard, or open the saved image or containing folder. Screenshots
            remain on this device.
          </p>
          {!props.contactConfigured ? <p className="integration-note">Contact the owner is not configured.</p> : null}
        </section>

        <div className="integrations-footer">
          <p>
            <Check size={14} aria-hidden="true" /> Your screenshots. Your control.
          </p>
          <button type="button" className="text-button" onClick={props.onClose}>
            Close
          </button>
        </div>
      </section>
    </div>
  );
}
