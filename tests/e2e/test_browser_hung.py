#!/usr/bin/env python3
"""A browser that stops answering messages costs each address read at most the 250 ms time-out.

The read gives '' (not the value held before) while the browser hangs; its title, read without
a message, stays readable; the scan and the other browsers do not wait for it; once it answers
again its address reads as before. The fake browser hangs and recovers when the scenario
creates its trigger files, so nothing here depends on how fast Wine starts a program.
"""
from fake_browser import Fakes, run_probe, run_scenario
from wine_env import Wine, scenario_dir, wait_for

TIMEOUT_MS = 250
# Wine and a loaded machine add to the time-out; a read that waited for the hung browser itself
# would take as long as the hang (a minute here).
SLACK_MS = 750
HELD = "held before"


def main(checks):
    wine = Wine()
    folder = scenario_dir("browser_hung")
    with Fakes(wine, folder) as fakes:
        stuck = fakes.start("IEXPLORE.EXE", "stuck", "--hang-when", "hang.now",
                            "--answer-when", "answer.now", "--hang-for", "60000",
                            "--window", "ie", "--title", "Stuck - Microsoft Internet Explorer",
                            "--url", "http://stuck/",
                            "--window", "ie", "--title", "Stuck too", "--url", "http://stuck/2")
        fine = fakes.start("IEXPLORE.EXE", "fine", "--window", "ie", "--title", "Fine",
                           "--url", "http://fine/")
        stuck.wait_ready()
        fine.wait_ready()
        stuck_wnds = {stuck.wnd("w0"), stuck.wnd("w1")}

        before = run_probe(wine, folder, "--default", HELD, name="before").records()
        checks.equal({before[w]["url"] for w in stuck_wnds if w in before},
                     {"http://stuck/", "http://stuck/2"}, "addresses while the browser answers")

        (folder / "hang.now").write_text("")
        wait_for(lambda: "hang" in stuck.events(), 30, "the fake browser to hang")

        report = run_probe(wine, folder, "--default", HELD, "--scans", "3",
                           "--inspect", f"{stuck.edit('w0'):X}", name="hung")
        for scan in report.scans:
            tick = scan["tick"]
            records = {int(r["wnd"], 16): r for r in scan["records"]}
            for wnd in stuck_wnds:
                record = records.get(wnd)
                if not checks.check(record is not None, f"tick {tick}: a record for {wnd:X}"):
                    continue
                us = int(record["urlus"])
                checks.check(us <= (TIMEOUT_MS + SLACK_MS) * 1000,
                             f"tick {tick}: the read of a hung address bar stops at the time-out",
                             f"{us} us")
                checks.equal(record["url"], "", f"tick {tick}: a hung address bar reads as ''")
            title = records.get(stuck.wnd("w0"), {}).get("title")
            checks.equal(title, "Stuck", f"tick {tick}: the hung window's title is still read")
            record = records.get(fine.wnd("w0"))
            if checks.check(record is not None, f"tick {tick}: a record for the other browser"):
                checks.equal(record["url"], "http://fine/", f"tick {tick}: the other browser's address")
                checks.check(int(record["urlus"]) < TIMEOUT_MS * 1000,
                             f"tick {tick}: the other browser answers without a time-out",
                             record["urlus"])
            checks.check(int(scan["us"]) < (TIMEOUT_MS + SLACK_MS) * 1000,
                         f"tick {tick}: the scan does not wait for the hung browser", scan["us"])

        (edit,) = report.all("window")
        checks.equal(edit["readok"], "0", "WM_GETTEXT to a hung edit control fails")
        checks.check(int(edit["readus"]) <= (TIMEOUT_MS + SLACK_MS) * 1000,
                     "WM_GETTEXT to a hung edit control stops at the time-out", edit["readus"])
        checks.equal(edit["class"], "Edit", "the class of a hung window is still read")

        (folder / "answer.now").write_text("")
        wait_for(lambda: "answer" in stuck.events(), 30, "the fake browser to answer again")
        after = run_probe(wine, folder, name="after").records()
        checks.equal(after.get(stuck.wnd("w0"), {}).get("url"), "http://stuck/",
                     "the address reads again once the browser answers")


if __name__ == "__main__":
    run_scenario(main)
