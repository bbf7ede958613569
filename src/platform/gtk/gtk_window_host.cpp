#include "platform/gtk/gtk_window_host.h"

#include <malloc.h>

#include <gdk/gdkx.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <variant>

#include "platform/gtk/page_origin.h"
#include "platform/gtk/page_scripts.h"
#include "platform/gtk/x_server_time.h"
#include "platform/navigation_policy.h"
#include "platform/startup_id.h"

namespace snapveil::platform::gtk {
namespace {

std::string window_not_found(std::string_view label) { return "Window not found: " + std::string(label) + "."; }

// A page process that crashed or ran out of memory leaves a frozen window that no longer
// answers; load the page afresh so the window works again.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  g_warning("The page process of a window ended unexpectedly; reloading the page.");
  webkit_web_view_reload(view);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  guint modifiers = webkit_navigation_action_get_modifiers(action);
  NavigationRequest request;
  request.uri = uri ? uri : "";
  request.link_click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                       webkit_navigation_action_is_user_gesture(action);
  request.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  request.mouse_button = webkit_navigation_action_get_mouse_button(action);
  request.ctrl = (modifiers & GDK_CONTROL_MASK) != 0;
  request.shift = (modifiers & GDK_SHIFT_MASK) != 0;
  request.alt = (modifiers & GDK_MOD1_MASK) != 0;
  request.meta = (modifiers & (GDK_META_MASK | GDK_SUPER_MASK)) != 0;
  switch (decide_navigation(request)) {
    case NavigationDecision::allow:
      webkit_policy_decision_use(decision);
      break;
    case NavigationDecision::open_externally:
      webkit_policy_decision_ignore(decision);
      g_app_info_launch_default_for_uri(request.uri.data(), nullptr, nullptr);
      break;
    case NavigationDecision::refuse:
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

}  // namespace

struct GtkWindowHost::SignalContext {
  GtkWindowHost* host;
  std::string label;
};

void GtkWindowHost::connect_window_signal(GtkWidget* window, const char* signal, GCallback callback,
                                          const std::string& label) {
  g_signal_connect_data(
      window, signal, callback, new SignalContext{this, label},
      [](gpointer data, GClosure*) { delete static_cast<SignalContext*>(data); }, GConnectFlags(0));
}

gboolean GtkWindowHost::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* context = static_cast<SignalContext*>(data);
  return context->host->dispatch({context->label, WindowEventKind::close_requested}) == CloseDecision::prevent;
}

void GtkWindowHost::on_destroy(GtkWidget*, gpointer data) {
  auto* context = static_cast<SignalContext*>(data);
  context->host->forget(context->label);
}

gboolean GtkWindowHost::on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
  auto* context = static_cast<SignalContext*>(data);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  if (event->width != width || event->height != height) {
    context->host->dispatch({context->label, WindowEventKind::resized});
  }
  return FALSE;
}

gboolean GtkWindowHost::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* context = static_cast<SignalContext*>(data);
  if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
    context->host->dispatch({context->label, WindowEventKind::resized});
  }
  return FALSE;
}

GdkMonitor* monitor_holding(int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  // GDK places monitors in logical pixels; find the one whose physical bounds hold the point.
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* candidate = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(candidate, &area);
    int scale = gdk_monitor_get_scale_factor(candidate);
    if (x >= area.x * scale && x < (area.x + area.width) * scale && y >= area.y * scale &&
        y < (area.y + area.height) * scale) {
      return candidate;
    }
  }
  return nullptr;
}

int monitor_scale_at(std::optional<int> x, std::optional<int> y) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return 1;
  GdkMonitor* monitor = x && y ? monitor_holding(*x, *y) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  return monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
}

GtkWindowHost::GtkWindowHost(MainThreadQueue& main_thread, const PageExtensions& extensions,
                             std::shared_ptr<EventLoop> loop)
    : main_thread_(main_thread), extensions_(extensions), loop_(std::move(loop)) {}

GtkWindowHost::~GtkWindowHost() {
  for (guint source : show_deadlines_) g_source_remove(source);
}

