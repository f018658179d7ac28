#!/usr/bin/env python3
"""Chrome, Edge and Firefox windows, played by the fake browser, judged by their titles alone: a
narrow pop-up is closed and listed, a normal page stays and is browsed once its title has stood a
second, a Close It mask closes a matching page, and picture-in-picture and developer tools are
never judged."""

from fake_browser import Fakes, run_scenario
from todays_browsers import BROWSERS, NARROW, window
from vellomar_app import Vellomar, list_bytes, record_text
from wine_env import Wine, scenario_dir, wait_for


def write_list(path, records):
    """A list file of (title, url, flag) records."""
    path.write_bytes(list_bytes([record_text(*r) for r in records]))


def main(checks):
    wine = Wine()
    folder = scenario_dir("todays_browsers")
    write_list(folder / "closeit.pps", [("Casino*", "*", 0)])
    with Vellomar(wine, folder) as app, Fakes(wine, folder) as fakes:
        app.start()
        for exe, kind, _ in BROWSERS:
            # Never judged, whatever their shape: picture-in-picture is always on top, developer
            # tools carry no browser suffix.
            others = fakes.start(exe, f"{kind}-others",
                                 *window(kind, "Picture in picture", "--topmost", "--no-suffix",
                                         "--rect", NARROW),
                                 *window(kind, "DevTools - example.com/", "--no-suffix",
                                         "--rect", NARROW)).wait_ready()

            popup = fakes.start(exe, f"{kind}-popup",
                                *window(kind, "Win a prize", "--rect", NARROW)).wait_ready()
            wnd = popup.wnd("w0")
            app.wait_log(f"Send Alt-F4 To Wnd[{wnd:X}] Title[Win a prize] URL[]")
            wait_for(lambda: not popup.running(), 30, f"the {kind} pop-up to close")
            checks.check(f"close {wnd:X}" in popup.events(), f"the {kind} pop-up got a close request")

            casino = fakes.start(exe, f"{kind}-casino", *window(kind, "Casino night")).wait_ready()
            app.wait_log(f"Send Alt-F4 To Wnd[{casino.wnd('w0'):X}] Title[Casino night] URL[]")
            wait_for(lambda: not casino.running(), 30, f"the {kind} page under the mask to close")

            page = fakes.start(exe, f"{kind}-page", *window(kind, f"Weather {kind}")).wait_ready()
            pwnd = page.wnd("w0")
            app.wait_log(f"+TheyWereBrowsed BrowserWnd Wnd[{pwnd:X}] Title[Weather {kind}] URL[]")
            checks.check(page.running() and not page.events(), f"the {kind} page stays open")
            # Its address never reads: still the settle second started once, not every tick.
            changed = [line for line in app.event_lines()
                       if line.startswith(f"TitleChanged BrowserWnd Wnd[{pwnd:X}]")]
            checks.equal(changed, [f"TitleChanged BrowserWnd Wnd[{pwnd:X}] Title[Weather {kind}] URL[]"],
                         f"the {kind} page's title is logged once")

            for key in ("w0", "w1"):
                h = others.wnd(key)
                checks.check(not any(f"Wnd[{h:X}]" in line for line in app.event_lines()),
                             f"the {kind} window {key} of {others.name} is not tracked")
            checks.check(others.running() and not others.events(),
                         f"picture-in-picture and developer tools of {kind} stay open")
            page.kill()
            others.kill()

        checks.equal(app.end_session(), "1", "the end of the session is answered yes at once")
        checks.equal(app.wait_exit(), 0, "the program ends with the session")
        closed = app.records("closed.pps") or []
        browsed = app.records("browsed.pps") or []
        for _, kind, _ in BROWSERS:
            checks.check(("Win a prize", "", 1) in closed and ("Casino night", "", 1) in closed,
                         f"They Were Closed holds the {kind} pop-up and page", repr(closed))
            checks.check((f"Weather {kind}", "", 0) in browsed,
                         f"They Were Browsed holds the {kind} page", repr(browsed))


if __name__ == "__main__":
    run_scenario(main)
