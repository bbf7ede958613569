/*
 * Wires the GTK shell together around one main-thread queue that every service shares, woken by a
 * GLib idle callback that drains it. build starts GTK, stores the application context and gives
 * the window host its page origin. run_event_loop drives the GTK loop, calls the ready hook at its
 * start and the exit hook after it ends, then closes the queue.
 */
#include "platform/gtk/gtk_desktop_shell.h"

#include <gtk/gtk.h>

#include "platform/gtk/command_channel.h"
#include "platform/gtk/key_focus.h"
#include "platform/gtk/window_icons.h"

namespace snapveil::platform::gtk {

GtkDesktopShell::GtkDesktopShell()
    : main_thread_([this] {
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer self) -> gboolean {
              static_cast<GtkDesktopShell*>(self)->main_thread_.drain();
              return G_SOURCE_REMOVE;
            },
            this, nullptr);
      }),
      loop_(std::make_shared<GtkEventLoop>(main_thread_)),
      windows_(std::make_shared<GtkWindowHost>(main_thread_, extensions_, loop_)),
      events_(std::make_shared<GtkEventEmitter>(main_thread_, *windows_)),
      screen_(std::make_shared<X11ScreenCapture>(main_thread_)),
      monitors_(std::make_shared<GdkMonitorSource>(main_thread_)),
      shortcuts_(std::make_shared<X11GlobalShortcuts>(main_thread_)),
      tray_(std::make_shared<GtkTrayHost>(main_thread_)),
      credentials_(std::make_shared<SecretCredentialStore>(config::kIdentifier)),
      text_recognizer_(
          std::make_shared<tesseract_ocr::TesseractTextRecognizer>(tesseract_ocr::packaged_language_data)) {}

// The queue is closed on destruction as well as at the end of run_event_loop.
GtkDesktopShell::~GtkDesktopShell() { main_thread_.close(); }

void GtkDesktopShell::set_page_call_handler(std::shared_ptr<PageCallHandler> handler,
                                            std::shared_ptr<EventEmitter> events) {
  // The bridge reads the context through a lambda, so it sees it once build has stored it.
  install_page_bridge({extensions_, main_thread_, [this] { return context(); }}, std::move(handler), std::move(events));
}

std::expected<void, std::string> GtkDesktopShell::build(config::ApplicationContext context) {
  g_set_prgname("snapveil");
  g_set_application_name(context.configuration.product_name.c_str());
  // Fails when no display can be opened, naming the DISPLAY value or saying it is unset.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return std::unexpected("cannot open the X display " + std::string(display ? display : "(DISPLAY is not set)"));
  }
  install_default_window_icon(context.default_window_icon);
  realize_key_focus_before_keys();
  // origin_ is built from the stored context_, not from the moved-from parameter.
  context_.emplace(std::move(context));
  origin_ = std::make_unique<PageOrigin>(context_->assets, context_->configuration.security.content_security_policy,
                                         extensions_, context_->configuration.identifier);
  windows_->set_page_origin(origin_.get());
  return {};
}

std::expected<void, std::string> GtkDesktopShell::create_configured_window(const config::WindowRecord& record) {
  return windows_->create_logical(record);
}

std::expected<int, std::string> GtkDesktopShell::run_event_loop(
    std::function<std::expected<void, std::string>()> on_ready, RunEventHook on_run_event) {
  // Lives on this stack frame for the whole loop run, so the idle callback can use its address.
  struct FirstEvent {
    GtkDesktopShell* shell;
    std::function<std::expected<void, std::string>()> on_ready;
    RunEventHook on_run_event;
    std::optional<std::string> failure;
  } first{this, std::move(on_ready), on_run_event, std::nullopt};

  // High priority runs this before ordinary idle work once the loop starts. A failing on_ready
  // quits the loop, and its error becomes the result.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* first = static_cast<FirstEvent*>(data);
        if (first->on_run_event) first->on_run_event(RunEvent::ready);
        if (auto ready = first->on_ready(); !ready) {
          first->failure = ready.error();
          first->shell->loop_->quit();
        }
        return G_SOURCE_REMOVE;
      },
      &first, nullptr);

  int code = loop_->run();
  // The exit hook runs while the queue still takes answers of other threads: what it waits
  // for is dropped here, on this thread, with everything else still queued.
  if (!first.failure && on_run_event) on_run_event(RunEvent::exit);
  main_thread_.close();
  if (first.failure) return std::unexpected(*first.failure);
  return code;
}

}  // namespace snapveil::platform::gtk
