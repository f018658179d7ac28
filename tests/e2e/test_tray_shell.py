#!/usr/bin/env python3
"""The tray shell of the running program: the double-click closes the browser window last in the
foreground and lists it, and message 0x0BA2 opens Options only when it asks for it exactly."""
from fake_browser import Fakes, run_scenario
from vellomar_app import (OPTIONS_CLASS, SHOW_OPTIONS_MESSAGE, TRAY_MESSAGE, WM_CLOSE, WM_LBUTTONDBLCLK,
                          Vellomar)
from wine_env import Wine, scenario_dir, wait_for


def main(checks):
    wine = Wine()
    folder = scenario_dir("tray_shell")
    with Vellomar(wine, folder) as app, Fakes(wine, folder) as fakes:
        app.start()
        page = fakes.start("IEXPLORE.EXE", "page", "--window", "ie", "--title",
                           "Annoying - Microsoft Internet Explorer", "--url", "http://annoying.example/",
                           "--foreground").wait_ready()
        app.wait_log(f"TitleChanged BrowserWnd Wnd[{page.wnd('w0'):X}] Title[Annoying]")

        app.post(TRAY_MESSAGE, 0, WM_LBUTTONDBLCLK)
        wait_for(lambda: not page.running(), 30, "the double-clicked window to close")
        wait_for(lambda: app.records("closeit.pps") and app.records("closed.pps"), 30, "the list files")
        checks.equal(app.records("closeit.pps"), [("Annoying", "http://annoying.example/", 0)],
                     "the double-click lists the window in Close It, flag 0")
        # A window still there at the next tick is closed again through its new Close It entry,
        # which adds a second, identical They Were Closed entry.
        closed = app.records("closed.pps")
        checks.check(closed and len(closed) <= 2 and set(closed) == {("Annoying", "http://annoying.example/", 1)},
                     "and in They Were Closed, flag 1", repr(closed))

        for wparam, lparam in ((0, 0), (1, 1)):
            app.send(SHOW_OPTIONS_MESSAGE, wparam, lparam)
        checks.check(not app.window_exists(OPTIONS_CLASS), "0x0BA2 with other parameters opens nothing")
        app.post(SHOW_OPTIONS_MESSAGE, 0, 1)
        wait_for(lambda: app.window_exists(OPTIONS_CLASS), 30, "the Options dialog")
        app.post_to(OPTIONS_CLASS, WM_CLOSE)
        wait_for(lambda: not app.window_exists(OPTIONS_CLASS), 30, "the Options dialog to close")
        checks.check(app.caption().startswith("==="), "the monitor still ticks after the dialog")


if __name__ == "__main__":
    run_scenario(main)
