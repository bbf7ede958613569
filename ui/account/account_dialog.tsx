// The account dialog: sign-in, the change of a temporary password, the terms, the signed-in
// account and sign-out. In gate mode it is the whole page and cannot be closed; in ordinary
// mode it opens over the workspace. It keeps only its form values: every request and every
// account message belongs to the account state.
import { Eye, EyeOff, ShieldCheck, UserRound, X } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent, type InputHTMLAttributes, type ReactNode } from "react";
import { error_message_of, is_admin_role } from "./account_client";
import type { AccountState } from "./account_state";
import { current_terms_version } from "./client_config";
import "./account_dialog.css";

export interface AccountDialogProps {
  auth: AccountState;
  isDesktop: boolean;
  isGate: boolean;
  onClose: () => void;
  contactConfigured: boolean;
  onContact: () => void;
  onOpenAdminConsole?: () => void;
}

export const BLANK_SIGN_IN = "Enter the username or email and password assigned by the Snapveil Global Admin.";
export const PASSWORD_LENGTH = "Use a password between 12 and 128 characters.";
export const PASSWORDS_DIFFER = "The passwords do not match.";
export const PASSWORD_UNCHANGED = "Choose a new password different from the temporary password.";

/** The role as the account line shows it: its first underscore becomes a blank. */
export function role_label(role: string): string {
  return role.replace("_", " ");
}

function PasswordToggle({ shown, onToggle }: { shown: boolean; onToggle: () => void }) {
  return (
    <button
      type="button"
      className="icon-button"
      aria-label={shown ? "Hide password" : "Show password"}
      onClick={onToggle}
    >
      {shown ? <EyeOff size={16} aria-hidden="true" /> : <Eye size={16} aria-hidden="true" />}
    </button>
  );
}

function ErrorLine({ text }: { text: string }) {
  return text ? (
    <p className="integration-message account-error" role="alert">
      {text}
    </p>
  ) : null;
}

function Footnote({ children }: { children: ReactNode }) {
  return (
    <p className="account-privacy">
      <UserRound size={14} aria-hidden="true" />
      <span>{children}</span>
    </p>
  );
}

