/*
 * Decides web view navigations: a user's primary-button link click without Alt or Meta that opens
 * elsewhere goes to the external handler when its scheme is http, https, mailto or tel. Any other
 * new-window request is refused, and the rest is allowed only for the application's origin.
 */
#include "platform/navigation_policy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace snapveil::platform {

bool is_own_page_uri(std::string_view uri) {
  if (!uri.starts_with(kPageOrigin)) return false;
  std::string_view rest = uri.substr(kPageOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_external_link(std::string_view uri) {
  size_t colon = uri.find(':');
  // An address without a colon has no scheme and is never external.
  if (colon == std::string_view::npos) return false;
  std::string scheme(uri.substr(0, colon));
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  static constexpr std::array<std::string_view, 4> kSchemes{"http", "https", "mailto", "tel"};
  return std::ranges::find(kSchemes, scheme) != kSchemes.end();
}

NavigationDecision decide_navigation(const NavigationRequest& request) {
  bool opens_elsewhere = request.new_window || request.ctrl || request.shift;
  if (request.link_click && request.mouse_button == 1 && !request.alt && !request.meta && opens_elsewhere &&
      is_external_link(request.uri)) {
    return NavigationDecision::open_externally;
  }
  if (request.new_window) return NavigationDecision::refuse;
  return is_own_page_uri(request.uri) ? NavigationDecision::allow : NavigationDecision::refuse;
}

}  // namespace snapveil::platform
