#!/usr/bin/env python3
"""The program in the user's own language under Wine. The Wine processes run with the display
language set (LC_ALL, from which Wine answers GetUserPreferredUILanguages); every window then
shows the texts of that language's file beside the program, and every text fits its control at
the scenario's DPI (textfit.exe, as in test_text_fit, which covers English). German, Russian and
Japanese go through the tray menu as well: its items in that language, and its first item opens
the Close It list under its translated caption. The About box says that the guide is in
English. A language stored in the settings wins over the display language."""
import re
import sys
from pathlib import Path

from fake_browser import run_scenario
from test_list_window_drag import Desktop
from test_text_fit import check_window, measure
from vellomar_app import OPTIONS_CLASS, WM_CLOSE, WM_COMMAND, Vellomar, record_text, write_list
from wine_env import DPI, SETTINGS_KEY, Wine, scenario_dir, wait_for
from wine_tray import WineTray

LANGUAGE_FILES = Path(__file__).resolve().parents[2] / "src" / "win32" / "res" / "lang"
# Each language of ours with a locale that selects it.
LOCALES = {"de": "de_DE", "fr": "fr_FR", "es": "es_ES", "it": "it_IT", "pt-BR": "pt_BR",
           "ru": "ru_RU", "zh-Hans": "zh_CN", "ja": "ja_JP"}
MENU_LANGUAGES = ("de", "ru", "ja")
MENU_CLASS = "#32768"
# The middle of the menu's Close It item, below Recently Closed and its separator, in pixels
# from the menu's top at 96 DPI.
CLOSE_IT_ITEM_Y = 34
LISTS = {1001: "IDS_CLOSE_IT_LIST", 1002: "IDS_ALLOW_IT_LIST", 1003: "IDS_THEY_WERE_CLOSED",
         1004: "IDS_THEY_WERE_BROWSED"}
MENU = ["IDS_MENU_RECENTLY_CLOSED", "IDS_CLOSE_IT_LIST", "IDS_ALLOW_IT_LIST", "IDS_THEY_WERE_CLOSED", "IDS_THEY_WERE_BROWSED",
        "IDS_OPTIONS", "IDS_ABOUT", "IDS_EXIT"]
IDM_OPTIONS, IDM_ABOUT = 1005, 1006
ABOUT_CLASS = "VellomarAbout"
DESCR_CLASS = "VellomarWinDescr"


def language_texts(tag):
    """The texts of a language's file by id name, as the resource compiler reads them."""
    texts = {}
    entry = re.compile(r'^\s*(IDS_\w+)\s*,?\s*"((?:[^"]|"")*)"\s*$')
    for line in (LANGUAGE_FILES / f"{tag}.rc").read_text(encoding="utf-8").splitlines():
        m = entry.match(line)
        if m:
            text = m.group(2).replace('""', '"')
            texts[m.group(1)] = re.sub(r"\\(.)", lambda e: {"n": "\n", "r": "\r"}.get(e.group(1), e.group(1)),
                                       text)
    return texts


def first_line(text):
    """What textfit shows of a text that may have line breaks: its first line is there whole."""
    return text.split("\r")[0].split("\n")[0]


def seen(text):
    """A text as winmsg's answers show it: UTF-8 read as Latin-1."""
    return first_line(text).encode("utf-8").decode("latin-1")


