// The support tab of the updates dialog: the text-only support form (or the note that
// support is paused), the request about the account's data, and the user's recent
// support requests with the administrator's public answer. The forms take typed text
// only; the web view's own validation checks the lengths before a submit.
import { ShieldCheck } from "lucide-react";
import type { FormEvent } from "react";
import type { OwnSupportRequest, PrivacyRequestType } from "./user_requests";

const SUPPORT_CATEGORIES: ReadonlyArray<readonly [string, string]> = [
  ["support", "Support request"],
  ["bug", "Bug report"],
  ["feature", "Feature request"],
  ["feedback", "General feedback"],
];

const PRIVACY_REQUEST_TYPES: ReadonlyArray<readonly [PrivacyRequestType, string]> = [
  ["export", "Request account metadata export"],
  ["deletion", "Request account deletion"],
];

export interface SupportDraft {
  category: string;
  subject: string;
  details: string;
}

export interface PrivacyDraft {
  requestType: PrivacyRequestType;
  notes: string;
}

export interface SupportPaneProps {
  supportOpen: boolean;
  busy: boolean;
  support: SupportDraft;
  privacy: PrivacyDraft;
  ownSupportRequests: OwnSupportRequest[];
  onSupportChange: (draft: SupportDraft) => void;
  onPrivacyChange: (draft: PrivacyDraft) => void;
  onSubmitSupport: () => void;
  onSubmitPrivacy: () => void;
}

interface ChoiceFieldProps<T extends string> {
  label: string;
  value: T;
  choices: ReadonlyArray<readonly [T, string]>;
  onChange: (value: T) => void;
}

function ChoiceField<T extends string>({ label, value, choices, onChange }: ChoiceFieldProps<T>) {
  return (
    <label>
      {label}
      <select value={value} onChange={(event) => onChange(event.target.value as T)}>
        {choices.map(([choice, text]) => (
          <option key={choice} value={choice}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

function submit_with(action: () => void) {
  return (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    action();
  };
}

export function SupportPane(props: SupportPaneProps) {
  const { support, privacy, busy } = props;
  return (
    <div className="user-support-pane">
      {props.supportOpen ? (
        <form className="account-form" onSubmit={submit_with(props.onSubmitSupport)}>
          <ChoiceField
            label="Category"
            value={support.category}
            choices={SUPPORT_CATEGORIES}
            onChange={(category) => props.onSupportChange({ ...support, category })}
          />
          <label>
            Subject
            <input
              type="text"
              required
              minLength={3}
              maxLength={160}
              placeholder="Short summary"
              value={support.subject}
              onChange={(event) => props.onSupportChange({ ...support, subject: event.target.value })}
            />
          </label>
          <label>
            Details (text only — never paste secrets or screenshots)
            <textarea
              rows={4}
              required
              minLength={10}
              maxLength={4000}
              placeholder="Describe your request or issue..."
              value={support.details}
              onChange={(event) => props.onSupportChange({ ...support, details: event.target.value })}
            />
          </label>
          <button type="submit" className="primary-button" disabled={busy}>
            Submit text-only request
          </button>
        </form>
      ) : (
        <p className="account-admin-note">Support submissions are currently paused by the administrator.</p>
      )}

      <form className="account-form privacy-request-box" onSubmit={submit_with(props.onSubmitPrivacy)}>
        <div className="integration-item-heading">
          <ShieldCheck size={16} aria-hidden="true" />
          <h3>Account Data &amp; Privacy Request</h3>
        </div>
        <ChoiceField
          label="Request type"
          value={privacy.requestType}
          choices={PRIVACY_REQUEST_TYPES}
          onChange={(requestType) => props.onPrivacyChange({ ...privacy, requestType })}
        />
        <label>
          Optional notes
          <input
            type="text"
            maxLength={1000}
            placeholder="Optional context"
            value={privacy.notes}
            onChange={(event) => props.onPrivacyChange({ ...privacy, notes: event.target.value })}
          />
        </label>
        <button type="submit" className="text-button" disabled={busy}>
          Submit privacy request
        </button>
      </form>

      {props.ownSupportRequests.length > 0 ? (
        <div className="user-updates-list">
          <strong>Your recent support requests</strong>
          {props.ownSupportRequests.map((request) => (
            <article key={request.id} className="user-update-card">
              <div className="user-update-top">
                <strong>{request.subject}</strong>
                <small>
                  {request.category} · {request.status}
                </small>
              </div>
              {request.public_response ? <p>Response: {request.public_response}</p> : null}
            </article>
          ))}
        </div>
      ) : null}
    </div>
  );
}
