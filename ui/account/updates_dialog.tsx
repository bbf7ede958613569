// The updates, release notes and support dialog of a signed-in user: the announcements
// of the client configuration with read and dismiss, the release notes, and the support
// tab's text-only requests. No screenshot, recognised text or finding ever goes into a
// request. One action runs at a time; typed text survives every failure.
import { Bell, LifeBuoy, Sparkles, X, type LucideIcon } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { error_message_of } from "./account_client";
import { APP_VERSION } from "./app_version";
import { announcements_of, feature_enabled, release_notes_of, type ClientConfig } from "./client_config";
import { SupportPane, type PrivacyDraft, type SupportDraft } from "./support_pane";
import { AnnouncementList, ReleaseNoteList } from "./update_cards";
import {
  list_my_requests,
  mark_announcement,
  NO_OWN_REQUESTS,
  submit_privacy_request,
  submit_support_request,
  type OwnRequests,
} from "./user_requests";
import "./account_dialog.css";
import "./updates_dialog.css";

export type UpdatesTab = "updates" | "releases" | "support";

export interface UpdatesDialogProps {
  config: ClientConfig | null;
  initialTab?: UpdatesTab;
  onClose: () => void;
  onRefreshConfig: () => Promise<void>;
}

export const SUPPORT_SUBMITTED =
  "Your text-only support request was submitted. No screenshots or image data were attached.";
export const privacySubmitted = (type: string) => `Your account data ${type} request has been logged for review.`;

const TABS: ReadonlyArray<{ id: UpdatesTab; icon: LucideIcon; label: (unread: number) => string }> = [
  { id: "updates", icon: Bell, label: (unread) => `Updates (${unread})` },
  { id: "releases", icon: Sparkles, label: () => "What's New" },
  { id: "support", icon: LifeBuoy, label: () => "Support & Privacy" },
];

export function UpdatesDialog({ config, initialTab = "updates", onClose, onRefreshConfig }: UpdatesDialogProps) {
  const [tab, setTab] = useState<UpdatesTab>(initialTab);
  const [support, setSupport] = useState<SupportDraft>({ category: "support", subject: "", details: "" });
  const [privacy, setPrivacy] = useState<PrivacyDraft>({ requestType: "export", notes: "" });
  const [ownRequests, setOwnRequests] = useState<OwnRequests>(NO_OWN_REQUESTS);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState("");
  const [error, setError] = useState("");
  // Guards against a second submit before the disabled buttons have been drawn.
  const running = useRef(false);

  const announcements = announcements_of(config).filter((item) => item.dismissed !== true);
  const unreadCount = announcements.filter((item) => item.read !== true).length;

  useEffect(() => {
    if (tab !== "support") return;
    list_my_requests().then(setOwnRequests, () => undefined);
  }, [tab]);

  /** Runs one action with busy set; a failure shows its message or `fallback`. */
  const run = async (clearNotice: boolean, fallback: string, action: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError("");
    if (clearNotice) setNotice("");
    try {
      await action();
    } catch (failure) {
      setError(error_message_of(failure, fallback));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const mark = (id: string, dismiss: boolean) =>
    run(false, "Could not update announcement.", async () => {
      await mark_announcement(id, dismiss);
      await onRefreshConfig().catch(() => undefined);
    });

  const sendSupport = () =>
    run(true, "Could not submit request.", async () => {
      const { category, subject, details } = support;
      await submit_support_request({ category, subject, message: details, appVersion: APP_VERSION });
      setSupport((draft) => ({ ...draft, subject: "", details: "" }));
      setNotice(SUPPORT_SUBMITTED);
      setOwnRequests(await list_my_requests());
    });

  const sendPrivacy = () =>
    run(true, "Could not submit privacy request.", async () => {
      const { requestType, notes } = privacy;
      await submit_privacy_request({ requestType, notes });
      setPrivacy((draft) => ({ ...draft, notes: "" }));
      setNotice(privacySubmitted(requestType));
      setOwnRequests(await list_my_requests());
    });

  return (
    <div
      className="settings-backdrop"
      role="presentation"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <section
        className="integrations-settings user-updates-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="updates-dialog-title"
      >
        <div className="integrations-header">
          <div>
            <span className="settings-eyebrow">SNAPVEIL UPDATES &amp; HELP</span>
            <h2 id="updates-dialog-title">Updates, Release Notes &amp; Support</h2>
            <p>
              App version <strong>{APP_VERSION}</strong>
            </p>
          </div>
          <button type="button" className="icon-button" aria-label="Close updates dialog" onClick={onClose}>
            <X size={18} aria-hidden="true" />
          </button>
        </div>

        <div className="account-mode-actions" role="tablist">
          {TABS.map(({ id, icon: Icon, label }) => (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={tab === id}
              className={tab === id ? "primary-button" : "text-button"}
              onClick={() => setTab(id)}
            >
              <Icon size={14} aria-hidden="true" /> {label(unreadCount)}
            </button>
          ))}
        </div>

        {notice ? (
          <p className="integration-message" role="status">
            {notice}
          </p>
        ) : null}
        {error ? (
          <p className="integration-message settings-error" role="alert">
            {error}
          </p>
        ) : null}

        {tab === "updates" ? (
          <AnnouncementList
            announcements={announcements}
            busy={busy}
            onMark={(id, dismiss) => void mark(id, dismiss)}
          />
        ) : null}
        {tab === "releases" ? <ReleaseNoteList notes={release_notes_of(config)} /> : null}
        {tab === "support" ? (
          <SupportPane
            supportOpen={feature_enabled(config, "support_feedback")}
            busy={busy}
            support={support}
            privacy={privacy}
            ownSupportRequests={ownRequests.support}
            onSupportChange={setSupport}
            onPrivacyChange={setPrivacy}
            onSubmitSupport={() => void sendSupport()}
            onSubmitPrivacy={() => void sendPrivacy()}
          />
        ) : null}
      </section>
    </div>
  );
}
