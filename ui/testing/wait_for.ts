import { vi } from "vitest";
import { WAIT_LIMIT_MS } from "./wait_limit";

/** vi.waitFor within the page tests' wait limit: the check is tried again until it passes. */
export function wait_for<T>(check: () => T | Promise<T>): Promise<T> {
  return vi.waitFor(check, { timeout: WAIT_LIMIT_MS });
}
