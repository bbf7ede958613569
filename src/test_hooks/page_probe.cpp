/*
 * Wires an environment-driven probe into one web view. A heap-held Probe carries the folder and
 * the view's label, and two signal handlers share it. When a page finishes loading, the label
 * picks the script file that runs in the page, and page messages go to the log file with the same
 * label. Nothing is installed when the variable is unset or empty.
 */
#include "test_hooks/page_probe.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace snapveil::test_hooks {
namespace {

struct Probe {
  std::filesystem::path folder;
  std::string label;
};

void on_probe_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  // The file is reopened in append mode for each message, so lines from every load pile up in one
  // log; a null string from the engine writes an empty line.
  std::ofstream(probe->folder / (probe->label + ".log"), std::ios::app) << (text ? text : "") << '\n';
  g_free(text);
}

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* probe = static_cast<Probe*>(data);
  std::ifstream file(probe->folder / (probe->label + ".js"));
  if (!file) return;
  std::stringstream script;
  script << file.rdbuf();
  std::string source = script.str();
  webkit_web_view_evaluate_javascript(web_view, source.c_str(), static_cast<gssize>(source.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace

void install_test_probe(const platform::gtk::WebViewSetup& setup) {
  const char* folder = std::getenv("SNAPVEIL_TEST_PROBE");
  if (!folder || !*folder) return;
  auto* probe = new Probe{folder, setup.label};
  webkit_user_content_manager_register_script_message_handler(setup.content_manager, "snapveilProbe");
  g_signal_connect(setup.content_manager, "script-message-received::snapveilProbe", G_CALLBACK(on_probe_message),
                   probe);
  g_signal_connect(setup.web_view, "load-changed", G_CALLBACK(on_load_changed), probe);
}

}  // namespace snapveil::test_hooks
