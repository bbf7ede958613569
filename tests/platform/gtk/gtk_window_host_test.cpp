// The GTK window host on a real X display (run under xvfb-run): the window list is read
// from any thread without the main thread, which here never turns its queue; a hidden window
// tells the event hook; Escape on a capture overlay asks to close it until its page takes the
// keys; an overlay whose page has not drawn shows its picture, also once the safety timer lets
// the page be seen; which pages are painted with compositing layers; renewed pages share one
// new page process.
#include "platform/gtk/gtk_window_host.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include <unistd.h>

#include "config/asset_table.h"
#include "fakes/fake_event_loop.h"
#include "platform/gtk/page_origin.h"
#include "platform/gtk/test_main_loop.h"

namespace snapveil::platform::gtk {
namespace {

LogicalWindowOptions hidden_window(std::string label) {
  LogicalWindowOptions options;
  options.label = std::move(label);
  options.url = "index.html";
  options.visible = false;
  return options;
}

/** A capture overlay's window: its page is seen when ready, over a backdrop. */
LogicalWindowOptions overlay_window() {
  LogicalWindowOptions options = hidden_window("capture-overlay-0");
  options.page_seen_when_ready = true;
  return options;
}

/** The running page processes this program started. */
std::vector<pid_t> page_processes() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream file(entry.path() / "stat");
    std::string stat;
    if (!std::getline(file, stat)) continue;
    // "pid (name) state parent ...", the name cut to 15 characters.
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid() && state != 'Z' && stat.substr(open + 1, close - open - 1) == "WebKitWebProces") {
      found.push_back(std::stoi(stat.substr(0, open)));
    }
  }
  return found;
}

class GtkWindowHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Web data of the test's own page origin goes to a temporary folder.
    home() = std::filesystem::temp_directory_path() / ("snapveil-gtk-host-test-" + std::to_string(getpid()));
    setenv("XDG_DATA_HOME", (home() / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home() / "cache").c_str(), 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display";
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(home()); }
  static std::filesystem::path& home() {
    static std::filesystem::path folder;
    return folder;
  }

  /** Runs `read` on another thread and answers its result; the main thread does not drain meanwhile. */
  template <typename Read>
  auto off_main_thread(Read read) {
    auto answer = std::async(std::launch::async, read);
    if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      main_thread.close();  // releases a caller that waits for the main thread
      ADD_FAILURE() << "the call waited for the main thread";
    }
    return answer.get();
  }

  MainThreadQueue main_thread{[] {}};
  PageExtensions extensions;
  PageOrigin origin{config::AssetTable::embedded(), "", extensions, "com.snapveil.test"};
  std::shared_ptr<testing::FakeEventLoop> loop = std::make_shared<testing::FakeEventLoop>();
  GtkWindowHost host{main_thread, extensions, loop};

  /** The web view of the listed window of this label once its page has loaded; null after a minute. */
  WebKitWebView* loaded_view(std::string_view label) {
    WebKitWebView* loaded = nullptr;
    host.deliver_when_loaded(label, [&](WebKitWebView* view) { loaded = view; });
    return turn_until([&] { return loaded != nullptr; }) ? loaded : nullptr;
  }
};

TEST_F(GtkWindowHostTest, OtherThreadsReadTheWindowListWithoutTheMainThread) {
  host.set_page_origin(&origin);
  ASSERT_TRUE(host.create_logical(hidden_window("capture-overlay-0")));
  ASSERT_TRUE(host.create_logical(hidden_window("main")));

  EXPECT_EQ(off_main_thread([&] { return host.window_labels(); }),
            (std::vector<std::string>{"capture-overlay-0", "main"}));
  EXPECT_TRUE(off_main_thread([&] { return host.has_window("main"); }));

  // A destroy is queued; the list changes once the main thread has run it.
  off_main_thread([&] { return host.destroy("capture-overlay-0"); });
  EXPECT_TRUE(off_main_thread([&] { return host.has_window("capture-overlay-0"); }));
  main_thread.drain();
  EXPECT_FALSE(off_main_thread([&] { return host.has_window("capture-overlay-0"); }));
  EXPECT_EQ(off_main_thread([&] { return host.window_labels(); }), (std::vector<std::string>{"main"}));

  host.destroy("main");
  main_thread.drain();
  EXPECT_TRUE(off_main_thread([&] { return host.window_labels(); }).empty());
  EXPECT_EQ(loop->exit_requests, (std::vector<int>{0}));
}

