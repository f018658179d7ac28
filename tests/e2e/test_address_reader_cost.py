#!/usr/bin/env python3
"""What reading the addresses of today's browsers costs: twenty idle fake Chrome windows with
accessible trees of a real browser's size (a few hundred nodes in the browser's interface, a
large page), watched by Vellomar once with the address reader and once with it switched off
(the registry value "AddressReaderOff"). The CPU time of the program and of the Wine server over
the same stretch of idle time must stay within 1.2 times. Prints the figures, and the first-find
and per-read times from the program's "AddressRead" lines."""
import os
import statistics
import time
from pathlib import Path

from fake_browser import Fakes, run_scenario
from todays_browsers import window
from vellomar_app import Vellomar
from wine_env import PREFIX, SETTINGS_KEY, Wine, scenario_dir, wait_for

WINDOWS = 20
TREE = "300,5000"  # interface nodes, page nodes
IDLE_S = 30
MAX_RATIO = 1.2
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def wineserver_pid():
    """The Wine server of the tests' prefix (other prefixes may have theirs)."""
    wanted = f"WINEPREFIX={PREFIX}".encode()
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if b"wineserver" not in (entry / "cmdline").read_bytes():
                continue
            if wanted in (entry / "environ").read_bytes().split(b"\0"):
                return int(entry.name)
        except OSError:
            continue
    raise AssertionError("the tests' Wine server is not running")


def idle_cost(app):
    """CPU seconds of the program and of the Wine server over IDLE_S seconds."""
    server = wineserver_pid()
    start = (cpu_seconds(app.proc.pid), cpu_seconds(server))
    time.sleep(IDLE_S)  # a measurement window, not a wait for anything
    return cpu_seconds(app.proc.pid) - start[0], cpu_seconds(server) - start[1]


def run(wine, folder, fakes, wnds, reader_on):
    wine.reg("add", SETTINGS_KEY, "/v", "AddressReaderOff", "/t", "REG_DWORD", "/d",
             "0" if reader_on else "1", "/f")
    with Vellomar(wine, folder) as app:
        app.start()
        # Every window is tracked and, with the reader, its field found and read once more when
        # its title had stood a second: from then on the desktop is idle.
        for wnd in wnds:
            app.wait_log(f"+TheyWereBrowsed BrowserWnd Wnd[{wnd:X}]", timeout=300)
            if reader_on:
                wait_for(lambda: sum(line.startswith(f"AddressRead BrowserWnd Wnd[{wnd:X}]")
                                     for line in app.event_lines()) >= 2, 300,
                         f"two address reads of {wnd:X}")
        cost = idle_cost(app)
        lines = [line for line in app.event_lines() if line.startswith("AddressRead")]
        app.end_session()
        app.wait_exit()
        return cost, lines


def micros(line, key):
    return int(line.split(f"{key}[", 1)[1].split(" ", 1)[0])


def main(checks):
    wine = Wine()
    folder = scenario_dir("address_reader_cost")
    with Fakes(wine, folder) as fakes:
        args = []
        for n in range(WINDOWS):
            args += window("chrome", f"Idle page {n}", "--a11y", "chrome", "--a11y-size", TREE,
                           "--url", f"idle{n}.example/")
        chrome = fakes.start("CHROME.EXE", "chrome-idle", *args).wait_ready(timeout=300)
        wnds = [chrome.wnd(f"w{n}") for n in range(WINDOWS)]

        (on_app, on_server), lines = run(wine, folder, fakes, wnds, True)
        (off_app, off_server), _ = run(wine, folder, fakes, wnds, False)
        wine.reg("delete", SETTINGS_KEY, "/v", "AddressReaderOff", "/f")

        on, off = on_app + on_server, off_app + off_server
        print(f"{WINDOWS} idle Chrome windows, {IDLE_S} s, CPU seconds (program + Wine server):")
        print(f"  reader on:  {on_app:.2f} + {on_server:.2f} = {on:.2f}")
        print(f"  reader off: {off_app:.2f} + {off_server:.2f} = {off:.2f}")
        ratio = on / off if off > 0 else float("inf") if on > 0 else 1.0
        print(f"  ratio {ratio:.2f}")
        finds = [micros(line, "Find") / 1000 for line in lines if micros(line, "Find") >= 0]
        reads = [micros(line, "Read") / 1000 for line in lines if micros(line, "Find") < 0]
        for name, values in (("first find", finds), ("read of a kept field", reads)):
            if values:
                print(f"  {name}: median {statistics.median(values):.1f} ms, "
                      f"min {min(values):.1f}, max {max(values):.1f} ({len(values)} reads)")
        checks.check(finds and reads, "the reader found and read the fields", repr(lines[:3]))
        checks.check(ratio <= MAX_RATIO, f"the reader costs at most {MAX_RATIO} times the CPU",
                     f"{ratio:.2f}")
        checks.equal([e for e in chrome.events() if e.startswith("page ")], [],
                     "no call reached page content")


if __name__ == "__main__":
    run_scenario(main)
