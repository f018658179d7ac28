#!/usr/bin/env python3
"""Policies as Group Policy writes them (`reg add` under SOFTWARE\\Policies\\Quarnel\\Vellomar of
the machine and of the user): the program runs by them. A fixed Close It entry closes its page,
stands greyed at the top of the list window and cannot be removed there; Options shows the fixed
settings greyed under "Set by your administrator"; a damaged value is left out with one log line;
and when Windows announces a change of policy, the fixed entries follow. Pictures of Options and
of the list window go to build/screenshots/policies-*-DPI.png."""
from pathlib import Path

from fake_browser import Fakes, run_scenario
from screenshots import shoot, window_rect
from test_languages import LOCALES, language_texts
from test_list_window_drag import Desktop
from test_text_fit import check_window
from vellomar_app import OPTIONS_CLASS, WM_CLOSE, WM_COMMAND, Vellomar, record_text, write_list
from wine_env import DPI, Wine, scenario_dir, wait_for

POLICY_KEY = r"SOFTWARE\Policies\Quarnel\Vellomar"
MACHINE = "HKLM\\" + POLICY_KEY
USER = "HKCU\\" + POLICY_KEY
BOX = "#32770|Vellomar"
CLOSE_IT = "VellomarListWindow|Close It List"
IDM_CLOSE_IT, IDM_OPTIONS = 1001, 1005
WM_KEYDOWN, VK_DELETE, IDOK = 0x100, 0x2E, 1
LB_GETCOUNT, LB_SETSEL = 0x18B, 0x185
# The texts the policies add to Options; a box's caption may take two lines, so the first
# words of each are what must show.
POLICY_TEXT_IDS = ("IDS_OPT_BY_POLICY", "IDS_OPT_LEARNING", "IDS_OPT_TAB_NOTICES")
ENGLISH_POLICY_TEXTS = ["Set by your administrator", "Learn from", "Notices of"]
SHOTS = Path(__file__).resolve().parents[2] / "build" / "screenshots"
UNMANAGED_KEY = r"HKCU\Software\Wine\AppDefaults\IEXPLORE.EXE\X11 Driver"


def policy(wine, root, name, kind, data):
    # The system's own view, where Group Policy writes, for the 32-bit program too.
    wine.reg("add", root, "/v", name, "/t", kind, "/d", data, "/f", "/reg:64")


def main(checks):
    wine = Wine()
    folder = scenario_dir(f"policies_{DPI}")
    for root in (MACHINE, USER):
        wine.run(["reg", "delete", root, "/f", "/reg:64"], timeout=60)
    policy(wine, MACHINE, "SwitchSmart", "REG_DWORD", "2")
    policy(wine, MACHINE, "MonitorTimeout", "REG_DWORD", "7")
    policy(wine, MACHINE, "Language", "REG_SZ", "en")
    policy(wine, MACHINE, "Learning", "REG_DWORD", "0")
    policy(wine, MACHINE, "AddressReaderOff", "REG_DWORD", "1")
    policy(wine, MACHINE, "TabNotices", "REG_DWORD", "1")
    policy(wine, MACHINE, "CloseIt", "REG_MULTI_SZ",
           r"Fixed Ad|http://fixed.example/*\0Casino*")
    policy(wine, MACHINE, "AllowIt", "REG_MULTI_SZ", r"Bank*|https://bank.example/*")
    # Damaged: the user's seconds as text, the hold-down keys out of range.
    policy(wine, USER, "MonitorTimeout", "REG_SZ", "seven")
    policy(wine, USER, "SwitchSmart", "REG_DWORD", "9")
    wine.reg("add", UNMANAGED_KEY, "/v", "Managed", "/d", "N", "/f")
    SHOTS.mkdir(parents=True, exist_ok=True)
    try:
        scenario(checks, wine, folder)
    finally:
        wine.reg("delete", UNMANAGED_KEY, "/f")
        for root in (MACHINE, USER):
            wine.run(["reg", "delete", root, "/f", "/reg:64"], timeout=60)


