#!/usr/bin/python3
# A StatusNotifierWatcher of the tests' own, with a host registered, so that Qt puts its tray
# icon on the session bus as a StatusNotifierItem instead of embedding it.
#
# It speaks one JSON object a line. On stdout:
#   {"event": "ready"}                                    the watcher's name is owned
#   {"event": "registered", "service": S, "path": P}      an item registered
#   {"reply": "layout", "rows": [...]} / {"reply": "clicked"} / {"error": TEXT}
#   {"reply": "tooltip", "title": T, "text": D}
# On stdin, about the item that registered last:
#   {"do": "layout"}            the top rows of its dbusmenu (GetLayout)
#   {"do": "click", "id": N}    sends the "clicked" event to row N
#   {"do": "icon"}              its IconName and the sizes of its IconPixmap
#                               ({"reply": "icon", "name": NAME, "sizes": [[W, H], ...]})
#   {"do": "tooltip"}           its ToolTip property: the title and the text under it
import json
import os
import sys

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
INTERFACE_XML = """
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
CALL_TIMEOUT_MS = 20000

items = []  # (service, path), in the order they registered
bus = None
loop = GLib.MainLoop()


def say(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        (arg,) = params.unpack()
        # An item names either its bus name (at the usual path) or a path on the caller's name.
        service, item_path = (sender, arg) if arg.startswith("/") else (arg, "/StatusNotifierItem")
        items.append((service, item_path))
        invocation.return_value(None)
        connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierItemRegistered",
                               GLib.Variant("(s)", (service + item_path,)))
        say({"event": "registered", "service": service, "path": item_path})
    elif method == "RegisterStatusNotifierHost":
        invocation.return_value(None)
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def on_get_property(connection, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", [s + p for s, p in items])
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    if name == "ProtocolVersion":
        return GLib.Variant("i", 0)
    return None


# Every call to the item is asynchronous: the app may be asking the watcher something at that
# moment, and a watcher blocked on the app would answer it only after both calls time out.
def call(service, path, interface, method, args, reply_type, then):
    def done(connection, result):
        try:
            reply = connection.call_finish(result).unpack()
        except GLib.Error as error:
            say({"error": str(error)})
            return
        then(reply)

    bus.call(service, path, interface, method, args, GLib.VariantType(reply_type), Gio.DBusCallFlags.NONE,
             CALL_TIMEOUT_MS, None, done)


def with_menu(service, path, then):
    call(service, path, "org.freedesktop.DBus.Properties", "Get",
         GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), "(v)", lambda reply: then(reply[0]))


def rows_of(reply):
    _revision, (_root, _props, children) = reply
    return [{
        "id": child_id,
        "type": props.get("type", "standard"),
        "label": props.get("label", ""),
        "visible": props.get("visible", True),
        "enabled": props.get("enabled", True),
    } for child_id, props, _grandchildren in children]


def layout(service, menu):
    def get_layout(_reply):
        call(service, menu, "com.canonical.dbusmenu", "GetLayout", GLib.Variant("(iias)", (0, 1, [])),
             "(u(ia{sv}av))", lambda reply: say({"reply": "layout", "rows": rows_of(reply)}))

    call(service, menu, "com.canonical.dbusmenu", "AboutToShow", GLib.Variant("(i)", (0,)), "(b)", get_layout)


def click(service, menu, row):
    call(service, menu, "com.canonical.dbusmenu", "Event",
         GLib.Variant("(isvu)", (row, "clicked", GLib.Variant("i", 0), 0)), "()",
         lambda _reply: say({"reply": "clicked"}))


def icon(service, path):
    def with_name(name_reply):
        name = name_reply[0]
        call(service, path, "org.freedesktop.DBus.Properties", "Get",
             GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "IconPixmap")), "(v)",
             lambda reply: say({"reply": "icon", "name": name,
                                "sizes": [[w, h] for w, h, _data in reply[0]]}))

    call(service, path, "org.freedesktop.DBus.Properties", "Get",
         GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "IconName")), "(v)", with_name)


def tooltip(service, path):
    def got(reply):
        _icon, _pixmaps, title, text = reply[0]
        say({"reply": "tooltip", "title": title, "text": text})

    call(service, path, "org.freedesktop.DBus.Properties", "Get",
         GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "ToolTip")), "(v)", got)


def handle(command):
    if not items:
        say({"error": "no item has registered"})
        return
    service, path = items[-1]
    if command.get("do") == "layout":
        with_menu(service, path, lambda menu: layout(service, menu))
    elif command.get("do") == "tooltip":
        tooltip(service, path)
    elif command.get("do") == "click":
        row = int(command["id"])
        with_menu(service, path, lambda menu: click(service, menu, row))
    elif command.get("do") == "icon":
        icon(service, path)
    else:
        say({"error": "unknown command"})


pending = b""


def on_stdin(fd, condition):
    global pending
    data = os.read(fd, 4096)
    if not data:  # the test has gone: so does the watcher
        loop.quit()
        return False
    pending += data
    while b"\n" in pending:
        line, pending = pending.split(b"\n", 1)
        if not line.strip():
            continue
        try:
            handle(json.loads(line))
        except (ValueError, KeyError) as error:
            say({"error": str(error)})
    return True


def main():
    global bus
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE_XML)
    bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_get_property, None)
    (reply,) = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "RequestName", GLib.Variant("(su)", (WATCHER, 4)),  # 4: do not queue
                             GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None).unpack()
    if reply != 1:  # 1: primary owner
        say({"error": "cannot own " + WATCHER})
        return 1
    GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_stdin)
    say({"event": "ready"})
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
