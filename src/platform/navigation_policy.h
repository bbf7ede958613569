#pragma once
// What a web view may navigate to: only pages of the application's own origin. A link
// the user opens in a new window (target "_blank", or Ctrl/Shift held) with a web, mail
// or phone address goes to the system's default handler instead.

#include <string_view>

namespace snapveil::platform {

inline constexpr std::string_view kPageOrigin = "snapveil://localhost";

struct NavigationRequest {
  std::string_view uri;
  bool link_click = false;    // a click on a link, made by the user
  bool new_window = false;    // the link asks for a new window
  unsigned mouse_button = 0;  // 1 = primary
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
};

enum class NavigationDecision { allow, open_externally, refuse };

NavigationDecision decide_navigation(const NavigationRequest& request);

/** True for snapveil://localhost and every address below it. */
bool is_own_page_uri(std::string_view uri);

/** http, https, mailto and tel addresses, scheme compared case-insensitively. */
bool is_external_link(std::string_view uri);

}  // namespace snapveil::platform
