#!/usr/bin/env python3
"""The address of today's browsers, read through their accessible trees (the fake browser's,
shaped like Chrome's and Firefox's, with names in the browser's language): Close It and Allow It
entries by site, a read-only address field as the pop-up look, an app window without a field and
a normal page left open, a field the user is typing into never read, and not one call into page
content. Then one browser's interface hangs for five seconds while another's pop-up is closed
within a second."""
from fake_browser import Fakes, run_scenario
from test_todays_browsers import write_list
from todays_browsers import NARROW, window
from vellomar_app import Vellomar
from wine_env import scenario_dir, wait_for, Wine

# (executable, fake browser kind, accessible tree shape, language of its names)
BROWSERS = [
    ("CHROME.EXE", "chrome", "chrome", "en"),
    ("MSEDGE.EXE", "edge", "chrome", "de"),
    ("FIREFOX.EXE", "firefox", "firefox", "fr"),
    ("BRAVE.EXE", "brave", "chrome", "en"),
]
CLOSE_WITHIN = 1.0


def page_calls(fake):
    return [line for line in fake.events() if line.startswith("page ")]


def main(checks):
    wine = Wine()
    folder = scenario_dir("todays_browsers_address")
    write_list(folder / "closeit.pps", [("*", "*.adnetwork.example/*", 0)])
    write_list(folder / "allowit.pps", [("*", "*mybank.example*", 0)])
    with Vellomar(wine, folder) as app, Fakes(wine, folder) as fakes:
        app.start()
        for exe, kind, shape, names in BROWSERS:
            tree = ["--a11y", shape, "--a11y-names", names]
            ad = fakes.start(exe, f"{kind}-ad", *window(kind, "Ad landing", *tree,
                                                        "--url", "x.adnetwork.example/landing")).wait_ready()
            bank = fakes.start(exe, f"{kind}-bank", *window(kind, "Sign in", *tree, "--rect", NARROW,
                                                            "--url", "www.mybank.example/login")).wait_ready()
            popup = fakes.start(exe, f"{kind}-popup", *window(kind, "Special offer", *tree, "--a11y-readonly",
                                                              "--url", "news.example/offer")).wait_ready()
            app_window = fakes.start(exe, f"{kind}-app", *window(kind, "Mail", "--a11y", "app")).wait_ready()
            page = fakes.start(exe, f"{kind}-page", *window(kind, "Today", *tree,
                                                            "--url", "news.example/today")).wait_ready()
            # The user types into the field of a normal page; what is typed changes as it is read.
            typing = fakes.start(exe, f"{kind}-typing", *window(
                kind, "Search", *tree, "--a11y-focused", "--period", "150",
                "--url", "casino.adnetwork.example/typed", "--url", "casino.adnetwork.example/more")).wait_ready()

            app.wait_log(f"Send Alt-F4 To Wnd[{ad.wnd('w0'):X}] Title[Ad landing] URL[x.adnetwork.example/landing]")
            app.wait_log(f"Send Alt-F4 To Wnd[{popup.wnd('w0'):X}] Title[Special offer] URL[news.example/offer]")
            wait_for(lambda: not ad.running() and not popup.running(), 30, f"the {kind} ad page and pop-up to close")
            for fake, title, url in ((bank, "Sign in", "www.mybank.example/login"), (app_window, "Mail", ""),
                                     (page, "Today", "news.example/today"), (typing, "Search", "")):
                app.wait_log(f"+TheyWereBrowsed BrowserWnd Wnd[{fake.wnd('w0'):X}] Title[{title}] URL[{url}]")
            for fake in (bank, app_window, page, typing):
                checks.check(fake.running() and not any(e.startswith("close") for e in fake.events()),
                             f"{fake.name} stays open")
            checks.check(not any("typed" in line or "more" in line for line in app.event_lines()),
                         f"what is typed into the {kind} field is never read")
            for fake in (ad, bank, popup, app_window, page, typing):
                checks.equal(page_calls(fake), [], f"no call reaches the page content of {fake.name}")
            # The others stay open to the end: closed now, within the seconds of the options,
            # they would be learned into Close It and close their namesakes of the next browser.

        hung_vs_other(app, fakes, checks)

        for line in app.event_lines():
            if line.startswith("AddressRead"):
                print(line)
        checks.equal(app.end_session(), "1", "the end of the session is answered yes at once")
        checks.equal(app.wait_exit(), 0, "the program ends with the session")
        closed = app.records("closed.pps") or []
        browsed = app.records("browsed.pps") or []
        checks.check(("Special offer", "news.example/offer", 1) in closed,
                     "They Were Closed lists the read-only pop-up with its address", repr(closed))
        checks.check(("Today", "news.example/today", 0) in browsed,
                     "They Were Browsed lists the page with its address", repr(browsed))
        checks.check(("Mail", "", 0) in browsed, "They Were Browsed lists the app window", repr(browsed))


