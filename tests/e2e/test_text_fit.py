#!/usr/bin/env python3
"""Every text of every window whole at the scenario's DPI: the four list windows (with a record
hovered, so that the hover label shows a long localised date), the description dialog, Options
and About. textfit.exe measures each control's text with GetTextExtentPoint32 in the control's
own font, inside the program, and tells where a text needs more room than its control has, a
control reaches past its window, or two controls overlap."""
from fake_browser import TEST_BIN, run_scenario
from test_list_window_drag import Desktop
from vellomar_app import OPTIONS_CLASS, WM_CLOSE, WM_COMMAND, Vellomar, record_text, write_list
from wine_env import DPI, Wine, scenario_dir, wait_for

IDM_LISTS = {1001: "Close It List", 1002: "Allow It List", 1003: "They Were Closed",
             1004: "They Were Browsed"}
IDM_OPTIONS, IDM_ABOUT = 1005, 1006
ABOUT_CLASS = "VellomarAbout"
DESCR_CLASS = "VellomarWinDescr"
INTERNATIONAL = r"HKCU\Control Panel\International"
# A long date as a user may set it: the weekday and the month written out.
LONG_DATE = ("sShortDate", "dddd, dd MMMM yyyy")
LONG_TIME = ("sTimeFormat", "HH:mm:ss")


def measure(wine, folder, target):
    """textfit.exe's lines for a window as (verdict, class, id, text, need, have)."""
    out = folder / "textfit.out"
    out.unlink(missing_ok=True)
    rc = wine.run([str(TEST_BIN / "textfit.exe"), out.name, target], cwd=folder, timeout=60)
    if rc != 0 or not out.exists():
        raise AssertionError(f"textfit.exe could not measure {target} ({rc})")
    # UTF-8, one line a control; the texts' own line breaks are blanks there.
    lines = [line for line in out.read_text(encoding="utf-8", errors="replace").split("\n") if line]
    return lines[0], [tuple(line.split("\t")) for line in lines[1:]]


def check_window(checks, wine, folder, target, expected_texts):
    dpi_line, controls = measure(wine, folder, target)
    checks.equal(dpi_line, f"DPI {DPI}", f"{target} is measured at the scenario's DPI")
    bad = [c for c in controls if c[0] != "OK"]
    checks.check(not bad, f"every text of {target} whole at {DPI} DPI, nothing outside or overlapping",
                 "\n".join("  ".join(c) for c in bad))
    shown = {c[3] for c in controls}
    missing = [t for t in expected_texts if not any(t in s for s in shown)]
    checks.check(not missing, f"{target} shows its texts", f"missing {missing}; measured {sorted(shown)}")
    return controls


def main(checks):
    wine = Wine()
    folder = scenario_dir(f"text_fit_{DPI}")
    records = [record_text(t, f"http://{t.lower()}.example/", 1, 1765000000 + 3600 * i)
               for i, t in enumerate(("September", "Wednesday", "Ads"))]
    for name in ("closeit.pps", "allowit.pps", "closed.pps", "browsed.pps"):
        write_list(folder / name, records)
    desk = Desktop(wine, folder)
    try:
        for value, text in (LONG_DATE, LONG_TIME):
            wine.reg("add", INTERNATIONAL, "/v", value, "/t", "REG_SZ", "/d", text, "/f")
        with Vellomar(wine, folder) as app:
            app.start()
            for command, caption in IDM_LISTS.items():
                target = f"VellomarListWindow|{caption}"
                app.post(WM_COMMAND, command)
                desk.wait_visible(target)
                # Hovering over the last row fills the label with the longest date text.
                rows = desk.list_rect(target)
                point = (rows[0] + 40, rows[1] + 2 * rows[5] + rows[5] // 2)
                desk.xdo("mousemove", *point)
                label = lambda: desk.winmsg(f"{target}>STATIC", "text") or ""
                try:
                    wait_for(lambda: label().startswith("Record 3 from 3. Added: "), 30, "the hover label")
                except AssertionError as e:
                    checks.check(False, f"{caption}: the hover label shows the hovered record", str(e))
                checks.check("Wednesday" in label() or "," in label(),
                             f"{caption}: the label shows the user's long date", label())
                check_window(checks, wine, folder, target, ["Title", "URL", "Record 3 from 3"])
                desk.winmsg(target, "post", WM_CLOSE, 0, 0)
                desk.wait_visible(target, False)

            # The description dialog, from the Add button of Close It.
            app.post(WM_COMMAND, 1001)
            close_it = "VellomarListWindow|Close It List"
            desk.wait_visible(close_it)
            add = desk.rect(close_it, "VellomarSpeedButton")
            desk.click(((add[0] + add[2]) // 2, (add[1] + add[3]) // 2))
            wait_for(lambda: app.window_exists(DESCR_CLASS), 30, "the description dialog")
            check_window(checks, wine, folder, DESCR_CLASS, ["Title", "URL", "OK", "Cancel"])
            app.post_to(DESCR_CLASS, WM_CLOSE)
            wait_for(lambda: not app.window_exists(DESCR_CLASS), 30, "the description dialog to close")

            app.post(WM_COMMAND, IDM_OPTIONS)
            wait_for(lambda: app.window_exists(OPTIONS_CLASS), 30, "the Options dialog")
            check_window(checks, wine, folder, OPTIONS_CLASS,
                         ["To Allow Popups Temporarily", "Hold Down Ctrl+Shift", "quickly add one",
                          "Check window for", "sec.", "Auto Start", "OK", "Cancel"])
            app.post_to(OPTIONS_CLASS, WM_CLOSE)
            wait_for(lambda: not app.window_exists(OPTIONS_CLASS), 30, "the Options dialog to close")

            app.post(WM_COMMAND, IDM_ABOUT)
            wait_for(lambda: app.window_exists(ABOUT_CLASS), 30, "the about box")
            check_window(checks, wine, folder, ABOUT_CLASS, ["Vellomar", "OK"])
            app.post_to(ABOUT_CLASS, WM_CLOSE)
            wait_for(lambda: not app.window_exists(ABOUT_CLASS), 30, "the about box to close")
            checks.check(app.caption().startswith("==="), "the monitor still ticks")
    finally:
        for value, _ in (LONG_DATE, LONG_TIME):
            wine.run(["reg", "delete", INTERNATIONAL, "/v", value, "/f"], timeout=60)


if __name__ == "__main__":
    run_scenario(main)
