#!/usr/bin/env python3
"""Holding Ctrl (the default choice) lets a pop-up through and teaches the Allow It list; once the
keys are up, the allowed pop-up stays open."""
from fake_browser import Fakes, run_scenario
from vellomar_app import VK_CONTROL, Vellomar
from wine_env import Wine, scenario_dir, wait_for


def main(checks):
    wine = Wine()
    folder = scenario_dir("hold_keys")
    with Vellomar(wine, folder) as app, Fakes(wine, folder) as fakes:
        app.start()
        app.key(VK_CONTROL, True)
        try:
            popup = fakes.start("IEXPLORE.EXE", "popup", "--window", "ie", "--title",
                                "Coupon - Microsoft Internet Explorer", "--url", "http://coupon.example/",
                                "--rect", "100,100,200,300").wait_ready()
            wait_for(lambda: app.records("allowit.pps"), 30, "allowit.pps")
        finally:
            app.key(VK_CONTROL, False)
        checks.equal(app.records("allowit.pps"), [("Coupon", "http://coupon.example/", 1)],
                     "the pop-up is taught to the Allow It list once, flag 1")
        # A second pop-up, opened with the keys up, is closed: the monitor judges windows again,
        # and in those same ticks the allowed one is left alone.
        canary = fakes.start("IEXPLORE.EXE", "canary", "--window", "ie", "--title",
                             "Other - Microsoft Internet Explorer", "--url", "http://other.example/",
                             "--rect", "100,100,200,300").wait_ready()
        app.wait_log(f"Send Alt-F4 To Wnd[{canary.wnd('w0'):X}]")
        app.wait_log(f"TitleChanged BrowserWnd Wnd[{canary.wnd('w0'):X}]")
        checks.check(popup.running() and not any(e.startswith("close") for e in popup.events()),
                     "the allowed pop-up stays open")
        closes = [line for line in app.event_lines() if line.startswith("Send Alt-F4")]
        checks.equal(len(closes), 1, "only the second pop-up was closed")

if __name__ == "__main__":
    run_scenario(main)
