#!/usr/bin/env python3
"""Pictures of every window of the real program under Wine, at 96, 120, 144 and 192 DPI.

For each DPI the program starts in a fresh folder with a few records in each list; then the
tray, its menu, the four list windows (a record hovered), the description dialog, Options and
About are saved as PNGs into the folder given (default build/screenshots), named WINDOW-DPI.png.
The same again in each of the other languages at 96 and 192 DPI, the program run in that
language's locale, into lang/ beside them, named WINDOW-LANGUAGE-DPI.png.
Used by scripts/screenshots, which builds the programs and sets the environment.
"""
import subprocess
import sys
from pathlib import Path

import wine_env
from test_list_window_drag import Desktop
from vellomar_app import OPTIONS_CLASS, WM_CLOSE, WM_COMMAND, Vellomar, record_text, write_list
from test_languages import LOCALES, language_texts, seen
from wine_env import Wine, scenario_dir, wait_for
from wine_tray import WineTray

DPIS = (96, 120, 144, 192)
LANGUAGE_DPIS = (96, 192)
LISTS = ((1001, "IDS_CLOSE_IT_LIST", "closeit"), (1002, "IDS_ALLOW_IT_LIST", "allowit"),
         (1003, "IDS_THEY_WERE_CLOSED", "closed"), (1004, "IDS_THEY_WERE_BROWSED", "browsed"))
ENGLISH = {"IDS_CLOSE_IT_LIST": "Close It List", "IDS_ALLOW_IT_LIST": "Allow It List",
           "IDS_THEY_WERE_CLOSED": "They Were Closed", "IDS_THEY_WERE_BROWSED": "They Were Browsed",
           "IDS_LIST_RECORD": "Record %d from %d. Added: %s"}
IDM_OPTIONS, IDM_ABOUT = 1005, 1006
RECORDS = {
    "closeit.pps": [("Free Prize Inside!", "http://prizes.example/win", 0),
                    ("*Casino*", "*", 0), ("Special offer", "http://ads.example/offer?id=7", 0)],
    "allowit.pps": [("Online Banking", "https://bank.example/login", 0),
                    ("*", "https://mail.example/*", 0)],
    "closed.pps": [("Free Prize Inside!", "http://prizes.example/win", 1),
                   ("Special offer", "http://ads.example/offer?id=7", 2),
                   ("Hot deals", "http://deals.example/", 1)],
    "browsed.pps": [("Weather today", "http://weather.example/", 0),
                    ("News - front page", "http://news.example/", 0)],
}


def shoot(desk, geometry, path):
    """Saves the part of the screen at geometry (left, top, right, bottom) as a PNG."""
    left, top, right, bottom = geometry
    subprocess.run(["import", "-window", "root", "-crop",
                    f"{right - left}x{bottom - top}+{max(left, 0)}+{max(top, 0)}", "+repage", str(path)],
                   env=desk.env, check=True, timeout=60)


def window_rect(desk, target):
    text = desk.winmsg(target, "winrect")
    return tuple(int(v) for v in text.split()) if text else None


def tray_rect(desk):
    """The Wine System Tray window's place, when Wine shows one."""
    found = subprocess.run(["xdotool", "search", "--name", "Wine System Tray"], env=desk.env,
                           capture_output=True, text=True, timeout=30).stdout.split()
    for wid in found:
        geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=desk.env,
                             capture_output=True, text=True, timeout=30).stdout
        values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
        w, h = int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))
        if w > 1 and h > 1:
            x, y = int(values["X"]), int(values["Y"])
            return (x, y, x + w, y + h)
    return None