namespace {

/**
 * Makes the display server paint the picture wherever the window is exposed, from the moment
 * it is mapped, before and while the main loop is busy; null gives the window back to GTK's
 * drawing alone.
 */
void set_server_background(GtkWidget* widget, cairo_surface_t* picture) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window || !GDK_IS_X11_WINDOW(window)) return;
  GdkDisplay* display = gdk_window_get_display(window);
  Display* xdisplay = GDK_WINDOW_XDISPLAY(window);
  const Window xid = GDK_WINDOW_XID(window);
  GdkVisual* visual = gdk_window_get_visual(window);
  const int depth = gdk_visual_get_depth(visual);
  gdk_x11_display_error_trap_push(display);
  // Cairo's RGB24 rows are the display's own 32-bit pixels on a 24-bit true-colour visual;
  // other visuals keep GTK's drawing alone.
  if (!picture || depth != 24) {
    XSetWindowBackgroundPixmap(xdisplay, xid, None);
  } else {
    const int width = cairo_image_surface_get_width(picture);
    const int height = cairo_image_surface_get_height(picture);
    cairo_surface_flush(picture);
    XImage* image = XCreateImage(xdisplay, gdk_x11_visual_get_xvisual(visual), depth, ZPixmap, 0,
                                 reinterpret_cast<char*>(cairo_image_surface_get_data(picture)), width, height, 32,
                                 cairo_image_surface_get_stride(picture));
    // Cairo's pixels are 32-bit numbers in the machine's own byte order.
    if (image) image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    const Pixmap pixmap = XCreatePixmap(xdisplay, xid, width, height, depth);
    GC gc = XCreateGC(xdisplay, pixmap, 0, nullptr);
    if (image) XPutImage(xdisplay, pixmap, gc, image, 0, 0, 0, 0, width, height);
    XFreeGC(xdisplay, gc);
    if (image) {
      // The pixels belong to the picture.
      image->data = nullptr;
      XDestroyImage(image);
    }
    // The window holds the pixmap as long as it is its background.
    XSetWindowBackgroundPixmap(xdisplay, xid, pixmap);
    XFreePixmap(xdisplay, pixmap);
  }
  gdk_x11_display_error_trap_pop_ignored(display);
}

}  // namespace

GtkWindowHost::PageWindow* GtkWindowHost::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() || it->second.kept ? nullptr : &it->second;
}

WebKitWebView* GtkWindowHost::any_web_view() const {
  return windows_.empty() ? nullptr : windows_.begin()->second.web_view;
}

CloseDecision GtkWindowHost::dispatch(const WindowEvent& event) const {
  return hook_ ? hook_(event) : CloseDecision::proceed;
}

void GtkWindowHost::list(const std::string& label, bool listed) {
  std::lock_guard lock(labels_mutex_);
  primary_presses_.erase(label);
  if (listed) {
    labels_.insert(label);
    kept_labels_.erase(label);
  } else {
    labels_.erase(label);
    kept_labels_.insert(label);
  }
}

void GtkWindowHost::forget(const std::string& label) {
  const bool was_listed = find(label) != nullptr;
  if (auto it = windows_.find(label); it != windows_.end()) drop_backdrop(it->second);
  windows_.erase(label);
  bool none_left = false;
  {
    std::lock_guard lock(labels_mutex_);
    labels_.erase(label);
    kept_labels_.erase(label);
    primary_presses_.erase(label);
    none_left = labels_.empty();
  }
  if (was_listed) dispatch({label, WindowEventKind::destroyed});
  // Kept windows wait for a next use that cannot come once every other window is gone.
  if (none_left) loop_->request_exit(0);
}

void GtkWindowHost::keep(const std::string& label, PageWindow& window) {
  gtk_window_unfullscreen(GTK_WINDOW(window.window));
  gtk_widget_hide(window.window);
  window.kept = true;
  window.page_ready = window.deadline_armed = window.page_takes_keys = false;
  drop_backdrop(window);
  set_server_background(window.window, nullptr);
  list(label, false);
  dispatch({label, WindowEventKind::destroyed});
  bool none_left = false;
  {
    std::lock_guard lock(labels_mutex_);
    none_left = labels_.empty();
  }
  if (none_left) loop_->request_exit(0);
}

