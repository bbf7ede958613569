#pragma once
// Routes one parsed request to the service's endpoints and builds the reply in the error
// shape each client expects: the auth shape under /auth/v1, PostgREST's under /rest/v1,
// {"error": ...} under /functions/v1. Client faults are 4xx; internal failures a bare 500.

#include <string>

#include "common/work_steps.h"
#include "http/client_address.h"
#include "http/cors_policy.h"
#include "http/http_types.h"
#include "service_context.h"

namespace snapveil::service {

struct RouterOptions {
  CorsPolicy cors;
  /** Peers whose X-Forwarded-For names the client (a load balancer); empty: none trusted. */
  TrustedProxies trusted_proxies;
};

/** Where a request's work runs: on the network thread at once (it needs no database, or takes
 *  its turns of the database as steps of its own), on the database threads, or as the readiness
 *  check (GET /auth/v1/ready). */
enum class RequestWork { at_once, database, readiness };
RequestWork work_of(const HttpRequest& request);

/** The reply to the request of the client (as client_address tells it), at once or after the
 *  steps of its work. */
Steps<HttpResponse> route_request(ServiceContext& context, const RouterOptions& options, const HttpRequest& request,
                                  const std::string& client);

/** 503 in the error shape of the request's path, for a request whose time ran out while it waited for a turn. */
HttpResponse busy_response(const RouterOptions& options, const HttpRequest& request);

/** 429 with Retry-After in the error shape of the request's path, for a client whose line of
 *  requests waiting for a turn is full. */
HttpResponse crowded_response(const RouterOptions& options, const HttpRequest& request);

/** The readiness check's reply: 200 while the node reaches its database, else 503 with the reason. */
HttpResponse readiness_response(const RouterOptions& options, const HttpRequest& request, const Done& ready);

/** A reply for a request the server refused before routing (too large, malformed). */
HttpResponse refusal_response(const RouterOptions& options, const HttpRequest& request, unsigned status,
                              std::string_view message);

}  // namespace snapveil::service
