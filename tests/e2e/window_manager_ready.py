#!/usr/bin/env python3
"""Waits until the window manager has started whole: a window mapped now is reparented into
the manager's frame. Openbox takes the screen over before it has taken in the windows that
are already there, and a client that maps its window in between (a dock started beside it on
a busy machine) can be left unmanaged and unmapped; so the end-to-end tests start their other
clients only once this returns. A probe window can meet the same moment: one that is not
managed in its time is destroyed and a new one mapped, with twice the time.

  window_manager_ready.py SECONDS   exit 0 once a new window is managed; a message and 1 after SECONDS
"""
import ctypes
import sys
import time

from x11_bindings import x11


def parent(display, window):
    """The window's parent, or None when the server could not say."""
    root, parent_window = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    known = x11.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent_window), ctypes.byref(children),
                           ctypes.byref(count))
    if children:
        x11.XFree(children)
    return parent_window.value if known else None


def managed_in_time(display, root, seconds):
    """Maps a new window and waits for its frame; destroys it either way."""
    probe = x11.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
    x11.XMapWindow(display, probe)
    deadline = time.monotonic() + seconds
    while not (managed := parent(display, probe) not in (None, root)) and time.monotonic() < deadline:
        time.sleep(0.05)
    x11.XDestroyWindow(display, probe)
    x11.XSync(display, 0)
    return managed


def main():
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    root = x11.XDefaultRootWindow(display)
    deadline = time.monotonic() + float(sys.argv[1])
    wait = 1.0
    while not managed_in_time(display, root, min(wait, deadline - time.monotonic())):
        if time.monotonic() >= deadline:
            sys.exit(f"the window manager managed no new window within {sys.argv[1]} s")
        wait *= 2


main()
