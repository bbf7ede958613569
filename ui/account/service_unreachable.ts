// What the page says of a request that did not reach the account service, in its own words
// rather than the client library's or the browser engine's (Chromium calls it "Failed to
// fetch", WebKit "Load failed"), and how it knows such a request by what it is.
import { FunctionsFetchError, isAuthRetryableFetchError } from "@supabase/supabase-js";

const CANNOT_BE_REACHED = "The Snapveil account service cannot be reached";

/** A request that reached no service: an account or admin request fails with this. */
export const SERVICE_NOT_REACHED = `${CANNOT_BE_REACHED}.`;

/** The sign-in gate's alert, which keeps the stored session and tries again by itself. */
export const SERVICE_UNREACHABLE = `${CANNOT_BE_REACHED}; Snapveil keeps your sign-in and tries again.`;

/** A request that reached no service, or got no whole answer within the page's time limit. */
export class ServiceNotReachedError extends Error {
  constructor(cause?: unknown) {
    super(SERVICE_NOT_REACHED, { cause });
    this.name = "ServiceNotReachedError";
  }
}

/**
 * True when a request did not reach the account service, or a gateway before it answered
 * that the service is unavailable: the page's own failure, or the client library's wrapping
 * of a request that failed (its retryable fetch failure, its function call that could not be
 * sent). Nothing is known then about the session.
 */
export function is_service_unreachable(failure: unknown): boolean {
  return (
    failure instanceof ServiceNotReachedError ||
    failure instanceof FunctionsFetchError ||
    isAuthRetryableFetchError(failure)
  );
}
