#!/usr/bin/env python3
"""The About box's tip opens the user guide installed beside the program: a click on it hands the
guide's full path to the shell, which starts the program registered for ".html" pages (here a
recorder of our own)."""
import shutil
from pathlib import Path, PureWindowsPath

from fake_browser import run_scenario
from vellomar_app import WM_COMMAND, Vellomar
from wine_env import Wine, scenario_dir, wait_for
from wine_tray import WineTray

IDM_ABOUT = 1006
ABOUT_CLASS = "VellomarAbout"
DEADLINE = 30
CLASSES = r"HKLM\Software\Classes"  # what HKEY_CLASSES_ROOT shows; Wine 8 does not merge HKCU
PROG_ID = "VellomarTestPage"


def windows_path(path):
    """Wine shows the Unix file system as drive Z:."""
    return str(PureWindowsPath("Z:/", *Path(path).resolve().parts[1:]))


def about_rect(app):
    rect = app._winmsg("rect", window=ABOUT_CLASS)
    if not rect or not rect.endswith(" 1"):
        return None
    return list(map(int, rect.split()[:4]))


def main(checks):
    wine = Wine()
    folder = scenario_dir("about_guide")
    shutil.copy(Path(__import__("os").environ["VELLOMAR_EXE"]).with_name("guide.html"), folder)
    opened = folder / "opened.txt"
    recorder = rf'C:\windows\system32\cmd.exe /c echo %1>"{windows_path(opened)}"'
    wine.reg("add", rf"{CLASSES}\.html", "/ve", "/d", PROG_ID, "/f")
    wine.reg("add", rf"{CLASSES}\{PROG_ID}\shell\open\command", "/ve", "/d", recorder, "/f")
    try:
        with Vellomar(wine, folder) as app:
            app.start()
            app.post(WM_COMMAND, IDM_ABOUT, 0)
            left, top, right, bottom = wait_for(lambda: about_rect(app), DEADLINE, "the About box")
            # The tip fills the middle of the box, between the title and the OK button.
            WineTray(wine).click_at((left + right) // 2, top + (bottom - top) * 45 // 100)
            wait_for(lambda: opened.exists() and opened.read_text(errors="replace").strip(), DEADLINE,
                     "the shell to open the guide")
            text = opened.read_text(errors="replace").strip().strip('"')
            checks.equal(text.lower(), windows_path(folder / "guide.html").lower(),
                         "the click opens guide.html in the program's folder")
            checks.check(about_rect(app) is not None, "the About box stays open")
            app.post_to(ABOUT_CLASS, WM_COMMAND, 1, 0)  # OK
            wait_for(lambda: about_rect(app) is None, DEADLINE, "the About box to close with OK")
            checks.check(app.caption().startswith("==="), "the monitor still ticks")
    finally:
        wine.reg("delete", rf"{CLASSES}\{PROG_ID}", "/f")
        wine.reg("delete", rf"{CLASSES}\.html", "/f")


if __name__ == "__main__":
    run_scenario(main)
