/*
 * Reads the X server's clock by appending zero bytes to a property of a throwaway input-only
 * window and taking the time stamp of the resulting PropertyNotify event.
 */
#include "platform/gtk/x_server_time.h"

#include <X11/Xatom.h>

namespace snapveil::platform::gtk {

std::optional<Time> x_server_time() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  Window window = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                                CopyFromParent, CWEventMask, &attributes);
  Atom atom = XInternAtom(display, "_SNAPVEIL_SERVER_TIME", False);
  XChangeProperty(display, window, atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  // Blocks until that event arrives; the event mask set at creation makes the server send it.
  XWindowEvent(display, window, PropertyChangeMask, &event);
  Time time = event.xproperty.time;
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return time;
}

}  // namespace snapveil::platform::gtk
