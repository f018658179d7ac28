#!/usr/bin/env python3
"""The tray icon when the shell's notification area is not ready or is made anew: an icon the
notification area refused at the start (a shell still starting, or too busy) comes once it takes
icons; after "TaskbarCreated", as a restarted Explorer broadcasts it, a notification area that
lost the icon gets it back with the picture of the moment, one that kept it goes on taking its
changes, and its menu still works."""
import time

from fake_browser import TEST_BIN, Fakes, run_scenario
from vellomar_app import VK_CONTROL, Vellomar
from test_languages import CLOSE_IT_ITEM_Y
from wine_env import DPI, Wine, scenario_dir, wait_for
from wine_tray import GREEN, RED, WineTray

TRAY_ICON_ID = 1
MENU_CLASS = "#32768"
DEADLINE = 30


def broadcast_taskbar_created(app):
    number = app._winmsg("broadcast", "TaskbarCreated", window="-")
    if not number or int(number) < 0xC000:
        raise AssertionError(f"broadcasting TaskbarCreated failed ({number!r})")


def window_visible(app, window):
    rect = app._winmsg("rect", window=window)
    return rect is not None and rect.split()[-1] == "1"


def refusing_tray(wine, folder):
    """A stand-in in front of the notification area that refuses every icon, until killed."""
    out = folder / "refusetray.out"
    proc = wine.start([str(TEST_BIN / "winmsg.exe"), out.name, "-", "refusetray", "300"], cwd=folder)
    wait_for(lambda: out.exists() or proc.poll() is not None, DEADLINE, "the refusing stand-in")
    if not out.exists():
        raise AssertionError(f"the refusing stand-in ended with {proc.returncode}")
    return proc


def main(checks):
    wine = Wine()
    tray = WineTray(wine)
    folder = scenario_dir("tray_taskbar_created")
    with Vellomar(wine, folder) as app, Fakes(wine, folder) as fakes:
        stand_in = refusing_tray(wine, folder)
        try:
            app.start()
            time.sleep(1.5)  # the first add and one retry go to the stand-in
            checks.check(not tray.shows(RED), "a notification area that refuses the icon shows none")
        finally:
            stand_in.kill()
            stand_in.wait(timeout=30)
        checks.check(wait_for(lambda: tray.shows(RED), DEADLINE,
                              "the watching picture in the notification area"),
                     "the icon comes once the notification area takes icons")
        try:
            # A restarted shell knows nothing of the icon; meanwhile the picture changes.
            checks.equal(app._winmsg("traydelete", TRAY_ICON_ID), "1", "the shell forgets the icon")
            wait_for(lambda: not tray.shows(RED), DEADLINE, "the icon to leave the notification area")
            app.key(VK_CONTROL, True)
            # A pop-up taught to Allow It shows that ticks have seen the key, and so have set
            # the hold picture on the lost icon.
            fakes.start("IEXPLORE.EXE", "popup", "--window", "ie", "--title",
                        "Coupon - Microsoft Internet Explorer", "--url", "http://coupon.example/",
                        "--rect", "100,100,200,300").wait_ready()
            wait_for(lambda: app.records("allowit.pps"), DEADLINE, "the pop-up in allowit.pps")
            broadcast_taskbar_created(app)
            checks.check(wait_for(lambda: tray.shows(GREEN), DEADLINE,
                                  "the icon back with the hold picture"),
                         "after TaskbarCreated the icon is back, showing the picture of the moment")
            checks.check(not tray.shows(RED), "and not the picture it had when it was lost")
            app.key(VK_CONTROL, False)
            checks.check(wait_for(lambda: tray.shows(RED) and not tray.shows(GREEN), DEADLINE,
                                  "the watching picture again"), "the re-added icon takes changes")

            # A shell that kept the icon refuses a second add; changes must still arrive.
            broadcast_taskbar_created(app)
            app.key(VK_CONTROL, True)
            checks.check(wait_for(lambda: tray.shows(GREEN), DEADLINE, "the hold picture"),
                         "after TaskbarCreated from a shell that kept the icon, it still changes")
            checks.check(not tray.shows(RED, cell=1, least=1) and not tray.shows(GREEN, cell=1, least=1),
                         "and there is one icon, not two")
        finally:
            app.key(VK_CONTROL, False)
        wait_for(lambda: tray.shows(RED), DEADLINE, "the watching picture once the key is up")

        # The menu of the re-added icon: a right-click shows it, its Close It item (below
        # Recently Closed) opens the list.
        tray.click(3)
        wait_for(lambda: window_visible(app, MENU_CLASS), DEADLINE, "the tray menu")
        left, top = map(int, app._winmsg("rect", window=MENU_CLASS).split()[:2])
        tray.click_at(left + 30, top + CLOSE_IT_ITEM_Y * DPI // 96)
        checks.check(wait_for(lambda: window_visible(app, "VellomarListWindow|Close It List"), DEADLINE,
                              "the Close It List window"), "the menu's Close It item shows the Close It List")
        checks.check(not window_visible(app, MENU_CLASS), "the menu is gone after the choice")
        checks.check(app.caption().startswith("==="), "the monitor still ticks")


if __name__ == "__main__":
    run_scenario(main)
