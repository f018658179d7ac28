#!/usr/bin/env python3
"""Chrome, Edge and Firefox windows, played by the fake browser: a page the user closes within the
set seconds is learned by its title, and holding Ctrl lets a pop-up through and teaches Allow It."""
from fake_browser import Fakes, run_probe, run_scenario
from test_list_window_drag import Desktop
from todays_browsers import BROWSERS, NARROW, window
from vellomar_app import VK_CONTROL, Vellomar
from wine_env import SETTINGS_KEY, Wine, scenario_dir, wait_for


def main(checks):
    wine = Wine()
    folder = scenario_dir("todays_browsers_learning")
    # Under Wine a closed window can stay in the window list for a second or two, so "quickly"
    # gets room here: ten seconds instead of three.
    wine.reg("add", SETTINGS_KEY, "/v", "MonitorTimeout", "/t", "REG_DWORD", "/d", "10", "/f")
    try:
        with Vellomar(wine, folder) as app, Fakes(wine, folder) as fakes:
            app.start()
            # Ctrl held on the display as well as in Wine: Wine takes the keyboard's state from
            # the display again when the focus moves, and a key that only keybd_event pressed
            # is then up again. The keys come first, before any window has gone.
            desk = Desktop(wine, folder)
            app.key(VK_CONTROL, True)
            desk.xdo("keydown", "ctrl")
            try:
                popups = [fakes.start(exe, f"{kind}-coupon",
                                      *window(kind, f"Coupon {kind}", "--rect", NARROW)).wait_ready()
                          for exe, kind, _ in BROWSERS]
                # Generous: three programs start while the key is held, on a shared machine.
                try:
                    wait_for(lambda: len(app.records("allowit.pps") or []) == len(BROWSERS), 90,
                             "allowit.pps with the three pop-ups")
                except AssertionError:
                    # What the desktop adapter says about the pop-ups, for the failure's reader.
                    inspect = [a for p in popups for a in ("--inspect", f"{p.wnd('w0'):X}")]
                    report = run_probe(wine, folder, *inspect, name="diagnosis")
                    for kind in ("window", "styles", "record"):
                        for fields in report.all(kind):
                            print(kind, fields)
                    raise
            finally:
                desk.xdo("keyup", "ctrl")
                app.key(VK_CONTROL, False)
            checks.equal(app.records("allowit.pps"), [(f"Coupon {k}", "", 1) for _, k, _ in BROWSERS],
                         "the pop-ups are taught to the Allow It list once each, flag 1")
            # A canary opened with the keys up is closed; the allowed pop-ups stay.
            exe, kind, _ = BROWSERS[0]
            canary = fakes.start(exe, "canary", *window(kind, "Canary", "--rect", NARROW)).wait_ready()
            app.wait_log(f"Send Alt-F4 To Wnd[{canary.wnd('w0'):X}] Title[Canary] URL[]")
            for popup in popups:
                checks.check(popup.running() and not popup.events(),
                             f"the allowed pop-up {popup.name} stays open")
            for exe, kind, _ in BROWSERS:
                quick = fakes.start(exe, f"{kind}-quick",
                                    *window(kind, f"Quick {kind}", "--ttl", "1500")).wait_ready()
                app.wait_log(f"!!-->>CloseBrwsWind BrowserWnd Wnd[{quick.wnd('w0'):X}] "
                             f"Title[Quick {kind}] URL[]")
            wait_for(lambda: len(app.records("closeit.pps") or []) == len(BROWSERS), 60, "closeit.pps")
            checks.equal(app.records("closeit.pps"), [(f"Quick {k}", "", 1) for _, k, _ in BROWSERS],
                         "the quickly closed pages are in the Close It list, flag 1")
    finally:
        wine.reg("delete", SETTINGS_KEY, "/v", "MonitorTimeout", "/f")


if __name__ == "__main__":
    run_scenario(main)
