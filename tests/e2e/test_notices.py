#!/usr/bin/env python3
"""Trouble found at the start is told without stopping the watch, with the real program under
Wine: started with a torn Close It list, and separately in a folder it cannot write, the program
shows its icon and closes a pop-up within 2 s while the notice waits to be read, and no box
waits for a click. The notice is the tray icon's balloon (its picture is saved as
notice-<case>-DPI.png in the e2e state folder); its whole text is in the log and comes again,
in a box, from the tray menu's "Notices..." item. A user whose Windows is German reads the
notice of a list of a newer version in German, while the log has it in English."""
import subprocess

from fake_browser import Fakes, run_scenario
from screenshots import shoot, tray_rect, window_rect
from test_languages import language_texts
from test_list_window_drag import Desktop
from test_settings_places import read_only
from vellomar_app import WM_COMMAND, Vellomar, list_bytes, program_files, record_text
from wine_env import DPI, STATE, Wine, scenario_dir, wait_for
from wine_tray import WineTray

BOX = "#32770|Vellomar"
MENU = "#32768"
IDOK = 1
CLOSE_DEADLINE_S = 2


def popup(fakes, name):
    """A narrow window: a pop-up by its shape."""
    return fakes.start("IEXPLORE.EXE", name, "--window", "ie", "--title",
                       "Win a prize - Microsoft Internet Explorer", "--url", "http://ads.example/",
                       "--rect", "100,100,200,300").wait_ready()


def closes_in_time(checks, app, fakes, what):
    """A pop-up opened now is asked to close within the deadline, while no box is open."""
    ad = popup(fakes, f"ad-{what}")
    try:
        wait_for(lambda: any(e.startswith("close ") for e in ad.events()), CLOSE_DEADLINE_S,
                 f"the pop-up to be closed ({what})")
        checks.check(True, f"{what}: a pop-up is closed within {CLOSE_DEADLINE_S} s")
    except AssertionError as e:
        checks.check(False, f"{what}: a pop-up is closed within {CLOSE_DEADLINE_S} s", str(e))
    checks.check(not app.window_exists(BOX), f"{what}: no box waits for a click")


