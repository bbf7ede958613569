#include "platform/navigation_policy.h"

#include <gtest/gtest.h>

namespace snapveil::platform {
namespace {

TEST(NavigationPolicy, OnlyOwnPagesLoadInAWebView) {
  for (const char* uri : {"snapveil://localhost/index.html", "snapveil://localhost/index.html?overlay=2",
                          "snapveil://localhost", "snapveil://localhost/#/admin"}) {
    EXPECT_EQ(decide_navigation({.uri = uri}), NavigationDecision::allow) << uri;
  }
  // Each of these must be refused: a host that only begins with localhost, a port, another host,
  // other schemes, and the scheme in upper case. A match needs exactly the lower-case scheme and
  // the host localhost.
  for (const char* uri : {"https://example.com/", "snapveil://localhost.example.com/", "snapveil://localhost:8080/",
                          "snapveil://other/index.html", "file:///etc/passwd", "about:blank", "data:text/html,hi",
                          "javascript:alert(1)", "SNAPVEIL://localhost/"}) {
    EXPECT_EQ(decide_navigation({.uri = uri}), NavigationDecision::refuse) << uri;
  }
}

TEST(NavigationPolicy, LinksForANewWindowGoToTheSystemHandler) {
  NavigationRequest blank{.uri = "https://example.com/", .link_click = true, .new_window = true, .mouse_button = 1};
  EXPECT_EQ(decide_navigation(blank), NavigationDecision::open_externally);
  // Unlike the own-page check, an upper-case HTTPS scheme still goes out, and so do mailto and
  // tel.
  for (const char* uri : {"http://example.com", "HTTPS://example.com", "mailto:a@example.com", "tel:+123"}) {
    NavigationRequest request = blank;
    request.uri = uri;
    EXPECT_EQ(decide_navigation(request), NavigationDecision::open_externally) << uri;
  }

  // Ctrl or Shift held on a left click sends the link out even without new_window.
  NavigationRequest ctrl{.uri = "https://example.com/", .link_click = true, .mouse_button = 1, .ctrl = true};
  EXPECT_EQ(decide_navigation(ctrl), NavigationDecision::open_externally);
  NavigationRequest shift{.uri = "https://example.com/", .link_click = true, .mouse_button = 1, .shift = true};
  EXPECT_EQ(decide_navigation(shift), NavigationDecision::open_externally);

  struct Case {
    const char* name;
    NavigationRequest request;
  };
  // Alt or Meta held, the middle button, a request that is no link click, a file URI and an own
  // page asked for in a new window must all be refused; none of them is loaded or handed out.
  for (const Case& c : std::vector<Case>{
           {"plain click", {.uri = "https://example.com/", .link_click = true, .mouse_button = 1}},
           {"alt held",
            {.uri = "https://e.com/", .link_click = true, .new_window = true, .mouse_button = 1, .alt = true}},
           {"meta held",
            {.uri = "https://e.com/", .link_click = true, .new_window = true, .mouse_button = 1, .meta = true}},
           {"middle button", {.uri = "https://e.com/", .link_click = true, .new_window = true, .mouse_button = 2}},
           {"not a click", {.uri = "https://e.com/", .new_window = true}},
           {"file scheme", {.uri = "file:///tmp/x", .link_click = true, .new_window = true, .mouse_button = 1}},
           {"own page in new window",
            {.uri = "snapveil://localhost/index.html", .link_click = true, .new_window = true, .mouse_button = 1}},
       }) {
    EXPECT_EQ(decide_navigation(c.request), NavigationDecision::refuse) << c.name;
  }
}

}  // namespace
}  // namespace snapveil::platform
