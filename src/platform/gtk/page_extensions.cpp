/*
 * Holds the scheme routes and web-view setup hooks registered for all web views. route_for scans
 * every route and keeps the longest matching prefix, so a broader prefix never shadows a more
 * specific one; on equal lengths the first registered wins. set_up_web_view runs each hook in
 * registration order.
 */
#include "platform/gtk/page_extensions.h"

#include "platform/navigation_policy.h"

namespace snapveil::platform::gtk {

void PageExtensions::add_scheme_route(std::string prefix, SchemeRoute route) {
  routes_.emplace_back(std::move(prefix), std::move(route));
}

void PageExtensions::add_web_view_setup(WebViewSetupHook hook) { setups_.push_back(std::move(hook)); }

const SchemeRoute* PageExtensions::route_for(std::string_view path) const {
  const std::pair<std::string, SchemeRoute>* best = nullptr;
  for (const auto& route : routes_) {
    if (path.starts_with(route.first) && (!best || route.first.size() > best->first.size())) best = &route;
  }
  return best ? &best->second : nullptr;
}

void PageExtensions::set_up_web_view(const WebViewSetup& setup) const {
  for (const auto& hook : setups_) hook(setup);
}

bool shows_own_page(WebKitWebView* web_view) {
  const char* uri = web_view ? webkit_web_view_get_uri(web_view) : nullptr;
  return uri && is_own_page_uri(uri);
}

}  // namespace snapveil::platform::gtk