bool GtkWindowHost::take_kept(const LogicalWindowOptions& options) {
  auto it = windows_.find(options.label);
  if (it == windows_.end() || !it->second.kept) return false;
  PageWindow& window = it->second;
  GtkWindow* top = GTK_WINDOW(window.window);
  gtk_window_set_title(top, options.title.c_str());
  gtk_window_resize(top, options.width, options.height);
  if (options.x && options.y) gtk_window_move(top, *options.x, *options.y);
  window.kept = false;
  window.round += 1;
  window.kept_when_destroyed = options.kept_when_destroyed;
  window.page_seen_when_ready = options.page_seen_when_ready;
  list(options.label, true);
  if (options.visible) {
    (void)show(options.label);
    if (options.focused) (void)focus(options.label);
  }
  return true;
}

void GtkWindowHost::load_page(const std::string& label, PageWindow& window, WebKitWebView* sibling) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* flag =
      webkit_user_script_new(kDesktopFlagScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kOwnPagePatterns, nullptr);
  webkit_user_content_manager_add_script(content, flag);
  webkit_user_script_unref(flag);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Pages other than the capture overlays are painted without compositing layers: with them,
  // the shared web process kept the hidden main page's layer buffers and graphics state for as
  // long as the program rests in the tray, and a scan's peak grew by a few hundred MB. WebGL
  // works without them. The overlays keep theirs: without them a frozen desktop showed two to
  // three times later, and once not at all.
  if (!window.page_seen_when_ready) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  auto* view = WEBKIT_WEB_VIEW(sibling ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", sibling,
                                                      "user-content-manager", content, "settings", settings, nullptr)
                                       : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", origin_->web_context(),
                                                      "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  // Connected before the web view's own handler, which hands the press to the page.
  connect_window_signal(GTK_WIDGET(view), "button-press-event", reinterpret_cast<GCallback>(&on_button_press), label);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect_data(
      view, "load-changed", reinterpret_cast<GCallback>(&on_load_changed), new SignalContext{this, label},
      [](gpointer data, GClosure*) { delete static_cast<SignalContext*>(data); }, GConnectFlags(0));
  if (window.page_seen_when_ready) {
    // The picture given as backdrop is painted over the web view until the page reports
    // ready, while the page (which renders only while its window is shown) catches up
    // underneath. Drawn after the web view's own drawing: the window's draw handler stops the
    // signal before handlers connected after it run.
    g_signal_connect_data(
        view, "draw", reinterpret_cast<GCallback>(&on_draw_backdrop), new SignalContext{this, label},
        [](gpointer data, GClosure*) { delete static_cast<SignalContext*>(data); }, G_CONNECT_AFTER);
    // Once the safety timer lets the page be seen, the picture is painted before the web view's
    // own drawing instead: a page that has not drawn since its window was shown paints nothing.
    g_signal_connect_data(
        view, "draw", reinterpret_cast<GCallback>(&on_draw_backdrop_under), new SignalContext{this, label},
        [](gpointer data, GClosure*) { delete static_cast<SignalContext*>(data); }, GConnectFlags(0));
  }
  gtk_container_add(GTK_CONTAINER(window.window), GTK_WIDGET(view));
  window.web_view = view;
  window.page_loaded = false;
  extensions_.set_up_web_view({label, view, webkit_web_view_get_user_content_manager(view)});
  webkit_web_view_load_uri(view, window.url.c_str());
  gtk_widget_show(GTK_WIDGET(view));
}

void GtkWindowHost::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* context = static_cast<SignalContext*>(data);
  auto it = context->host->windows_.find(context->label);
  if (it == context->host->windows_.end() || it->second.web_view != view) return;
  PageWindow& window = it->second;
  if (event == WEBKIT_LOAD_STARTED) window.page_loaded = false;
  if (event != WEBKIT_LOAD_FINISHED) return;
  window.page_loaded = true;
  // Delivered in order; a delivery that queues another one lands behind them.
  auto held = std::move(window.held_deliveries);
  window.held_deliveries.clear();
  for (auto& deliver : held) deliver(view);
}

