#!/usr/bin/env python3
"""The browser registry over the real desktop identifies fake browsers of all three kinds.

Identification by executable and class, the Opera documents inside their frame, the address-bar
search depths through real window trees, the process snapshot, and the registry's log lines.
"""
import re

from fake_browser import (KIND_EXPLORER, KIND_NETSCAPE, KIND_NONE, KIND_OPERA, Fakes,
                          run_probe, run_scenario)
from wine_env import Wine, scenario_dir

IE_PATH5 = "WorkerW/ReBarWindow32/ComboBoxEx32/ComboBox/Edit"


def main(checks):
    wine = Wine()
    folder = scenario_dir("browser_discovery")
    with Fakes(wine, folder) as fakes:
        ie = fakes.start("IEXPLORE.EXE", "ie",
                         "--window", "ie", "--title", "Welcome - Microsoft Internet Explorer",
                         "--url", "http://example.com/",
                         "--window", "cabinet", "--title", "Folder",
                         "--window", "ie", "--class", "ieFrame", "--title", "Mixed case",
                         "--window", "plain", "--class", "#32770", "--title", "A dialog of IE",
                         "--window", "ie", "--hidden", "--title", "Never shown",
                         # the edit control at level 4, 6 and 7 below the frame
                         "--window", "ie", "--edit-path", "WorkerW/ReBarWindow32/ComboBox/Edit",
                         "--window", "ie", "--edit-path", "WorkerW/A/B/C/ComboBox/Edit",
                         "--window", "ie", "--edit-path", "WorkerW/A/B/C/D/ComboBox/Edit")
        opera = fakes.start("OPERA.EXE", "opera",
                            "--window", "opera", "--title", "Frame - Opera",
                            "--document", "--title", "First - Opera", "--url", "http://one/",
                            "--document", "--title", "Second", "--url", "http://two/",
                            # an edit reached through a pane of another class is not found
                            "--edit-path", "FakePane/ComboBox/Edit",
                            "--document", "--title", "Third", "--url", "http://three/",
                            # ... but through dialogs and combo boxes one level deeper it is
                            "--edit-path", "#32770/#32770/ComboBox/Edit",
                            "--window", "opera", "--no-mdi", "--title", "No documents",
                            "--window", "opera", "--class", "bldopera", "--document")
        netscape = fakes.start("NETSCAPE.EXE", "netscape",
                               "--window", "netscape", "--title", "News - Netscape 6",
                               "--url", "http://news/",
                               "--window", "netscape", "--class", "afxFrame42", "--title", "Lower",
                               "--window", "netscape", "--class", "AF",
                               "--window", "cabinet", "--title", "Not an Explorer")
        for fake in (ie, opera, netscape):
            fake.wait_ready()

        report = run_probe(wine, folder, "--snapshot",
                           "--inspect", f"{ie.wnd('w0'):X}", "--inspect", f"{ie.edit('w0'):X}")
        records = report.records()

        def kind_of(fake, key):
            record = records.get(fake.wnd(key))
            return int(record["kind"]) if record else KIND_NONE

        # Identification: exe name and class together.
        cases = [
            (ie, "w0", KIND_EXPLORER, "IEFrame under IEXPLORE.EXE"),
            (ie, "w1", KIND_EXPLORER, "CabinetWClass under IEXPLORE.EXE"),
            (ie, "w2", KIND_EXPLORER, "the class compared without letter case"),
            (ie, "w3", KIND_NONE, "a dialog of IEXPLORE.EXE"),
            (ie, "w4", KIND_EXPLORER, "a hidden frame is walked too"),
            (netscape, "w0", KIND_NETSCAPE, "an Afx class under NETSCAPE.EXE"),
            (netscape, "w1", KIND_NETSCAPE, "the Afx prefix in any letter case"),
            (netscape, "w2", KIND_NONE, "a class of two letters AF"),
            (netscape, "w3", KIND_NONE, "CabinetWClass under another executable"),
            (opera, "w0", KIND_NONE, "the Opera frame itself"),
            (opera, "w1", KIND_NONE, "an Opera frame without MDIClient"),
        ]
        for fake, key, kind, what in cases:
            checks.equal(kind_of(fake, key), kind, what)

        # Opera: a record per document, none for the frame; the lower-case frame class counts.
        for key in ("w0.d0", "w0.d1", "w0.d2", "w2.d0"):
            checks.equal(kind_of(opera, key), KIND_OPERA, f"Opera document {key}")

        ours = {f.wnd(k) for f in (ie, opera, netscape) for k in f.windows}
        expected = {ie.wnd(k) for k in ("w0", "w1", "w2", "w4", "w5", "w6", "w7")} | \
                   {opera.wnd(k) for k in ("w0.d0", "w0.d1", "w0.d2", "w2.d0")} | \
                   {netscape.wnd(k) for k in ("w0", "w1")}
        checks.equal(set(records) & ours, expected, "the registry holds exactly the browser windows")
        checks.equal(set(records) - ours, set(), "no record for windows of other programs")
        checks.equal(len(report.records()), len(report.scans[0]["records"]), "one record per window")

        # Address-bar edit controls: level 5 or 6 below a frame, 3 or 4 below an Opera document.
        def edit_of(fake, key):
            record = records.get(fake.wnd(key))
            return int(record["edit"], 16) if record else None

        checks.equal(edit_of(ie, "w0"), ie.edit("w0"), "IE edit control at level 5")
        checks.equal(edit_of(ie, "w5"), 0, "IE edit control at level 4 is not found")
        checks.equal(edit_of(ie, "w6"), ie.edit("w6"), "IE edit control at level 6")
        checks.equal(edit_of(ie, "w7"), 0, "IE edit control at level 7 is not found")
        checks.equal(edit_of(netscape, "w0"), netscape.edit("w0"), "Netscape edit control")
        checks.equal(edit_of(opera, "w0.d0"), opera.edit("w0.d0"), "Opera edit at level 3")
        checks.equal(edit_of(opera, "w0.d1"), 0, "Opera edit behind another class")
        checks.equal(edit_of(opera, "w0.d2"), opera.edit("w0.d2"), "Opera edit at level 4")
        checks.check(ie.edit("w0") != 0 and opera.edit("w0.d1") != 0,
                     "the fake browsers did make those edit controls")

        # The process snapshot names the copies by their file names.
        entries = {e["entry"] for e in report.all("process")}
        for fake, exe in ((ie, "IEXPLORE.EXE"), (opera, "OPERA.EXE"), (netscape, "NETSCAPE.EXE")):
            checks.check(f"{fake.pid:08X}!{exe}" in entries, f"snapshot entry of {exe}",
                         f"pid {fake.pid:X} not among {sorted(entries)}")

        # The adapter's raw view of a frame and of its edit control.
        frame, edit = report.all("window")
        checks.equal(frame["class"], "IEFrame", "class name of the frame")
        checks.equal(frame["exe"], "IEXPLORE.EXE", "executable of the frame")
        checks.equal(int(frame["pid"], 16), ie.pid, "owning process of the frame")
        checks.equal(frame["text"], "Welcome - Microsoft Internet Explorer", "caption of the frame")
        checks.equal(frame["visible"], "1", "the frame is visible")
        checks.equal(int(frame["edit"], 16), ie.edit("w0"), "FindEditWnd below the frame")
        checks.equal(edit["class"], "Edit", "class name of the edit control")
        checks.equal((edit["readok"], edit["read"]), ("1", "http://example.com/"),
                     "WM_GETTEXT of the edit control")
        checks.check(int(edit["parent"], 16) != 0, "the edit control has a parent")

        # One "OpenBrowser" line per record, in the registry's order.
        log = (folder / "probe.LOG").read_bytes().decode("latin-1").split("\r\n")
        opened = [m.groups() for m in (re.search(r"OpenBrowser Wnd\[([0-9A-F]+)\] EditWnd\[([0-9A-F]+)\]"
                                                 r" Title\[\] URL\[\]$", line) for line in log) if m]
        in_order = [(r["wnd"], r["edit"]) for r in report.scans[0]["records"]]
        checks.equal(opened, in_order, "OpenBrowser lines for the records, in order")


if __name__ == "__main__":
    run_scenario(main)
