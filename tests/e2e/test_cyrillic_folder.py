#!/usr/bin/env python3
"""The program in a folder whose path has Cyrillic letters (a user named Дмитрий): its log and
its lists are written there, Auto Start in Options writes the user's autostart entry with that
path, and the save's log line names the folder whole."""
import re
import shutil
import os

from fake_browser import Fakes, run_scenario
from listsaver import windows_path
from package_install import Registry
from vellomar_app import IDM_EXIT, OPTIONS_CLASS, SHOW_OPTIONS_MESSAGE, UTF8_BOM, WM_COMMAND, Vellomar
from wine_env import Wine, scenario_dir, wait_for

RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
IDOK = 1
BM_CLICK = 0x00F5
BANNER = r" {16}------ Start --- \d\d.\d\d.\d\d \d\d.\d\d.\d\d ---"


def main(checks):
    wine = Wine()
    wine.env["LC_ALL"] = "C.UTF-8"  # the path reaches Wine whole
    folder = scenario_dir("cyrillic_folder")
    home = folder / "Users" / "Дмитрий" / "AppData" / "Local" / "Programs" / "Vellomar"
    home.mkdir(parents=True)
    exe = home / "vellomar.exe"
    shutil.copy(os.environ["VELLOMAR_EXE"], exe)
    wine.run(["reg", "delete", RUN_KEY, "/v", "Vellomar", "/f"], timeout=60)
    try:
        with Vellomar(wine, folder, program=exe) as app, Fakes(wine, folder) as fakes:
            app.start()
            log = home / "vellomar.LOG"
            checks.check(log.read_bytes().startswith(UTF8_BOM), "the log is made in the Cyrillic folder")
            lines = app.log_lines()
            checks.check(bool(lines) and re.fullmatch(BANNER, lines[0]) is not None,
                         "and starts with the banner", lines[:1])

            app.post(SHOW_OPTIONS_MESSAGE, 0, 1)
            wait_for(lambda: app.window_exists(OPTIONS_CLASS), 30, "the Options dialog")
            app.post_to(f"{OPTIONS_CLASS}>Button|Auto Start", BM_CLICK, 0, 0)
            app.post_to(OPTIONS_CLASS, WM_COMMAND, IDOK, 0)
            wait_for(lambda: not app.window_exists(OPTIONS_CLASS), 30, "Options to close with OK")
            entry = (Registry(wine, folder).values(RUN_KEY) or {}).get("Vellomar")
            checks.equal(entry, f'"{windows_path(exe)}"',
                         "Auto Start writes the user's entry with the Cyrillic path whole")

            popup = fakes.start("IEXPLORE.EXE", "ad", "--window", "ie", "--title",
                                "Выигрыш - Microsoft Internet Explorer", "--url", "http://ads.example/",
                                "--rect", "100,100,200,300").wait_ready()
            app.wait_log(f"Send Alt-F4 To Wnd[{popup.wnd('w0'):X}] Title[Выигрыш] URL[http://ads.example/]")
            wait_for(lambda: (home / "closed.pps").exists(), 30, "closed.pps in the Cyrillic folder")
            saved = f"Save 1 Records To {windows_path(home)}\\closed.pps "
            app.wait_log(saved)
            checks.check(True, "the save's log line names the Cyrillic folder whole")
            checks.equal(app.records("closed.pps"), [("Выигрыш", "http://ads.example/", 1)],
                         "the pop-up is listed beside the program")
            app.post(WM_COMMAND, IDM_EXIT, 0)
            checks.equal(app.wait_exit(), 0, "Exit ends the program")
        checks.check(not list(folder.glob("*.pps")) and not (folder / "vellomar.LOG").exists(),
                     "nothing is written anywhere but beside the program")
    finally:
        wine.run(["reg", "delete", RUN_KEY, "/v", "Vellomar", "/f"], timeout=60)


if __name__ == "__main__":
    run_scenario(main)
