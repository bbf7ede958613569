#pragma once
// The application's windows: GTK top-level windows, each holding exactly one web view
// with the window's label, found by label. Every GTK call happens on the main thread;
// other threads reach it through the main-thread queue. Geometry of the WindowHost
// interface is in physical pixels; GTK works in logical pixels (physical / scale).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/event_loop.h"
#include "platform/gtk/page_extensions.h"
#include "platform/main_thread_queue.h"
#include "platform/window_events.h"
#include "platform/window_host.h"

namespace snapveil::platform::gtk {

class PageOrigin;

class GtkWindowHost final : public WindowHost {
 public:
  GtkWindowHost(MainThreadQueue& main_thread, const PageExtensions& extensions, std::shared_ptr<EventLoop> loop);
  ~GtkWindowHost() override;

  /** Main thread, before any window: the page origin every web view loads from. */
  void set_page_origin(const PageOrigin* origin) { origin_ = origin; }
  void set_event_hook(WindowEventHook hook) { hook_ = std::move(hook); }

  /** Main thread. */
  std::expected<void, std::string> create_logical(const LogicalWindowOptions& options);
  /** Main thread: the window as create_logical makes it, then kept at once. */
  std::expected<void, std::string> prepare_logical(const LogicalWindowOptions& options);
  /**
   * Main thread: runs `deliver` with the web view of the listed window of this label once
   * its page has loaded (at once when it has); nothing when there is no such window.
   */
  void deliver_when_loaded(std::string_view label, std::function<void(WebKitWebView*)> deliver);

  std::expected<void, std::string> create_window(const WindowOptions& options) override;
  std::expected<void, std::string> prepare_window(const WindowOptions& options) override;
  std::vector<std::string> kept_window_labels() override;
  void discard_kept_window(std::string_view label) override;
  void page_ready(std::string_view label) override;
  void set_backdrop(std::string_view label, const RgbaImage& image, const BackdropTint& tint) override;
  bool has_window(std::string_view label) override;
  std::vector<std::string> window_labels() override;
  std::expected<void, std::string> show(std::string_view label) override;
  std::expected<void, std::string> hide(std::string_view label) override;
  std::expected<void, std::string> unminimize(std::string_view label) override;
  std::expected<void, std::string> focus(std::string_view label) override;
  std::expected<void, std::string> minimize(std::string_view label) override;
  std::expected<void, std::string> present(std::string_view label, const std::string& startup_id) override;
  std::expected<void, std::string> cover_display(std::string_view label, int32_t x, int32_t y) override;
  std::expected<void, std::string> set_position(std::string_view label, int32_t x, int32_t y) override;
  std::expected<void, std::string> set_size(std::string_view label, uint32_t width, uint32_t height) override;
  std::expected<void, std::string> destroy(std::string_view label) override;
  std::expected<bool, std::string> is_visible(std::string_view label) override;
  std::expected<bool, std::string> is_minimized(std::string_view label) override;
  std::optional<CursorPosition> last_primary_press(std::string_view label) override;
  void renew_pages() override;

