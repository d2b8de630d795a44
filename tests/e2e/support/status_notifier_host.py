#!/usr/bin/python3
"""A desktop's StatusNotifier side on a test session bus, and a look at the items it holds.

  serve ADDRESS READY       the watcher (org.kde.StatusNotifierWatcher) with one host registered,
                            until killed; READY is written once both names are owned
  items ADDRESS             the registered items, one a line ("service/path")
  show ADDRESS ITEM         the item's menu labels (dbusmenu's GetLayout, a separator as "-")
                            and its icon (the largest IconPixmap) as one JSON object
  click ADDRESS ITEM LABEL  sends the menu item with that label a dbusmenu "clicked" event

Debian's python3 runs it (python3-gi): the tests' own interpreter may not have the bindings.
"""

import json
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"

WATCHER_XML = f"""<node><interface name="{WATCHER}">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
</interface></node>"""


def connect(address):
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
             Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


class Watcher:
    """The watcher as a desktop's panel runs it: items register by service name (or by object
    path, the sender being the service) and leave when their bus name goes."""

    def __init__(self, bus):
        self.bus = bus
        self.items = {}  # "service/path" -> the name whose end unregisters it
        self.hosts = set()
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        bus.register_object(WATCHER_PATH, info, self.call, self.get, None)
        bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                             "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE,
                             self.name_owner_changed)

    def emit(self, name, args=None):
        self.bus.emit_signal(None, WATCHER_PATH, WATCHER, name, args)
        changed = {"RegisteredStatusNotifierItems": GLib.Variant("as", sorted(self.items)),
                   "IsStatusNotifierHostRegistered": GLib.Variant("b", bool(self.hosts))}
        self.bus.emit_signal(None, WATCHER_PATH, PROPERTIES, "PropertiesChanged",
                             GLib.Variant("(sa{sv}as)", (WATCHER, changed, [])))

    def call(self, bus, sender, path, interface, method, args, invocation):
        (value,) = args.unpack()
        if method == "RegisterStatusNotifierItem":
            service, item_path = (sender, value) if value.startswith("/") else (
                value, "/StatusNotifierItem")
            key = service + item_path
            if key not in self.items:
                self.items[key] = sender
                self.emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (key,)))
            print(f"item registered: {key}", flush=True)
        elif method == "RegisterStatusNotifierHost":
            self.hosts.add(value)
            self.emit("StatusNotifierHostRegistered")
        invocation.return_value(None)

    def get(self, bus, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", sorted(self.items))
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", bool(self.hosts))
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def name_owner_changed(self, bus, sender, path, interface, signal, args):
        name, _, new_owner = args.unpack()
        if new_owner:
            return
        for key, owner in list(self.items.items()):
            if owner == name or key.startswith(name + "/"):
                del self.items[key]
                self.emit("StatusNotifierItemUnregistered", GLib.Variant("(s)", (key,)))
                print(f"item unregistered: {key}", flush=True)


def serve(address, ready):
    bus = connect(address)
    watcher = Watcher(bus)
    for name in (WATCHER, f"org.kde.StatusNotifierHost-{os.getpid()}"):
        bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "RequestName", GLib.Variant("(su)", (name, 4)), GLib.VariantType("(u)"),
                      Gio.DBusCallFlags.NONE, 5000, None)
    watcher.hosts.add(f"org.kde.StatusNotifierHost-{os.getpid()}")
    watcher.emit("StatusNotifierHostRegistered")
    with open(ready, "w") as marker:
        marker.write("ready\n")
    GLib.MainLoop().run()


def call(bus, service, path, interface, method, args, reply):
    return bus.call_sync(service, path, interface, method, args,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, 5000, None).unpack()


def item_property(bus, item, name):
    service, path = item.split("/", 1)
    return call(bus, service, "/" + path, PROPERTIES, "Get", GLib.Variant("(ss)", (ITEM, name)),
                "(v)")[0]


def menu_entries(bus, item):
    """(id, label) of the menu's top-level entries; a separator's label is "-"."""
    service = item.split("/", 1)[0]
    menu_path = item_property(bus, item, "Menu")
    _, layout = call(bus, service, menu_path, MENU, "GetLayout",
                     GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    entries = []
    for child in layout[2]:
        number, props, _ = child
        if not props.get("visible", True):
            continue
        label = "-" if props.get("type") == "separator" else props.get("label", "")
        entries.append((number, label.replace("_", "")))
    return entries


def show(bus, item):
    pixmaps = item_property(bus, item, "IconPixmap")
    icon = None
    if pixmaps:
        width, height, data = max(pixmaps, key=lambda p: p[0] * p[1])
        pixels = bytes(data)
        # ARGB32 in network byte order: count the teal pixels (the connected icon's colour).
        teal = 0
        for offset in range(0, len(pixels), 4):
            alpha, red, green, blue = pixels[offset:offset + 4]
            teal += alpha > 128 and green > red + 60 and blue > red + 40
        icon = {"width": width, "height": height, "teal": teal}
    return {"menu": [label for _, label in menu_entries(bus, item)], "icon": icon,
            "icon_name": item_property(bus, item, "IconName"),
            "title": item_property(bus, item, "Title"), "id": item_property(bus, item, "Id")}


def click(bus, item, label):
    service = item.split("/", 1)[0]
    menu_path = item_property(bus, item, "Menu")
    for number, entry in menu_entries(bus, item):
        if entry == label:
            call(bus, service, menu_path, MENU, "Event",
                 GLib.Variant("(isvu)", (number, "clicked", GLib.Variant("i", 0), 0)), None)
            return
    sys.exit(f"no menu entry {label!r}")


def main(argv):
    command, address = argv[1], argv[2]
    if command == "serve":
        serve(address, argv[3])
        return
    bus = connect(address)
    if command == "items":
        items = call(bus, WATCHER, WATCHER_PATH, PROPERTIES, "Get",
                     GLib.Variant("(ss)", (WATCHER, "RegisteredStatusNotifierItems")), "(v)")[0]
        print("\n".join(items))
    elif command == "show":
        print(json.dumps(show(bus, argv[3])))
    elif command == "click":
        click(bus, argv[3], argv[4])
    else:
        sys.exit(f"unknown command {command!r}")


if __name__ == "__main__":
    main(sys.argv)
