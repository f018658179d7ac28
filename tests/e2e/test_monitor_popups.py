#!/usr/bin/env python3
"""The running program against fake browsers: a pop-up is closed and recorded, a window the
user closes within the default three seconds is learned and closed by itself the next time, and
the lists reach their files."""
from fake_browser import Fakes, run_scenario
from vellomar_app import Vellomar
from wine_env import SETTINGS_KEY, Wine, scenario_dir, wait_for


def hexh(wnd):
    return f"{wnd:X}"


# Wine keeps a destroyed window of a managed program in the window list for about 2 s, waiting
# for a window manager that is not there; Windows drops it at once. Unmanaged, the fake browsers'
# windows go at once as well, so "quickly" is the default three seconds a user meets.
UNMANAGED_KEY = r"HKCU\Software\Wine\AppDefaults\IEXPLORE.EXE\X11 Driver"


def main(checks):
    wine = Wine()
    folder = scenario_dir("monitor_popups")
    # The default time, whatever an earlier run left in the prefix.
    wine.run(["reg", "delete", SETTINGS_KEY, "/v", "MonitorTimeout", "/f"], timeout=60)
    wine.reg("add", UNMANAGED_KEY, "/v", "Managed", "/d", "N", "/f")
    try:
        scenario(checks, wine, folder)
    finally:
        wine.reg("delete", UNMANAGED_KEY, "/f")


def scenario(checks, wine, folder):
    with Vellomar(wine, folder) as app, Fakes(wine, folder) as fakes:
        app.start()

        # A narrow window is a pop-up by its shape: closed at once and recorded.
        popup = fakes.start("IEXPLORE.EXE", "popup", "--window", "ie", "--title",
                            "Win 100% %s - Microsoft Internet Explorer", "--url", "http://ads.example/",
                            "--rect", "100,100,200,300").wait_ready()
        wnd = popup.wnd("w0")
        tail = f"Wnd[{hexh(wnd)}] Title[Win 100% %s] URL[http://ads.example/]"
        app.wait_log("Send Alt-F4 To " + tail)
        wait_for(lambda: not popup.running(), 30, "the pop-up to close")
        checks.check(f"close {hexh(wnd)}" in popup.events(), "the pop-up got a close request")
        # Its address may read empty while the window goes away; the title is kept.
        app.wait_log(f"!!-->>CloseBrwsWindStart BrowserWnd Wnd[{hexh(wnd)}] Title[Win 100% %s]")
        wait_for(lambda: app.records("closed.pps"), 30, "closed.pps")
        checks.equal(app.records("closed.pps"), [("Win 100% %s", "http://ads.example/", 1)],
                     "They Were Closed holds the pop-up, flag 1")

        # A page the user closes within three seconds is learned...
        quick = fakes.start("IEXPLORE.EXE", "quick", "--window", "ie", "--title",
                            "News - Microsoft Internet Explorer", "--url", "http://news.example/",
                            "--ttl", "1500").wait_ready()
        qtail = f"Wnd[{hexh(quick.wnd('w0'))}] Title[News] URL[http://news.example/]"
        app.wait_log("!!-->>CloseBrwsWind BrowserWnd " + qtail)
        wait_for(lambda: app.records("closeit.pps"), 30, "closeit.pps")
        checks.equal(app.records("closeit.pps"), [("News", "http://news.example/", 1)],
                     "the quickly closed page is in the Close It list, flag 1")

        # ...and closed by the program when it comes again.
        # With IEXPLORE.EXE unmanaged its window goes at once, so the program may close it before
        # the fake browser has written its handles: the log line is the sign to wait for.
        again = fakes.start("IEXPLORE.EXE", "again", "--window", "ie", "--title",
                            "News - Microsoft Internet Explorer", "--url", "http://news.example/")
        wait_for(lambda: any(line.startswith("Send Alt-F4 To Wnd[") and
                             line.endswith("Title[News] URL[http://news.example/]")
                             for line in app.event_lines()), 30, "the listed page's close request")
        wait_for(lambda: not again.running(), 30, "the listed page to close")

        # A normal page that stays is recorded as browsed once its title has stood a second.
        stays = fakes.start("IEXPLORE.EXE", "stays", "--window", "ie", "--title",
                            "Weather - Microsoft Internet Explorer", "--url", "http://weather.example/").wait_ready()
        app.wait_log(f"+TheyWereBrowsed BrowserWnd Wnd[{hexh(stays.wnd('w0'))}] Title[Weather]")
        checks.check(stays.running(), "a page that is not a pop-up stays open")

        checks.equal(app.end_session(), "1", "the end of the session is answered yes at once")
        checks.equal(app.wait_exit(), 0, "the program ends with the session")
        checks.check(("Weather", "http://weather.example/", 0) in (app.records("browsed.pps") or []),
                     "the browsed page is saved on the way out")


if __name__ == "__main__":
    run_scenario(main)
