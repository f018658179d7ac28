#!/usr/bin/env python3
"""Browser windows over time: changing titles, close requests, vanishing windows, the foreground.

A window whose title changes keeps its record; a close request posted through the real desktop
reaches the browser, and the next scan drops that window's record after telling the
browser-closed handler its index; a browser that refuses to close keeps its record; the last
window's close ends the fake browser cleanly; a browser's own pop-up dialog in the foreground
makes that browser window the active one.
"""
import re

from fake_browser import Fakes, ProbeReport, probe_args, run_probe, run_scenario
from wine_env import Wine, scenario_dir, wait_for

SCAN_LIMIT = 300  # 30 s of scans at the monitor's pace: the deadline of the waits below


def changing_title(checks, wine, folder, fakes):
    fake = fakes.start("IEXPLORE.EXE", "changing", "--window", "ie",
                       "--title", "One - Microsoft Internet Explorer", "--url", "http://one/",
                       "--title", "Two - Microsoft Internet Explorer", "--url", "http://two/",
                       "--period", "150").wait_ready()
    report = run_probe(wine, folder, "--scans", "15", name="changing")
    seen = [scan_records.get(fake.wnd("w0")) for scan_records in
            ({int(r["wnd"], 16): r for r in scan["records"]} for scan in report.scans)]
    checks.check(all(seen), "the window has a record at every scan")
    seen = [r for r in seen if r]
    checks.equal({r["title"] for r in seen}, {"One", "Two"}, "both titles are read")
    checks.equal({r["url"] for r in seen}, {"http://one/", "http://two/"}, "both addresses are read")
    checks.equal({r["firsttick"] for r in seen}, {"0"}, "the record stays the one of the first scan")
    checks.equal(sum(s["closed"] != [] for s in report.scans), 0, "no record is dropped")
    fake.kill()


def close_requests(checks, wine, folder, fakes):
    fake = fakes.start("NETSCAPE.EXE", "closing",
                       "--window", "netscape", "--title", "Closes",
                       "--window", "netscape", "--title", "Refuses", "--ignore-close").wait_ready()
    closes, refuses = fake.wnd("w0"), fake.wnd("w1")

    # A probe that scans until the window is gone, while a second one posts the requests.
    out, log, command = probe_args(folder, "watching")
    watcher = wine.start([*command, "--scans", str(SCAN_LIMIT), "--until-gone", f"{closes:X}"],
                         cwd=folder)
    try:
        def both_opened():
            text = log.read_bytes().decode("latin-1") if log.exists() else ""
            opened = set(re.findall(r"OpenBrowser Wnd\[([0-9A-F]+)\]", text))
            return {f"{closes:X}", f"{refuses:X}"} <= opened
        wait_for(both_opened, 60, "the watching probe to track both windows")
        run_probe(wine, folder, "--scans", "0", "--close", f"{closes:X}", "--close", f"{refuses:X}",
                  name="closer")
        wait_for(out.exists, SCAN_LIMIT / 10 + 60, "the watching probe to see the window go")
        watcher.wait(timeout=30)
    finally:
        if watcher.poll() is None:
            watcher.kill()
            watcher.wait(timeout=30)

    report = ProbeReport(out.read_text(encoding="utf-8", errors="replace"))
    last = report.scans[-1]
    before = report.scans[-2]["records"] if len(report.scans) > 1 else []
    index_before = {int(r["wnd"], 16): int(r["index"]) for r in before}.get(closes)
    checks.equal([(int(c["index"]), int(c["wnd"], 16)) for c in last["closed"]],
                 [(index_before, closes)],
                 "the browser-closed handler gets the closed window's index, record still there")
    last_wnds = {int(r["wnd"], 16) for r in last["records"]}
    checks.check(closes not in last_wnds, "the closed window's record is dropped")
    checks.check(refuses in last_wnds, "the window that refused to close keeps its record")
    checks.equal(sum(len(s["closed"]) for s in report.scans), 1, "exactly one record dropped")

    events = fake.events()
    checks.equal([e for e in events if e.endswith(f" {closes:X}")],
                  [f"close {closes:X}", f"destroy {closes:X}"], "the close request arrived and closed")
    checks.equal([e for e in events if e.endswith(f" {refuses:X}")],
                 [f"close {refuses:X}"], "the refusing window got the request and stayed")
    checks.check(fake.running(), "the browser runs on with its remaining window")
    fake.kill()


def last_window_ends_program(checks, wine, folder, fakes):
    fake = fakes.start("IEXPLORE.EXE", "single", "--window", "ie", "--title", "Alone").wait_ready()
    run_probe(wine, folder, "--scans", "0", "--close", f"{fake.wnd('w0'):X}", name="single")
    wait_for(lambda: not fake.running(), 60, "the fake browser to end after its last window closed")
    checks.equal(fake.proc.returncode, 0, "the fake browser ends cleanly")
    checks.equal(fake.events()[-1:], ["exit"], "its last event is the exit")

    brief = fakes.start("IEXPLORE.EXE", "brief", "--window", "ie", "--ttl", "200",
                        "--window", "ie", "--ttl", "400").wait_ready()
    wait_for(lambda: not brief.running(), 60, "the windows with a time to live to go")
    checks.equal(brief.proc.returncode, 0, "a browser whose windows timed out ends cleanly")
    checks.equal([e.split()[0] for e in brief.events()], ["destroy", "destroy", "exit"],
                 "both windows went by themselves, then the program")


def foreground(checks, wine, folder, fakes):
    fake = fakes.start("IEXPLORE.EXE", "foreground",
                       "--window", "ie", "--title", "Owner - Microsoft Internet Explorer",
                       "--window", "plain", "--class", "#32770", "--title", "Script prompt",
                       "--owner", "0", "--rect", "100,100,300,200", "--foreground").wait_ready()
    report = run_probe(wine, folder, "--inspect", f"{fake.wnd('w1'):X}", name="foreground")
    scan = report.scans[0]
    (dialog,) = report.all("window")
    checks.equal(int(dialog["parent"], 16), fake.wnd("w0"), "the dialog's parent is its owner")
    checks.equal((int(scan["active"], 16), int(scan["activeedit"], 16), scan["activekind"]),
                 (fake.wnd("w0"), fake.edit("w0"), "0"),
                 "the owner of the foreground dialog is the active browser window")
    checks.check(fake.wnd("w1") not in report.records(), "the dialog itself has no record")
    fake.kill()

    opera = fakes.start("OPERA.EXE", "foreground_opera", "--window", "opera", "--foreground",
                        "--document", "--title", "Doc").wait_ready()
    scan = run_probe(wine, folder, name="foreground_opera").scans[0]
    checks.equal((int(scan["active"], 16), int(scan["activeedit"], 16)), (opera.wnd("w0"), 0),
                 "an Opera frame in the foreground is the active window, with no edit control")
    opera.kill()


def main(checks):
    wine = Wine()
    folder = scenario_dir("browser_lifecycle")
    with Fakes(wine, folder) as fakes:
        changing_title(checks, wine, folder, fakes)
        close_requests(checks, wine, folder, fakes)
        last_window_ends_program(checks, wine, folder, fakes)
        foreground(checks, wine, folder, fakes)


if __name__ == "__main__":
    run_scenario(main)
