// The fixed parts of the workspace page around the workbench: banners, top bar,
// introduction, workflow steps and footer. They hold no state of their own.
import {
  ArrowDownToLine,
  Bell,
  Check,
  ImagePlus,
  ScanText,
  Settings,
  Shield,
  ShieldCheck,
  type LucideIcon,
} from "lucide-react";
import { Fragment } from "react";
import { AccountButton } from "../account/account_button";
import { announcements_of, type Announcement, type ClientConfig } from "../account/client_config";
import "./page_layout.css";

export const DEFAULT_MAINTENANCE_MESSAGE =
  "Some online account features may be briefly unavailable. Local screenshot capture, OCR, and redaction remain available on this device.";

export function unread_announcement_count(config: ClientConfig | null): number {
  return announcements_of(config).filter((item) => item.read !== true && item.dismissed !== true).length;
}

export function banner_announcement(config: ClientConfig | null): Announcement | null {
  return announcements_of(config).find((item) => item.presentation === "banner" && item.dismissed !== true) ?? null;
}

export function MaintenanceBanner({ config }: { config: ClientConfig | null }) {
  if (config?.policy?.maintenanceMode !== true) return null;
  const message = config.policy.maintenanceMessage?.trim()
    ? config.policy.maintenanceMessage
    : DEFAULT_MAINTENANCE_MESSAGE;
  return (
    <div className="maintenance-banner" role="status">
      <strong>Scheduled Service Maintenance:</strong> {message}
    </div>
  );
}

export function AnnouncementBanner({
  announcement,
  onDismiss,
}: {
  announcement: Announcement | null;
  onDismiss: (id: string) => void;
}) {
  if (!announcement) return null;
  return (
    <div className="user-announcement-banner" role="status">
      <span>
        <strong>{announcement.title}:</strong> {announcement.body}
      </span>
      <button type="button" className="text-button" onClick={() => onDismiss(announcement.id)}>
        Dismiss
      </button>
    </div>
  );
}

export interface TopBarProps {
  canOpenAdmin: boolean;
  signedIn: boolean;
  unreadCount: number;
  onOpenAdmin: () => void;
  onOpenUpdates: () => void;
  onOpenAccount: () => void;
  onOpenSettings: () => void;
}

export function TopBar({
  canOpenAdmin,
  signedIn,
  unreadCount,
  onOpenAdmin,
  onOpenUpdates,
  onOpenAccount,
  onOpenSettings,
}: TopBarProps) {
  return (
    <header className="topbar">
      <a className="brand" href="#home" aria-label="Snapveil home">
        <span className="brand-mark" aria-hidden="true">
          <span />
        </span>
        <span>
          snapveil<span className="brand-dot">.</span>
        </span>
      </a>
      <div className="topbar-actions">
        <span className="topbar-note">
          <span className="status-dot" aria-hidden="true" />
          Private by design
        </span>
        {canOpenAdmin ? (
          <button type="button" className="settings-trigger" aria-label="Open Admin Console" onClick={onOpenAdmin}>
            <Shield size={15} aria-hidden="true" /> Admin Console
          </button>
        ) : null}
        {signedIn ? (
          <button type="button" className="settings-trigger" aria-label="Updates and Help" onClick={onOpenUpdates}>
            <Bell size={15} aria-hidden="true" /> Updates{unreadCount > 0 ? ` (${unreadCount})` : ""}
          </button>
        ) : null}
        <AccountButton onClick={onOpenAccount} />
        <button
          type="button"
          className="settings-trigger"
          aria-label="Open integrations settings"
          onClick={onOpenSettings}
        >
          <Settings size={15} aria-hidden="true" /> Settings
        </button>
      </div>
    </header>
  );
}

export function Intro() {
  return (
    <section className="intro">
      <p className="eyebrow">
        <ShieldCheck size={14} strokeWidth={2.2} aria-hidden="true" /> YOUR SCREENSHOTS, YOURS
      </p>
      <h1>
        Share the screenshot.
        <br />
        <span>Keep the secrets.</span>
      </h1>
      <p className="intro-copy">
        A safer way to share what’s on your screen. Start by adding a screenshot — it stays right here on your device.
      </p>
    </section>
  );
}

interface StepView {
  caption: string;
  title: string;
  icon: LucideIcon;
  state: "" | "active" | "complete";
  checked: boolean;
}

/** The three workflow steps from the two workspace facts: an image is loaded, its OCR result is present. */
export function workflow_steps(imageLoaded: boolean, ocrDone: boolean): StepView[] {
  return [
    {
      caption: "STEP 01",
      title: "Add screenshot",
      icon: ImagePlus,
      state: ocrDone ? "complete" : "active",
      checked: imageLoaded,
    },
    { caption: "STEP 02", title: "Review detections", icon: ScanText, state: ocrDone ? "active" : "", checked: false },
    { caption: "STEP 03", title: "Export safely", icon: ArrowDownToLine, state: "", checked: false },
  ];
}

export function WorkflowSteps({ imageLoaded, ocrDone }: { imageLoaded: boolean; ocrDone: boolean }) {
  return (
    <section className="steps" aria-label="Snapveil workflow">
      {workflow_steps(imageLoaded, ocrDone).map((step, index) => {
        const Icon = step.icon;
        return (
          <Fragment key={step.caption}>
            {index > 0 ? <span className="step-connector" aria-hidden="true" /> : null}
            <div className={["step", step.state].filter(Boolean).join(" ")}>
              <span className="step-icon">
                <Icon size={17} aria-hidden="true" />
              </span>
              <span className="step-label">
                <small>{step.caption}</small>
                <strong>{step.title}</strong>
              </span>
              {step.checked ? <Check size={15} className="step-check" aria-hidden="true" /> : null}
            </div>
          </Fragment>
        );
      })}
    </section>
  );
}

export function AppFooter() {
  return <footer>Your screenshots. Your control.</footer>;
}