def scenario(checks, wine, folder):
    desk = Desktop(wine, folder)
    # One entry of the user's own, below the fixed ones.
    write_list(folder / "closeit.pps", [record_text("Own entry", "http://own.example/")])
    with Vellomar(wine, folder) as app, Fakes(wine, folder) as fakes:
        app.start()
        lines = app.event_lines()
        checks.check("Policies in force: SwitchSmart=2 MonitorTimeout=7 Language=[en] Learning=0 "
                     "AddressReaderOff=1 TabNotices=1 CloseIt=2 AllowIt=1" in lines,
                     "the log names the policies in force")
        for name, why in (("MonitorTimeout", "not a REG_DWORD"),
                          ("SwitchSmart", "9 is not between 1 and 3")):
            line = f"Policy HKCU\\{POLICY_KEY}\\{name} ignored: {why}"
            checks.equal(lines.count(line), 1, f"the damaged {name} is left out with one line")

        # The fixed entry closes its page, which no list of the user's names.
        page = fakes.start("IEXPLORE.EXE", "fixed", "--window", "ie", "--title",
                           "Fixed Ad - Microsoft Internet Explorer", "--url",
                           "http://fixed.example/today")
        wait_for(lambda: any(line.startswith("Send Alt-F4 To Wnd[") and
                             line.endswith("Title[Fixed Ad] URL[http://fixed.example/today]")
                             for line in app.event_lines()), 30, "the fixed entry's close request")
        wait_for(lambda: not page.running(), 30, "the page of the fixed entry to close")

        # The list window shows both fixed entries, and Delete refuses them with a box.
        app.post(WM_COMMAND, IDM_CLOSE_IT)
        desk.wait_visible(CLOSE_IT)
        rows = f"{CLOSE_IT}>LISTBOX"
        checks.equal(desk.winmsg(rows, "send", LB_GETCOUNT, 0, 0), "3",
                     "two fixed rows shown above the user's")
        desk.winmsg(rows, "send", LB_SETSEL, 1, 0)
        desk.winmsg(rows, "post", WM_KEYDOWN, VK_DELETE, 0)
        wait_for(lambda: app.window_exists(BOX), 30, "the box that refuses the delete")
        text = app.window_text(BOX, "Static") or ""
        checks.check("set by your administrator" in text, "the box says whose the entry is", text)
        app.post_to(BOX, WM_COMMAND, IDOK, 0)
        wait_for(lambda: not app.window_exists(BOX), 30, "the box to close")
        checks.equal(desk.winmsg(rows, "send", LB_GETCOUNT, 0, 0), "3", "the fixed rows stay")
        desk.winmsg(rows, "send", LB_SETSEL, 0, -1)
        list_box = desk.list_rect(CLOSE_IT)
        desk.xdo("mousemove", list_box[0] + 40, list_box[1] + list_box[5] // 2)
        wait_for(lambda: "Set by your administrator" in (desk.winmsg(f"{CLOSE_IT}>STATIC", "text")
                                                         or ""), 30, "the hover label")
        shoot(desk, window_rect(desk, CLOSE_IT), SHOTS / f"policies-list-{DPI}.png")

        # Options: the fixed settings greyed, under the note.
        app.post(WM_COMMAND, IDM_OPTIONS)
        wait_for(lambda: window_rect(desk, OPTIONS_CLASS), 30, "the Options dialog")
        wait_for(lambda: desk.rect(OPTIONS_CLASS)[4], 30, "the Options dialog to show")
        statics = app.window_text(OPTIONS_CLASS, "Static") or ""
        checks.check("Set by your administrator" in statics, "Options says what is fixed", statics)
        buttons = app.window_text(OPTIONS_CLASS, "Button") or ""
        for caption in ("Learn from pages closed quickly", "Read the addresses of today's browsers",
                        "Notices of the tab extension"):
            checks.check(caption in buttons, f"Options shows the fixed setting \"{caption}\"")
        desk.xdo("mousemove", 0, 0)
        shoot(desk, window_rect(desk, OPTIONS_CLASS), SHOTS / f"policies-options-{DPI}.png")
        check_window(checks, wine, folder, OPTIONS_CLASS, ENGLISH_POLICY_TEXTS)
        app.post_to(OPTIONS_CLASS, WM_CLOSE)
        wait_for(lambda: not app.window_exists(OPTIONS_CLASS), 30, "the Options dialog to close")

        # A language fixed anew reaches the windows opened after the announcement, and the
        # policies' texts fit in each language.
        for tag in LOCALES:
            texts = language_texts(tag)
            policy(wine, MACHINE, "Language", "REG_SZ", tag)
            desk.winmsg("-", "settingchange", "Policy")
            wait_for(lambda: any(f"Language=[{tag}]" in line for line in app.event_lines()), 30,
                     f"the language policy {tag} in force")
            app.post(WM_COMMAND, IDM_OPTIONS)
            wait_for(lambda: app.window_exists(OPTIONS_CLASS), 30, "the Options dialog")
            wait_for(lambda: desk.rect(OPTIONS_CLASS)[4], 30, "the Options dialog to show")
            check_window(checks, wine, folder, OPTIONS_CLASS,
                         [texts[i] for i in POLICY_TEXT_IDS if i != "IDS_OPT_LEARNING"])
            if tag == "de":
                shoot(desk, window_rect(desk, OPTIONS_CLASS), SHOTS / f"policies-options-de-{DPI}.png")
            app.post_to(OPTIONS_CLASS, WM_CLOSE)
            wait_for(lambda: not app.window_exists(OPTIONS_CLASS), 30, "the Options dialog to close")
        policy(wine, MACHINE, "Language", "REG_SZ", "en")

        # The administrator takes the list back; the announcement brings the change.
        wine.reg("delete", MACHINE, "/v", "CloseIt", "/f", "/reg:64")
        desk.winmsg("-", "settingchange", "Policy")
        wait_for(lambda: desk.winmsg(rows, "send", LB_GETCOUNT, 0, 0) == "1", 30,
                 "the fixed rows to go at the policy change")
        checks.check("Policies changed" in app.event_lines(), "the change is logged")

        checks.equal(app.end_session(), "1", "the end of the session is answered yes")
        checks.equal(app.wait_exit(), 0, "the program ends with the session")
        records = app.records("closeit.pps") or []
        checks.equal([title for title, _, _ in records], ["Own entry"],
                     "the user's list file holds the user's entry alone")


if __name__ == "__main__":
    run_scenario(main)