def capture(wine, dpi, out, tag=None):
    """The pictures at dpi, in the language tag (None: English, the machine's locale)."""
    wine.set_dpi(dpi)
    texts = language_texts(tag) if tag else ENGLISH
    program = Wine()
    if tag:
        program.env["LC_ALL"] = f"{LOCALES[tag]}.UTF-8"
    suffix = f"-{tag}-{dpi}" if tag else f"-{dpi}"
    record = seen(texts["IDS_LIST_RECORD"].split("%d")[0])
    folder = scenario_dir(f"screenshots_{tag or 'en'}_{dpi}")
    for name, records in RECORDS.items():
        write_list(folder / name, [record_text(t, u, f, 1765000000 + 5000 * i)
                                   for i, (t, u, f) in enumerate(records)])
    desk = Desktop(wine, folder)
    shots = []

    def save(name, geometry):
        path = out / f"{name}{suffix}.png"
        shoot(desk, geometry, path)
        shots.append(path)

    with Vellomar(program, folder) as app:
        app.start()
        tray = wait_for(lambda: tray_rect(desk), 30, "the Wine System Tray window")
        save("tray", tray)
        # The menu, with the pointer away from it, then closed again.
        WineTray(wine).click(3)
        wait_for(lambda: (r := desk.rect("#32768")) and r[4], 30, "the tray menu")
        menu = window_rect(desk, "#32768")
        desk.xdo("mousemove", menu[2] + 40, menu[1])
        save("menu", menu)
        # A click beside a menu closes it, as on Windows.
        desk.xdo("mousemove", menu[2] + 40, menu[3] + 40, "click", 1)
        wait_for(lambda: not ((r := desk.rect("#32768")) and r[4]), 30, "the tray menu to close")
        for command, caption, name in LISTS:
            target = f"VellomarListWindow|{texts[caption]}"
            app.post(WM_COMMAND, command)
            desk.wait_visible(target)
            rows = desk.list_rect(target)
            desk.xdo("mousemove", rows[0] + 40, rows[1] + rows[5] // 2)
            wait_for(lambda: (desk.winmsg(f"{target}>STATIC", "text") or "").startswith(record), 30,
                     "the hover label")
            save(f"list-{name}", window_rect(desk, target))
            if command != 1001:
                desk.winmsg(target, "post", WM_CLOSE, 0, 0)
                desk.wait_visible(target, False)

        close_it = f"VellomarListWindow|{texts['IDS_CLOSE_IT_LIST']}"
        add = desk.rect(close_it, "VellomarSpeedButton")
        desk.click(((add[0] + add[2]) // 2, (add[1] + add[3]) // 2))
        wait_for(lambda: app.window_exists("VellomarWinDescr"), 30, "the description dialog")
        desk.xdo("type", "--delay", "20", "Free Prize Inside!")
        save("description", window_rect(desk, "VellomarWinDescr"))
        app.post_to("VellomarWinDescr", WM_CLOSE)
        wait_for(lambda: not app.window_exists("VellomarWinDescr"), 30, "the description dialog to close")
        desk.winmsg(close_it, "post", WM_CLOSE, 0, 0)

        app.post(WM_COMMAND, IDM_OPTIONS)
        wait_for(lambda: window_rect(desk, OPTIONS_CLASS), 30, "the Options dialog")
        wait_for(lambda: desk.rect(OPTIONS_CLASS)[4], 30, "the Options dialog to show")
        save("options", window_rect(desk, OPTIONS_CLASS))
        app.post_to(OPTIONS_CLASS, WM_CLOSE)
        wait_for(lambda: not app.window_exists(OPTIONS_CLASS), 30, "the Options dialog to close")

        app.post(WM_COMMAND, IDM_ABOUT)
        wait_for(lambda: window_rect(desk, "VellomarAbout"), 30, "the about box")
        wait_for(lambda: desk.rect("VellomarAbout")[4], 30, "the about box to show")
        desk.xdo("mousemove", 0, 0)
        save("about", window_rect(desk, "VellomarAbout"))
        app.post_to("VellomarAbout", WM_CLOSE)
        wait_for(lambda: not app.window_exists("VellomarAbout"), 30, "the about box to close")
    return shots


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "build/screenshots").resolve()
    out.mkdir(parents=True, exist_ok=True)
    wine_env.setup()
    wine = Wine()
    shots = []
    try:
        for dpi in DPIS:
            shots += capture(wine, dpi, out)
        (out / "lang").mkdir(exist_ok=True)
        for tag in LOCALES:
            for dpi in LANGUAGE_DPIS:
                shots += capture(wine, dpi, out / "lang", tag)
    finally:
        try:
            wine.set_dpi(96)
        finally:
            wine_env.cleanup()
    for path in shots:
        print(path)


if __name__ == "__main__":
    main()