void GtkWindowHost::deliver_when_loaded(std::string_view label, std::function<void(WebKitWebView*)> deliver) {
  // A page that never ends loading does not gather deliveries without end.
  constexpr size_t kMostHeldDeliveries = 64;
  PageWindow* window = find(label);
  if (!window) return;
  if (window->page_loaded) return deliver(window->web_view);
  if (window->held_deliveries.size() == kMostHeldDeliveries)
    window->held_deliveries.erase(window->held_deliveries.begin());
  window->held_deliveries.push_back(std::move(deliver));
}

void GtkWindowHost::renew_pages() {
  main_thread_.post([this] {
    // A window shown meanwhile (a capture, the tray) keeps its page.
    if (any_window_shown()) return;
    // The first new page is made apart from the old ones, so it starts a new web process;
    // the others join it. The old process ends with the last old page.
    WebKitWebView* first = nullptr;
    for (auto& [label, window] : windows_) {
      gtk_widget_destroy(GTK_WIDGET(window.web_view));
      load_page(label, window, first);
      if (!first) first = window.web_view;
    }
  });
}

std::expected<void, std::string> GtkWindowHost::create_logical(const LogicalWindowOptions& options) {
  if (!origin_) return std::unexpected(std::string("The page origin is not ready."));
  if (options.label.empty()) return std::unexpected(std::string("A window needs a label."));
  if (take_kept(options)) return {};
  if (find(options.label)) return std::unexpected("A window with the label " + options.label + " already exists.");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
  if (options.min_width || options.min_height) {
    GdkGeometry geometry{};
    geometry.min_width = options.min_width.value_or(0);
    geometry.min_height = options.min_height.value_or(0);
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (options.x && options.y) {
    gtk_window_move(GTK_WINDOW(window), *options.x, *options.y);
  } else if (options.center) {
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  }
  gtk_window_set_decorated(GTK_WINDOW(window), options.decorations);
  gtk_window_set_resizable(GTK_WINDOW(window), options.resizable);
  gtk_window_set_keep_above(GTK_WINDOW(window), options.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), options.skip_taskbar);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), options.focused);

  connect_window_signal(window, "delete-event", reinterpret_cast<GCallback>(&on_delete_event), options.label);
  connect_window_signal(window, "destroy", reinterpret_cast<GCallback>(&on_destroy), options.label);
  connect_window_signal(window, "configure-event", reinterpret_cast<GCallback>(&on_configure), options.label);
  connect_window_signal(window, "window-state-event", reinterpret_cast<GCallback>(&on_window_state), options.label);
  connect_window_signal(window, "key-press-event", reinterpret_cast<GCallback>(&on_key_press), options.label);

  WebKitWebView* sibling = any_web_view();
  PageWindow created;
  created.window = window;
  PageWindow& page_window = windows_.emplace(options.label, std::move(created)).first->second;
  page_window.kept_when_destroyed = options.kept_when_destroyed;
  page_window.page_seen_when_ready = options.page_seen_when_ready;
  page_window.url =
      std::string(kPageOrigin) + "/" + (options.url.starts_with('/') ? options.url.substr(1) : options.url);
  list(options.label, true);
  // Every page shares the web process of the windows made before it: a process of its own
  // would hold another copy of the engine's heaps and caches all day (about 60 MB in the tray).
  load_page(options.label, page_window, sibling);
  gtk_widget_realize(window);
  if (options.visible) {
    (void)show(options.label);
    if (options.focused) (void)focus(options.label);
  }
  return {};
}

std::expected<void, std::string> GtkWindowHost::prepare_logical(const LogicalWindowOptions& options) {
  if (windows_.contains(options.label)) return {};
  LogicalWindowOptions hidden = options;
  hidden.visible = false;
  hidden.kept_when_destroyed = true;
  if (auto created = create_logical(hidden); !created) return created;
  windows_.find(options.label)->second.kept = true;
  list(options.label, false);
  return {};
}

