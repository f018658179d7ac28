#!/usr/bin/env python3
"""A fresh start leaves the log with the banner, the version line and the system entry, and the
tray menu's Exit ends the program."""
import re

from fake_browser import run_scenario
from vellomar_app import IDM_EXIT, WM_CLOSE, WM_COMMAND, Vellomar
from wine_env import Wine, scenario_dir


def main(checks):
    wine = Wine()
    folder = scenario_dir("startup_log")
    (folder / "vellomar.LOG").write_bytes(b"a line of an earlier run\r\n")
    with Vellomar(wine, folder) as app:
        app.start()
        lines = app.log_lines()
        print("\n".join(lines))
        checks.equal(len(lines), 4, "the log holds four lines after the start")
        banner = r" {16}------ Start --- \d\d.\d\d.\d\d \d\d.\d\d.\d\d ---"
        checks.check(re.fullmatch(banner, lines[0]) is not None, "the banner comes first", lines[0])
        checks.equal(lines[1], "File vellomar.exe Version(1.0.0.1)", "the version line")
        checks.check(lines[2].startswith("OS Info: ") and " WinVersion=" in lines[2], "the OS line", lines[2])
        checks.check(lines[3].startswith("IE Info: Ver="), "the browser line", lines[3])

        # A close request from elsewhere only hides the main window; Exit ends the program.
        app.send(WM_CLOSE)
        checks.check(app.proc.poll() is None, "WM_CLOSE leaves the program running")
        app.post(WM_COMMAND, IDM_EXIT, 0)
        checks.equal(app.wait_exit(), 0, "Exit ends the program with code 0")
        checks.equal(len(app.log_lines()), 4, "a run without browsers adds no log line")
        checks.check(not list(folder.glob("*.pps")), "a run without changes writes no list file")


if __name__ == "__main__":
    run_scenario(main)
