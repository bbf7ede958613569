#!/usr/bin/python3
"""A notification area (XEmbed system tray) for the end-to-end tests, through Xlib.

  xembed_tray_host.py    takes the screen's system tray selection and announces it, prints
                         "ready", then docks every icon as a tray does: it reparents the icon into
                         a 24x24 cell at (CELL_X, CELL_Y) of the root window, sizes it to the cell
                         (resizing it twice on the way) and only then maps it. Prints
                         "dock WINDOW CLASS" for each request and "mapped WINDOW" once the icon is
                         mapped; runs until killed.
"""
import ctypes
import sys

from x11_bindings import XClientMessageEvent, XEvent, x11

CELL_X, CELL_Y, CELL = 200, 0, 24
CURRENT_TIME = 0
CLIENT_MESSAGE = 33
STRUCTURE_NOTIFY_MASK = 1 << 17
CW_OVERRIDE_REDIRECT = 1 << 9
SYSTEM_TRAY_REQUEST_DOCK = 0


class XSetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong)]


class XClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_char_p), ("res_class", ctypes.c_char_p)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XCreateWindow.restype = ctypes.c_ulong
x11.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p,
                              ctypes.c_ulong, ctypes.POINTER(XSetWindowAttributes)]
x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
x11.XReparentWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int]
x11.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
x11.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XClassHint)]

# An icon may be gone before its request is read (a program that made its icon window twice):
# its errors are no reason to end the tray.
ignore_errors = ERROR_HANDLER(lambda display, error: 0)


def class_of(display, window):
    hint = XClassHint()
    if not x11.XGetClassHint(display, window, ctypes.byref(hint)):
        return "-"
    return (hint.res_class or b"-").decode()


def main():
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    x11.XSetErrorHandler(ignore_errors)
    root = x11.XDefaultRootWindow(display)
    override = XSetWindowAttributes(override_redirect=1)
    manager = x11.XCreateWindow(display, root, -1, -1, 1, 1, 0, 0, 1, None, CW_OVERRIDE_REDIRECT,
                                ctypes.byref(override))
    selection = x11.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0)
    opcode = x11.XInternAtom(display, b"_NET_SYSTEM_TRAY_OPCODE", 0)
    x11.XSetSelectionOwner(display, selection, manager, CURRENT_TIME)
    announce = XEvent()
    announce.xclient = XClientMessageEvent(type=CLIENT_MESSAGE, window=root,
                                           message_type=x11.XInternAtom(display, b"MANAGER", 0), format=32)
    announce.xclient.data[:3] = [CURRENT_TIME, selection, manager]
    x11.XSendEvent(display, root, 0, STRUCTURE_NOTIFY_MASK, ctypes.byref(announce))
    x11.XSync(display, 0)
    print("ready", flush=True)

    event = XEvent()
    while True:
        x11.XNextEvent(display, ctypes.byref(event))
        message = event.xclient
        if event.type != CLIENT_MESSAGE or message.message_type != opcode:
            continue
        if message.data[1] != SYSTEM_TRAY_REQUEST_DOCK:
            continue
        icon = message.data[2]
        print(f"dock {icon:#x} {class_of(display, icon)}", flush=True)
        cell = x11.XCreateWindow(display, root, CELL_X, CELL_Y, CELL, CELL, 0, 0, 1, None, CW_OVERRIDE_REDIRECT,
                                 ctypes.byref(override))
        x11.XMapWindow(display, cell)
        x11.XReparentWindow(display, icon, cell, 0, 0)
        for size in (CELL - 7, CELL - 3, CELL):
            x11.XResizeWindow(display, icon, size, size)
            x11.XSync(display, 0)
        x11.XMapWindow(display, icon)
        x11.XSync(display, 0)
        print(f"mapped {icon:#x}", flush=True)


if __name__ == "__main__":
    main()
