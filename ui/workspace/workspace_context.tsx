// React access to the page's one workspace store (see workspace_state.ts).
import { createContext, useContext, useSyncExternalStore, type ReactNode } from "react";
import type { WorkspaceState, WorkspaceStore } from "./workspace_state";

const WorkspaceStoreContext = createContext<WorkspaceStore | null>(null);

export function WorkspaceProvider({ store, children }: { store: WorkspaceStore; children: ReactNode }) {
  return <WorkspaceStoreContext.Provider value={store}>{children}</WorkspaceStoreContext.Provider>;
}

export function useWorkspaceStore(): WorkspaceStore {
  const store = useContext(WorkspaceStoreContext);
  if (!store) throw new Error("The workspace store is used outside its provider.");
  return store;
}

/** The current workspace state; the component re-renders on every change. */
export function useWorkspace(): WorkspaceState {
  const store = useWorkspaceStore();
  return useSyncExternalStore(store.subscribe, store.get);
}