TEST_F(GtkWindowHostTest, HidingAShownWindowTellsTheHookOnce) {
  std::vector<std::string> hidden;
  host.set_event_hook([&](const WindowEvent& event) {
    if (event.kind == WindowEventKind::hidden) hidden.push_back(event.label);
    return CloseDecision::proceed;
  });
  host.set_page_origin(&origin);
  ASSERT_TRUE(host.create_logical(hidden_window("main")));
  ASSERT_TRUE(host.hide("main"));
  EXPECT_TRUE(hidden.empty()) << "a window that was not shown does not leave sight";
  ASSERT_TRUE(host.show("main"));
  ASSERT_TRUE(host.hide("main"));
  ASSERT_TRUE(host.hide("main"));
  EXPECT_EQ(hidden, (std::vector<std::string>{"main"}));
  host.destroy("main");
  main_thread.drain();
}

/** Hands a key press to the window, as GTK does with one from the X server. */
void press_key(GtkWidget* window, guint keyval) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  event->key.keyval = keyval;
  event->key.time = GDK_CURRENT_TIME;
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(window, event);
  gdk_event_free(event);
}

TEST_F(GtkWindowHostTest, EscapeOnAnOverlayAsksToCloseItUntilItsPageTakesTheKeys) {
  std::vector<std::string> close_requests;
  host.set_event_hook([&](const WindowEvent& event) {
    if (event.kind == WindowEventKind::close_requested) close_requests.push_back(event.label);
    return CloseDecision::prevent;
  });
  host.set_page_origin(&origin);
  ASSERT_TRUE(host.create_logical(overlay_window()));
  ASSERT_TRUE(host.create_logical(hidden_window("main")));
  // Shown, as GTK hands key presses only to windows on the screen.
  auto window_of = [&](std::string_view label) -> GtkWidget* {
    WebKitWebView* view = loaded_view(label);
    if (!view || !host.show(label)) return nullptr;
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
    return turn_until([&] { return gdk_window_is_viewable(gtk_widget_get_window(window)); }) ? window : nullptr;
  };
  GtkWidget* overlay = window_of("capture-overlay-0");
  GtkWidget* main = window_of("main");
  ASSERT_TRUE(overlay && main);

  struct Case {
    const char* what;
    GtkWidget* window;
    guint keyval;
    std::vector<std::string> close_requests;
  };
  const Case before_ready[] = {
      {"Escape on the overlay, its page loaded but not ready", overlay, GDK_KEY_Escape, {"capture-overlay-0"}},
      {"another key on the overlay goes to its page", overlay, GDK_KEY_Return, {}},
      {"Escape on a window seen at once goes to its page", main, GDK_KEY_Escape, {}},
  };
  for (const auto& [what, window, keyval, expected] : before_ready) {
    close_requests.clear();
    press_key(window, keyval);
    EXPECT_EQ(close_requests, expected) << what;
  }

  host.page_ready("capture-overlay-0");
  close_requests.clear();
  press_key(overlay, GDK_KEY_Escape);
  EXPECT_TRUE(close_requests.empty()) << "once the page said it is ready, it takes Escape itself";

  host.destroy("main");
  host.destroy("capture-overlay-0");
  main_thread.drain();
}