namespace {

/** Main thread: the request in logical pixels of the display it is placed on. */
LogicalWindowOptions to_logical(const WindowOptions& options) {
  int scale = monitor_scale_at(options.x, options.y);
  auto logical = [scale](int64_t physical) { return static_cast<int>(physical / scale); };
  LogicalWindowOptions converted;
  static_cast<WindowBehaviour&>(converted) = options;
  if (options.x && options.y) {
    converted.x = logical(*options.x);
    converted.y = logical(*options.y);
  }
  converted.width = std::max(1, logical(options.width));
  converted.height = std::max(1, logical(options.height));
  if (options.min_width) converted.min_width = logical(*options.min_width);
  if (options.min_height) converted.min_height = logical(*options.min_height);
  converted.center = !(options.x && options.y);
  return converted;
}

}  // namespace

std::expected<void, std::string> GtkWindowHost::create_window(const WindowOptions& options) {
  auto created = main_thread_.call<std::monostate>([this, options]() -> std::expected<std::monostate, std::string> {
    auto created = create_logical(to_logical(options));
    if (!created) return std::unexpected(created.error());
    return std::monostate{};
  });
  if (!created) return std::unexpected(created.error());
  return {};
}

std::expected<void, std::string> GtkWindowHost::prepare_window(const WindowOptions& options) {
  auto prepared = main_thread_.call<std::monostate>([this, options]() -> std::expected<std::monostate, std::string> {
    auto prepared = prepare_logical(to_logical(options));
    if (!prepared) return std::unexpected(prepared.error());
    return std::monostate{};
  });
  if (!prepared) return std::unexpected(prepared.error());
  return {};
}

std::vector<std::string> GtkWindowHost::kept_window_labels() {
  std::lock_guard lock(labels_mutex_);
  return {kept_labels_.begin(), kept_labels_.end()};
}

void GtkWindowHost::discard_kept_window(std::string_view label) {
  main_thread_.post([this, label = std::string(label)] {
    auto it = windows_.find(label);
    if (it != windows_.end() && it->second.kept) gtk_widget_destroy(it->second.window);
  });
}

void GtkWindowHost::release_waiting(PageWindow& window) {
  window.page_ready = true;
  set_server_background(window.window, nullptr);
  gtk_widget_queue_draw(window.window);
}

std::shared_ptr<std::vector<uint8_t>> GtkWindowHost::backdrop_buffer(size_t size) {
  // One spare buffer a display is plenty; more would only hold memory.
  constexpr size_t kMostSpareBuffers = 4;
  std::vector<uint8_t> buffer;
  {
    std::lock_guard lock(spare_buffers_->mutex);
    auto& spare = spare_buffers_->buffers;
    auto fitting = std::ranges::find_if(spare, [size](const auto& candidate) { return candidate.size() == size; });
    if (fitting != spare.end()) {
      buffer = std::move(*fitting);
      spare.erase(fitting);
    }
  }
  if (buffer.size() != size) buffer.resize(size);
  return {new std::vector<uint8_t>(std::move(buffer)), [spare = spare_buffers_](std::vector<uint8_t>* used) {
            {
              std::lock_guard lock(spare->mutex);
              if (spare->buffers.size() < kMostSpareBuffers) spare->buffers.push_back(std::move(*used));
            }
            delete used;
          }};
}

void GtkWindowHost::set_backdrop(std::string_view label, const RgbaImage& image, const BackdropTint& tint) {
  if (image.width == 0 || image.height == 0 || image.width > INT32_MAX / 4 || image.height > INT32_MAX) return;
  // Made here, on the caller's thread: cairo's own pixel form (premultiplied, native-endian
  // ARGB; the captured pixels are opaque), with the tint laid over.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, static_cast<int>(image.width));
  auto pixels = backdrop_buffer(size_t(stride) * image.height);
  const uint32_t keep = 255 - tint.alpha;
  auto tinted = [&](uint8_t channel, uint8_t over) {
    return static_cast<uint32_t>((channel * keep + over * uint32_t{tint.alpha} + 127) / 255);
  };
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* src = image.pixels.data() + size_t(y) * image.width * 4;
    auto* dst = reinterpret_cast<uint32_t*>(pixels->data() + size_t(y) * stride);
    for (uint32_t x = 0; x < image.width; ++x) {
      dst[x] = 0xff000000u | tinted(src[x * 4], tint.red) << 16 | tinted(src[x * 4 + 1], tint.green) << 8 |
               tinted(src[x * 4 + 2], tint.blue);
    }
  }
  (void)request(label,
                [pixels, image_width = image.width, image_height = image.height,
                 stride](PageWindow& window) -> std::expected<void, std::string> {
                  if (window.backdrop) cairo_surface_destroy(window.backdrop);
                  window.backdrop = cairo_image_surface_create_for_data(pixels->data(), CAIRO_FORMAT_RGB24,
                                                                        static_cast<int>(image_width),
                                                                        static_cast<int>(image_height), stride);
                  // The surface keeps its pixels alive.
                  static cairo_user_data_key_t owner;
                  cairo_surface_set_user_data(
                      window.backdrop, &owner, new std::shared_ptr<std::vector<uint8_t>>(pixels),
                      [](void* data) { delete static_cast<std::shared_ptr<std::vector<uint8_t>>*>(data); });
                  set_server_background(window.window, window.backdrop);
                  gtk_widget_queue_draw(window.window);
                  return {};
                });
}

