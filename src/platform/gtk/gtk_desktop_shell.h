/*
 * Declares the Linux shell, which owns the platform services and hands them out through the
 * DesktopShell interface: most as shared pointers, the main-thread queue by reference. The
 * services are made in the constructor, while the application context and the page origin appear
 * only once build has run.
 */
#pragma once
// The Linux desktop shell: GTK 3 windows with WebKitGTK web views on one main thread.

#include <functional>
#include <memory>
#include <optional>

#include "platform/desktop_shell.h"
#include "platform/gtk/gdk_monitor_source.h"
#include "platform/gtk/gtk_event_emitter.h"
#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/gtk/gtk_window_host.h"
#include "platform/gtk/own_startup_id.h"
#include "platform/gtk/page_extensions.h"
#include "platform/gtk/page_origin.h"
#include "platform/gtk/secret_credential_store.h"
#include "platform/gtk/x11_global_shortcuts.h"
#include "platform/gtk/x11_screen_capture.h"
#include "platform/tesseract/tesseract_text_recognizer.h"

namespace snapveil::platform::gtk {

// Not copyable in effect: services hold references to its main_thread_ and extensions_ members.
class GtkDesktopShell final : public DesktopShell {
 public:
  /** Construct on the main thread. */
  GtkDesktopShell();
  ~GtkDesktopShell() override;

  std::shared_ptr<WindowHost> windows() override { return windows_; }
  std::shared_ptr<EventEmitter> events() override { return events_; }
  std::shared_ptr<EventLoop> loop() override { return loop_; }
  MainThreadQueue& main_thread() override { return main_thread_; }
  std::shared_ptr<DisplayCapturer> displays() override { return screen_; }
  std::shared_ptr<MonitorSource> monitors() override { return monitors_; }
  // The same object as displays(); X11ScreenCapture serves both interfaces.
  std::shared_ptr<CursorSource> cursor() override { return screen_; }
  std::shared_ptr<GlobalShortcuts> shortcuts() override { return shortcuts_; }
  std::shared_ptr<TrayHost> tray() override { return tray_; }
  std::shared_ptr<CredentialStore> credentials() override { return credentials_; }
  std::shared_ptr<TextRecognizer> text_recognizer() override { return text_recognizer_; }

  std::string startup_id() override { return own_startup_id(); }
  void set_window_event_hook(WindowEventHook hook) override { windows_->set_event_hook(std::move(hook)); }
  void set_page_call_handler(std::shared_ptr<PageCallHandler> handler, std::shared_ptr<EventEmitter> events) override;

  std::expected<void, std::string> build(config::ApplicationContext context) override;
  std::expected<void, std::string> create_configured_window(const config::WindowRecord& record) override;
  std::expected<int, std::string> run_event_loop(std::function<std::expected<void, std::string>()> on_ready,
                                                 RunEventHook on_run_event) override;

  /** Scheme routes and web-view setups of the page bridge (see page_extensions.h). */
  PageExtensions& page_extensions() { return extensions_; }
  /** The packaged application context once `build` has taken it, else null. */
  const config::ApplicationContext* context() const { return context_ ? &*context_ : nullptr; }

 private:
  // Declared first so it is built before every service that holds a reference to it, and destroyed
  // after them.
  MainThreadQueue main_thread_;
  // Declared before windows_, which takes it by reference in the constructor.
  PageExtensions extensions_;
  std::shared_ptr<GtkEventLoop> loop_;
  std::shared_ptr<GtkWindowHost> windows_;
  std::shared_ptr<GtkEventEmitter> events_;
  std::shared_ptr<X11ScreenCapture> screen_;
  std::shared_ptr<GdkMonitorSource> monitors_;
  std::shared_ptr<X11GlobalShortcuts> shortcuts_;
  std::shared_ptr<GtkTrayHost> tray_;
  std::shared_ptr<SecretCredentialStore> credentials_;
  std::shared_ptr<TextRecognizer> text_recognizer_;
  // Null until build; windows_ is given a raw pointer to it.
  std::unique_ptr<PageOrigin> origin_;
  std::optional<config::ApplicationContext> context_;
};

}  // namespace snapveil::platform::gtk
