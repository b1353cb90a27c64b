#!/usr/bin/env python3
"""Keeps a keyboard on a headless compositor's seat for as long as it runs.

A headless seat has no keyboard, and without one no window gets the keyboard focus (and the
accessibility bus names no focused element). On a wlroots compositor this client adds one
through the zwp_virtual_keyboard_manager_v1 global, speaking the Wayland wire protocol itself
(Debian 12 ships no Python binding, and four requests are all it needs). mutter offers no such
global: there a remote-desktop session on its session bus adds a keyboard with its first key
event, and keeps it while the session lives, which is while this client stays connected.
It says "ready" on stdout once the keyboard is there and keeps it until the compositor goes or
the client is ended. Run it as the compositor's user (mutter's bus takes no other).
Usage: WAYLAND_DISPLAY=... wayland-keyboard.py
"""
import os
import socket
import struct
import sys

# The keymap the compositor compiles for the keyboard: the US layout on evdev key codes.
KEYMAP = b"""xkb_keymap {
  xkb_keycodes { include "evdev+aliases(qwerty)" };
  xkb_types { include "complete" };
  xkb_compat { include "complete" };
  xkb_symbols { include "pc+us+inet(evdev)" };
};
\0"""
XKB_V1 = 1


class Connection:
    def __init__(self):
        display = os.environ.get("WAYLAND_DISPLAY", "wayland-0")
        if not display.startswith("/"):
            display = os.path.join(os.environ["XDG_RUNTIME_DIR"], display)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(display)
        self.next_id = 2  # 1 is wl_display
        self.buffer = b""

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, body=b"", fds=()):
        header = struct.pack("<IHH", obj, opcode, 8 + len(body))
        ancillary = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, struct.pack(f"<{len(fds)}i", *fds))] if fds else []
        self.sock.sendmsg([header + body], ancillary)

    def events(self):
        """Yields (object, opcode, body) for every whole message received; None at the end."""
        while True:
            while len(self.buffer) >= 8:
                obj, opcode, size = struct.unpack("<IHH", self.buffer[:8])
                if len(self.buffer) < size:
                    break
                body, self.buffer = self.buffer[8:size], self.buffer[size:]
                yield obj, opcode, body
            data = self.sock.recv(65536)
            if not data:
                return
            self.buffer += data


def string(value):
    data = value.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def read_string(body, offset):
    (length,) = struct.unpack_from("<I", body, offset)
    text = body[offset + 4:offset + 4 + length - 1].decode()
    return text, offset + 4 + length + (-length % 4)


def roundtrip(conn, on_event):
    callback = conn.new_id()
    conn.send(1, 0, struct.pack("<I", callback))  # wl_display.sync
    for obj, opcode, body in conn.events():
        if obj == 1 and opcode == 0:  # wl_display.error
            _, code = struct.unpack_from("<II", body)
            message, _ = read_string(body, 8)
            sys.exit(f"wayland-keyboard: the compositor refused: {message} ({code})")
        if obj == callback:
            return
        on_event(obj, opcode, body)
    sys.exit("wayland-keyboard: the compositor closed the connection")


def main():
    conn = Connection()
    registry = conn.new_id()
    conn.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
    globals_ = {}

    def on_global(obj, opcode, body):
        if obj == registry and opcode == 0:
            (name,) = struct.unpack_from("<I", body)
            interface, offset = read_string(body, 4)
            (version,) = struct.unpack_from("<I", body, offset)
            globals_[interface] = (name, version)

    roundtrip(conn, on_global)
    manager_name = "zwp_virtual_keyboard_manager_v1"
    if manager_name not in globals_:
        return remote_desktop_keyboard()

    def bind(interface, version):
        obj = conn.new_id()
        name, _ = globals_[interface]
        conn.send(registry, 0, struct.pack("<I", name) + string(interface) + struct.pack("<II", version, obj))
        return obj

    seat = bind("wl_seat", 1)
    manager = bind(manager_name, 1)
    keyboard = conn.new_id()
    conn.send(manager, 0, struct.pack("<II", seat, keyboard))  # create_virtual_keyboard
    keymap = os.memfd_create("keymap")
    os.write(keymap, KEYMAP)
    conn.send(keyboard, 0, struct.pack("<II", XKB_V1, len(KEYMAP)), fds=[keymap])  # keymap
    os.close(keymap)
    roundtrip(conn, lambda *_: None)
    print("ready", flush=True)

    # Until the compositor goes; the seat's events need no answer.
    while conn.sock.recv(65536):
        pass


def remote_desktop_keyboard():
    from gi.repository import Gio, GLib

    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def call(path, interface, method, args=None):
        return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, args, None,
                             Gio.DBusCallFlags.NONE, 10000, None)

    (session,) = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                      "CreateSession").unpack()
    interface = "org.gnome.Mutter.RemoteDesktop.Session"
    call(session, interface, "Start")
    # Shift pressed and released: a key that types nothing into whatever has the focus.
    shift_l = 0xFFE1
    for pressed in (True, False):
        call(session, interface, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (shift_l, pressed)))
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
