/*
 * Builds the one web context the page's views share, with its data and cache folders under the
 * user's XDG folders and the memory policy from page_memory_pressure_settings, and registers the
 * page scheme on it as secure and CORS-enabled. Every request on that scheme reaches serve. A URI
 * that is not the page's own gets a plain-text 404. A path an extension routes is handed to that
 * route. Any other path is looked up in the asset table by serve_asset, whose body, content type
 * and headers become the response.
 */
#include "platform/gtk/page_origin.h"

#include <libsoup/soup.h>

#include <cstring>
#include <vector>

#include "config/serve_asset.h"
#include "platform/gtk/web_process_memory.h"
#include "platform/navigation_policy.h"

namespace snapveil::platform::gtk {
namespace {

// Answers a request with a plain-text body. The stream owns a copy of text and frees it with
// g_free, and the length is taken with strlen, so text must be NUL-terminated.
void finish_with_status(WebKitURISchemeRequest* request, unsigned status, const char* text) {
  GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(text), -1, g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(strlen(text)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "text/plain");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

PageOrigin::PageOrigin(config::AssetTable assets, std::string content_security_policy, const PageExtensions& extensions,
                       const std::string& identifier)
    : assets_(std::move(assets)),
      content_security_policy_(std::move(content_security_policy)),
      extensions_(extensions) {
  // The folders are <data home>/<identifier>/webview and <cache home>/<identifier>/webview.
  // g_build_filename allocates them, so they are freed once the data manager has been made from
  // them.
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), identifier.c_str(), "webview", nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), identifier.c_str(), "webview", nullptr);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitMemoryPressureSettings* pressure = page_memory_pressure_settings();
  // The memory-pressure settings go in at construction, before any web process starts. The local
  // settings and data manager references are released just below.
  context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                             "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data);
  // The pages come from the executable's own table: a memory cache of resources and of
  // pages left behind would only hold second copies all day.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  // The request handler receives this as its user data, and no destroy function is given, so the
  // PageOrigin must stay alive as long as the context can serve the scheme.
  webkit_web_context_register_uri_scheme(context_, kPageScheme, &PageOrigin::on_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

void PageOrigin::on_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<PageOrigin*>(self)->serve(request);
}

void PageOrigin::serve(WebKitURISchemeRequest* request) const {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // The own-page check comes first: any other URI on this scheme ends with 404 before routes or
  // assets are consulted.
  if (!uri || !is_own_page_uri(uri)) {
    finish_with_status(request, 404, config::kAssetNotFound);
    return;
  }
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string path = raw_path ? raw_path : "";
  // Extension routes take precedence over the asset table and must finish the request themselves.
  if (const SchemeRoute* route = extensions_.route_for(path)) {
    (*route)(request);
    return;
  }

  auto served = config::serve_asset(assets_, path, content_security_policy_);
  if (!served) {
    finish_with_status(request, 404, served.error().c_str());
    return;
  }
  // The body moves into a heap vector that the GBytes owns. Its free function deletes the vector
  // once the stream and response let go of the bytes, so the asset is not copied again.
  auto* body = new std::vector<uint8_t>(std::move(served->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::vector<uint8_t>*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Every header serve_asset chose is appended as is; it was given the content security policy.
  for (const auto& [name, value] : served->headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Only the local references are dropped here; the finished request keeps what it still needs.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace snapveil::platform::gtk
