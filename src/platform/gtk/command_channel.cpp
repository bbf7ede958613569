/*
 * Connects each web view's script messages and two scheme routes to the program's call handler.
 * Each view gets the bridge script at document start and a message handler. A message is refused
 * unless the view shows the app's own page; otherwise its text goes to the handler with a Replier
 * that answers at most once, on the main thread. Raw results are parked as bytes under a random
 * token and fetched through the raw route. Uploads come in through their own route and are parked
 * the same way until the handler takes them. What a view left behind is dropped when it is
 * destroyed.
 */
#include "platform/gtk/command_channel.h"

#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "config/application_context.h"
#include "platform/file_scope.h"
#include "platform/gtk/file_drop.h"
#include "platform/gtk/page_bridge_script.h"
#include "platform/gtk/page_operations.h"
#include "platform/gtk/page_origin.h"
#include "platform/gtk/page_scripts.h"

namespace snapveil::platform::gtk {
namespace {

// Uploads are capped at 512 MiB, and each body store holds at most 16 bodies.
constexpr size_t kMaxUploadBytes = size_t{512} << 20;
constexpr size_t kMaxPendingBodies = 16;

// Sixteen random bytes as 32 lowercase hex characters; getrandom is called again until the buffer
// is full.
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
  // Each put gets a fresh token. When 16 bodies are already waiting, the oldest is dropped first.
  std::string put(WebKitWebView* owner, std::vector<uint8_t> bytes) {
    if (bodies_.size() >= kMaxPendingBodies) bodies_.pop_front();
    bodies_.push_back({random_token(), owner, std::move(bytes)});
    return bodies_.back().token;
  }
  // A body is handed out once, and only to the web view that put it; a wrong token or another view
  // gets none.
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

// The vector moves to the heap and is freed by the GBytes free function, so the bytes live as long
// as the stream reading them.
void finish_with_bytes(WebKitURISchemeRequest* request, std::vector<uint8_t> bytes, const char* content_type) {
  auto* owned = new std::vector<uint8_t>(std::move(bytes));
  GBytes* data = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); }, owned);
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

