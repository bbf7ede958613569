// What the page says of a request that did not reach the account service, in its own words
// rather than the client library's (which name the hosted service the library was made for).
const CANNOT_BE_REACHED = "The Snapveil account service cannot be reached";

/** A request that reached no service: an account or admin request fails with this. */
export const SERVICE_NOT_REACHED = `${CANNOT_BE_REACHED}.`;

/** The sign-in gate's alert, which keeps the stored session and tries again by itself. */
export const SERVICE_UNREACHABLE = `${CANNOT_BE_REACHED}; Snapveil keeps your sign-in and tries again.`;
