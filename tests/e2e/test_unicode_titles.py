#!/usr/bin/env python3
"""Browser titles in Cyrillic, Greek, Chinese, Arabic, Devanagari and with an emoji, read whole
through the wide calls: a Close It entry for one Cyrillic title closes that page and leaves open
another title of the same length and the same word lengths (which the old ANSI read made the
same row of question marks), the log and the lists keep every character, and the list windows
show them (pictures saved as unicode-lists-DPI.png in the e2e state folder)."""
import struct

from fake_browser import Fakes, run_scenario
from screenshots import shoot, window_rect
from test_list_window_drag import Desktop
from vellomar_app import WM_COMMAND, Vellomar, list_bytes, record_text
from wine_env import DPI, STATE, Wine, scenario_dir, wait_for

IDM_CLOSE_IT, IDM_THEY_WERE_BROWSED = 1001, 1004
CLOSE_IT = "VellomarListWindow|Close It List"
BROWSED = "VellomarListWindow|They Were Browsed"
NARROW = "100,100,200,300"

LISTED = "Реклама дня"  # the page the user listed
SAME_SHAPE = "Новости дня"  # 7 + 1 + 3 letters, as the listed one
# (executable, kind, title) of the pages that stay open.
PAGES = [
    ("CHROME.EXE", "chrome", SAME_SHAPE),
    ("MSEDGE.EXE", "edge", "Ειδήσεις σήμερα"),
    ("FIREFOX.EXE", "firefox", "新闻网站首页"),
    ("CHROME.EXE", "chrome", "أخبار اليوم"),
    ("MSEDGE.EXE", "edge", "(3) Inbox \U0001F4EC"),
    ("FIREFOX.EXE", "firefox", "आज की खबरें"),
]


def write_utf8_list(path, records):
    """A list file of the new version: (title, url, flag) records in UTF-8."""
    texts = [record_text(*r, added=1765000000, encoding="utf-8") for r in records]
    path.write_bytes(list_bytes(texts, version=2))


def main(checks):
    wine = Wine()
    wine.env["LC_ALL"] = "C.UTF-8"  # the titles reach the fake browsers' command lines whole
    folder = scenario_dir("unicode_titles")
    write_utf8_list(folder / "closeit.pps", [(LISTED, "*", 0)])
    with Vellomar(wine, folder) as app, Fakes(wine, folder) as fakes:
        app.start()
        stays = []
        for i, (exe, kind, title) in enumerate(PAGES):
            page = fakes.start(exe, f"page{i}", "--window", kind, "--title", title).wait_ready()
            stays.append((page, title))
        for page, title in stays:
            app.wait_log(f"+TheyWereBrowsed BrowserWnd Wnd[{page.wnd('w0'):X}] Title[{title}] URL[]")

        listed = fakes.start("CHROME.EXE", "listed", "--window", "chrome", "--title", LISTED).wait_ready()
        app.wait_log(f"Send Alt-F4 To Wnd[{listed.wnd('w0'):X}] Title[{LISTED}] URL[]")
        wait_for(lambda: not listed.running(), 30, "the listed page to close")
        popup = fakes.start("CHROME.EXE", "popup", "--window", "chrome", "--title", "Выигрыш!",
                            "--rect", NARROW).wait_ready()
        app.wait_log(f"Send Alt-F4 To Wnd[{popup.wnd('w0'):X}] Title[Выигрыш!] URL[]")
        wait_for(lambda: not popup.running(), 30, "the Cyrillic pop-up to close")

        for page, title in stays:
            checks.check(page.running() and not page.events(), f"{title!r} stays open")
            checks.check(not any(f"Send Alt-F4 To Wnd[{page.wnd('w0'):X}]" in line
                                 for line in app.event_lines()), f"{title!r} is never closed")

        # The list windows with those titles, as a person sees them.
        desk = Desktop(wine, folder)
        app.post(WM_COMMAND, IDM_THEY_WERE_BROWSED)
        desk.wait_visible(BROWSED)
        wait_for(lambda: len(app.records("browsed.pps") or []) >= len(PAGES), 30, "browsed.pps")
        rect = window_rect(desk, BROWSED)
        if rect:
            shoot(desk, rect, STATE / f"unicode-lists-{DPI}.png")
            print(f"picture: {STATE / f'unicode-lists-{DPI}.png'}")
        app.post(WM_COMMAND, IDM_CLOSE_IT)
        desk.wait_visible(CLOSE_IT)
        rect = window_rect(desk, CLOSE_IT)
        if rect:
            shoot(desk, rect, STATE / f"unicode-closeit-{DPI}.png")

        checks.equal(app.end_session(), "1", "the end of the session is answered yes at once")
        checks.equal(app.wait_exit(), 0, "the program ends with the session")

    closed = app.records("closed.pps") or []
    browsed = app.records("browsed.pps") or []
    checks.equal(struct.unpack_from("<I", (folder / "closed.pps").read_bytes())[0], 2,
                 "They Were Closed is written in the new version")
    checks.check((LISTED, "", 1) in closed and ("Выигрыш!", "", 1) in closed,
                 "They Were Closed holds both Cyrillic titles whole", repr(closed))
    for _, _, title in PAGES:
        checks.check((title, "", 0) in browsed, f"They Were Browsed holds {title!r} whole", repr(browsed))
    checks.equal(app.records("closeit.pps"), [(LISTED, "*", 0)], "the Close It list is as it was")


if __name__ == "__main__":
    run_scenario(main)
