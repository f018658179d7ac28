#!/usr/bin/env python3
"""How long a pop-up stays on screen: from a fake browser's window creation to the close request
it receives from the real vellomar.exe under Wine, for Internet Explorer pop-ups and for
Chrome's, one at a time and in bursts of ten. A measurement, not a test: it prints the median,
90th percentile and maximum of each case in milliseconds and fails only when a pop-up is not
closed at all. Each figure is given three times: from the creation to the close request the
fake browser received, from the moment the fake browser had made its window whole and shown it
(the close request may have waited in its queue until then), and to the moment the program
posted the request (to the millisecond) from the creation and from the showing: the window
cannot be judged before it is shown, so the last is the part that is the program's alone. --quick runs each case once, to check that the measurement runs.

    latency.py [--quick] [--rounds N]

The cases: an Internet Explorer pop-up (its address bar hidden); a narrow Chrome pop-up whose
verdict needs no address; the same while an Allow It entry names an address for its title, so
that it waits for its first address read; a Chrome window of normal shape that only its
read-only address field gives away as a pop-up. The program is $VELLOMAR_EXE (point it at
another build to compare); the fake browsers are this build's."""
import os
import statistics
import sys
import time
from pathlib import Path

from fake_browser import FakeBrowser, run_scenario
from vellomar_app import Vellomar, list_bytes, record_text
from wine_env import Wine, scenario_dir, wait_for

NARROW = "100,100,200,300"
NORMAL = "60,60,800,600"
BURST = 10
EXES = ("IEXPLORE.EXE", "CHROME.EXE")

# (name, executable, window arguments after --title)
CASES = [
    ("IE pop-up", "IEXPLORE.EXE",
     ["--window", "ie", "--title", "Prize {n} - Microsoft Internet Explorer", "--url",
      "http://ads.example/{n}", "--bar", "hidden"]),
    ("Chrome narrow pop-up, no entry needs the address", "CHROME.EXE",
     ["--window", "chrome", "--title", "Prize {n}", "--rect", NARROW, "--a11y", "chrome",
      "--a11y-readonly", "--url", "ads.example/{n}"]),
    ("Chrome narrow pop-up, an Allow It entry names an address", "CHROME.EXE",
     ["--window", "chrome", "--title", "Listed {n}", "--rect", NARROW, "--a11y", "chrome",
      "--a11y-readonly", "--url", "ads.example/{n}"]),
    ("Chrome pop-up given away by its read-only field", "CHROME.EXE",
     ["--window", "chrome", "--title", "Offer {n}", "--rect", NORMAL, "--a11y", "chrome",
      "--a11y-readonly", "--url", "ads.example/{n}"]),
]


class Server:
    """One fake browser process that shows the windows asked of it (--serve), as a browser that
    runs already opens its pop-ups."""

    def __init__(self, wine, folder, exe):
        self.folder = Path(folder)
        self.name = f"serve-{exe.split('.')[0].lower()}"
        for old in self.folder.glob(f"{self.name}*"):
            old.unlink()
        self.fake = FakeBrowser(wine, folder, exe, self.name, ["--timed", "--serve", self.name])
        self.sets = 0

    def ask(self, args):
        """Asks for one set of windows; returns its events file."""
        self.sets += 1
        events = self.folder / f"{self.name}-set{self.sets}.events"
        text = "".join(f"{a}\n" for a in ["--events", events.name, *args])
        staged = self.folder / f"{self.name}.staged"
        staged.write_text(text, encoding="latin-1")
        os.replace(staged, self.folder / f"{self.name}.{self.sets}")
        return events

    def quit(self):
        (self.folder / f"{self.name}.quit").write_text("")


STAGES = ("create", "shown", "close", "posted")


def times(events):
    """Window -> [created, shown, close request received, posted] in microseconds, from a
    --timed events file."""
    found = {}
    if not events.exists():
        return found
    for line in events.read_text(encoding="latin-1").splitlines():
        parts = line.split(" ")
        if len(parts) == 3 and parts[0] in STAGES:
            entry = found.setdefault(parts[1], [None] * len(STAGES))
            entry[STAGES.index(parts[0])] = int(parts[2].lstrip("@"))
    return found


