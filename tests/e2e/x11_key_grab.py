#!/usr/bin/env python3
"""Key grabs on the X root window for the end-to-end tests, through libX11 (ctypes).

  x11_key_grab.py hold MODS KEYSYM   grab the combination (with every lock combination) and
                                     keep it until killed; prints "held" or "busy"
  x11_key_grab.py held MODS KEYSYM   exit 0 when another client holds the combination
  x11_key_grab.py close WINDOW_ID    ask the window to close as a window manager does (WM_DELETE_WINDOW)
MODS is a "+"-joined list of ctrl, alt, shift, super (e.g. ctrl+shift); KEYSYM an X
keysym name (F10, k).
"""
import ctypes
import signal
import sys

from x11_bindings import XEvent, keycode, x11

x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                         ctypes.c_int]


class XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p), ("resourceid", ctypes.c_ulong),
                ("serial", ctypes.c_ulong), ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(XErrorEvent))
errors = []


@ERROR_HANDLER
def on_error(_display, event):
    errors.append(event.contents.error_code)
    return 0


x11.XSetErrorHandler(on_error)
BAD_ACCESS = 10
MASKS = {"shift": 1, "ctrl": 4, "alt": 8, "super": 64}
LOCKS = [0, 2, 16, 18]  # none, Caps Lock, Num Lock (Mod2), both


def grab(display, root, keycode, mask):
    errors.clear()
    for lock in LOCKS:
        x11.XGrabKey(display, keycode, mask | lock, root, 0, 1, 1)
    x11.XSync(display, 0)
    return BAD_ACCESS not in errors


def close_window(display, window):
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XSync(display, 0)


def main():
    display = x11.XOpenDisplay(None)
    if sys.argv[1] == "close":
        close_window(display, int(sys.argv[2]))
        return
    command, mods, keysym = sys.argv[1:4]
    root = x11.XDefaultRootWindow(display)
    mask = 0
    for name in filter(None, mods.split("+")):
        mask |= MASKS[name]
    free = grab(display, root, keycode(display, keysym), mask)
    if command == "held":
        sys.exit(0 if not free else 1)
    print("held" if free else "busy", flush=True)
    signal.sigwait({signal.SIGTERM, signal.SIGINT})


if __name__ == "__main__":
    main()
