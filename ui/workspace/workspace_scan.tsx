// The local scan wired to the workspace store: the run and cancel actions, the rule that
// starts a pending automatic scan, and the scan controls as the workbench shows them.
import { useEffect, useSyncExternalStore } from "react";
import { useLatest } from "../hooks/use_latest";
import { feature_enabled, type ClientConfig } from "../account/client_config";
import {
  cancel_local_scan,
  run_local_scan,
  type ScanFeatures,
  type ScanHost,
  type ScanStages,
} from "../detection/scan/local_scan";
import { ScanControls } from "../detection/scan/ScanControls";
import { LOCAL_SCAN_STAGES } from "../detection/scan/scan_stages";
import { useWorkspace, useWorkspaceStore } from "./workspace_context";
import type { WorkspaceState, WorkspaceStore } from "./workspace_state";

function scan_features(config: ClientConfig | null): ScanFeatures {
  return {
    qr_barcode_scan: feature_enabled(config, "qr_barcode_scan"),
    face_detection: feature_enabled(config, "face_detection"),
  };
}

export function workspace_scan_host(store: WorkspaceStore, config: () => ClientConfig | null): ScanHost {
  return {
    image: () => store.get().activeScreenshot?.image ?? null,
    ocrStatus: () => store.get().ocrStatus,
    features: () => scan_features(config()),
    advanceRunId: () => {
      const next = store.get().scanRunId + 1;
      store.update({ scanRunId: next });
      return next;
    },
    currentRunId: () => store.get().scanRunId,
    abortController: () => store.get().scanAbort,
    setAbortController: (controller) => store.update({ scanAbort: controller }),
    apply: ({ clearReviewStates, ...patch }) =>
      store.update(clearReviewStates ? { ...patch, reviewStates: {} } : patch),
  };
}

export interface LocalScanActions {
  run(): Promise<void>;
  cancel(): void;
}

export function local_scan_actions(
  store: WorkspaceStore,
  config: () => ClientConfig | null,
  stages: ScanStages = LOCAL_SCAN_STAGES,
): LocalScanActions {
  const host = workspace_scan_host(store, config);
  return { run: () => run_local_scan(host, stages), cancel: () => cancel_local_scan(host) };
}

/** True when the loaded image waits for its automatic scan and may start now. */
export function auto_scan_due(state: WorkspaceState, accessRequired: boolean): boolean {
  const active = state.activeScreenshot;
  return !accessRequired && active !== null && state.pendingAutoScanFile === active.file && state.ocrStatus === "idle";
}

/**
 * Gets the engines ready when an image is opened and lets them go when it is closed, and starts the pending automatic scan
 * whenever the gate, the OCR status or the image allow it.
 */
export function usePendingAutoScan(
  store: WorkspaceStore,
  accessRequired: boolean,
  clientConfig: ClientConfig | null,
  stages: ScanStages = LOCAL_SCAN_STAGES,
): void {
  const config = useLatest(clientConfig);
  const state = useSyncExternalStore(store.subscribe, store.get);
  const due = auto_scan_due(state, accessRequired);
  const opened = state.activeScreenshot?.image ?? null;
  useEffect(() => {
    if (opened) stages.prepare?.(opened, scan_features(config()));
    else stages.release?.();
  }, [opened, stages, config]);
  useEffect(() => {
    if (!auto_scan_due(store.get(), accessRequired)) return;
    store.update({ pendingAutoScanFile: null });
    void local_scan_actions(store, config, stages).run();
  }, [due, accessRequired, store, stages, config]);
}

export function WorkspaceScanControls({
  clientConfig,
  stages = LOCAL_SCAN_STAGES,
}: {
  clientConfig: ClientConfig | null;
  stages?: ScanStages;
}) {
  const store = useWorkspaceStore();
  const state = useWorkspace();
  const config = useLatest(clientConfig);
  const actions = local_scan_actions(store, config, stages);
  return (
    <ScanControls
      ocrStatus={state.ocrStatus}
      ocrProgress={state.ocrProgress}
      ocrError={state.ocrError}
      imageScanMessage={state.imageScanMessage}
      onScan={() => void actions.run()}
      onCancel={actions.cancel}
    />
  );
}
