// The account roles in the order both account panels offer them.
export const ACCOUNT_ROLES = [
  { role: "user", label: "Regular User" },
  { role: "read_only_admin", label: "Read-Only Admin" },
  { role: "support_admin", label: "Support Admin" },
  { role: "global_admin", label: "Global Admin" },
] as const;
