#!/usr/bin/python3
"""A StatusNotifier watcher and host for the test session, standing in for a desktop panel.

It owns org.kde.StatusNotifierWatcher and registers itself as the host, so Qt programs started
after it take the StatusNotifier path. With --host-later it is a watcher whose panel has not
come yet (KDE's watcher starts before the panel at login): no host is registered until a test
calls RegisterHost. Like a panel it reads each registered item's properties,
re-reads the icon, tooltip and status when the item signals a change, and reads the item's
menu over DBusMenu (AboutToShow, GetLayout, Event). Tests ask it what it sees through
org.wendle.TestTrayHost on /TestTrayHost; answers are JSON texts.

Runs with Debian's python3-dbus and python3-gi. Started by tools/test-services.sh.
"""

import base64
import json
import os
import signal
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
TEST = "org.wendle.TestTrayHost"
PROPERTIES = "org.freedesktop.DBus.Properties"
TIMEOUT = 10  # seconds; the item's process answers while its test waits for us

# Qt reads IsStatusNotifierHostRegistered through an interface built from introspection, which
# must therefore list the properties (dbus-python's own introspection lists only methods).
WATCHER_XML = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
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
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
</node>
"""


def plain(value):
    """D-Bus values as JSON values; byte arrays as base64."""
    if isinstance(value, dbus.Array) and value.signature == "y":
        return base64.b64encode(bytes(value)).decode()
    if isinstance(value, (dbus.ByteArray, bytes)):
        return base64.b64encode(bytes(value)).decode()
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64,
                          dbus.Byte, int)):
        return int(value)
    if isinstance(value, (dbus.Double, float)):
        return float(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, dbus.Signature, str)):
        return str(value)
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    return str(value)


def pixmaps(value):
    return [{"width": int(w), "height": int(h), "argb": base64.b64encode(bytes(data)).decode()}
            for (w, h, data) in value]


def layout(node):
    item_id, props, children = node
    return {"id": int(item_id), "properties": plain(props),
            "children": [layout(child) for child in children]}


class Item:
    """What the host knows of one registered item."""

    def __init__(self, bus, service, path):
        self.service = service
        self.path = path
        self.properties = {}
        self.icon_times = []
        self.menu_events = []
        self.proxy = bus.get_object(service, path, introspect=False)
        self.receivers = []
        for name, reread in (("NewIcon", ["IconPixmap", "IconName"]), ("NewToolTip", ["ToolTip"]),
                             ("NewStatus", ["Status"]), ("NewTitle", ["Title"])):
            self.receivers.append(bus.add_signal_receiver(
                self.changed_handler(name, reread), signal_name=name, dbus_interface=ITEM,
                bus_name=service, path=path))
        self.read_all()

    def changed_handler(self, name, reread):
        def changed(*_args):
            if name == "NewIcon":
                self.icon_times.append(time.monotonic())
            for prop in reread:
                self.proxy.Get(ITEM, prop, dbus_interface=PROPERTIES,
                               reply_handler=self.stored(prop), error_handler=lambda _e: None)
        return changed

    def stored(self, prop):
        def store(value):
            self.properties[prop] = value
        return store

    def read_all(self):
        self.properties = dict(self.proxy.GetAll(ITEM, dbus_interface=PROPERTIES, timeout=TIMEOUT))

    def describe(self):
        props = {k: v for k, v in self.properties.items() if k not in ("IconPixmap", "ToolTip")}
        described = {k: plain(v) for k, v in props.items()}
        described["IconPixmap"] = pixmaps(self.properties.get("IconPixmap", []))
        tip = self.properties.get("ToolTip")
        if tip is not None:
            icon_name, icon_pixmaps, title, text = tip
            described["ToolTip"] = {"iconName": str(icon_name), "title": str(title), "text": str(text),
                                    "pixmaps": len(icon_pixmaps)}
        return {"service": self.service, "path": self.path, "properties": described,
                "iconUpdates": len(self.icon_times), "iconTimes": self.icon_times}

    def menu(self):
        path = str(self.properties.get("Menu", "/MenuBar"))
        return self.proxy.bus_name, path

    def menu_proxy(self, bus):
        service, path = self.menu()
        return bus.get_object(service, path, introspect=False)


class TrayHost(dbus.service.Object):
    def __init__(self, bus, host_later=False):
        self.bus = bus
        self.items = {}
        self.watcher_name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
        self.host_name = None
        if not host_later:
            self.register_host()
        self.test_name = dbus.service.BusName(TEST, bus, do_not_queue=True)
        dbus.service.Object.__init__(self, bus, "/StatusNotifierWatcher")
        self.test = TestInterface(bus, self)
        bus.add_signal_receiver(self.owner_changed, signal_name="NameOwnerChanged",
                                dbus_interface="org.freedesktop.DBus", path="/org/freedesktop/DBus")

    @dbus.service.method("org.freedesktop.DBus.Introspectable", in_signature="", out_signature="s")
    def Introspect(self):
        return WATCHER_XML

    # The watcher, as panels and Qt expect it.
    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        path = "/StatusNotifierItem"
        if service.startswith("/"):
            path, service = service, sender
        key = "%s%s" % (service, path)
        if key not in self.items:
            # Read once the call has been answered: the item is waiting for this reply.
            GLib.idle_add(self.add_item, key, service, path)

    def add_item(self, key, service, path):
        try:
            self.items[key] = Item(self.bus, service, path)
        except dbus.DBusException as error:
            print("tray-host: cannot read %s: %s" % (key, error), file=sys.stderr)
            return False
        self.StatusNotifierItemRegistered(key)
        return False

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    def register_host(self):
        self.host_name = dbus.service.BusName("org.kde.StatusNotifierHost-%d" % os.getpid(), self.bus)

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface != WATCHER:
            return {}
        return {"RegisteredStatusNotifierItems": dbus.Array(list(self.items), signature="s"),
                "IsStatusNotifierHostRegistered": dbus.Boolean(self.host_name is not None),
                "ProtocolVersion": dbus.Int32(0)}

    def owner_changed(self, name, old, new):
        if new:
            return
        for key in [k for k, item in self.items.items() if item.service in (name, old)]:
            item = self.items.pop(key)
            for receiver in item.receivers:
                receiver.remove()
            self.StatusNotifierItemUnregistered(key)


class TestInterface(dbus.service.Object):
    """What the tests ask the host."""

    def __init__(self, bus, host):
        dbus.service.Object.__init__(self, bus, "/TestTrayHost")
        self.host = host

    def item(self, key):
        item = self.host.items.get(key)
        if item is None:
            raise dbus.DBusException("no such item: " + key, name=TEST + ".NoSuchItem")
        return item

    @dbus.service.method(TEST, in_signature="", out_signature="")
    def RegisterHost(self):
        """The panel of a watcher started with --host-later comes."""
        if self.host.host_name is None:
            self.host.register_host()
            self.host.StatusNotifierHostRegistered()

    @dbus.service.method(TEST, in_signature="", out_signature="as")
    def Items(self):
        return list(self.host.items)

    @dbus.service.method(TEST, in_signature="s", out_signature="s")
    def Item(self, key):
        return json.dumps(self.item(key).describe())

    @dbus.service.method(TEST, in_signature="sb", out_signature="s")
    def OpenMenu(self, key, ask):
        """The menu as a panel shows it: AboutToShow first (unless ask is false), then the
        whole layout, then the "opened" event."""
        menu = self.item(key).menu_proxy(self.host.bus)
        if ask:
            menu.AboutToShow(dbus.Int32(0), dbus_interface=MENU, timeout=TIMEOUT)
        revision, tree = menu.GetLayout(dbus.Int32(0), dbus.Int32(-1), dbus.Array([], signature="s"),
                                        dbus_interface=MENU, timeout=TIMEOUT)
        self.event(menu, 0, "opened")
        return json.dumps({"revision": int(revision), "layout": layout(tree)})

    @dbus.service.method(TEST, in_signature="s", out_signature="")
    def CloseMenu(self, key):
        self.event(self.item(key).menu_proxy(self.host.bus), 0, "closed")

    @dbus.service.method(TEST, in_signature="ss", out_signature="b")
    def Click(self, key, label):
        """Opens the menu, clicks the item with this label (mnemonic marks removed), closes."""
        menu = self.item(key).menu_proxy(self.host.bus)
        menu.AboutToShow(dbus.Int32(0), dbus_interface=MENU, timeout=TIMEOUT)
        _revision, tree = menu.GetLayout(dbus.Int32(0), dbus.Int32(-1), dbus.Array([], signature="s"),
                                         dbus_interface=MENU, timeout=TIMEOUT)
        self.event(menu, 0, "opened")
        found = None
        for child in tree[2]:
            child_id, props, _children = child
            if str(props.get("label", "")).replace("_", "") == label:
                found = int(child_id)
        if found is not None:
            self.event(menu, found, "clicked")
        try:
            self.event(menu, 0, "closed")
        except dbus.DBusException:
            pass  # "Quit" ends the program before the menu is closed
        return found is not None

    @dbus.service.method(TEST, in_signature="sii", out_signature="")
    def Activate(self, key, x, y):
        self.item(key).proxy.Activate(dbus.Int32(x), dbus.Int32(y), dbus_interface=ITEM, timeout=TIMEOUT)

    @dbus.service.method(TEST, in_signature="s", out_signature="")
    def ResetCounts(self, key):
        self.item(key).icon_times = []

    @staticmethod
    def event(menu, item_id, name):
        menu.Event(dbus.Int32(item_id), name, dbus.Int32(0, variant_level=1), dbus.UInt32(int(time.time())),
                   dbus_interface=MENU, timeout=TIMEOUT)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    try:
        TrayHost(bus, host_later="--host-later" in sys.argv[1:])
    except dbus.exceptions.NameExistsException as error:
        print("tray-host: %s" % error, file=sys.stderr)
        return 1
    loop = GLib.MainLoop()
    for signum in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signum, loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
