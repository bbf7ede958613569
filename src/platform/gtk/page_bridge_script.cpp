#include "platform/gtk/page_bridge_script.h"

#include <nlohmann/json.hpp>

// page_bridge.js with a closing NUL, from the build's generated page_bridge_script.S; the assembly names it.
extern "C" const char snapveil_page_bridge_script[];  // NOLINT(readability-identifier-naming)

namespace snapveil::platform::gtk {

std::string page_bridge_script() {
  nlohmann::ordered_json settings{{"uploadPath", kUploadPrefix}};
  return std::string(snapveil_page_bridge_script) + "(" + settings.dump() + ");";
}

}  // namespace snapveil::platform::gtk