def logged_seconds(app, first, second):
    """Seconds between the log lines that begin with `first` and `second` (after the time
    prefix "mm:ss:zzz:stamp "), within the hour."""
    def stamp(start):
        for line in app.log_lines():
            parts = line.split(" ", 1)
            if len(parts) == 2 and parts[1].startswith(start):
                minutes, seconds, millis = (int(v) for v in parts[0].split(":")[:3])
                return minutes * 60 + seconds + millis / 1000
        raise AssertionError(f"no log line {start!r}")
    return (stamp(second) - stamp(first)) % 3600


def hung_vs_other(app, fakes, checks):
    """Chrome's interface hangs for 5 s while a read of its page is under way; a Firefox pop-up
    is closed within a second all the same."""
    folder = app.folder
    flag = folder / "chrome-hang.flag"
    flag.unlink(missing_ok=True)
    chrome = fakes.start("CHROME.EXE", "chrome-hung",
                         "--hang-when", flag.name, "--hang-for", "5000",
                         *window("chrome", "Slow page", "--a11y", "chrome", "--url", "slow.example/")).wait_ready()
    wnd = chrome.wnd("w0")
    app.wait_log(f"TitleChanged BrowserWnd Wnd[{wnd:X}] Title[Slow page] URL[slow.example/]")
    flag.touch()
    wait_for(lambda: "hang" in chrome.events(), 30, "Chrome's interface to hang")
    # Its settled title asks for one more read, which now waits on the hung interface.
    app.wait_log(f"+TheyWereBrowsed BrowserWnd Wnd[{wnd:X}]")
    # A pop-up's own window: a small tree, so that what is timed is the hang's effect, not the
    # walk's speed on a busy machine.
    firefox = fakes.start("FIREFOX.EXE", "firefox-during-hang",
                          *window("firefox", "Prize", "--a11y", "firefox", "--a11y-readonly",
                                  "--a11y-size", "10,20", "--url", "prize.example/")).wait_ready()
    pwnd = firefox.wnd("w0")
    wait_for(lambda: any(e.startswith("close") for e in firefox.events()), 30,
             "the Firefox pop-up's close request")
    # From the scan that found the window to its close request, by the log's own clock.
    took = logged_seconds(app, f"OpenBrowser Wnd[{pwnd:X}]", f"Send Alt-F4 To Wnd[{pwnd:X}]")
    print(f"Firefox pop-up closed {took:.2f} s after Vellomar found it, while Chrome hung")
    checks.check("answer" not in chrome.events(), "Chrome still hung when the pop-up was closed")
    checks.check(took < CLOSE_WITHIN, f"the pop-up of another browser is closed within {CLOSE_WITHIN} s",
                 f"{took:.2f} s")
    wait_for(lambda: "answer" in chrome.events(), 30, "Chrome to answer again")
    checks.equal(page_calls(chrome) + page_calls(firefox), [], "no call reaches page content")
    chrome.kill()


if __name__ == "__main__":
    run_scenario(main)
