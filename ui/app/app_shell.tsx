// The main window's one component: chooses between the sign-in gate, the admin console
// and the workspace page, follows the admin route, keeps the desktop lifecycle snapshot
// and the capture status line, subscribes to the main window's native events, picks up
// captured regions (holding one back while the gate is up) and hosts the dialogs.
// It also owns the workspace store, which survives every switch of screens but not a
// change of the signed-in account, and the page-wide intake listeners (paste, files
// dropped on the window).
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { AccountDialog } from "../account/account_dialog";
import { AdminConsole } from "../admin/admin_console";
import { is_admin_role } from "../account/account_client";
import { useAccountState } from "../account/account_state";
import { feature_enabled, max_file_size_mb } from "../account/client_config";
import { UpdatesDialog } from "../account/updates_dialog";
import { mark_announcement } from "../account/user_requests";
import { ERROR_OBJECTS_ONLY, error_message_of, is_desktop_app } from "../bridge/desktop_bridge";
import { choose_screenshot_file, read_clipboard_screenshot, read_screenshot_file } from "../bridge/desktop_files";
import { subscribe_native_events, type NativeHandler } from "../bridge/event_subscriptions";
import { pick_up_pending_capture } from "../bridge/intake_workflows";
import { useLatest } from "../hooks/use_latest";
import {
  default_lifecycle_snapshot,
  fetch_lifecycle_state,
  report_page_holding,
  request_exit,
  request_region_capture,
  request_settings_update,
  take_pending_capture_file,
  type DesktopSettings,
  type LifecycleSnapshot,
} from "../bridge/lifecycle_commands";
import { SettingsDialog } from "../settings/settings_dialog";
import { choose_screenshot } from "../workspace/choose_screenshot";
import { useDesktopDrop } from "../workspace/desktop_drop";
import { page_output_services } from "../workspace/export/output_services";
import { usePasteIntake } from "../workspace/paste_intake";
import { useReviewSlots } from "../workspace/review/review_slots";
import { WorkspaceProvider } from "../workspace/workspace_context";
import { create_workspace_store, type IntakeOutcome, type IntakeTicket } from "../workspace/workspace_state";
import { address_mentions_admin, is_admin_route } from "./admin_route";
import { banner_announcement, unread_announcement_count } from "./page_layout";
import { WorkspacePage } from "./workspace_page";
import { usePendingAutoScan, WorkspaceScanControls } from "../workspace/workspace_scan";

export const CAPTURE_OPENED_STATUS = "Captured region opened in editor; scanning automatically.";
export const CAPTURE_OPEN_FAILED = "Could not open the captured region.";

function current_admin_route(): boolean {
  return is_admin_route(window.location.hash, window.location.search);
}

/** The capture status line a lifecycle snapshot gives, or null when it says nothing. */
function shortcut_status_line(snapshot: LifecycleSnapshot): string | null {
  const { error, registered, shortcut } = snapshot.shortcutStatus;
  if (typeof error === "string" && error) return error;
  return registered ? `Capture shortcut registered: ${shortcut}.` : null;
}

/** A capture held back while the gate is up, with the intake it belongs to: a change of account ends both. */
interface QueuedCapture {
  file: File;
  intake: IntakeTicket;
}

function replace_fragment_with_home(): void {
  const { pathname, search } = window.location;
  window.history.replaceState(window.history.state, "", `${pathname}${search}#home`);
}

