// Whether the page address asks for the admin console.
export { is_admin_route } from "../account/account_client";

/** Whether the address still carries an admin marker that must be cleaned to "#home". */
export function address_mentions_admin(fragment: string, query: string): boolean {
  return fragment.toLowerCase().includes("admin") || query.toLowerCase().includes("admin");
}
