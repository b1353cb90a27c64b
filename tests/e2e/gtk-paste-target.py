#!/usr/bin/python3
"""A native GTK 3 window with one text field, for the delivery tests on a Wayland session (run
with GDK_BACKEND=wayland). It speaks the paste target's protocol (tests/linux/PasteTargetApp.cpp)
on stdin and stdout, as far as a single field needs: "ready 0" once running (no X window),
"focus field" -> "focused field" once the window is active with the field focused,
"text" -> "text field BASE64", "cliptext" -> "cliptext BASE64" (the text it would paste), and "changed field BASE64" at every change of the field's text,
"active 1|0" at every change of whether the window is active."""

import base64
import os
import sys

import gi

# Gdk too: where GTK 4's introspection data is installed as well, an unversioned Gdk is GTK 4's,
# which GTK 3 refuses to load beside it.
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def encoded(text):
    return base64.b64encode(text.encode("utf-8")).decode("ascii")


window = Gtk.Window(title="GTK paste target")
field = Gtk.Entry()
window.add(field)
field.connect("changed", lambda entry: say("changed field " + encoded(entry.get_text())))
window.connect("notify::is-active", lambda w, _: say("active 1" if w.is_active() else "active 0"))
window.connect("destroy", Gtk.main_quit)
window.show_all()

pending = b""


def focus_when_active():
    if window.is_active() and field.has_focus():
        say("focused field")
        return False
    return True


def on_input(fd, _condition):
    global pending
    chunk = os.read(fd, 4096)
    if not chunk:
        Gtk.main_quit()
        return False
    pending += chunk
    while b"\n" in pending:
        line, pending = pending.split(b"\n", 1)
        words = line.decode("utf-8").split()
        command = words[0] if words else ""
        if command == "focus":
            window.present()
            field.grab_focus()
            GLib.timeout_add(10, focus_when_active)
        elif command == "text":
            say("text field " + encoded(field.get_text()))
        elif command == "cliptext":
            clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
            clipboard.request_text(lambda _, text: say("cliptext " + encoded(text or "")))
    return True


GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
say("ready 0")
Gtk.main()
