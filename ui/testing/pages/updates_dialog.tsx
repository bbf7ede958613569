// Shows the updates dialog with the page's stylesheet and a configuration given by the
// test; its requests go through the real account client to the service address the
// page was built with. `open` starts a fresh dialog, `update` hands the open one a
// reloaded configuration; `closed` and `refreshes` count its calls of its two actions.
import "../../styles/app.css";
import { createRoot } from "react-dom/client";
import type { ClientConfig } from "../../account/client_config";
import { UpdatesDialog, type UpdatesTab } from "../../account/updates_dialog";

const root = createRoot(document.getElementById("root")!);
let opened = 0;
let initialTab: UpdatesTab | undefined;

const snapveilUpdates = {
  closed: 0,
  refreshes: 0,
  open(config: ClientConfig | null, tab?: UpdatesTab) {
    opened += 1;
    initialTab = tab;
    snapveilUpdates.update(config);
  },
  update(config: ClientConfig | null) {
    root.render(
      <UpdatesDialog
        key={opened}
        config={config}
        initialTab={initialTab}
        onClose={() => {
          snapveilUpdates.closed += 1;
        }}
        onRefreshConfig={async () => {
          snapveilUpdates.refreshes += 1;
        }}
      />,
    );
  },
};

declare global {
  interface Window {
    snapveilUpdates: typeof snapveilUpdates;
  }
}

window.snapveilUpdates = snapveilUpdates;
