#include "platform/gtk/command_channel.h"

#include <sys/random.h>

#include <cstdio>
#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/invoke_handler.h"
#include "app/page_call_route.h"
#include "common/bounded_json.h"
#include "config/application_context.h"
#include "platform/file_scope.h"
#include "platform/gtk/file_drop.h"
#include "platform/gtk/page_bridge_script.h"
#include "platform/gtk/page_operations.h"
#include "platform/gtk/page_scripts.h"
#include "platform/gtk/secret_credential_store.h"
#include "platform/gtk/test_probe.h"
#include "platform/xdg_autostart.h"

namespace snapveil::platform::gtk {
namespace {

using app::CommandReply;

constexpr size_t kMaxUploadBytes = size_t{512} << 20;
constexpr size_t kMaxPendingBodies = 16;

std::string random_token() {
  unsigned char bytes[16];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got > 0) filled += static_cast<size_t>(got);
  }
  std::string token;
  for (unsigned char b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    token += hex;
  }
  return token;
}

/** A byte body waiting for one request of the web view it belongs to. */
struct PendingBody {
  std::string token;
  WebKitWebView* owner;
  std::vector<uint8_t> bytes;
};

class PendingBodies {
 public:
  std::string put(WebKitWebView* owner, std::vector<uint8_t> bytes) {
    if (bodies_.size() >= kMaxPendingBodies) bodies_.pop_front();
    bodies_.push_back({random_token(), owner, std::move(bytes)});
    return bodies_.back().token;
  }
  std::optional<std::vector<uint8_t>> take(std::string_view token, WebKitWebView* owner) {
    for (auto it = bodies_.begin(); it != bodies_.end(); ++it) {
      if (it->token != token || it->owner != owner) continue;
      auto bytes = std::move(it->bytes);
      bodies_.erase(it);
      return bytes;
    }
    return std::nullopt;
  }
  void forget(WebKitWebView* owner) {
    std::erase_if(bodies_, [owner](const PendingBody& body) { return body.owner == owner; });
  }

 private:
  std::deque<PendingBody> bodies_;
};

void finish_with_bytes(WebKitURISchemeRequest* request, std::vector<uint8_t> bytes, const char* content_type) {
  auto* owned = new std::vector<uint8_t>(std::move(bytes));
  GBytes* data = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                            [](gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); }, owned);
  gint64 size = static_cast<gint64>(g_bytes_get_size(data));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  g_bytes_unref(data);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void finish_refused(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "Not available.");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

