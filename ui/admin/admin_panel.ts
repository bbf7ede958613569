// What every panel of the console receives from it: the loaded data, the admin's rights,
// and the console's runner and confirmation for actions.
import type { Dispatch, SetStateAction } from "react";
import type { AdminData } from "./admin_records";

export type AdminAction = () => Promise<void>;

export interface AdminPanelProps {
  data: AdminData;
  setData: Dispatch<SetStateAction<AdminData>>;
  permissions: readonly string[];
  isGlobalAdmin: boolean;
  busy: boolean;
  /** Runs an action under `busy`, then reloads the section and reports the outcome. */
  runAction: (action: AdminAction, successText: string) => Promise<void>;
  /** Asks first; a confirmed action reports "Action completed.". */
  askConfirmation: (title: string, body: string, action: AdminAction) => void;
  /** Shows a freshly issued temporary password once. */
  issuePassword: (target: string, password: string) => void;
}
