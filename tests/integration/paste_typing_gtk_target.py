#!/usr/bin/python3
# A GTK 3 window with an entry and a text view that the paste and typing tests type into.
# Commands, one a line on stdin; each answer is one line on stdout:
#   focus entry|view         focus the widget                      -> ok
#   focused entry|view       window active and widget focused      -> yes|no
#   active                   window active (GTK took the focus in) -> yes|no
#   get entry|view           its text, base64                      -> <b64>
#   select entry|view <b64>  set its text and select all of it     -> ok
#   part entry|view <b64> A N  set its text, focus it, select N characters from A -> ok
#   clear                    empty both                            -> ok
#   keys                     the keys pressed in the window so far -> <name,name,...>|-
import base64
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

window = Gtk.Window(title=sys.argv[1] if len(sys.argv) > 1 else "lorvane-gtk-target")
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
entry = Gtk.Entry()
view = Gtk.TextView()
view.set_size_request(400, 200)
box.pack_start(entry, False, False, 0)
box.pack_start(view, True, True, 0)
window.add(box)
window.connect("destroy", Gtk.main_quit)
# Every key press that reaches the window, whatever widget has the focus.
pressed = []


def on_key_press(_window, event):
    pressed.append(Gdk.keyval_name(event.keyval) or "?")
    return False  # the widgets get the key as before


window.connect("key-press-event", on_key_press)
window.show_all()


def text_of(name):
    if name == "entry":
        return entry.get_text()
    buf = view.get_buffer()
    return buf.get_text(buf.get_start_iter(), buf.get_end_iter(), True)


def answer(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


pending = b""


def on_input(source, condition):
    # Read what is there without Python's buffering: a line left in a buffer would wait
    # for the next command to be seen.
    global pending
    chunk = os.read(sys.stdin.fileno(), 65536)
    if not chunk:
        Gtk.main_quit()
        return False
    pending += chunk
    while b"\n" in pending:
        line, pending = pending.split(b"\n", 1)
        handle(line.decode("utf-8"))
    return True


def handle(line):
    parts = line.split()
    if not parts:
        return
    command = parts[0]
    widget = parts[1] if len(parts) > 1 else ""
    if command == "focus":
        window.present()
        (entry if widget == "entry" else view).grab_focus()
        answer("ok")
    elif command == "focused":
        focused = window.is_active() and (entry if widget == "entry" else view).has_focus()
        answer("yes" if focused else "no")
    elif command == "active":
        answer("yes" if window.is_active() else "no")
    elif command == "get":
        answer(base64.b64encode(text_of(widget).encode("utf-8")).decode("ascii") or "-")
    elif command == "select":
        text = base64.b64decode(parts[2]).decode("utf-8") if len(parts) > 2 else ""
        if widget == "entry":
            entry.set_text(text)
            entry.grab_focus()
            entry.select_region(0, -1)
        else:
            buf = view.get_buffer()
            buf.set_text(text)
            view.grab_focus()
            buf.select_range(buf.get_start_iter(), buf.get_end_iter())
        answer("ok")
    elif command == "part":
        text = base64.b64decode(parts[2]).decode("utf-8") if len(parts) > 2 and parts[2] != "-" else ""
        start, length = int(parts[3]), int(parts[4])
        if widget == "entry":
            entry.set_text(text)
            entry.grab_focus_without_selecting()
            entry.select_region(start, start + length)
        else:
            buf = view.get_buffer()
            buf.set_text(text)
            view.grab_focus()
            buf.select_range(buf.get_iter_at_offset(start + length), buf.get_iter_at_offset(start))
        answer("ok")
    elif command == "clear":
        entry.set_text("")
        view.get_buffer().set_text("")
        answer("ok")
    elif command == "keys":
        answer(",".join(dict.fromkeys(pressed)) or "-")
    else:
        answer("?")


GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
answer("ready")
Gtk.main()
