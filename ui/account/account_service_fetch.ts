// The fetch that the account service's client makes every request with. Each request has a
// time limit for its whole answer, and a request that reaches no service, or is not answered
// in time, fails with the page's own error whatever the browser engine calls the failure.
import { ServiceNotReachedError } from "./service_unreachable";

/**
 * Well beyond what a working service takes: all of a request's waits end within 5 s there,
 * and its password work (at most two argon2id runs, about a third of a second of a processor
 * each) comes on top, which a busy machine stretches many times over; a load balancer in
 * front gives a node 10 s before it answers for it. The client library's renewal of a
 * session, which it tries again for up to 30 s, then also ends after one request.
 *
 * A renewal whose answer is lost this way is sent again with the same token once the
 * library's wait after a failed renewal (60 s) has passed, at its next tick or the gate's
 * next try (RETRY_LONGEST_MS): within 150 s of its use, its tries of up to 30 s and this
 * limit on the last of them included. The account service takes such a token for a retry
 * within its retry interval (`kRefreshRetrySeconds` in service/src/accounts/auth_sessions.h,
 * 300 s): a longer limit needs a longer interval there.
 */
export const REQUEST_TIME_LIMIT_MS = 30_000;

/** Statuses whose reply carries no body. */
const WITHOUT_BODY = new Set([204, 205, 304]);

/** A fetch whose requests end within `limitMs`, failing with `ServiceNotReachedError` when they reach nothing. */
export function limited_fetch(limitMs = REQUEST_TIME_LIMIT_MS): typeof fetch {
  return async (input, init) => {
    const limit = new AbortController();
    const timer = setTimeout(() => limit.abort(), limitMs);
    const own = init?.signal;
    const signal = own ? AbortSignal.any([own, limit.signal]) : limit.signal;
    try {
      const reply = await fetch(input, { ...init, signal });
      // The body is read here, under the limit: a reply that stops half-way is no answer either.
      const body = WITHOUT_BODY.has(reply.status) ? null : await reply.arrayBuffer();
      return new Response(body, { status: reply.status, statusText: reply.statusText, headers: reply.headers });
    } catch (error) {
      // A request its caller called off stays the caller's.
      if (own?.aborted) throw error;
      throw new ServiceNotReachedError(error);
    } finally {
      clearTimeout(timer);
    }
  };
}
