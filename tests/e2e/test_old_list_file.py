#!/usr/bin/env python3
"""Lists that an earlier copy of the program wrote (version 1, code page 1252) are read as what
they show: a Close It entry with "é", "€" and an em dash closes the page of that title, and once
a title in Cyrillic joins the history, it is saved in the new version with every old character
kept. A list that did not change stays as the earlier copy wrote it."""
import struct

from fake_browser import Fakes, run_scenario
from vellomar_app import Vellomar, list_bytes, record_text
from wine_env import Wine, scenario_dir, wait_for

NARROW = "100,100,200,300"
OLD_TITLE = "Café € — Señor ü"
OLD_HISTORY = [("Déjà vu", "http://café.example/", 1), ("Œuvre “complète”", "", 1)]


def write_old_list(path, records):
    """A list file as earlier copies wrote it: version 1, texts in code page 1252."""
    path.write_bytes(list_bytes([record_text(*r, encoding="cp1252") for r in records]))


def main(checks):
    wine = Wine()
    wine.env["LC_ALL"] = "C.UTF-8"  # the titles reach the fake browsers' command lines whole
    folder = scenario_dir("old_list_file")
    write_old_list(folder / "closeit.pps", [(OLD_TITLE, "*", 0)])
    write_old_list(folder / "closed.pps", OLD_HISTORY)
    closeit_bytes = (folder / "closeit.pps").read_bytes()
    with Vellomar(wine, folder) as app, Fakes(wine, folder) as fakes:
        app.start()
        page = fakes.start("CHROME.EXE", "old", "--window", "chrome", "--title", OLD_TITLE).wait_ready()
        app.wait_log(f"Send Alt-F4 To Wnd[{page.wnd('w0'):X}] Title[{OLD_TITLE}] URL[]")
        wait_for(lambda: not page.running(), 30, "the page of the old entry to close")
        popup = fakes.start("CHROME.EXE", "popup", "--window", "chrome", "--title", "Выигрыш",
                            "--rect", NARROW).wait_ready()
        app.wait_log(f"Send Alt-F4 To Wnd[{popup.wnd('w0'):X}] Title[Выигрыш] URL[]")
        wait_for(lambda: not popup.running(), 30, "the Cyrillic pop-up to close")
        checks.equal(app.end_session(), "1", "the end of the session is answered yes at once")
        checks.equal(app.wait_exit(), 0, "the program ends with the session")

    closed = folder / "closed.pps"
    checks.equal(struct.unpack_from("<I", closed.read_bytes())[0], 2,
                 "the history with a Cyrillic title is saved in the new version")
    records = app.records("closed.pps") or []
    expected = OLD_HISTORY + [(OLD_TITLE, "", 1), ("Выигрыш", "", 1)]
    checks.equal(sorted(records), sorted(expected),
                 "every old character is kept, and the new titles come whole")
    checks.equal((folder / "closeit.pps").read_bytes(), closeit_bytes,
                 "the Close It list, unchanged, stays as the earlier copy wrote it")


if __name__ == "__main__":
    run_scenario(main)
