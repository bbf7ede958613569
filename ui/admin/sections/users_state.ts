// The users panel's fields and selection, held by the console for as long as it is open,
// and the account filter.
import { useMemo, useState } from "react";
import type { AccountStatus, ManagedAccount } from "../admin_records";

export type StatusFilter = "all" | AccountStatus;

/** Accounts that pass the status filter and whose e-mail, user name or id contains the search. */
export function filter_accounts(
  accounts: readonly ManagedAccount[],
  search: string,
  status: StatusFilter,
): ManagedAccount[] {
  const query = search.trim().toLowerCase();
  return accounts.filter((account) => {
    if (status !== "all" && account.accountStatus !== status) return false;
    if (!query) return true;
    return [account.email, account.username ?? "", account.id].some((text) =>
      (text ?? "").toLowerCase().includes(query),
    );
  });
}

export function useUsersPanel(accounts: ManagedAccount[]) {
  const [newAccountName, setNewAccountName] = useState("");
  const [newAccountRole, setNewAccountRole] = useState("user");
  const [accountSearch, setAccountSearch] = useState("");
  const [statusFilter, setStatusFilter] = useState<StatusFilter>("all");
  const [selectedAccountId, setSelectedAccountId] = useState<string | null>(null);
  const [statusReason, setStatusReason] = useState("");
  const [noteDraft, setNoteDraft] = useState("");

  const filteredAccounts = useMemo(
    () => filter_accounts(accounts, accountSearch, statusFilter),
    [accounts, accountSearch, statusFilter],
  );
  const selectedAccount = useMemo(
    () => accounts.find((account) => account.id === selectedAccountId) ?? null,
    [accounts, selectedAccountId],
  );

  // Another account, or a reload of the list, brings back the stored note.
  const [noteSource, setNoteSource] = useState(selectedAccount);
  if (selectedAccount !== noteSource) {
    setNoteSource(selectedAccount);
    if (selectedAccount) setNoteDraft(selectedAccount.adminNotes ?? "");
  }

  return {
    newAccountName,
    setNewAccountName,
    newAccountRole,
    setNewAccountRole,
    accountSearch,
    setAccountSearch,
    statusFilter,
    setStatusFilter,
    selectedAccountId,
    setSelectedAccountId,
    statusReason,
    setStatusReason,
    noteDraft,
    setNoteDraft,
    filteredAccounts,
    selectedAccount,
  };
}

export type UsersPanelState = ReturnType<typeof useUsersPanel>;
