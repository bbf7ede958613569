#!/usr/bin/python3
"""Another application's window for the end-to-end tests, through GTK.

  other_window.py window   shows a window titled "Other" with a text field, until killed
  other_window.py time     prints the X server's current time (as a launcher would stamp a start)
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GdkX11, Gtk  # noqa: E402

window = Gtk.Window(title="Other")
if sys.argv[1] == "time":
    window.realize()
    print(GdkX11.x11_get_server_time(window.get_window()))
else:
    window.set_default_size(400, 200)
    window.add(Gtk.Entry())
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()
