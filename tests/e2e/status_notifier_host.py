#!/usr/bin/python3
"""A StatusNotifier watcher with one host, on the session bus, for the end-to-end tests.

  status_notifier_host.py STATE_FILE   owns org.kde.StatusNotifierWatcher, says a host is
                                       registered, and for each item that registers writes
                                       one JSON line to STATE_FILE: the item's bus name, object
                                       path and its properties (IconName, IconThemePath, Title,
                                       Menu, ToolTip as [icon, [], title, text]).
The test then calls the item itself (Activate, the menu's com.canonical.dbusmenu) with gdbus.
"""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
INTERFACE = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

state_file = sys.argv[1]
items = []


def plain(value):
    """A GVariant's value as JSON can hold it (byte arrays as their length)."""
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, bytes):
        return len(value)
    return value


def describe(connection, sender, path):
    def done(source, result):
        try:
            (properties,) = source.call_finish(result).unpack()
        except GLib.Error as error:
            properties = {"error": error.message}
        record = {"bus": sender, "path": path}
        record.update({key: plain(value) for key, value in properties.items()})
        with open(state_file, "a", encoding="utf-8") as out:
            out.write(json.dumps(record) + "\n")

    connection.call(sender, path, "org.freedesktop.DBus.Properties", "GetAll",
                    GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), GLib.VariantType("(a{sv})"),
                    Gio.DBusCallFlags.NONE, 5000, None, done)


def on_call(connection, sender, _path, _interface, method, parameters, invocation):
    if method == "RegisterStatusNotifierItem":
        (service,) = parameters.unpack()
        bus, path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        items.append(bus + path)
        invocation.return_value(None)
        connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierItemRegistered",
                               GLib.Variant("(s)", (bus + path,)))
        describe(connection, bus, path)
    else:
        invocation.return_value(None)


def on_property(_connection, _sender, _path, _interface, name):
    return {"RegisteredStatusNotifierItems": GLib.Variant("as", items),
            "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
            "ProtocolVersion": GLib.Variant("i", 0)}[name]


def on_bus(connection, _name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_property, None)


def on_name(_connection, _name):
    print("owned", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, WATCHER, Gio.BusNameOwnerFlags.NONE, on_bus, on_name,
                 lambda *_: sys.exit("could not own " + WATCHER))
GLib.MainLoop().run()
