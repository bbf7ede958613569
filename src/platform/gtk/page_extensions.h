#pragma once
// How other parts of the Linux shell extend what every web view gets, without touching
// the window code:
//  - scheme routes: requests to snapveil://localhost<prefix>... (any method, POST bodies
//    included) go to a route instead of the packaged assets. The route owns the request
//    and must finish it (webkit_uri_scheme_request_finish / _finish_with_response /
//    _finish_error), on the main thread, now or later.
//  - web-view setups: run for every web view right after it is created and before it
//    loads its page, with the web view's label and its own WebKitUserContentManager
//    (for user scripts after the shell's bootstrap script, and script-message handlers).
// Register both on the main thread before the first window is created.
//
// Every web view belongs to a window of the same label. The shell's bootstrap script runs
// at document start in the top frame of pages of snapveil://localhost only and defines
// the page's desktop flag object `window.__SNAPVEIL_DESKTOP__` (an empty, non-replaceable
// object); the page bridge's own script fills in `invoke` and `listen` on it. Native
// events are delivered by calling `window.__SNAPVEIL_DESKTOP__.receive_event(name, payload)`
// with the payload already parsed from its JSON text, when that function exists.
// Navigation to any other origin is refused, so a web view only ever shows our page; a
// message handler should still check `shows_own_page` before acting on a message.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace snapveil::platform::gtk {

struct WebViewSetup {
  std::string label;
  WebKitWebView* web_view;
  WebKitUserContentManager* content_manager;
};

using SchemeRoute = std::function<void(WebKitURISchemeRequest* request)>;
using WebViewSetupHook = std::function<void(const WebViewSetup& setup)>;

class PageExtensions {
 public:
  /** `prefix` is a path beginning with "/", e.g. "/__snapveil/raw/". */
  void add_scheme_route(std::string prefix, SchemeRoute route);
  void add_web_view_setup(WebViewSetupHook hook);

  /** The route whose prefix begins `path` (the longest), or none. */
  const SchemeRoute* route_for(std::string_view path) const;
  void set_up_web_view(const WebViewSetup& setup) const;

 private:
  std::vector<std::pair<std::string, SchemeRoute>> routes_;
  std::vector<WebViewSetupHook> setups_;
};

/** True when the web view's top frame shows a page of snapveil://localhost. */
bool shows_own_page(WebKitWebView* web_view);

}  // namespace snapveil::platform::gtk
