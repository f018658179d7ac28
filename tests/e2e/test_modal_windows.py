#!/usr/bin/env python3
"""While the description dialog, Options or About is open, the program's other windows take no
input: a click and the Delete key on a list window change nothing, and the dialog's OK replaces
exactly the record that was chosen. Once the dialog is gone, the list window works again."""
from fake_browser import run_scenario
from test_list_window_drag import CLOSE_IT, Desktop, row, settle
from vellomar_app import OPTIONS_CLASS, SHOW_OPTIONS_MESSAGE, WM_CLOSE, WM_COMMAND, Vellomar, record_text, write_list
from wine_env import Wine, scenario_dir, wait_for

IDM_CLOSE_IT, IDM_ABOUT = 1001, 1006
ID_EDIT = 3102  # the list window's Edit button
IDOK = 1
ABOUT_CLASS = "VellomarAbout"
WIN_DESCR_CLASS = "VellomarWinDescr"


def main(checks):
    wine = Wine()
    folder = scenario_dir("modal_windows")
    titles = ("X", "Y", "Z")
    write_list(folder / "closeit.pps", [record_text(t, f"http://{t.lower()}/", 0, 1600000000)
                                        for t in titles])
    listed = [(t, f"http://{t.lower()}/", 0) for t in titles]
    desk = Desktop(wine, folder)

    with Vellomar(wine, folder) as app:
        app.start()
        app.post(WM_COMMAND, IDM_CLOSE_IT)
        desk.wait_visible(CLOSE_IT)
        rows = desk.list_rect(CLOSE_IT)

        def try_to_delete_first_row(what):
            desk.click(row(rows, 0))
            desk.xdo("key", "Delete")
            # Whether a row went shows in the list file that the checks below wait for.
            checks.check(desk.rect(CLOSE_IT)[4] == 1, f"{what}: the list window stays shown")

        # Options and About: the list window takes no click and no key while they are open.
        for what, open_it, window in (
                ("Options", lambda: app.post(SHOW_OPTIONS_MESSAGE, 0, 1), OPTIONS_CLASS),
                ("About", lambda: app.post(WM_COMMAND, IDM_ABOUT), ABOUT_CLASS)):
            open_it()
            desk.wait_visible(window)
            try_to_delete_first_row(what)
            app.post_to(window, WM_CLOSE)
            wait_for(lambda: not app.window_exists(window), 30, f"{what} to close")

        # Y is chosen and opened for editing; X cannot be deleted meanwhile.
        desk.click(row(rows, 1))
        app.post_to(CLOSE_IT, WM_COMMAND, ID_EDIT)
        desk.wait_visible(WIN_DESCR_CLASS)
        try_to_delete_first_row("the description dialog")
        # The title typed anew, whatever the Delete key did to it.
        desk.xdo("key", "End", "shift+Home")
        desk.xdo("type", "Edited")
        app.post_to(WIN_DESCR_CLASS, WM_COMMAND, IDOK)
        wait_for(lambda: not app.window_exists(WIN_DESCR_CLASS), 30, "the dialog to close")
        settle(checks, lambda: app.records("closeit.pps"),
               [listed[0], ("Edited", "http://y/", 0), listed[2]],
               "OK replaced exactly the chosen record, and nothing was deleted")

        # Every dialog gave the list window back its input.
        try_to_delete_first_row("after the dialogs")
        settle(checks, lambda: app.records("closeit.pps"), [("Edited", "http://y/", 0), listed[2]],
               "once the dialogs are closed the Delete key works again")


if __name__ == "__main__":
    run_scenario(main)
