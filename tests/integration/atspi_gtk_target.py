#!/usr/bin/python3
# A small GTK 3 window with an entry and a text view, driven over stdin/stdout with the
# same commands as the Qt target in AtspiQtTarget.h (offsets there are UTF-16 units).
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

window = Gtk.Window(title="Lorvane test target")
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
line = Gtk.Entry()
edit = Gtk.TextView()
edit.set_size_request(400, 200)
box.pack_start(line, False, False, 0)
box.pack_start(edit, True, True, 0)
window.add(box)
window.show_all()
window.present()


def answer(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def code_points(text, units):
    # UTF-16 units from the start -> code points from the start
    count = 0
    for index, char in enumerate(text):
        if count >= units:
            return index
        count += 2 if ord(char) > 0xFFFF else 1
    return len(text)


def text_of(is_line):
    if is_line:
        return line.get_text()
    buffer = edit.get_buffer()
    return buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)


def handle(words):
    command, is_line = words[0], words[1] == "line"
    if command == "focus":
        window.present()
        if is_line:
            line.grab_focus_without_selecting()  # an entry selects its whole text on focus
        else:
            edit.grab_focus()
        answer("ok")
    elif command == "set":
        text = bytes.fromhex(words[2] if len(words) > 2 else "").decode("utf-8")
        if is_line:
            line.set_text(text)
            line.set_position(-1)
        else:
            buffer = edit.get_buffer()
            buffer.set_text(text)
            buffer.place_cursor(buffer.get_end_iter())
        answer("ok")
    elif command == "select":
        text = text_of(is_line)
        start = code_points(text, int(words[2]))
        end = code_points(text, int(words[2]) + int(words[3]))
        if is_line:
            line.select_region(start, end)
        else:
            buffer = edit.get_buffer()
            buffer.select_range(buffer.get_iter_at_offset(end), buffer.get_iter_at_offset(start))
        answer("ok")
    elif command == "secret":
        line.set_visibility(False)
        answer("ok")
    elif command == "get":
        answer(text_of(is_line).encode("utf-8").hex())
    else:
        answer("?")


def on_input(source, condition):
    data = source.readline()
    if not data:
        Gtk.main_quit()
        return False
    words = data.strip().split(" ")
    if len(words) >= 2:
        handle(words)
    return True


GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
answer("ready")
Gtk.main()