export function AccountDialog({
  auth,
  isDesktop,
  isGate,
  onClose,
  contactConfigured,
  onContact,
  onOpenAdminConsole,
}: AccountDialogProps) {
  const { configured, user, profile, clientConfig, loading, error } = auth;
  const [name, setName] = useState("");
  const [password, setPassword] = useState("");
  const [temporaryPassword, setTemporaryPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [showPasswords, setShowPasswords] = useState(false);
  const [termsTicked, setTermsTicked] = useState(false);
  const [busy, setBusy] = useState(false);
  const [localError, setLocalError] = useState("");
  const mounted = useRef(true);
  const signingIn = useRef(false);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (isGate) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [isGate, onClose]);

  const passwordChangePending = profile !== null && profile.mustChangePassword === true;
  const termsVersion = current_terms_version(clientConfig);
  const termsBehind = profile !== null && !passwordChangePending && profile.termsAcceptedVersion < termsVersion;
  const accountOpen = profile !== null && !passwordChangePending && !termsBehind;
  const mayOpenConsole =
    accountOpen &&
    is_admin_role(profile.role) &&
    (Boolean(clientConfig?.adminAccess) || profile.role === "global_admin");
  const shownError = localError || error;

  const title = accountOpen
    ? "Your Snapveil account"
    : passwordChangePending
      ? "Change temporary password"
      : termsBehind
        ? "Review the Terms & Conditions"
        : "Sign in to Snapveil";
  const subtitle = user
    ? `Signed in as ${profile?.username || user.email || profile?.email || ""}`
    : "Sign in with an account created by the Snapveil Global Admin.";

  const after = (run: () => void) => {
    if (mounted.current) run();
  };

  const submitSignIn = (event: FormEvent) => {
    event.preventDefault();
    setLocalError("");
    if (!name.trim() || !password) {
      setLocalError(BLANK_SIGN_IN);
      return;
    }
    if (signingIn.current) return;
    signingIn.current = true;
    auth
      .signIn(name.trim(), password)
      .then(
        () => after(() => setPassword("")),
        () => undefined,
      )
      .finally(() => {
        signingIn.current = false;
      });
  };

  const submitPasswordChange = (event: FormEvent) => {
    event.preventDefault();
    setLocalError("");
    if (password.length < 12 || password.length > 128) return setLocalError(PASSWORD_LENGTH);
    if (password !== confirmation) return setLocalError(PASSWORDS_DIFFER);
    if (password === temporaryPassword) return setLocalError(PASSWORD_UNCHANGED);
    if (busy) return;
    setBusy(true);
    auth.changePassword(temporaryPassword, password).then(
      () =>
        after(() => {
          setTemporaryPassword("");
          setPassword("");
          setConfirmation("");
          setBusy(false);
        }),
      (failure: unknown) =>
        after(() => {
          setLocalError(error_message_of(failure, "Could not change the password."));
          setBusy(false);
        }),
    );
  };

  const acceptTerms = () => {
    if (!termsTicked || busy) return;
    setBusy(true);
    auth.acceptTerms().then(
      () => after(() => setBusy(false)),
      (failure: unknown) =>
        after(() => {
          setLocalError(error_message_of(failure, "Could not save Terms acceptance."));
          setBusy(false);
        }),
    );
  };

  // A failure is shown from `error`, where the account state keeps a failed sign-out's words
  // until a sign-out succeeds: the account view (or the alert with its own "Sign out", once a
  // verification has raised the gate meanwhile) goes on saying so beside the account that is
  // still signed in.
  const signOut = () => {
    auth.signOut().catch(() => undefined);
  };

  const passwordType = showPasswords ? "text" : "password";
  // The sign-in password and the new password share one value and one show switch.
  const passwordField = (extra: InputHTMLAttributes<HTMLInputElement>) => (
    <span className="account-password-field">
      <input
        type={passwordType}
        value={password}
        onChange={(event) => setPassword(event.target.value)}
        maxLength={128}
        required
        {...extra}
      />
      <PasswordToggle shown={showPasswords} onToggle={() => setShowPasswords((shown) => !shown)} />
    </span>
  );

  let body: ReactNode = null;
  if (!isDesktop) {
    body = (
      <div className="account-unconfigured" role="status">
        <ShieldCheck size={18} aria-hidden="true" />
        <p>
          Central account access is available in the installed desktop app. The browser preview cannot keep a secure
          sign-in session.
        </p>
      </div>
    );
  } else if (!configured) {
    body = (
      <div className="account-unconfigured" role="alert">
        <ShieldCheck size={18} aria-hidden="true" />
        <div>
          <p>Account services are not configured yet. Please try again later.</p>
          <small>
            Set the public account service project URL and publishable anon key, then deploy the account backend.
          </small>
        </div>
      </div>
    );
  } else if (loading && !user) {
    body = (
      <>
        <p className="account-loading" role="status">
          Connecting securely to Snapveil account services…
        </p>
        <ErrorLine text={error} />
      </>
    );
  } else if (loading && !profile) {
    body = (
      <p className="account-loading" role="status">
        Verifying your central Snapveil account…
      </p>
    );
  } else if (!loading && user && !profile && error) {
    body = (
      <div className="account-unconfigured" role="alert">
        <ShieldCheck size={18} aria-hidden="true" />
        <div>
          <p>{error}</p>
          <button type="button" className="text-button" onClick={signOut}>
            Sign out
          </button>
        </div>
      </div>
    );
  } else if (!loading && !user) {
    body = (
      <>
        <form className="account-form" onSubmit={submitSignIn}>
          <label>
            Username or email
            <input
              type="text"
              value={name}
              onChange={(event) => setName(event.target.value)}
              maxLength={254}
              required
              autoComplete="username"
              placeholder="username or name@example.com"
            />
          </label>
          <label>
            Password
            {passwordField({ autoComplete: "current-password", placeholder: "Enter your password" })}
          </label>
          <ErrorLine text={shownError} />
          <button type="submit" className="primary-button">
            Sign In
          </button>
        </form>
        <Footnote>
          Accounts are created by the Global Admin. Forgot your password? Contact the Global Admin for a secure reset.
          Screenshots, OCR, and redaction data never go to the account service.
        </Footnote>
        {contactConfigured ? (
          <button type="button" className="text-button" onClick={onContact}>
            Contact the Snapveil owner
          </button>
        ) : null}
      </>
    );
  } else if (user && passwordChangePending) {
    body = (
      <>
        <div className="account-unconfigured">
          <ShieldCheck size={18} aria-hidden="true" />
          <p>The Global Admin assigned a temporary password. Replace it before continuing.</p>
        </div>
        <form className="account-form" onSubmit={submitPasswordChange}>
          <label>
            Current temporary password
            <input
              type="password"
              value={temporaryPassword}
              onChange={(event) => setTemporaryPassword(event.target.value)}
              maxLength={128}
              required
              autoComplete="current-password"
            />
          </label>
          <label>
            New password
            {passwordField({ autoComplete: "new-password", minLength: 12 })}
          </label>
          <label>
            Confirm new password
            <input
              type={passwordType}
              value={confirmation}
              onChange={(event) => setConfirmation(event.target.value)}
              minLength={12}
              maxLength={128}
              required
              autoComplete="new-password"
            />
          </label>
          <ErrorLine text={shownError} />
          <button type="submit" className="primary-button" disabled={busy}>
            {busy ? "Updating…" : "Change password"}
          </button>
        </form>
      </>
    );
  } else if (user && termsBehind) {
    body = (
      <>
        <div className="account-terms">
          <div className="account-terms-scroll">
            <small className="eyebrow">TERMS VERSION 1</small>
            <h3>Account Sharing and Unauthorized Distribution</h3>
            <p>
              Snapveil accounts are issued to the individual user they are assigned to. You must not share, transfer,
              sell, publish or distribute your credentials, temporary passwords or account access, including posting
              them on Telegram, public or private groups, social media, websites, forums, marketplaces or any other
              platform without authorization. An account that the Global Admin verifies to have been shared or
              distributed may be suspended or permanently closed. Keep your password confidential and do not try to
              bypass account restrictions or create unauthorized access.
            </p>
            <p>
              The Global Admin can act on reported and verified violations. Snapveil does not monitor Telegram, social
              media or the internet.
            </p>
          </div>
          <label className="account-terms-checkbox">
            <input type="checkbox" checked={termsTicked} onChange={(event) => setTermsTicked(event.target.checked)} />I
            have read and agree to the Snapveil Terms &amp; Conditions.
          </label>
        </div>
        <ErrorLine text={shownError} />
        <button type="button" className="primary-button" disabled={!termsTicked || busy} onClick={acceptTerms}>
          {busy ? "Saving…" : "Accept and continue"}
        </button>
      </>
    );
  } else if (user && profile) {
    body = (
      <>
        {mayOpenConsole && onOpenAdminConsole ? (
          <div className="account-mode-actions">
            <button
              type="button"
              className="primary-button"
              onClick={() => {
                onClose();
                onOpenAdminConsole();
              }}
            >
              Open Admin Console
            </button>
          </div>
        ) : null}
        <div className="account-signed-in">
          <div className="account-email">
            <small>Central account</small>
            <strong>{profile.username || profile.email}</strong>
            {profile.username ? <small>{profile.email}</small> : null}
            <small>
              Role: {role_label(profile.role)} · {profile.accountStatus}
            </small>
          </div>
          <button type="button" className="text-button" disabled={loading} onClick={signOut}>
            Sign Out
          </button>
        </div>
        <ErrorLine text={shownError} />
        <Footnote>
          Your identity, account status, and Terms acceptance are sent to the Snapveil account service. Screenshots, OCR
          text, findings, redactions, and exports remain on this device.
        </Footnote>
      </>
    );
  }

  return (
    <div
      className={`settings-backdrop account-backdrop${isGate ? " account-gate-backdrop" : ""}`}
      onMouseDown={(event) => {
        if (!isGate && event.target === event.currentTarget) onClose();
      }}
    >
      <section
        className={`account-dialog${isGate ? " account-gate-dialog" : ""}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby="central-account-title"
      >
        <header className="account-dialog-header">
          <div>
            <small className="eyebrow">SNAPVEIL CENTRAL ACCOUNT</small>
            <h2 id="central-account-title">{title}</h2>
            <p className="account-subtitle">{subtitle}</p>
          </div>
          {!isGate ? (
            <button type="button" className="icon-button" aria-label="Close account" onClick={onClose}>
              <X size={16} aria-hidden="true" />
            </button>
          ) : null}
        </header>
        {body}
      </section>
    </div>
  );
}
