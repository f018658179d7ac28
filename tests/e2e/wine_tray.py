"""Wine's own notification area, as the end-to-end scenarios see it from the X side.

With no tray on the X display, Wine shows notification-area icons in its "Wine System Tray"
window, one square cell per icon from the left, the picture drawn in the cell's middle. This
module finds that window, reads its pixels, and clicks its cells like a mouse.
"""
import subprocess

TRAY_NAME = "Wine System Tray"
# The colours of the tray pictures' marks (src/win32/res/make_icons.py).
RED = (214, 32, 32)
GREEN = (24, 150, 40)


class WineTray:
    def __init__(self, wine):
        self.env = wine.env

    def geometry(self):
        """(x, y, width, height) of the tray window while it is shown, else None. More than one
        X window may have its name (xwininfo -name would take whichever comes first): the one
        shown, of more than a pixel, is the tray."""
        found = subprocess.run(["xdotool", "search", "--name", f"^{TRAY_NAME}$"], env=self.env,
                               capture_output=True, text=True, timeout=30).stdout.split()
        for wid in found:
            run = subprocess.run(["xwininfo", "-id", wid], env=self.env, capture_output=True,
                                 text=True, timeout=30)
            if run.returncode != 0:
                continue
            info = {}
            for line in run.stdout.splitlines():
                key, _, value = line.strip().partition(":")
                info[key] = value.strip()
            if info.get("Map State") != "IsViewable":
                continue
            geometry = tuple(int(info[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                                    "Width", "Height"))
            if geometry[2] > 1 and geometry[3] > 1:
                return geometry
        return None

    def pixels(self):
        """The tray window's pixels as a list of (r, g, b) rows; [] while it is hidden."""
        geometry = self.geometry()
        if not geometry:
            return []
        x, y, w, h = geometry
        grab = subprocess.run(["import", "-silent", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}",
                               "+repage", "-depth", "8", "rgb:-"], env=self.env, capture_output=True,
                              timeout=60)
        data = grab.stdout
        if grab.returncode != 0 or len(data) != w * h * 3:
            return []
        return [[tuple(data[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)] for r in range(h)]

    def colour_count(self, colour, cell=0):
        """How many pixels of the cell-th icon have exactly this colour."""
        rows = self.pixels()
        if not rows:
            return 0
        size = len(rows)  # cells are square
        return sum(1 for row in rows for px in row[cell * size:(cell + 1) * size] if px == colour)

    def shows(self, colour, cell=0, least=8):
        """Whether the cell-th icon shows a mark of this colour (the pictures' marks are large)."""
        return self.colour_count(colour, cell) >= least

    def click(self, button, cell=0):
        """A mouse click (1 left, 3 right) on the middle of the cell-th icon."""
        geometry = self.geometry()
        if not geometry:
            raise AssertionError("the notification area is not shown")
        x, y, _, h = geometry
        self.click_at(x + cell * h + h // 2, y + h // 2, button)

    def click_at(self, x, y, button=1):
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)], env=self.env,
                       check=True, timeout=30)