export function AppShell() {
  const isDesktop = is_desktop_app();
  const auth = useAccountState(isDesktop);
  const { accessRequired, clientConfig, profile, loading } = auth;

  const [desktopLifecycle, setDesktopLifecycle] = useState<LifecycleSnapshot>(default_lifecycle_snapshot);
  const [captureStatus, setCaptureStatus] = useState("");
  const [queuedCapture, setQueuedCapture] = useState<QueuedCapture | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [accountOpen, setAccountOpen] = useState(false);
  const [updatesOpen, setUpdatesOpen] = useState(false);
  const [adminRoute, setAdminRoute] = useState(current_admin_route);

  const currentConfig = useLatest(clientConfig);
  const [store] = useState(() => create_workspace_store({ maxFileSizeMb: () => max_file_size_mb(currentConfig()) }));
  const [outputServices] = useState(page_output_services);
  const reviewSlots = useReviewSlots(store, outputServices, feature_enabled(clientConfig, "beautification"));
  const inputRef = useRef<HTMLInputElement>(null);
  usePendingAutoScan(store, accessRequired, clientConfig);

  const captureHotkey = desktopLifecycle.settings.captureHotkey;
  const canOpenAdmin =
    !accessRequired && profile !== null && is_admin_role(profile.role) && Boolean(clientConfig?.adminAccess);
  const accountSignedIn = auth.user !== null && !accessRequired;

  useEffect(() => {
    const onPageHide = () => store.dispose();
    window.addEventListener("pagehide", onPageHide);
    return () => window.removeEventListener("pagehide", onPageHide);
  }, [store]);

  const applyLifecycleSnapshot = useCallback((snapshot: LifecycleSnapshot) => {
    setDesktopLifecycle(snapshot);
    const line = shortcut_status_line(snapshot);
    if (line !== null) setCaptureStatus(line);
  }, []);

  // Whatever the previous account left goes with it: its image and everything made from
  // it, a capture held back behind its gate, its notices and its open dialogs.
  const accountId = auth.user?.id ?? null;
  const shownAccount = useRef(accountId);
  useEffect(() => {
    const previous = shownAccount.current;
    shownAccount.current = accountId;
    if (previous === null || previous === accountId) return;
    store.clear();
    setQueuedCapture(null);
    setCaptureStatus(shortcut_status_line(desktopLifecycle) ?? "");
    setSettingsOpen(false);
    setAccountOpen(false);
    setUpdatesOpen(false);
  }, [accountId, store, desktopLifecycle]);

  const currentAccessRequired = useLatest(accessRequired);

  // A capture that comes in after the account changed goes nowhere.
  const openPendingCapture = useCallback(async () => {
    const intake = store.begin_intake();
    const opened: { outcome?: Promise<IntakeOutcome> } = {};
    try {
      const result = await pick_up_pending_capture({
        takePendingCapture: () => take_pending_capture_file(),
        accessRequired: currentAccessRequired(),
        queueCapture: (file) => {
          if (intake.current()) setQueuedCapture({ file, intake });
        },
        openInEditor: (file) => {
          if (!intake.current()) return;
          setSettingsOpen(false);
          opened.outcome = intake.add_screenshot(file, { autoScan: true });
        },
      });
      if (result !== "opened" || !opened.outcome) return;
      const outcome = await opened.outcome;
      if (outcome.status === "accepted") setCaptureStatus(CAPTURE_OPENED_STATUS);
      else if (outcome.status === "refused") setCaptureStatus(outcome.message);
    } catch (error) {
      if (!intake.current()) return;
      const message = error_message_of(error, CAPTURE_OPEN_FAILED, ERROR_OBJECTS_ONLY);
      setCaptureStatus(message);
      store.update({ pageError: message });
    }
  }, [store, currentAccessRequired]);

  useEffect(() => {
    if (!isDesktop) return undefined;
    let active = true;
    fetch_lifecycle_state().then(
      (snapshot) => {
        if (active) applyLifecycleSnapshot(snapshot);
      },
      () => undefined,
    );
    // eslint-disable-next-line react-hooks/set-state-in-effect -- the state is set when the native side answers
    void openPendingCapture();
    return () => {
      active = false;
    };
  }, [isDesktop, accessRequired, applyLifecycleSnapshot, openPendingCapture]);

  // Subscribed once for the page's life: a subscription made again as the gate falls would
  // drop an event that arrives before the native side has answered it (the tray's
  // "Settings" chosen while the stored sign-in is still being verified).
  useEffect(() => {
    if (!isDesktop) return undefined;
    const subscriptions: Array<[string, NativeHandler]> = [
      ["snapveil:captured-region", () => void openPendingCapture()],
      ["snapveil:lifecycle-updated", (payload) => applyLifecycleSnapshot(payload as LifecycleSnapshot)],
      ["snapveil:open-settings", () => setSettingsOpen(true)],
      [
        "snapveil:capture-error",
        (payload) => {
          const text = typeof payload === "string" ? payload : String(payload ?? "");
          setCaptureStatus(text);
          store.update({ pageError: text });
        },
      ],
    ];
    return subscribe_native_events(subscriptions);
  }, [isDesktop, applyLifecycleSnapshot, openPendingCapture, store]);

  useEffect(() => {
    if (!queuedCapture || accessRequired) return;
    // eslint-disable-next-line react-hooks/set-state-in-effect -- takes the queued capture out as it hands it to the store
    setQueuedCapture(null);
    void queuedCapture.intake.add_screenshot(queuedCapture.file, { autoScan: true });
  }, [queuedCapture, accessRequired]);

  useEffect(() => {
    const track = () => setAdminRoute(current_admin_route());
    window.addEventListener("hashchange", track);
    window.addEventListener("popstate", track);
    return () => {
      window.removeEventListener("hashchange", track);
      window.removeEventListener("popstate", track);
    };
  }, []);

  useEffect(() => {
    if (!adminRoute || loading || canOpenAdmin) return;
    // eslint-disable-next-line react-hooks/set-state-in-effect -- leaves the console together with its address
    setAdminRoute(false);
    if (address_mentions_admin(window.location.hash, window.location.search)) replace_fragment_with_home();
  }, [adminRoute, loading, canOpenAdmin]);

  // What the page holds, for the program to know when it rests.
  const holdsImage =
    useSyncExternalStore(store.subscribe, () => store.get().activeScreenshot !== null) || queuedCapture !== null;
  const holding = holdsImage || loading || accessRequired || adminRoute || settingsOpen || accountOpen || updatesOpen;
  useEffect(() => {
    report_page_holding(holding, holdsImage).catch(() => undefined);
  }, [holding, holdsImage]);

  usePasteIntake({ store, accessRequired, readDesktopClipboard: isDesktop ? read_clipboard_screenshot : null });
  useDesktopDrop({ store, readFile: read_screenshot_file, enabled: isDesktop && !accessRequired });

  const openAdminConsole = () => {
    if (!canOpenAdmin) return;
    window.location.hash = "#/admin";
    setAdminRoute(true);
  };
  const closeAdminConsole = () => {
    replace_fragment_with_home();
    setAdminRoute(false);
  };
  // The console shows nothing of a failed sign-out; the account state keeps its message until
  // a sign-out succeeds, and the account dialog shows it. So a sign-out from the console that
  // fails leaves the console for the workspace with that dialog open: the account is still
  // signed in, and says so.
  const signOutFromConsole = async () => {
    try {
      await auth.signOut();
    } catch (failure) {
      closeAdminConsole();
      setAccountOpen(true);
      throw failure;
    }
  };

  const captureScreenRegion = async () => {
    if (!isDesktop) {
      setCaptureStatus("Screen capture is available only in the desktop app.");
      setSettingsOpen(true);
      return;
    }
    setCaptureStatus("");
    setSettingsOpen(false);
    try {
      await request_region_capture();
    } catch (error) {
      const message = error_message_of(error, "The desktop session could not capture the desktop.", ERROR_OBJECTS_ONLY);
      setCaptureStatus(message);
      store.update({ pageError: message });
    }
  };
  const changeDesktopSettings = async (settings: DesktopSettings) => {
    setCaptureStatus("Updating desktop shortcut and background settings…");
    try {
      applyLifecycleSnapshot(await request_settings_update(settings));
    } catch (error) {
      setCaptureStatus(error_message_of(error, "Could not update desktop settings.", ERROR_OBJECTS_ONLY));
    }
  };
  const changeCaptureHotkey = (hotkey: string) =>
    changeDesktopSettings({ ...desktopLifecycle.settings, captureHotkey: hotkey });

  const dismissAnnouncement = (id: string) => {
    mark_announcement(id, true).then(
      () => auth.refreshClientConfig(),
      () => undefined,
    );
  };

  let screen;
  if (accessRequired) {
    screen = (
      <AccountDialog
        auth={auth}
        isDesktop={isDesktop}
        isGate
        onClose={() => undefined}
        contactConfigured={false}
        onContact={() => undefined}
        onOpenAdminConsole={openAdminConsole}
      />
    );
  } else if (adminRoute && canOpenAdmin && profile && clientConfig?.adminAccess) {
    screen = (
      <AdminConsole
        adminEmail={profile.email}
        adminRole={clientConfig.adminAccess.role}
        permissions={clientConfig.adminAccess.permissions}
        onBackToEditor={closeAdminConsole}
        onSignOut={signOutFromConsole}
        onConfigChanged={async () => {
          await auth.refreshClientConfig();
        }}
      />
    );
  } else {
    screen = (
      <>
        <WorkspacePage
          {...reviewSlots}
          clientConfig={clientConfig}
          bannerAnnouncement={banner_announcement(clientConfig)}
          onDismissAnnouncement={dismissAnnouncement}
          topBar={{
            canOpenAdmin,
            signedIn: auth.user !== null,
            unreadCount: unread_announcement_count(clientConfig),
            onOpenAdmin: openAdminConsole,
            onOpenUpdates: () => setUpdatesOpen(true),
            onOpenAccount: () => setAccountOpen(true),
            onOpenSettings: () => setSettingsOpen(true),
          }}
          inputRef={inputRef}
          scanControls={<WorkspaceScanControls clientConfig={clientConfig} />}
          onChoose={isDesktop ? () => void choose_screenshot(store, choose_screenshot_file) : undefined}
        />
        {settingsOpen ? (
          <SettingsDialog
            isDesktop={isDesktop}
            captureHotkey={captureHotkey}
            captureStatus={captureStatus}
            desktopLifecycle={desktopLifecycle}
            onCapture={() => void captureScreenRegion()}
            onHotkeyChange={(hotkey) => void changeCaptureHotkey(hotkey)}
            onUpdateDesktopSettings={(settings) => void changeDesktopSettings(settings)}
            onExitApp={() => void request_exit()}
            onClose={() => setSettingsOpen(false)}
            onAccountOpen={() => {
              setSettingsOpen(false);
              setAccountOpen(true);
            }}
            accountServicesConfigured={auth.configured}
            accountSignedIn={accountSignedIn}
            contactConfigured={false}
          />
        ) : null}
        {accountOpen ? (
          <AccountDialog
            auth={auth}
            isDesktop={isDesktop}
            isGate={false}
            onClose={() => setAccountOpen(false)}
            contactConfigured={false}
            onContact={() => undefined}
            onOpenAdminConsole={openAdminConsole}
          />
        ) : null}
        {updatesOpen ? (
          <UpdatesDialog
            config={clientConfig}
            onClose={() => setUpdatesOpen(false)}
            onRefreshConfig={async () => {
              await auth.refreshClientConfig();
            }}
          />
        ) : null}
      </>
    );
  }

  return (
    <WorkspaceProvider store={store}>
      <div className="app-shell">{screen}</div>
    </WorkspaceProvider>
  );
}