def check_language(checks, tag):
    texts = language_texts(tag)
    # The program runs in the language's locale. The tools keep the machine's: Wine reads a
    # command line in the locale's character set, and this machine has only C.UTF-8 installed,
    # so that a caption on the command line would not reach them whole under another locale.
    wine = Wine()
    program = Wine()
    program.env["LC_ALL"] = f"{LOCALES[tag]}.UTF-8"
    folder = scenario_dir(f"languages_{tag}_{DPI}")
    records = [record_text(t, f"http://{t.lower()}.example/", 1, 1765000000 + 3600 * i)
               for i, t in enumerate(("September", "Wednesday", "Ads"))]
    for name in ("closeit.pps", "allowit.pps", "closed.pps", "browsed.pps"):
        write_list(folder / name, records)
    desk = Desktop(wine, folder)
    hover = texts["IDS_LIST_RECORD"].split("%s")[0].replace("%d", "3")
    with Vellomar(program, folder) as app:
        app.start()
        close_it = f"VellomarListWindow|{texts['IDS_CLOSE_IT_LIST']}"
        if tag in MENU_LANGUAGES:
            tray = WineTray(wine)
            tray.click(3)
            wait_for(lambda: (r := desk.rect(MENU_CLASS)) and r[4], 30, "the tray menu")
            _, items = measure(wine, folder, MENU_CLASS)
            checks.equal([item[3] for item in items if len(item) > 3], [first_line(texts[i]) for i in MENU],
                         f"{tag}: the tray menu's items")
            left, top = desk.rect(MENU_CLASS)[:2]
            tray.click_at(left + 30, top + CLOSE_IT_ITEM_Y * DPI // 96)
            checks.check(desk.wait_visible(close_it),
                         f"{tag}: the menu's Close It item opens {texts['IDS_CLOSE_IT_LIST']}")
            desk.winmsg(close_it, "post", WM_CLOSE, 0, 0)
            desk.wait_visible(close_it, False)

        for command, caption in LISTS.items():
            target = f"VellomarListWindow|{texts[caption]}"
            app.post(WM_COMMAND, command)
            desk.wait_visible(target)
            rows = desk.list_rect(target)
            desk.xdo("mousemove", rows[0] + 40, rows[1] + 2 * rows[5] + rows[5] // 2)
            label = lambda: desk.winmsg(f"{target}>STATIC", "text") or ""
            try:
                wait_for(lambda: label().startswith(seen(hover)), 30, "the hover label")
            except AssertionError as e:
                checks.check(False, f"{tag} {caption}: the hover label in the language", f"{e}: {label()!r}")
            check_window(checks, wine, folder, target,
                         [texts["IDS_LIST_TITLE"], texts["IDS_LIST_URL"], hover])
            if command != 1001:
                desk.winmsg(target, "post", WM_CLOSE, 0, 0)
                desk.wait_visible(target, False)

        add = desk.rect(close_it, "VellomarSpeedButton")
        desk.click(((add[0] + add[2]) // 2, (add[1] + add[3]) // 2))
        wait_for(lambda: app.window_exists(DESCR_CLASS), 30, "the description dialog")
        check_window(checks, wine, folder, DESCR_CLASS,
                     [texts[i] for i in ("IDS_LIST_TITLE", "IDS_LIST_URL", "IDS_OK", "IDS_CANCEL")])
        checks.equal(app.window_text(DESCR_CLASS), seen(texts["IDS_DESCR_CAPTION"]),
                     f"{tag}: the description dialog's caption")
        app.post_to(DESCR_CLASS, WM_CLOSE)
        wait_for(lambda: not app.window_exists(DESCR_CLASS), 30, "the description dialog to close")
        desk.winmsg(close_it, "post", WM_CLOSE, 0, 0)

        app.post(WM_COMMAND, IDM_OPTIONS)
        wait_for(lambda: app.window_exists(OPTIONS_CLASS), 30, "the Options dialog")
        check_window(checks, wine, folder, OPTIONS_CLASS,
                     [first_line(texts[i]) for i in ("IDS_OPT_GROUP", "IDS_OPT_CTRL_SHIFT", "IDS_OPT_LEARN",
                                               "IDS_OPT_CHECK", "IDS_OPT_SECONDS",
                                               "IDS_OPT_AUTO_START", "IDS_OPT_TELL_LEARNED",
                                               "IDS_OPT_LANGUAGE",
                                               "IDS_OPT_WINDOWS_LANGUAGE", "IDS_OK", "IDS_CANCEL")])
        checks.equal(app.window_text(OPTIONS_CLASS), seen(texts["IDS_OPTIONS"]),
                     f"{tag}: the Options dialog's caption")
        app.post_to(OPTIONS_CLASS, WM_CLOSE)
        wait_for(lambda: not app.window_exists(OPTIONS_CLASS), 30, "the Options dialog to close")

        app.post(WM_COMMAND, IDM_ABOUT)
        wait_for(lambda: app.window_exists(ABOUT_CLASS), 30, "the about box")
        check_window(checks, wine, folder, ABOUT_CLASS,
                     [texts["IDS_ABOUT_TIP1"], texts["IDS_ABOUT_GUIDE"], texts["IDS_OK"]])
        app.post_to(ABOUT_CLASS, WM_CLOSE)
        wait_for(lambda: not app.window_exists(ABOUT_CLASS), 30, "the about box to close")
        checks.check(app.caption().startswith("==="), f"{tag}: the monitor still ticks")


def check_stored_choice(checks):
    """Options' Language, as the registry value "Language" beside the other settings, wins over
    the display language; a value that names none of ours means the display language."""
    wine = Wine()
    program = Wine()
    program.env["LC_ALL"] = "ru_RU.UTF-8"
    folder = scenario_dir(f"languages_stored_{DPI}")
    try:
        for stored, shown in (("de", "de"), ("xx", "ru")):
            wine.reg("add", SETTINGS_KEY, "/v", "Language", "/t", "REG_SZ", "/d", stored, "/f")
            with Vellomar(program, folder) as app:
                app.start()
                app.post(WM_COMMAND, IDM_OPTIONS)
                wait_for(lambda: app.window_exists(OPTIONS_CLASS), 30, "the Options dialog")
                checks.equal(app.window_text(OPTIONS_CLASS), seen(language_texts(shown)["IDS_OPTIONS"]),
                             f"the stored Language {stored!r} under a Russian Windows")
                app.post_to(OPTIONS_CLASS, WM_CLOSE)
                wait_for(lambda: not app.window_exists(OPTIONS_CLASS), 30, "the Options dialog to close")
    finally:
        wine.run(["reg", "delete", SETTINGS_KEY, "/v", "Language", "/f"], timeout=60)


def main(checks):
    # Languages named on the command line alone, when looking into one.
    for tag in sys.argv[1:] or LOCALES:
        check_language(checks, tag)
    if not sys.argv[1:]:
        check_stored_choice(checks)


if __name__ == "__main__":
    run_scenario(main)
