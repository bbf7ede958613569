// The workspace page as the frame shows it when neither the gate nor the admin console
// is up: banners, top bar, introduction, workbench, error line, result panels, privacy
// note, workflow steps and footer. The workspace's own components plug in through the
// slot props below.
import type { RefObject } from "react";
import { PrivacyNote } from "../account/privacy_note";
import type { Announcement, ClientConfig } from "../account/client_config";
import { Workbench, type WorkspacePageSlots } from "../workspace/workbench";
import { useWorkspace } from "../workspace/workspace_context";
import {
  AnnouncementBanner,
  AppFooter,
  Intro,
  MaintenanceBanner,
  TopBar,
  WorkflowSteps,
  type TopBarProps,
} from "./page_layout";

export interface WorkspacePageProps extends WorkspacePageSlots {
  clientConfig: ClientConfig | null;
  bannerAnnouncement: Announcement | null;
  onDismissAnnouncement: (id: string) => void;
  topBar: TopBarProps;
  inputRef: RefObject<HTMLInputElement>;
  onChoose?: () => void;
}

export function WorkspacePage({
  clientConfig,
  bannerAnnouncement,
  onDismissAnnouncement,
  topBar,
  resultPanels,
  ...workbench
}: WorkspacePageProps) {
  const state = useWorkspace();
  const showPanels = state.ocrResult !== null && state.imageSize.width > 0;
  return (
    <>
      <MaintenanceBanner config={clientConfig} />
      <AnnouncementBanner announcement={bannerAnnouncement} onDismiss={onDismissAnnouncement} />
      <TopBar {...topBar} />
      <main id="home">
        <Intro />
        <Workbench {...workbench} />
        {state.pageError ? (
          <div className="error-message" role="alert">
            {state.pageError}
          </div>
        ) : null}
        {showPanels ? resultPanels : null}
        <PrivacyNote />
        <WorkflowSteps imageLoaded={state.activeScreenshot !== null} ocrDone={state.ocrResult !== null} />
        <AppFooter />
      </main>
    </>
  );
}