void GtkWindowHost::paint_backdrop(GtkWidget* widget, cairo_t* cr, cairo_surface_t* backdrop) {
  const double width = cairo_image_surface_get_width(backdrop);
  const double height = cairo_image_surface_get_height(backdrop);
  cairo_save(cr);
  cairo_scale(cr, gtk_widget_get_allocated_width(widget) / width, gtk_widget_get_allocated_height(widget) / height);
  cairo_set_source_surface(cr, backdrop, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_FAST);
  cairo_paint(cr);
  cairo_restore(cr);
}

gboolean GtkWindowHost::on_draw_backdrop(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* context = static_cast<SignalContext*>(data);
  PageWindow* window = context->host->find(context->label);
  if (window && window->backdrop && !window->page_ready) paint_backdrop(widget, cr, window->backdrop);
  return FALSE;
}

gboolean GtkWindowHost::on_draw_backdrop_under(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* context = static_cast<SignalContext*>(data);
  PageWindow* window = context->host->find(context->label);
  if (window && window->backdrop && window->page_ready && !window->page_takes_keys) {
    paint_backdrop(widget, cr, window->backdrop);
  }
  return FALSE;
}

void GtkWindowHost::drop_backdrop(PageWindow& window) {
  if (window.backdrop) cairo_surface_destroy(window.backdrop);
  window.backdrop = nullptr;
}

void GtkWindowHost::page_ready(std::string_view label) {
  (void)request(label, [](PageWindow& window) -> std::expected<void, std::string> {
    window.page_takes_keys = true;
    release_waiting(window);
    return {};
  });
}

void GtkWindowHost::arm_show_deadline(const std::string& label, PageWindow& window) {
  constexpr guint kPageReadyDeadlineMs = 5000;
  struct Deadline {
    GtkWindowHost* host;
    std::string label;
    unsigned round;
  };
  show_deadlines_.insert(g_timeout_add_full(
      G_PRIORITY_DEFAULT, kPageReadyDeadlineMs,
      [](gpointer data) -> gboolean {
        auto* deadline = static_cast<Deadline*>(data);
        deadline->host->show_deadlines_.erase(g_source_get_id(g_main_current_source()));
        PageWindow* window = deadline->host->find(deadline->label);
        if (window && window->round == deadline->round && !window->page_ready) release_waiting(*window);
        return G_SOURCE_REMOVE;
      },
      new Deadline{this, label, window.round}, [](gpointer data) { delete static_cast<Deadline*>(data); }));
}

std::expected<void, std::string> GtkWindowHost::request(
    std::string_view label, std::function<std::expected<void, std::string>(PageWindow&)> action) {
  if (main_thread_.on_main_thread()) {
    PageWindow* window = find(label);
    if (!window) return std::unexpected(window_not_found(label));
    return action(*window);
  }
  main_thread_.post([this, label = std::string(label), action = std::move(action)] {
    if (PageWindow* window = find(label)) (void)action(*window);
  });
  return {};
}

