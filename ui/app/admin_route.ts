// Whether the page address asks for the admin console.

/** "#/admin", "#/admin/..." or "#admin" (trimmed, any case), else an `admin` query parameter. */
export function is_admin_route(fragment: string, query: string): boolean {
  const hash = fragment.trim().toLowerCase();
  if (hash === "#/admin" || hash.startsWith("#/admin/") || hash === "#admin") return true;
  return new URLSearchParams(query).has("admin");
}

/** Whether the address still carries an admin marker that must be cleaned to "#home". */
export function address_mentions_admin(fragment: string, query: string): boolean {
  return fragment.toLowerCase().includes("admin") || query.toLowerCase().includes("admin");
}
