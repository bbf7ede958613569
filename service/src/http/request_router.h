#pragma once
// Routes one parsed request to the service's endpoints and builds the reply in the error
// shape each client expects: the auth shape under /auth/v1, PostgREST's under /rest/v1,
// {"error": ...} under /functions/v1. Client faults are 4xx; internal failures a bare 500.

#include <string>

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

HttpResponse route_request(ServiceContext& context, const RouterOptions& options, const HttpRequest& request,
                           const std::string& peer_address);

/** A reply for a request the server refused before routing (too large, malformed). */
HttpResponse refusal_response(const RouterOptions& options, const HttpRequest& request, unsigned status,
                              std::string_view message);

}  // namespace snapveil::service
