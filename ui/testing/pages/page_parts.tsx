// Parts of the main window that the workspace page in a plain browser does not reach, each
// alone with the page's stylesheet: the banners and the signed-in top bar, the settings
// dialog as the desktop program and the browser preview show it, the account dialog signed out and signed in
// with an error line, the updates dialog, and finding cards of every risk with a
// low-confidence one. `showPagePart` renders one of them.
import "../../styles/app.css";
import { createRoot } from "react-dom/client";
import { AccountDialog } from "../../account/account_dialog";
import type { ClientConfig } from "../../account/client_config";
import { UpdatesDialog } from "../../account/updates_dialog";
import { AnnouncementBanner, MaintenanceBanner, TopBar } from "../../app/page_layout";
import type { Finding } from "../../detection/findings";
import { ReviewPanel } from "../../workspace/review/review_panel";
import { SettingsDialog } from "../../settings/settings_dialog";
import { account_state_fixture, profile_fixture } from "../account_state_fixture";
import { CLIENT_CONFIG_FIXTURE } from "../client_config_fixture";

const root = createRoot(document.getElementById("root")!);
const nothing = () => undefined;

const SETTINGS_ACTIONS = {
  onCapture: nothing,
  onHotkeyChange: nothing,
  onUpdateDesktopSettings: nothing,
  onExitApp: nothing,
  onClose: nothing,
  onAccountOpen: nothing,
  contactConfigured: false,
};

const CONFIG: ClientConfig = { ...CLIENT_CONFIG_FIXTURE, policy: { maintenanceMode: true, maintenanceMessage: "" } };

const box = { x: 10, y: 20, width: 200, height: 18 };
const FINDINGS: Finding[] = [
  {
    id: "f1",
    text: "sk_live_51HxY2eZvKYlo2C",
    categories: ["api_key"],
    risk: "high",
    reason: "API key pattern",
    box,
    confidence: 93,
    source: ["ocr_rules"],
  },
  {
    id: "f2",
    text: "mara@northwind.example",
    categories: ["email"],
    risk: "medium",
    reason: "Email address pattern",
    box,
    confidence: 41,
    source: ["ocr_rules"],
  },
  {
    id: "f3",
    text: "3f2b8c1e-9a4d-4e6b-8c2f-1d7a5b9e0c44",
    categories: ["uuid"],
    risk: "low",
    reason: "UUID/GUID may identify an account or resource",
    box,
    confidence: 88,
    source: ["ocr_rules"],
  },
];

const PARTS = {
  frame: () => (
    <>
      <MaintenanceBanner config={CONFIG} />
      <AnnouncementBanner announcement={CONFIG.announcements![0]} onDismiss={nothing} />
      <TopBar
        canOpenAdmin
        signedIn
        unreadCount={1}
        onOpenAdmin={nothing}
        onOpenUpdates={nothing}
        onOpenAccount={nothing}
        onOpenSettings={nothing}
      />
    </>
  ),
  settings: () => (
    <SettingsDialog
      {...SETTINGS_ACTIONS}
      isDesktop
      captureHotkey="Ctrl+Alt+K"
      captureStatus="Shortcut Ctrl+Alt+K could not register: it is in use."
      desktopLifecycle={{
        settings: { captureHotkey: "Ctrl+Alt+K", closeToTray: true, minimizeToTray: false, launchAtStartup: false },
        shortcutStatus: { shortcut: "Ctrl+Alt+K", registered: true, error: null },
        startupSupported: true,
      }}
      accountServicesConfigured
      accountSignedIn
    />
  ),
  settingsPreview: () => (
    <SettingsDialog
      {...SETTINGS_ACTIONS}
      isDesktop={false}
      captureHotkey="Ctrl+Shift+F10"
      captureStatus=""
      accountServicesConfigured={false}
      accountSignedIn={false}
    />
  ),
  account: () => (
    <AccountDialog
      auth={account_state_fixture({
        user: { id: "u1", email: "alice@snapveil.invalid" },
        profile: profile_fixture(),
        error: "The account service could not be reached.",
      })}
      isDesktop
      isGate={false}
      onClose={nothing}
      contactConfigured={false}
      onContact={nothing}
    />
  ),
  signIn: () => (
    <AccountDialog
      auth={account_state_fixture()}
      isDesktop
      isGate={false}
      onClose={nothing}
      contactConfigured={false}
      onContact={nothing}
    />
  ),
  findings: () => (
    <ReviewPanel
      detections={FINDINGS}
      reviewStates={{}}
      onReview={nothing}
      onLocate={nothing}
      onAdjustBox={nothing}
      onChangeCategory={nothing}
    />
  ),
  updates: () => <UpdatesDialog config={CONFIG} onClose={nothing} onRefreshConfig={async () => undefined} />,
};

declare global {
  interface Window {
    showPagePart: (name: keyof typeof PARTS) => void;
  }
}

window.showPagePart = (name) => root.render(PARTS[name]());
