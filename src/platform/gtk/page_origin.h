#pragma once
// The page's origin, snapveil://localhost: one web context for every web view with a
// persistent data folder, the custom scheme (secure, CORS-enabled) that serves the
// packaged assets, and the routes other parts of the shell add to it.

#include <webkit2/webkit2.h>

#include <string>

#include "config/asset_table.h"
#include "platform/gtk/page_extensions.h"

namespace snapveil::platform::gtk {

inline constexpr const char* kPageScheme = "snapveil";

class PageOrigin {
 public:
  /** `identifier` names the web data folders under the user's XDG data and cache folders. */
  PageOrigin(config::AssetTable assets, std::string content_security_policy, const PageExtensions& extensions,
             const std::string& identifier);
  PageOrigin(const PageOrigin&) = delete;
  PageOrigin& operator=(const PageOrigin&) = delete;

  WebKitWebContext* web_context() const { return context_; }

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  void serve(WebKitURISchemeRequest* request) const;

  config::AssetTable assets_;
  std::string content_security_policy_;
  const PageExtensions& extensions_;
  WebKitWebContext* context_ = nullptr;
};

}  // namespace snapveil::platform::gtk