template <typename T>
std::expected<T, std::string> GtkWindowHost::query(std::string_view label, std::function<T(PageWindow&)> read) {
  return main_thread_.call<T>(
      [this, label = std::string(label), read = std::move(read)]() -> std::expected<T, std::string> {
        PageWindow* window = find(label);
        if (!window) return std::unexpected(window_not_found(label));
        return read(*window);
      });
}

bool GtkWindowHost::has_window(std::string_view label) {
  std::lock_guard lock(labels_mutex_);
  return labels_.contains(label);
}

std::vector<std::string> GtkWindowHost::window_labels() {
  std::lock_guard lock(labels_mutex_);
  return {labels_.begin(), labels_.end()};
}

std::expected<void, std::string> GtkWindowHost::show(std::string_view label) {
  return request(label, [this, label = std::string(label)](PageWindow& window) -> std::expected<void, std::string> {
    if (window.page_seen_when_ready && !window.page_ready && !window.deadline_armed) {
      arm_show_deadline(label, window);
      window.deadline_armed = true;
    }
    if (window.page_seen_when_ready && !gtk_widget_get_visible(window.window)) {
      // A capture overlay shows because the user just asked for a capture: stamped with that
      // moment, a window manager that guards against focus stealing gives it the keyboard as
      // it maps it. With an older stamp the keyboard came only with the later focus request,
      // and a key pressed as soon as the overlay was seen went to the window before it.
      gtk_widget_realize(window.window);
      GdkWindow* gdk = gtk_widget_get_window(window.window);
      if (auto now = x_server_time(); now && gdk && GDK_IS_X11_WINDOW(gdk)) {
        gdk_x11_window_set_user_time(gdk, static_cast<guint32>(*now));
      }
    }
    gtk_widget_show(window.window);
    return {};
  });
}

std::expected<void, std::string> GtkWindowHost::hide(std::string_view label) {
  return request(label, [this, label = std::string(label)](PageWindow& window) -> std::expected<void, std::string> {
    const bool was_shown = gtk_widget_get_visible(window.window);
    gtk_widget_hide(window.window);
    // The unmap must reach the X server now: a caller may capture the screen next while
    // the main loop (which would flush it later) waits.
    gdk_display_sync(gtk_widget_get_display(window.window));
    let_go_when_all_hidden();
    if (was_shown) dispatch({label, WindowEventKind::hidden});
    return {};
  });
}

bool GtkWindowHost::any_window_shown() const {
  return std::ranges::any_of(windows_, [](const auto& entry) { return gtk_widget_get_visible(entry.second.window); });
}

void GtkWindowHost::let_go_when_all_hidden() {
  if (any_window_shown()) return;
  {
    std::lock_guard lock(spare_buffers_->mutex);
    spare_buffers_->buffers.clear();
  }
  // What captures left free in the heaps goes back to the system too.
  malloc_trim(0);
}

std::expected<void, std::string> GtkWindowHost::unminimize(std::string_view label) {
  return request(label, [](PageWindow& window) -> std::expected<void, std::string> {
    gtk_window_deiconify(GTK_WINDOW(window.window));
    return {};
  });
}

std::expected<void, std::string> GtkWindowHost::focus(std::string_view label) {
  return request(label, [](PageWindow& window) -> std::expected<void, std::string> {
    gtk_window_present(GTK_WINDOW(window.window));
    gtk_widget_grab_focus(GTK_WIDGET(window.web_view));
    return {};
  });
}

std::expected<void, std::string> GtkWindowHost::minimize(std::string_view label) {
  return request(label, [](PageWindow& window) -> std::expected<void, std::string> {
    gtk_window_iconify(GTK_WINDOW(window.window));
    return {};
  });
}

std::expected<void, std::string> GtkWindowHost::present(std::string_view label, const std::string& startup_id) {
  return request(label, [startup_id](PageWindow& window) -> std::expected<void, std::string> {
    GtkWindow* top = GTK_WINDOW(window.window);
    guint32 time = startup_id_time(startup_id);
    gtk_widget_realize(window.window);
    GdkWindow* gdk = gtk_widget_get_window(window.window);
    if (time != GDK_CURRENT_TIME && gdk && GDK_IS_X11_WINDOW(gdk)) gdk_x11_window_set_user_time(gdk, time);
    if (!startup_id.empty() && !startup_id.starts_with("_TIME")) {
      // A launcher's own sequence: name it on the window and end it, so its busy cursor stops.
      if (gdk) gdk_window_set_startup_id(gdk, startup_id.c_str());
      gdk_notify_startup_complete_with_id(startup_id.c_str());
    }
    gtk_window_present_with_time(top, time);
    gtk_widget_grab_focus(GTK_WIDGET(window.web_view));
    return {};
  });
}

