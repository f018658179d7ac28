#!/usr/bin/env python3
"""The list windows of the running program, worked with the mouse and the keyboard: records
dragged out of They Were Closed arrive in the Close It list as copies that keep their dates, a
history refuses drops, the Delete key removes the selected records, a record dragged within a
list moves, and closing a list window only hides it. Rows are found by the height the list box
tells, so the scenario runs at any DPI."""
import os
import struct
import subprocess

from fake_browser import TEST_BIN, run_scenario
from vellomar_app import WM_CLOSE, WM_COMMAND, Vellomar, record_text, write_list
from wine_env import Wine, scenario_dir, wait_for

IDM_CLOSE_IT, IDM_THEY_WERE_CLOSED = 1001, 1003
CLOSE_IT = "VellomarListWindow|Close It List"
CLOSED = "VellomarListWindow|They Were Closed"
LB_GETITEMHEIGHT = 0x1A1




def read_list(path):
    """The record texts of a list file, or None while there is no file."""
    if not path.exists():
        return None
    data = path.read_bytes()
    count, pos, texts = struct.unpack_from("<i", data, 4)[0], 8, []
    for _ in range(count):
        length = struct.unpack_from("<h", data, pos)[0]
        texts.append(data[pos + 2:pos + 2 + max(length, 0)])
        pos += 2 + max(length, 0)
    return texts


class Desktop:
    """Window rectangles through winmsg.exe, the mouse and the keys through xdotool."""

    def __init__(self, wine, folder):
        self.wine, self.folder = wine, folder
        self.env = dict(os.environ, DISPLAY=wine.env["DISPLAY"])

    def winmsg(self, target, *args):
        out = self.folder / "winmsg.out"
        out.unlink(missing_ok=True)
        rc = self.wine.run([str(TEST_BIN / "winmsg.exe"), out.name, target, *map(str, args)],
                           cwd=self.folder, timeout=60)
        return out.read_text(encoding="latin-1") if rc == 0 and out.exists() else None

    def rect(self, target, child=None):
        """(left, top, right, bottom, visible) of the client area in screen pixels, or None."""
        text = self.winmsg(target, "rect", *([child] if child else []))
        return tuple(int(v) for v in text.split()) if text else None

    def list_rect(self, target):
        """The list box's client rectangle as rect() gives it, and its row height."""
        height = int(self.winmsg(f"{target}>LISTBOX", "send", LB_GETITEMHEIGHT, 0, 0))
        return self.rect(target, "LISTBOX") + (height,)

    def wait_visible(self, target, visible=True):
        return wait_for(lambda: (r := self.rect(target)) and bool(r[4]) == visible and r, 30,
                        f"{target} to be {'shown' if visible else 'hidden'}")

    def xdo(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True, timeout=30)

    def click(self, point, *keys):
        for key in keys:
            self.xdo("keydown", key)
        self.xdo("mousemove", *point, "click", 1)
        for key in keys:
            self.xdo("keyup", key)

    def drag(self, start, end, steps=4):
        self.xdo("mousemove", *start, "mousedown", 1)
        for i in range(1, steps + 1):
            self.xdo("mousemove", start[0] + (end[0] - start[0]) * i // steps,
                     start[1] + (end[1] - start[1]) * i // steps)
        self.xdo("mouseup", 1)


def row(list_rect, index):
    left, top, row_height = list_rect[0], list_rect[1], list_rect[5]
    return (left + 30, top + index * row_height + row_height // 2)


def settle(checks, read, expected, what, timeout=30):
    """Waits until read() gives expected; a miss is one failed check, and the scenario goes on."""
    try:
        wait_for(lambda: read() == expected, timeout, what)
    except AssertionError:
        pass
    checks.equal(read(), expected, what)


def main(checks):
    wine = Wine()
    folder = scenario_dir("list_window_drag")
    popups = [record_text(f"Popup {c}", f"http://ads.example/{c}", 1, 1700000000 + i)
              for i, c in enumerate("ABC")]
    listed = [record_text(t, "", 0, 1600000000) for t in ("X", "Y", "Z")]
    write_list(folder / "closed.pps", popups)
    write_list(folder / "closeit.pps", listed)
    closed_bytes = (folder / "closed.pps").read_bytes()
    desk = Desktop(wine, folder)
    closeit = lambda: read_list(folder / "closeit.pps")

    with Vellomar(wine, folder) as app:
        app.start()
        app.post(WM_COMMAND, IDM_THEY_WERE_CLOSED)
        history = desk.wait_visible(CLOSED)
        # Both windows open at the same place: move the history by its caption to the top left
        # corner, where its first rows stay clear of the other window at any DPI.
        grip = (history[0] + 200, history[1] - 8)
        shift = (20 - history[0], 60 - history[1])
        desk.drag(grip, (grip[0] + shift[0], grip[1] + shift[1]))
        wait_for(lambda: desk.rect(CLOSED)[:2] == (20, 60), 30, "the history to move")
        app.post(WM_COMMAND, IDM_CLOSE_IT)
        desk.wait_visible(CLOSE_IT)
        history_list = desk.list_rect(CLOSED)
        closeit_list = desk.list_rect(CLOSE_IT)

        # Popups A and C dragged onto row 1 of Close It: copies, dates and flags kept.
        desk.click(row(history_list, 0))
        desk.click(row(history_list, 2), "ctrl")
        desk.drag(row(history_list, 2), row(closeit_list, 1))
        settle(checks, closeit, [listed[0], popups[0], popups[2], listed[1], listed[2]],
               "dropped records arrive as copies at the target row, dates and flags kept")

        # A history takes no drop; Delete removes the selected record (X).
        desk.click(row(closeit_list, 0))
        desk.drag(row(closeit_list, 0), row(history_list, 1))
        desk.click(row(closeit_list, 0))
        desk.xdo("key", "Delete")
        settle(checks, closeit, [popups[0], popups[2], listed[1], listed[2]],
               "the Delete key removes the selected record")

        # A record dragged from an unselected row to the top moves there.
        desk.drag(row(closeit_list, 3), row(closeit_list, 0))
        settle(checks, closeit, [listed[2], popups[0], popups[2], listed[1]],
               "a record dragged within the list moves")

        # Closing only hides; the menu shows the same window again.
        before = desk.rect(CLOSE_IT)
        desk.winmsg(CLOSE_IT, "post", WM_CLOSE, 0, 0)
        desk.wait_visible(CLOSE_IT, False)
        app.post(WM_COMMAND, IDM_CLOSE_IT)
        checks.equal(desk.wait_visible(CLOSE_IT), before, "the hidden window comes back as it was")

        checks.equal(app.end_session(), "1", "the session ends")
        checks.equal(app.wait_exit(), 0, "the program ends")
    checks.equal((folder / "closed.pps").read_bytes(), closed_bytes,
                 "the history refused the drop and kept its file untouched")
    checks.equal(closeit(), [listed[2], popups[0], popups[2], listed[1]],
                 "Close It saved as last shown")


if __name__ == "__main__":
    run_scenario(main)