def balloon(wine):
    """(x, y, width, height) of the balloon while Wine shows one below its tray window, else
    None: a wide, low window of no name whose top is at the tray or just below it."""
    tray = tray_rect(wine)
    if not tray:
        return None
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^$"], env=wine.env,
                           capture_output=True, text=True, timeout=30).stdout.split()
    for wid in found:
        geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=wine.env,
                             capture_output=True, text=True, timeout=30).stdout
        v = dict(line.split("=", 1) for line in geo.split() if "=" in line)
        x, y, w, h = (int(v.get(k, 0)) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        if w > 300 and h < 400 and tray[1] <= y <= tray[3] + 60:
            return (x, y, w, h)
    return None


def shoot_balloon(wine, checks, name):
    """Waits for the balloon (Wine shows it two seconds after it is asked for, for ten seconds)
    and saves the top of the screen with the tray and the balloon."""
    try:
        x, y, w, h = wait_for(lambda: balloon(wine), 15, "the balloon")
    except AssertionError as e:
        checks.check(False, f"{name}: the notice shows as a balloon", str(e))
        x, y, w, h = 0, 0, 1, 300
    path = STATE / f"notice-{name}-{DPI}.png"
    subprocess.run(["import", "-window", "root", "-crop", f"{max(x + w, 640)}x{y + h + 10}+0+0",
                    "+repage", str(path)], env=wine.env, check=True, timeout=60)
    print(f"picture: {path}")


def notices_from_menu(wine, app, picture=None):
    """The text of the box that the tray menu's first item, "Notices...", opens; its picture is
    saved as `picture` when named."""
    tray = WineTray(wine)
    wait_for(tray.geometry, 30, "the Wine System Tray window")
    tray.click(3)
    wait_for(lambda: app.window_exists(MENU), 30, "the tray menu")
    subprocess.run(["xdotool", "key", "Down", "Return"], env=wine.env, check=True, timeout=30)
    wait_for(lambda: app.window_exists(BOX), 30, "the box with the notices")
    text = app.window_text(BOX, "Static") or ""
    if picture:
        desk = Desktop(wine, app.work)
        rect = window_rect(desk, BOX)
        if rect:
            shoot(desk, rect, STATE / picture)
            print(f"picture: {STATE / picture}")
    app.post_to(BOX, WM_COMMAND, IDOK, 0)
    wait_for(lambda: not app.window_exists(BOX), 30, "the box to close")
    return text


def torn_list(wine, checks):
    folder = scenario_dir("notices_torn")
    (folder / "closeit.pps").write_bytes(list_bytes([record_text("Cut")], count=3)[:-2])
    with Vellomar(wine, folder) as app, Fakes(wine, folder) as fakes:
        app.start()
        shoot_balloon(wine, checks, "torn")
        closes_in_time(checks, app, fakes, "a torn list")
        notice = [line for line in app.event_lines() if line.startswith("Notice: ")]
        checks.check(len(notice) == 1 and "closeit.pps" in notice[0]
                     and "held no whole record" in notice[0]
                     and "closeit.pps.damaged" in notice[0],
                     "the log holds the notice, in words", notice)
        text = notices_from_menu(wine, app)
        checks.check("held no whole record" in text and "closeit.pps.damaged" in text,
                     "the tray menu's Notices... shows it again", text)
        checks.check(app.caption().startswith("==="), "the monitor ticks on")


def read_only_folder(wine, checks):
    folder = scenario_dir("notices_read_only")
    work = scenario_dir("notices_read_only_work")
    app = Vellomar(wine, folder, work=work)
    with read_only(folder):
        with app, Fakes(wine, work) as fakes:
            app.start()
            shoot_balloon(wine, checks, "read-only")
            closes_in_time(checks, app, fakes, "a folder it cannot write")
            text = notices_from_menu(wine, app)
            checks.check("cannot write in its folder" in text and "notices_read_only" in text,
                         "the tray menu's Notices... names the folder", text)
            closes_in_time(checks, app, fakes, "after the notice was read")
    checks.equal(sorted(p.name for p in folder.iterdir()), program_files(),
                 "nothing was written in the read-only folder")


def newer_list_in_german(checks):
    """The notice of a list this program cannot read, for a user whose Windows is German: the
    balloon and the box in German, the log in English."""
    texts = language_texts("de")
    program = Wine()
    program.env["LC_ALL"] = "de_DE.UTF-8"
    folder = scenario_dir("notices_newer_de")
    (folder / "closeit.pps").write_bytes(list_bytes([record_text("Later")], version=7))
    with Vellomar(program, folder) as app, Fakes(program, folder) as fakes:
        app.start()
        shoot_balloon(program, checks, "newer-de")
        closes_in_time(checks, app, fakes, "a list of a newer version")
        notice = [line for line in app.event_lines() if line.startswith("Notice: ")]
        checks.check(len(notice) == 1 and "holds a list of version 7" in notice[0]
                     and "Vellomar keeps this file as it is" in notice[0],
                     "the log holds the notice in English", notice)
        text = notices_from_menu(program, app, f"notices-box-de-{DPI}.png")
        # winmsg answers in UTF-8, read here as Latin-1.
        german = [texts["IDS_ERR_NEWER_LIST"].split("%s")[1] + "7",
                  texts["IDS_ERR_KEPT_AS_IT_IS"].split("\n\n")[1]]
        checks.check(all(part.encode("utf-8").decode("latin-1") in text for part in german),
                     "the tray menu's Notices... shows it in German", text)
    (folder / "closeit.pps").unlink()


def main(checks):
    wine = Wine()
    # The notification area and its balloons belong to Wine's explorer, which reads the DPI
    # when it starts.
    if DPI != 96:
        wine.restart_server()
    try:
        torn_list(wine, checks)
        read_only_folder(wine, checks)
        newer_list_in_german(checks)
    finally:
        if DPI != 96:
            wine.set_dpi(96)
            wine.restart_server()


if __name__ == "__main__":
    run_scenario(main)
