#!/usr/bin/env python3
"""Where the running program keeps what it must keep, as different users meet it: settings in
the machine's key when it can be written and in the user's own key when there is none, a value
of a foreign type under the program's name in the Run key, and a program folder that cannot be
written."""
import os
import subprocess
from contextlib import contextmanager

from fake_browser import Fakes, run_scenario
from vellomar_app import OPTIONS_CLASS, SHOW_OPTIONS_MESSAGE, WM_COMMAND, Vellomar, program_files
from wine_env import SETTINGS_KEY, Wine, scenario_dir, wait_for

USER_KEY = r"HKCU\Software\Quarnel\Vellomar"
RUN_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Run"
ID_SHIFT, IDOK = 3002, 1
BN_CLICKED = 0
BOX = "#32770|Vellomar"


def choose_shift_and_ok(app):
    app.post(SHOW_OPTIONS_MESSAGE, 0, 1)
    wait_for(lambda: app.window_exists(OPTIONS_CLASS), 30, "the Options dialog")
    app.post_to(OPTIONS_CLASS, WM_COMMAND, (BN_CLICKED << 16) | ID_SHIFT, 0)
    app.post_to(OPTIONS_CLASS, WM_COMMAND, IDOK, 0)
    wait_for(lambda: not app.window_exists(OPTIONS_CLASS), 30, "Options to close with OK")


def popup(fakes, name, title):
    """A narrow window: a pop-up by its shape."""
    return fakes.start("IEXPLORE.EXE", name, "--window", "ie", "--title",
                       f"{title} - Microsoft Internet Explorer", "--url", "http://ads.example/",
                       "--rect", "100,100,200,300").wait_ready()


def machine_key(wine, checks):
    folder = scenario_dir("settings_machine")
    with Vellomar(wine, folder) as app:
        app.start()
        choose_shift_and_ok(app)
    checks.equal(wine.reg_query(SETTINGS_KEY, "SwitchSmart"), "REG_DWORD 0x2",
                 "a user who can write the machine's key keeps the settings there")
    checks.equal(wine.reg_query(USER_KEY, "SwitchSmart"), None, "and nothing goes to the user's key")
    wine.reg("add", SETTINGS_KEY, "/v", "SwitchSmart", "/t", "REG_DWORD", "/d", "1", "/f")


def user_key(wine, checks):
    folder = scenario_dir("settings_user")
    wine.reg("delete", SETTINGS_KEY, "/f")
    try:
        with Vellomar(wine, folder) as app:
            app.start()
            checks.equal(wine.reg_query(USER_KEY, "SwitchSmart"), "REG_DWORD 0x1",
                         "without the machine's key the user's key is made at start")
            choose_shift_and_ok(app)
            checks.equal(wine.reg_query(USER_KEY, "SwitchSmart"), "REG_DWORD 0x2",
                         "OK stores the choice in the user's key")
        # The next start loads the user's value: OK without a change stores it again as it was.
        with Vellomar(wine, folder) as app:
            app.start()
            app.post(SHOW_OPTIONS_MESSAGE, 0, 1)
            wait_for(lambda: app.window_exists(OPTIONS_CLASS), 30, "the Options dialog")
            app.post_to(OPTIONS_CLASS, WM_COMMAND, IDOK, 0)
            wait_for(lambda: not app.window_exists(OPTIONS_CLASS), 30, "Options to close with OK")
        checks.equal(wine.reg_query(USER_KEY, "SwitchSmart"), "REG_DWORD 0x2",
                     "the user's settings survive a restart")
        checks.equal(wine.reg_query(SETTINGS_KEY, "SwitchSmart"), None,
                     "the program never makes the machine's key")
    finally:
        wine.reg("add", SETTINGS_KEY, "/f")
        wine.run(["reg", "delete", USER_KEY, "/f"], timeout=60)


def foreign_run_value(wine, checks):
    folder = scenario_dir("settings_foreign_run")
    wine.reg("add", RUN_KEY, "/v", "Vellomar", "/t", "REG_DWORD", "/d", "1", "/f")
    try:
        with Vellomar(wine, folder) as app, Fakes(wine, folder) as fakes:
            app.start()
            ad = popup(fakes, "ad", "Win a prize")
            wait_for(lambda: not ad.running(), 30, "the pop-up to close")
            wait_for(lambda: app.records("closed.pps"), 30, "closed.pps")
            checks.equal([r[0] for r in app.records("closed.pps")], ["Win a prize"],
                         "with a DWORD under the program's name, pop-ups are closed and saved")
            checks.check(not app.window_exists(BOX), "and no error box waits for a click")
    finally:
        wine.run(["reg", "delete", RUN_KEY, "/v", "Vellomar", "/f"], timeout=60)


@contextmanager
def read_only(folder):
    """The folder as a standard user meets Program Files: root ignores permission bits, so
    root gets a read-only bind mount of it instead."""
    if os.geteuid() == 0:
        subprocess.run(["mount", "--bind", str(folder), str(folder)], check=True)
        try:
            subprocess.run(["mount", "-o", "remount,bind,ro", str(folder)], check=True)
            yield
        finally:
            subprocess.run(["umount", str(folder)], check=True)
    else:
        folder.chmod(0o555)
        try:
            yield
        finally:
            folder.chmod(0o755)


def read_only_folder(wine, checks):
    folder = scenario_dir("settings_read_only")
    work = scenario_dir("settings_read_only_work")
    app = Vellomar(wine, folder, work=work)
    with read_only(folder):
        with app, Fakes(wine, work) as fakes:
            # The notice is the tray icon's balloon (test_notices.py): no box waits for a click.
            app.start()
            first = popup(fakes, "first", "Win a prize")
            wait_for(lambda: not first.running(), 30, "a pop-up closed while the notice waits")
            second = popup(fakes, "second", "Sneaky offer")
            wait_for(lambda: not second.running(), 30, "a second pop-up closed")
            # Saves of They Were Closed fail every two seconds from now on; none may be shown.
            try:
                wait_for(lambda: app.window_exists(BOX), 6, "a box")
                checks.check(False, "no box about the folder or the saves")
            except AssertionError:
                checks.check(True, "no box about the folder or the saves")
            checks.equal(app.end_session(), "1", "the end of the session is still answered")
            checks.equal(app.wait_exit(), 0, "and the program ends cleanly")
    checks.equal(sorted(p.name for p in folder.iterdir()), program_files(),
                 "nothing was written in the read-only folder")


def main(checks):
    wine = Wine()
    machine_key(wine, checks)
    user_key(wine, checks)
    foreign_run_value(wine, checks)
    read_only_folder(wine, checks)


if __name__ == "__main__":
    run_scenario(main)