/** The one reply of a call, handed to the page at most once. */
class Replier {
 public:
  Replier(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~Replier() {
    if (reply_) send_text("e" + nlohmann::json("The desktop app dropped the call.").dump());
    g_object_unref(context_);
  }
  void send_text(const std::string& text) {
    if (!reply_) return;
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

class PageBridge {
 public:
  PageBridge(GtkDesktopShell& shell, app::AppHandle app)
      : shell_(shell), app_(std::move(app)), tables_(config::build_permission_tables()), operations_(scope_) {
    if (!app_.credentials) app_.credentials = std::make_shared<SecretCredentialStore>(config::kIdentifier);
    if (!app_.startup) app_.startup = std::make_shared<XdgAutostart>();
    shell.page_extensions().add_web_view_setup([this](const WebViewSetup& setup) { set_up(setup); });
    shell.page_extensions().add_scheme_route(kRawReplyPrefix, [this](WebKitURISchemeRequest* r) { serve_raw(r); });
    shell.page_extensions().add_scheme_route(kUploadPrefix, [this](WebKitURISchemeRequest* r) { accept_upload(r); });
  }

 private:
  struct View {
    PageBridge* bridge;
    std::string label;
    WebKitWebView* web_view;
  };

  void set_up(const WebViewSetup& setup) {
    WebKitUserScript* script =
        webkit_user_script_new(kPageBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kOwnPagePatterns, nullptr);
    webkit_user_content_manager_add_script(setup.content_manager, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(setup.content_manager,
                                                                           kBridgeMessageHandler, nullptr);
    auto* view = new View{this, setup.label, setup.web_view};
    std::string signal = std::string("script-message-with-reply-received::") + kBridgeMessageHandler;
    g_signal_connect(setup.content_manager, signal.c_str(), G_CALLBACK(on_message), view);
    g_signal_connect(setup.web_view, "destroy", G_CALLBACK(on_destroy), view);
    install_test_probe(setup);
    if (const config::ApplicationContext* context = shell_.context(); context && is_configured_window(*context, setup.label)) {
      accept_file_drops(setup.web_view, setup.label, scope_, app_.events,
                        context->configuration.file_access_admits_dropped_paths);
    }
  }

  /** The windows of the packaged configuration (the main window) take files dropped on them. */
  static bool is_configured_window(const config::ApplicationContext& context, const std::string& label) {
    const auto& windows = context.configuration.windows;
    return std::any_of(windows.begin(), windows.end(), [&](const config::WindowRecord& w) { return w.label == label; });
  }

  static void on_destroy(WebKitWebView*, gpointer data) {
    auto* view = static_cast<View*>(data);
    view->bridge->operations_.forget(view->web_view);
    view->bridge->uploads_.forget(view->web_view);
    view->bridge->raw_replies_.forget(view->web_view);
  }

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto* view = static_cast<View*>(data);
    auto replier = std::make_shared<Replier>(reply, jsc_value_get_context(value));
    try {
      view->bridge->handle(*view, value, replier);
    } catch (...) {
      replier->send_text("e" + nlohmann::json("The desktop app could not handle the call.").dump());
    }
    return TRUE;
  }

  void answer(const View& view, const std::shared_ptr<Replier>& replier, CommandReply reply) {
    switch (reply.kind) {
      case CommandReply::Kind::json:
        return replier->send_text("j" + reply.json);
      case CommandReply::Kind::error:
        return replier->send_text("e" + reply.json);
      case CommandReply::Kind::raw:
        return replier->send_text("r" + std::string(kPageScheme) + "://localhost" + kRawReplyPrefix +
                                  raw_replies_.put(view.web_view, std::move(reply.bytes)));
    }
  }

  void refuse(const std::shared_ptr<Replier>& replier, const std::string& message) {
    replier->send_text("e" + nlohmann::json(message).dump());
  }

  void handle(const View& view, JSCValue* value, const std::shared_ptr<Replier>& replier) {
    if (!shows_own_page(view.web_view)) return refuse(replier, "Snapveil accepts commands only from its own pages.");
    if (!jsc_value_is_string(value)) return refuse(replier, "The desktop app received a malformed call.");
    char* text = jsc_value_to_string(value);
    std::optional<nlohmann::json> parsed = parse_bounded_json(text);
    g_free(text);
    if (!parsed || !parsed->is_object()) return refuse(replier, "The desktop app received a malformed call.");
    nlohmann::json& message = *parsed;
    auto command_member = message.find("command");
    if (command_member == message.end() || !command_member->is_string()) {
      return refuse(replier, "The desktop app received a malformed call.");
    }
    std::string command = command_member->get<std::string>();
    // Taken out of the message, never copied: the arguments can be a large tree.
    auto args_member = message.find("args");
    nlohmann::json args = args_member != message.end() ? std::move(*args_member) : nlohmann::json::object();
    std::optional<std::vector<uint8_t>> body;
    if (auto token = message.find("upload"); token != message.end()) {
      if (token->is_string()) body = uploads_.take(token->get<std::string>(), view.web_view);
      if (!body) return refuse(replier, "The data sent with the call is no longer available.");
    }

    auto route = app::route_page_call(tables_, view.label, command);
    auto reply = [this, view, replier](CommandReply r) { answer(view, replier, std::move(r)); };
    if (route.refusal) return refuse(replier, *route.refusal);
    if (route.shell_operation) {
      if (!operations_.run({view.label, view.web_view}, command, args, std::move(body), reply)) {
        refuse(replier, app::command_not_found_message(command));
      }
      return;
    }
    app::CommandPayload payload = body ? app::CommandPayload(std::move(*body)) : app::CommandPayload(std::move(args));
    if (!app::invoke_handler({command, std::move(payload), view.label, view.label, app_, reply})) {
      refuse(replier, app::command_not_found_message(command));
    }
  }

  void serve_raw(WebKitURISchemeRequest* request) {
    std::string_view path = webkit_uri_scheme_request_get_path(request);
    path.remove_prefix(std::string_view(kRawReplyPrefix).size());
    auto bytes = raw_replies_.take(path, webkit_uri_scheme_request_get_web_view(request));
    if (!bytes) return finish_refused(request);
    finish_with_bytes(request, std::move(*bytes), "application/octet-stream");
  }

  void accept_upload(WebKitURISchemeRequest* request) {
    WebKitWebView* web_view = webkit_uri_scheme_request_get_web_view(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (!web_view || !shows_own_page(web_view) || !method || std::string_view(method) != "POST") {
      return finish_refused(request);
    }
    std::vector<uint8_t> bytes;
    if (GInputStream* stream = webkit_uri_scheme_request_get_http_body(request)) {
      guint8 chunk[65536];
      gssize got;
      while ((got = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr)) > 0) {
        if (bytes.size() + static_cast<size_t>(got) > kMaxUploadBytes) {
          got = -1;
          break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
      }
      g_object_unref(stream);
      if (got < 0) return finish_refused(request);
    }
    std::string token = uploads_.put(web_view, std::move(bytes));
    finish_with_bytes(request, std::vector<uint8_t>(token.begin(), token.end()), "text/plain");
  }

  GtkDesktopShell& shell_;
  app::AppHandle app_;
  config::PermissionTables tables_;
  FileScope scope_;
  PageOperations operations_;
  PendingBodies raw_replies_;
  PendingBodies uploads_;
};

}  // namespace

void install_page_bridge(GtkDesktopShell& shell, const app::AppHandle& app) {
  // Lives as long as the process: the web views' signal handlers point into it.
  new PageBridge(shell, app);
}

}  // namespace snapveil::platform::gtk