def measure(server, args, count, serial):
    """Shows `count` windows at once; the milliseconds each stayed until its close request."""
    window_args = []
    for i in range(count):
        window_args += [a.format(n=serial + i) for a in args]
    events = server.ask(window_args)

    def all_closed():
        if not server.fake.running():
            raise AssertionError(f"{server.name} ended")
        found = times(events)
        return len(found) == count and all(None not in t for t in found.values())
    wait_for(all_closed, 60, f"the close requests of {count} window(s) of {server.name}")
    found = times(events).values()
    # From the creation, and from the moment the window was whole and shown: under Wine the fake
    # browser itself takes tens of milliseconds to make its window, time no monitor can shorten.
    return ([(close - create) / 1000 for create, _, close, _ in found],
            [max(0, close - shown) / 1000 for _, shown, close, _ in found],
            [max(0, posted - create) / 1000 for create, _, _, posted in found],
            [max(0, posted - shown) / 1000 for _, shown, _, posted in found])


def figures(values):
    ordered = sorted(values)
    p90 = ordered[min(len(ordered) - 1, int(round(0.9 * (len(ordered) - 1))))]
    return (f"median {statistics.median(ordered):6.1f}  p90 {p90:6.1f}  max {ordered[-1]:6.1f}"
            f"  ({len(ordered)} pop-ups)")


def main(checks):
    quick = "--quick" in sys.argv
    rounds = 1 if quick else 12
    if "--rounds" in sys.argv:
        rounds = int(sys.argv[sys.argv.index("--rounds") + 1])
    bursts = 1 if quick else 3
    wine = Wine()
    folder = scenario_dir("latency")
    # The Allow It entry names an address for the "Listed" titles alone.
    (folder / "allowit.pps").write_bytes(
        list_bytes([record_text("Listed*", "*bank.example*", 0)]))
    # Unmanaged, the fake browsers lose a closed window at once, as on Windows: no window's
    # close waits behind the one before it.
    for exe in EXES:
        wine.reg("add", rf"HKCU\Software\Wine\AppDefaults\{exe}\X11 Driver", "/v", "Managed",
                 "/d", "N", "/f")
    servers = {}
    try:
        with Vellomar(wine, folder) as app:
            app.start()
            servers = {exe: Server(wine, folder, exe) for exe in EXES}
            print(f"{os.environ['VELLOMAR_EXE']}: from window creation to close request, ms")
            serial = 0
            for name, exe, args in CASES:
                server = servers[exe]
                single, burst = ([], [], [], []), ([], [], [], [])
                for _ in range(rounds):
                    for kept, new in zip(single, measure(server, args, 1, serial)):
                        kept += new
                    serial += 1
                    time.sleep(0.15)  # the pop-ups come apart, not on the same tick
                for _ in range(bursts):
                    for kept, new in zip(burst, measure(server, args, BURST, serial)):
                        kept += new
                    serial += BURST
                    time.sleep(0.15)
                print(f"  {name}")
                for label, (created, shown, posted, shown_posted) in (
                        ("one at a time", single), (f"bursts of {BURST}", burst)):
                    print(f"    {label + ':':16s} from creation {figures(created)}")
                    print(f"    {'':16s} from shown    {figures(shown)}")
                    print(f"    {'':16s} to posted     {figures(posted)}")
                    print(f"    {'':16s} shown→posted  {figures(shown_posted)}")
                checks.check(single[0] and burst[0], f"{name}: every pop-up was closed")
            app.end_session()
            app.wait_exit()
    finally:
        for server in servers.values():
            server.quit()
            server.fake.kill()
        for exe in EXES:
            wine.reg("delete", rf"HKCU\Software\Wine\AppDefaults\{exe}\X11 Driver", "/f")


if __name__ == "__main__":
    run_scenario(main)
