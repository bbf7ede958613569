"""A small GTK window at the top left corner of the screen that drags the given file URIs
(text/uri-list, copy only) when dragged with the first mouse button, the way a file
manager does. Prints "ready" once shown and "drag-end" when a drag ends.

Usage: drag_source.py URI...  (run with Debian's python3: it needs python3-gi)
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

uris = sys.argv[1:]

window = Gtk.Window(title="Drag source")
window.set_default_size(160, 160)
window.move(0, 0)
area = Gtk.EventBox()
area.add(Gtk.Label(label="drag me"))
window.add(area)
area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
area.drag_source_add_uri_targets()
area.connect("drag-data-get", lambda _w, _c, data, _i, _t: data.set_uris(uris))
area.connect("drag-end", lambda *_: print("drag-end", flush=True))
window.connect("map-event", lambda *_: print("ready", flush=True))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
