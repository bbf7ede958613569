#pragma once
// Which web origins may call the service from a page, and the headers that say so. No
// reply ever allows credentials (cookies): the client sends its token in a header.

#include <string>
#include <string_view>
#include <vector>

namespace snapveil::service {

class CorsPolicy {
 public:
  /** The page's own origin and the browser preview's loopback origins, plus the given ones. */
  explicit CorsPolicy(std::vector<std::string> extra_origins = {});

  bool allows(std::string_view origin) const;

  /** Request headers the client library sends. */
  static std::string_view allowed_headers();
  static std::string_view allowed_methods();

 private:
  std::vector<std::string> origins_;
};

}  // namespace snapveil::service
