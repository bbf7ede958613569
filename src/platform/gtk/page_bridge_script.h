#pragma once
// The page bridge's own script (page_bridge.js, linked into the program as text) and the
// addresses on our scheme that the bridge serves.

#include <string>

namespace snapveil::platform::gtk {

inline constexpr const char* kBridgeMessageHandler = "snapveil";
inline constexpr const char* kRawReplyPrefix = "/__snapveil/reply/";
inline constexpr const char* kUploadPrefix = "/__snapveil/upload";

/** The script as a web view runs it: page_bridge.js called with its settings as JSON data. */
std::string page_bridge_script();

}  // namespace snapveil::platform::gtk