// Every refusal gives the same permission-denied error, whether the token was unknown, the view
// foreign or the upload too large.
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
  // A Replier destroyed before answering sends a dropped-call error, so the page's call is always
  // answered.
  ~Replier() {
    if (reply_) send_text("e" + nlohmann::json("The desktop app dropped the call.").dump());
    g_object_unref(context_);
  }
  // The first send releases the reply and clears it, so any later send does nothing.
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
  PageBridge(PageBridgeShell shell, std::shared_ptr<PageCallHandler> handler, std::shared_ptr<EventEmitter> events)
      : shell_(std::move(shell)), handler_(std::move(handler)), events_(std::move(events)), operations_(scope_) {
    shell_.extensions.add_web_view_setup([this](const WebViewSetup& setup) { set_up(setup); });
    shell_.extensions.add_scheme_route(kRawReplyPrefix, [this](WebKitURISchemeRequest* r) { serve_raw(r); });
    shell_.extensions.add_scheme_route(kUploadPrefix, [this](WebKitURISchemeRequest* r) { accept_upload(r); });
  }

 private:
  /** One web view's calls; lives from the view's setup until it is destroyed. */
  struct View {
    PageBridge* bridge;
    std::string label;
    WebKitWebView* web_view;
    WebKitUserContentManager* content_manager;  // a reference of our own
  };

  /** One call's web view as the program's handler sees it. */
  class CallOrigin final : public PageCallOrigin {
   public:
    CallOrigin(PageBridge& bridge, const View& view) : bridge_(bridge), view_(view) {}
    const std::string& label() const override { return view_.label; }
    // Uploads are taken under the calling view, so a view cannot claim another view's body.
    std::optional<std::vector<uint8_t>> take_upload(std::string_view token) override {
      return bridge_.uploads_.take(token, view_.web_view);
    }
    bool run_shell_operation(std::string_view operation, const nlohmann::json& args,
                             std::optional<std::vector<uint8_t>> body, const CommandResponder& reply) override {
      return bridge_.operations_.run({view_.label, view_.web_view}, operation, args, std::move(body), reply);
    }

   private:
    PageBridge& bridge_;
    const View& view_;
  };

  void set_up(const WebViewSetup& setup) {
    // Injected into the top frame at document start for pages matching kOwnPagePatterns, so the
    // bridge exists before the page's scripts run.
    WebKitUserScript* script =
        webkit_user_script_new(script_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kOwnPagePatterns, nullptr);
    webkit_user_content_manager_add_script(setup.content_manager, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(setup.content_manager, kBridgeMessageHandler,
                                                                           nullptr);
    auto* view =
        new View{this, setup.label, setup.web_view, WEBKIT_USER_CONTENT_MANAGER(g_object_ref(setup.content_manager))};
    std::string signal = std::string("script-message-with-reply-received::") + kBridgeMessageHandler;
    // The View is the data of both signals; on_destroy disconnects them and frees it.
    g_signal_connect(setup.content_manager, signal.c_str(), G_CALLBACK(on_message), view);
    g_signal_connect(setup.web_view, "destroy", G_CALLBACK(on_destroy), view);
    // Only windows of the packaged configuration accept dropped files.
    if (const config::ApplicationContext* context = shell_.context();
        context && is_configured_window(*context, setup.label)) {
      accept_file_drops(setup.web_view, setup.label, scope_, events_,
                        context->configuration.file_access_admits_dropped_paths);
    }
  }

  /** The windows of the packaged configuration (the main window) take files dropped on them. */
  static bool is_configured_window(const config::ApplicationContext& context, const std::string& label) {
    const auto& windows = context.configuration.windows;
    return std::any_of(windows.begin(), windows.end(), [&](const config::WindowRecord& w) { return w.label == label; });
  }

  /** A destroyed view takes no more calls, and what the bridge kept for it goes. */
  static void on_destroy(WebKitWebView*, gpointer data) {
    auto* view = static_cast<View*>(data);
    // Handlers are disconnected before the View is deleted, so no later message reaches freed
    // memory.
    g_signal_handlers_disconnect_by_data(view->content_manager, view);
    g_signal_handlers_disconnect_by_data(view->web_view, view);
    view->bridge->operations_.forget(view->web_view);
    view->bridge->uploads_.forget(view->web_view);
    view->bridge->raw_replies_.forget(view->web_view);
    g_object_unref(view->content_manager);
    delete view;
  }

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto* view = static_cast<View*>(data);
    // Shared so the reply can travel with the answer to another thread; it is released when the
    // last copy goes.
    auto replier = std::make_shared<Replier>(reply, jsc_value_get_context(value));
    try {
      view->bridge->handle(*view, value, replier);
    } catch (...) {
      replier->send_text("e" + nlohmann::json("The desktop app could not handle the call.").dump());
    }
    return TRUE;
  }

  void answer(const View& view, const std::shared_ptr<Replier>& replier, CommandReply reply) {
    // Replies begin with one letter. j is JSON, e is an error's JSON, and r is a raw-route URL
    // ending in a 32-character token.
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

  void handle(const View& view, JSCValue* value, const std::shared_ptr<Replier>& replier) {
    // Checked on every call, because a view may have navigated away from the app's pages.
    if (!shows_own_page(view.web_view)) {
      return replier->send_text("e" + nlohmann::json("Snapveil accepts commands only from its own pages.").dump());
    }
    // A value that is not text reaches the handler as empty text, which it refuses as malformed.
    std::string text;
    if (jsc_value_is_string(value)) {
      char* chars = jsc_value_to_string(value);
      text = chars;
      g_free(chars);
    }
    CallOrigin origin(*this, view);
    // A command may answer from a thread of its own; the reply reaches the page on the main
    // thread. The answer takes the call's reply object along, so the page's objects are let go
    // on the main thread too, when the answer is sent or dropped there.
    handler_->handle(origin, text, [this, view, replier](CommandReply r) mutable {
      shell_.main_thread.run_or_post([this, view, replier = std::move(replier), r = std::move(r)]() mutable {
        answer(view, replier, std::move(r));
      });
    });
  }

  void serve_raw(WebKitURISchemeRequest* request) {
    std::string_view path = webkit_uri_scheme_request_get_path(request);
    // The token is the rest of the path after the route prefix, and it must belong to this same
    // web view.
    path.remove_prefix(std::string_view(kRawReplyPrefix).size());
    auto bytes = raw_replies_.take(path, webkit_uri_scheme_request_get_web_view(request));
    if (!bytes) return finish_refused(request);
    finish_with_bytes(request, std::move(*bytes), "application/octet-stream");
  }

  void accept_upload(WebKitURISchemeRequest* request) {
    WebKitWebView* web_view = webkit_uri_scheme_request_get_web_view(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // Only a POST from a view showing the app's own page is accepted.
    if (!web_view || !shows_own_page(web_view) || !method || std::string_view(method) != "POST") {
      return finish_refused(request);
    }
    std::vector<uint8_t> bytes;
    if (GInputStream* stream = webkit_uri_scheme_request_get_http_body(request)) {
      guint8 chunk[65536];
      gssize got;
      while ((got = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr)) > 0) {
        // The read stops once the total would pass 512 MiB; got is set to -1 so the body is
        // refused like a read error.
        if (bytes.size() + static_cast<size_t>(got) > kMaxUploadBytes) {
          got = -1;
          break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
      }
      g_object_unref(stream);
      // A failed or oversized read refuses the whole upload. A request with no body still gets a
      // token, for an empty upload.
      if (got < 0) return finish_refused(request);
    }
    std::string token = uploads_.put(web_view, std::move(bytes));
    // The token is the response body; the page passes it in a later call, and take_upload uses it
    // there.
    finish_with_bytes(request, std::vector<uint8_t>(token.begin(), token.end()), "text/plain");
  }

  PageBridgeShell shell_;
  std::shared_ptr<PageCallHandler> handler_;
  std::shared_ptr<EventEmitter> events_;
  const std::string script_ = page_bridge_script();
  FileScope scope_;
  // Built from scope_, so scope_ must stay declared before it: members are initialised in
  // declaration order.
  PageOperations operations_;
  PendingBodies raw_replies_;
  PendingBodies uploads_;
};

}  // namespace

void install_page_bridge(PageBridgeShell shell, std::shared_ptr<PageCallHandler> handler,
                         std::shared_ptr<EventEmitter> events) {
  // Lives as long as the process: the web views' signal handlers point into it.
  new PageBridge(std::move(shell), std::move(handler), std::move(events));
}

}  // namespace snapveil::platform::gtk
