/*
 * Sends shell events to pages. Names are checked on the calling thread, then delivery is posted to
 * the main thread. There the window host hands over the labelled web views via
 * deliver_when_loaded, and deliver_event runs a short script in each. The script calls the page's
 * receive_event with the parsed payload, but only if the page defines it.
 */
#include "platform/gtk/gtk_event_emitter.h"

#include "platform/gtk/page_extensions.h"

namespace snapveil::platform::gtk {
namespace {

// event and payload come in as named string arguments, not spliced into the source, so neither
// needs escaping.
constexpr const char* kDeliverBody = R"js(
const shell = window.__SNAPVEIL_DESKTOP__;
if (shell && typeof shell.receive_event === "function") shell.receive_event(event, JSON.parse(payload));
)js";

std::expected<void, std::string> check_event(std::string_view event) {
  if (!is_valid_event_name(event)) return std::unexpected("Invalid event name: " + std::string(event) + ".");
  return {};
}

}  // namespace

void deliver_event(WebKitWebView* web_view, const std::string& event, const std::string& payload_json) {
  // Views not showing the program's own page get nothing.
  if (!shows_own_page(web_view)) return;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "event", "s", event.c_str());
  g_variant_dict_insert(&arguments, "payload", "s", payload_json.c_str());
  // The -1 length means the body ends at its NUL; with no callback, script errors go unreported.
  webkit_web_view_call_async_javascript_function(web_view, kDeliverBody, -1, g_variant_dict_end(&arguments), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

std::expected<void, std::string> GtkEventEmitter::emit_to(std::string_view label, std::string_view event,
                                                          std::string_view payload_json) {
  if (auto valid = check_event(event); !valid) return valid;
  // Copied into std::string, since the string_views need not outlive the call.
  main_thread_.post([this, label = std::string(label), event = std::string(event),
                     payload = std::string(payload_json)] {
    windows_.deliver_when_loaded(label, [event, payload](WebKitWebView* view) { deliver_event(view, event, payload); });
  });
  return {};
}

std::expected<void, std::string> GtkEventEmitter::emit_all(std::string_view event, std::string_view payload_json) {
  if (auto valid = check_event(event); !valid) return valid;
  main_thread_.post([this, event = std::string(event), payload = std::string(payload_json)] {
    // Labels are read when the posted task runs, so windows made after emit_all returns but before
    // the task runs are included.
    for (const auto& label : windows_.window_labels()) {
      windows_.deliver_when_loaded(label,
                                   [event, payload](WebKitWebView* view) { deliver_event(view, event, payload); });
    }
  });
  return {};
}

}  // namespace snapveil::platform::gtk
