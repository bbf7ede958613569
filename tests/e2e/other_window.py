#!/usr/bin/python3
"""Another application's window for the end-to-end tests, through GTK.

  other_window.py window   shows a window titled "Other" with a text field, until killed
  other_window.py dock     shows a red panel titled "Dock" across the top 40 pixels of the first
                           1920 (a _NET_WM_WINDOW_TYPE_DOCK window with its strut), until killed
  other_window.py time     prints the X server's current time (as a launcher would stamp a start)
"""
import ctypes
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11, Gtk  # noqa: E402

from x11_bindings import x11  # noqa: E402

DOCK_HEIGHT = 40
DOCK_WIDTH = 1920


def set_strut(window):
    """_NET_WM_STRUT_PARTIAL: the top edge, from x 0 to DOCK_WIDTH - 1."""
    display = x11.XOpenDisplay(None)
    strut = (ctypes.c_long * 12)(0, 0, DOCK_HEIGHT, 0, 0, 0, 0, 0, 0, DOCK_WIDTH - 1, 0, 0)
    atom = x11.XInternAtom(display, b"_NET_WM_STRUT_PARTIAL", 0)
    cardinal = 6
    x11.XChangeProperty(display, GdkX11.X11Window.get_xid(window.get_window()), atom, cardinal, 32, 0, strut, 12)
    x11.XSync(display, 0)


window = Gtk.Window(title="Dock" if sys.argv[1] == "dock" else "Other")
if sys.argv[1] == "time":
    window.realize()
    print(GdkX11.x11_get_server_time(window.get_window()))
elif sys.argv[1] == "dock":
    window.set_type_hint(Gdk.WindowTypeHint.DOCK)
    window.set_decorated(False)
    window.set_keep_above(True)
    window.set_default_size(DOCK_WIDTH, DOCK_HEIGHT)
    window.move(0, 0)
    red = Gtk.CssProvider()
    red.load_from_data(b"window { background: #ff0000; }")
    window.get_style_context().add_provider(red, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
    window.realize()
    set_strut(window)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()
else:
    window.set_default_size(400, 200)
    window.add(Gtk.Entry())
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()