TEST_F(GtkWindowHostTest, OnlyTheCaptureOverlaysArePaintedWithCompositingLayers) {
  host.set_page_origin(&origin);
  ASSERT_TRUE(host.create_logical(overlay_window()));
  ASSERT_TRUE(host.create_logical(hidden_window("main")));
  auto policy = [&](std::string_view label) {
    WebKitWebView* view = loaded_view(label);
    EXPECT_NE(view, nullptr) << label;
    return view ? webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view))
                : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  };
  EXPECT_EQ(policy("main"), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  EXPECT_NE(policy("capture-overlay-0"), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  host.destroy("main");
  host.destroy("capture-overlay-0");
  main_thread.drain();
}

TEST_F(GtkWindowHostTest, RenewedPagesShareOneNewProcessAndTakeDeliveriesOnceLoaded) {
  host.set_page_origin(&origin);
  ASSERT_TRUE(host.prepare_logical(overlay_window()));
  ASSERT_TRUE(host.create_logical(hidden_window("main")));
  // Cleared when the old view is finalized: the new view may well take its address.
  gpointer old_view = loaded_view("main");
  ASSERT_NE(old_view, nullptr);
  g_object_add_weak_pointer(G_OBJECT(old_view), &old_view);
  const auto old_processes = page_processes();
  ASSERT_EQ(old_processes.size(), 1u) << "the kept overlay shares the main page's process";

  host.renew_pages();
  main_thread.drain();
  std::vector<WebKitWebView*> delivered;
  for (int i = 0; i < 2; ++i) host.deliver_when_loaded("main", [&](WebKitWebView* view) { delivered.push_back(view); });
  EXPECT_TRUE(delivered.empty()) << "the renewed page has not loaded yet";
  ASSERT_TRUE(turn_until([&] { return delivered.size() == 2; }));
  EXPECT_EQ(delivered[0], delivered[1]);
  EXPECT_EQ(old_view, nullptr) << "the deliveries went to a new view; the old one is gone";

  ASSERT_TRUE(turn_until([&] {
    auto now = page_processes();
    return now.size() == 1 && now != old_processes;
  })) << "the old process ends and one new process holds both pages";
  host.destroy("main");
  main_thread.drain();
  host.discard_kept_window("capture-overlay-0");
  main_thread.drain();
}

/** Holds the page processes still while it lives, so that no page draws meanwhile. */
class StoppedPageProcesses {
 public:
  StoppedPageProcesses() : stopped_(page_processes()) {
    for (pid_t process : stopped_) kill(process, SIGSTOP);
  }
  ~StoppedPageProcesses() {
    for (pid_t process : stopped_) kill(process, SIGCONT);
  }
  StoppedPageProcesses(const StoppedPageProcesses&) = delete;
  StoppedPageProcesses& operator=(const StoppedPageProcesses&) = delete;
  bool any() const { return !stopped_.empty(); }

 private:
  std::vector<pid_t> stopped_;
};

/** The colour GTK draws in the middle of the window, as R, G, B. */
std::array<int, 3> drawn_middle(GtkWidget* window) {
  const int width = gtk_widget_get_allocated_width(window), height = gtk_widget_get_allocated_height(window);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(window, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const auto* row =
      cairo_image_surface_get_data(surface) + size_t(height / 2) * cairo_image_surface_get_stride(surface);
  const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[width / 2];
  cairo_surface_destroy(surface);
  return {int(pixel >> 16 & 0xff), int(pixel >> 8 & 0xff), int(pixel & 0xff)};
}

TEST_F(GtkWindowHostTest, AnOverlayWhosePageHasNotDrawnShowsItsPictureAfterTheSafetyTimer) {
  host.set_page_origin(&origin);
  ASSERT_TRUE(host.create_logical(overlay_window()));
  WebKitWebView* view = loaded_view("capture-overlay-0");
  ASSERT_NE(view, nullptr);
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  const std::array<int, 3> picture{200, 30, 60};
  host.set_backdrop("capture-overlay-0",
                    {2, 2, {200, 30, 60, 255, 200, 30, 60, 255, 200, 30, 60, 255, 200, 30, 60, 255}}, {});
  {
    // A page process too busy to draw the page the window shows, as on a loaded machine.
    StoppedPageProcesses busy;
    ASSERT_TRUE(busy.any());
    ASSERT_TRUE(host.show("capture-overlay-0"));
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(turn_until([&] { return gdk_window_is_viewable(gtk_widget_get_window(window)); }));
    EXPECT_EQ(drawn_middle(window), picture) << "until the page is seen, the picture covers it";

    // Past the safety timer, which lets the page be seen although it never said it is ready.
    ASSERT_TRUE(turn_until([&] { return std::chrono::steady_clock::now() - shown > std::chrono::milliseconds(5500); }));
    // The timer is due: the turns still pending run it.
    for (int turns = 0; turns < 100 && g_main_context_pending(nullptr); ++turns)
      g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(drawn_middle(window), picture) << "where the page has not drawn, the picture shows, not the window";
  }
  host.destroy("capture-overlay-0");
  main_thread.drain();
}

}  // namespace
}  // namespace snapveil::platform::gtk
