# "Encrypt with Quorrix" and "Decrypt with Quorrix" in the Files (Nautilus) context menu.
#
# Nautilus reads no system-wide scripts folder (only ~/.local/share/nautilus/scripts), so the two
# entries come as a nautilus-python extension; it is loaded when python3-nautilus is installed.
# Each entry starts the window with the chosen mode and the selected local files and folders.

import gi

try:
    gi.require_version("Nautilus", "4.0")
except ValueError:
    gi.require_version("Nautilus", "3.0")
from gi.repository import GObject, Gio, Nautilus

MODES = (("encrypt", "Encrypt with Quorrix"), ("decrypt", "Decrypt with Quorrix"))


def window_command(mode, paths):
    """The window's command line: the mode, then every path after "--" (never read as options)."""
    return ["quorrix", "--" + mode, "--", *paths]


class QuorrixMenu(GObject.GObject, Nautilus.MenuProvider):
    def get_file_items(self, *args):
        # Nautilus 43 passes the files alone; earlier versions pass the window first.
        files = args[-1]
        paths = [item.get_location().get_path() for item in files]
        # Remote files (no local path) cannot be processed in place.
        if not paths or None in paths:
            return []
        items = []
        for mode, label in MODES:
            item = Nautilus.MenuItem(name="Quorrix::" + mode, label=label, icon="quorrix")
            item.connect("activate", self.start, window_command(mode, paths))
            items.append(item)
        return items

    def start(self, _item, command):
        # An argument vector, not a shell line: no name is ever read by a shell.
        Gio.Subprocess.new(command, Gio.SubprocessFlags.NONE)
