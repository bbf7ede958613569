// The admin console: top bar, sidebar of the sections the admin may see, the notice and
// alert lines, the one-time password notice, the active section's panel and the
// confirmation dialog. It loads each section's data and runs every action, so that each
// action is followed by a reload of its section and a refresh of the client configuration.
import { useCallback, useEffect, useMemo, useState } from "react";
import { error_message_of } from "../account/account_client";
import { useLatest } from "../hooks/use_latest";
import type { AdminAction, AdminPanelProps } from "./admin_panel";
import { EMPTY_ADMIN_DATA, type AdminData } from "./admin_records";
import { visible_admin_sections, type AdminSectionId } from "./admin_sections";
import { AdminConfirmDialog } from "./admin_confirm_dialog";
import { AdminSectionPanel, useSectionForms } from "./admin_section_panel";
import { AdminSidebar } from "./admin_sidebar";
import { AdminTopbar } from "./admin_topbar";
import { fetch_section_data } from "./section_loader";
import "./admin_console.css";

export const LOAD_FAILED = "Failed to load admin section.";
export const OPERATION_FAILED = "Operation failed.";
export const ACTION_COMPLETED = "Action completed.";

export interface AdminConsoleProps {
  adminEmail: string;
  adminRole: string;
  permissions: string[];
  onBackToEditor: () => void;
  onSignOut: () => Promise<void>;
  onConfigChanged?: () => Promise<void>;
}

interface Confirmation {
  title: string;
  body: string;
  onConfirm: AdminAction;
}

interface IssuedPassword {
  target: string;
  password: string;
}

const NO_PERMISSIONS: string[] = [];

export function AdminConsole({
  adminEmail,
  adminRole,
  permissions: given,
  onBackToEditor,
  onSignOut,
  onConfigChanged,
}: AdminConsoleProps) {
  // The permission list comes from the service's configuration; a malformed one grants nothing.
  const permissions = Array.isArray(given) ? given : NO_PERMISSIONS;
  const visibleSections = useMemo(() => visible_admin_sections(permissions), [permissions]);
  const [activeSection, setActiveSection] = useState<AdminSectionId>(() => visibleSections[0]?.id ?? "overview");
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState("");
  const [errorText, setErrorText] = useState("");
  const [confirmation, setConfirmation] = useState<Confirmation | null>(null);
  const [issuedPassword, setIssuedPassword] = useState<IssuedPassword | null>(null);
  const [data, setData] = useState<AdminData>(EMPTY_ADMIN_DATA);
  const forms = useSectionForms(data.accounts);
  const isGlobalAdmin = permissions.includes("*");

  // Loads and actions that finish later read the current rights and section, not those of their start.
  const currentPermissions = useLatest(permissions);
  const currentSection = useLatest(activeSection);

  const loadAdminSection = useCallback(
    async (section: AdminSectionId) => {
      setErrorText("");
      try {
        const loaded = await fetch_section_data(section, currentPermissions());
        setData((held) => ({ ...held, ...loaded }));
      } catch (failure) {
        setErrorText(error_message_of(failure, LOAD_FAILED));
      }
    },
    [currentPermissions],
  );

  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect -- a load clears the last load's error as it starts
    void loadAdminSection(activeSection);
  }, [activeSection, permissions, loadAdminSection]);

  const runAdminAction = useCallback(
    async (action: AdminAction, successText: string) => {
      const section = currentSection();
      setBusy(true);
      setErrorText("");
      setNotice("");
      try {
        await action();
        setNotice(successText);
        await loadAdminSection(section);
        if (onConfigChanged) await onConfigChanged();
      } catch (failure) {
        setErrorText(error_message_of(failure, OPERATION_FAILED));
      } finally {
        setBusy(false);
      }
    },
    [loadAdminSection, onConfigChanged, currentSection],
  );

  const askAdminConfirmation = useCallback((title: string, body: string, onConfirm: AdminAction) => {
    setConfirmation({ title, body, onConfirm });
  }, []);

  const confirm = () => {
    if (!confirmation) return;
    const { onConfirm } = confirmation;
    setConfirmation(null);
    void runAdminAction(onConfirm, ACTION_COMPLETED);
  };

  const selectSection = (section: AdminSectionId) => {
    setNotice("");
    setErrorText("");
    setActiveSection(section);
  };

  const panel: AdminPanelProps = {
    data,
    setData,
    permissions,
    isGlobalAdmin,
    busy,
    runAction: runAdminAction,
    askConfirmation: askAdminConfirmation,
    issuePassword: (target, password) => setIssuedPassword({ target, password }),
  };

  return (
    <div className="admin-console">
      <AdminTopbar
        adminEmail={adminEmail}
        adminRole={typeof adminRole === "string" ? adminRole : ""}
        busy={busy}
        onRefresh={() => void loadAdminSection(activeSection)}
        onBackToEditor={onBackToEditor}
        onSignOut={() => {
          // The account state reports a failed sign-out itself.
          Promise.resolve()
            .then(onSignOut)
            .catch(() => undefined);
        }}
      />
      <div className="admin-body">
        <AdminSidebar sections={visibleSections} activeSection={activeSection} onSelect={selectSection} />
        <main className="admin-main">
          {notice ? (
            <div className="admin-notice" role="status">
              {notice}
            </div>
          ) : null}
          {errorText ? (
            <div className="admin-error" role="alert">
              {errorText}
            </div>
          ) : null}
          {issuedPassword ? (
            <div className="admin-notice admin-password-notice" role="status">
              <strong>One-time temporary password for {issuedPassword.target}:</strong>
              <code className="admin-mono">{issuedPassword.password}</code>
              <small>(Displayed once; user must change it at first login.)</small>
            </div>
          ) : null}
          <AdminSectionPanel section={activeSection} panel={panel} forms={forms} />
        </main>
      </div>
      {confirmation ? (
        <AdminConfirmDialog
          title={confirmation.title}
          body={confirmation.body}
          busy={busy}
          onCancel={() => setConfirmation(null)}
          onConfirm={confirm}
        />
      ) : null}
    </div>
  );
}