 private:
  struct PageWindow {
    GtkWidget* window = nullptr;
    WebKitWebView* web_view = nullptr;
    // The address of the window's page.
    std::string url;
    // The page has loaded; until then the deliveries to it wait, in order.
    bool page_loaded = false;
    std::vector<std::function<void(WebKitWebView*)>> held_deliveries;
    bool kept_when_destroyed = false;
    bool page_seen_when_ready = false;
    // Kept after a destroy: hidden, not listed, found by nothing but a new creation.
    bool kept = false;
    // Since the window was last created or taken again: the page is seen (it said it has drawn,
    // or the safety timer let it be seen), and the safety timer that lets it be seen anyway is
    // running.
    bool page_ready = false;
    bool deadline_armed = false;
    // The page itself said it is ready (the safety timer does not): from then on it takes the
    // keys, which until then the window answers itself.
    bool page_takes_keys = false;
    // The picture painted over the web view until the page is seen, and under it from then on
    // until the page itself said it is ready, in cairo's form; owned.
    cairo_surface_t* backdrop = nullptr;
    // Counts the window's creations and takings; a late safety timer of an earlier one does nothing.
    unsigned round = 0;
  };
  struct SignalContext;
  /** Gives the window a new web view, in the process of `sibling` (a new one when null), loading its page. */
  void load_page(const std::string& label, PageWindow& window, WebKitWebView* sibling);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  void connect_window_signal(GtkWidget* window, const char* signal, GCallback callback, const std::string& label);
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data);
  static void on_destroy(GtkWidget*, gpointer data);
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data);
  /**
   * Escape on a window whose page is seen when ready, while that page cannot yet take it,
   * asks to close the window, before the web view hands the key to its page.
   */
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data);
  /** Notes a press of the primary button before the web view hands it to its page. */
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer data);

  /** Runs `action` on the window now when on the main thread, else queues it (errors then dropped). */
  std::expected<void, std::string> request(std::string_view label,
                                           std::function<std::expected<void, std::string>(PageWindow&)> action);
  template <typename T>
  std::expected<T, std::string> query(std::string_view label, std::function<T(PageWindow&)> read);
  /** A listed window (not a kept one). */
  PageWindow* find(std::string_view label);
  /** A web view of a window made earlier, kept or not; null when there is none. */
  WebKitWebView* any_web_view() const;
  /** Takes the kept window of this label again with new options; false when there is none. */
  bool take_kept(const LogicalWindowOptions& options);
  /** Hides the window and keeps it for its next creation. */
  void keep(const std::string& label, PageWindow& window);
  void list(const std::string& label, bool listed);
  /** The page has drawn: the backdrop over it goes. */
  static void release_waiting(PageWindow& window);
  static gboolean on_draw_backdrop(GtkWidget* widget, cairo_t* cr, gpointer data);
  /**
   * Under a page seen before it said it is ready: wherever it has not drawn yet (a page process
   * that renders late on a busy machine), the picture shows instead of the window's own colour.
   */
  static gboolean on_draw_backdrop_under(GtkWidget* widget, cairo_t* cr, gpointer data);
  static void paint_backdrop(GtkWidget* widget, cairo_t* cr, cairo_surface_t* backdrop);
  static void drop_backdrop(PageWindow& window);
  /** Lets the page be seen after a while even when it never reports ready (a page that hangs). */
  void arm_show_deadline(const std::string& label, PageWindow& window);
  void forget(const std::string& label);
  CloseDecision dispatch(const WindowEvent& event) const;

  MainThreadQueue& main_thread_;
  const PageExtensions& extensions_;
  std::shared_ptr<EventLoop> loop_;
  const PageOrigin* origin_ = nullptr;
  WindowEventHook hook_;
  std::map<std::string, PageWindow, std::less<>> windows_;
  // The labels of `windows_`, kept current by the main thread so that a caller on any thread
  // reads the window list at once instead of waiting for a busy main thread.
  mutable std::mutex labels_mutex_;
  std::set<std::string, std::less<>> labels_;
  std::set<std::string, std::less<>> kept_labels_;
  // The last primary press on each window since it was created or taken again; under labels_mutex_.
  std::map<std::string, CursorPosition, std::less<>> primary_presses_;
  // Pixel buffers of backdrops no window shows any more, for the next ones of the same size:
  // fresh memory for every capture costs more than painting the picture.
  struct SpareBuffers {
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> buffers;
  };
  std::shared_ptr<SpareBuffers> spare_buffers_ = std::make_shared<SpareBuffers>();
  // The safety timers still to run, by source id; those left go with the host.
  std::set<guint> show_deadlines_;
  /** A buffer of `size` bytes, spare or new, that goes back among the spare ones when let go. */
  std::shared_ptr<std::vector<uint8_t>> backdrop_buffer(size_t size);
  /** Main thread: a window, listed or kept, is shown. */
  bool any_window_shown() const;
  /** Once no window is shown (the program rests in the tray): the spare buffers and the heaps' free memory go. */
  void let_go_when_all_hidden();
};

/** The monitor whose physical bounds hold the point; null when none does. */
GdkMonitor* monitor_holding(int x, int y);

/** The scale factor of the monitor at a physical point, or of the primary monitor. */
int monitor_scale_at(std::optional<int> x, std::optional<int> y);

}  // namespace snapveil::platform::gtk