std::expected<void, std::string> GtkWindowHost::cover_display(std::string_view label, int32_t x, int32_t y) {
  return request(label, [x, y](PageWindow& window) -> std::expected<void, std::string> {
    // A display that GDK does not list (a monitor without an output) is left as it is:
    // fullscreen would move the window onto another display.
    GdkMonitor* monitor = monitor_holding(x, y);
    if (!monitor) return std::unexpected(std::string("No display of the window manager holds the window."));
    GdkDisplay* display = gdk_monitor_get_display(monitor);
    int number = 0;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      if (gdk_display_get_monitor(display, i) == monitor) number = i;
    }
    // Fullscreen windows stack above docks and panels, which keep-above alone does not on every window manager.
    gtk_window_fullscreen_on_monitor(GTK_WINDOW(window.window), gtk_widget_get_screen(window.window), number);
    return {};
  });
}

std::expected<void, std::string> GtkWindowHost::set_position(std::string_view label, int32_t x, int32_t y) {
  return request(label, [x, y](PageWindow& window) -> std::expected<void, std::string> {
    int scale = monitor_scale_at(x, y);
    gtk_window_move(GTK_WINDOW(window.window), x / scale, y / scale);
    return {};
  });
}

std::expected<void, std::string> GtkWindowHost::set_size(std::string_view label, uint32_t width, uint32_t height) {
  return request(label, [width, height](PageWindow& window) -> std::expected<void, std::string> {
    int scale = std::max(1, gtk_widget_get_scale_factor(window.window));
    gtk_window_resize(GTK_WINDOW(window.window), std::max<int>(1, static_cast<int>(width / scale)),
                      std::max<int>(1, static_cast<int>(height / scale)));
    return {};
  });
}

std::expected<void, std::string> GtkWindowHost::destroy(std::string_view label) {
  main_thread_.post([this, label = std::string(label)] {
    PageWindow* window = find(label);
    if (!window) return;
    if (window->kept_when_destroyed) {
      keep(label, *window);
    } else {
      gtk_widget_destroy(window->window);
    }
  });
  return {};
}

std::expected<bool, std::string> GtkWindowHost::is_visible(std::string_view label) {
  return query<bool>(label, [](PageWindow& window) { return gtk_widget_get_visible(window.window) != FALSE; });
}

gboolean GtkWindowHost::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* context = static_cast<SignalContext*>(data);
  PageWindow* window = context->host->find(context->label);
  if (!window || !window->page_seen_when_ready || window->page_takes_keys || event->keyval != GDK_KEY_Escape) {
    return FALSE;
  }
  // A capture overlay shows its frozen picture from the moment it is mapped, while its page
  // may still be loading (the first capture on a busy machine): the page would drop the key
  // the user pressed on what they see.
  context->host->dispatch({context->label, WindowEventKind::close_requested});
  return TRUE;
}

gboolean GtkWindowHost::on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  auto* context = static_cast<SignalContext*>(data);
  const double scale = std::max(1, gtk_widget_get_scale_factor(widget));
  std::lock_guard lock(context->host->labels_mutex_);
  context->host->primary_presses_[context->label] = {event->x_root * scale, event->y_root * scale};
  return FALSE;
}

std::optional<CursorPosition> GtkWindowHost::last_primary_press(std::string_view label) {
  std::lock_guard lock(labels_mutex_);
  auto press = primary_presses_.find(label);
  if (press == primary_presses_.end()) return std::nullopt;
  return press->second;
}

std::expected<bool, std::string> GtkWindowHost::is_minimized(std::string_view label) {
  return query<bool>(label, [](PageWindow& window) {
    GdkWindow* gdk = gtk_widget_get_window(window.window);
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
}

}  // namespace snapveil::platform::gtk
