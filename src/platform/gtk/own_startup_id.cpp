#include "platform/gtk/own_startup_id.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <optional>

#include "platform/startup_id.h"

namespace snapveil::platform::gtk {
namespace {

/** The server's current time: the time stamp of a property change on a window of our own. */
std::optional<Time> x_server_time() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  Window window = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                                CopyFromParent, CWEventMask, &attributes);
  Atom atom = XInternAtom(display, "_SNAPVEIL_START_TIME", False);
  XChangeProperty(display, window, atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  XWindowEvent(display, window, PropertyChangeMask, &event);
  Time time = event.xproperty.time;
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return time;
}

}  // namespace

std::string own_startup_id() {
  const char* launcher = std::getenv("DESKTOP_STARTUP_ID");
  if (launcher && launcher[0] != '\0') return launcher;
  auto time = x_server_time();
  return time ? startup_id_for_time(static_cast<uint32_t>(*time)) : std::string();
}

}  // namespace snapveil::platform::gtk
