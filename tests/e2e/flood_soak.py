#!/usr/bin/env python3
"""The real program under Wine for MINUTES under a flood: what it costs and whether it still
closes pop-ups at once.

    flood_soak.py MINUTES

Meanwhile, all at once:
- a fake Internet Explorer window retitles itself 200 times a second (its title moves twice at
  each 10 ms timer, the fastest a timer fires);
- relays (the real vellomar-host.exe, as a browser starts it) carry 1,000 title messages a second
  for 20 tabs; each relay serves 20 s and ends as a browser lets it go, and a new one follows. At
  the start and the end of each, a pop-up tab is opened: the program must answer with its close
  within 10 s, or the relay's messages count as unanswered (a hung tab channel);
- a program that is not the relay opens the program's channel and drops it every 50 ms.

Before the flood: the program's idle CPU (nothing on the desktop, IDLE_S seconds) and the start
figures (private memory, handles, threads, once Wine's thread pool is idle); after it the end
figures taken the same way, its CPU in the flood, the log's size and line counts, and how long a
pop-up window took to be closed, at the start and at the end of the flood (while it still runs).
The figures go to soak-figures.txt in the scenario's folder. Exit code 0 when every check
passed: the program ran throughout, every relay round answered, the last pop-up closed within a
second, memory, handles and threads flat.
"""
import os
import shutil
import subprocess
import sys
import threading
import time

from fake_browser import TEST_BIN, FakeBrowser, run_scenario
from latency import CASES, Server, measure
from soak import NOISE, Soak
from tab_relay import ORIGIN, Relay
from test_address_reader_cost import cpu_seconds
from vellomar_app import Vellomar
from wine_env import Wine, scenario_dir

IDLE_S = 20                 # a measurement window of the idle program
RETITLE_PERIOD_MS, RETITLE_STEPS = 10, 2
TITLES_PER_S = 1000
TABS = 20
RELAY_ROUND_S = 20
ANSWER_S = 10               # for the program to close a relay's pop-up tab
CHURN_GAP_MS = 50
POPUP_CLOSE_MS = 1000
POPUP_CASE = CASES[0][2]    # an Internet Explorer pop-up, its address bar hidden


class RelayFlood:
    """Relays one after another, each carrying title messages at TITLES_PER_S for RELAY_ROUND_S,
    with a pop-up tab at its start and its end that the program must close."""

    def __init__(self, wine, exe, stop):
        self.wine, self.exe, self.stop = wine, exe, stop
        self.pid = None           # the program's, for its CPU while a relay is heard
        self.heard_cpu_s = 0.0
        self.rounds = 0
        self.sent = 0
        self.sending_s = 0.0      # while a relay that was heard carried titles
        self.answered = 0
        self.unanswered = []      # (round, when in it) whose pop-up tab got no close in time
        self.errors = []
        self.answer_ms = []

    def run(self):
        try:
            while not self.stop.is_set():
                self.rounds += 1
                relay = Relay(self.wine, self.exe, ORIGIN)
                try:
                    self.round(relay, self.rounds)
                except OSError as e:
                    self.errors.append(f"round {self.rounds}: the relay's pipe failed: {e}")
                finally:
                    self.finish(relay)
        except Exception as e:  # told at the end rather than lost with the thread
            self.errors.append(f"round {self.rounds}: {e!r}")

    def finish(self, relay):
        try:
            relay.proc.stdin.close()
        except OSError:
            pass
        try:
            relay.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.errors.append(f"round {self.rounds}: the relay did not end when let go")
            relay.proc.kill()
            relay.proc.wait()
        relay.err.close()

    def probe(self, relay, number, when):
        """A pop-up tab: True when the program closed it within ANSWER_S."""
        tab = 1_000_000 + 2 * number + (when == "end")
        started = time.monotonic()
        relay.send({"type": "opened", "tab": tab, "opener": 1, "url": "http://ads.example/",
                    "openerUrl": "http://news.example/", "popup": True})
        relay.send({"type": "committed", "tab": tab, "url": "http://ads.example/"})
        deadline = started + ANSWER_S
        while time.monotonic() < deadline:
            try:
                message = relay.messages.get(timeout=max(0.01, deadline - time.monotonic()))
            except Exception:
                break
            if message is None:
                break             # the relay ended
            if message == {"type": "close", "tab": tab}:
                self.answered += 1
                self.answer_ms.append((time.monotonic() - started) * 1000)
                return True
        self.unanswered.append((number, when))
        return False

    def round(self, relay, number):
        if not self.probe(relay, number, "start"):
            return                # nobody hears this relay: the next one tries again
        tabs = [number * 100 + i for i in range(TABS)]
        for tab in tabs:
            relay.send({"type": "opened", "tab": tab, "opener": 1, "url": "http://news.example/",
                        "openerUrl": "http://news.example/", "popup": False})
        began = time.monotonic()
        cpu = cpu_seconds(self.pid)
        end = began + RELAY_ROUND_S
        batch = TITLES_PER_S // 100
        next_at = time.monotonic()
        k = 0
        while time.monotonic() < end and not self.stop.is_set():
            for _ in range(batch):
                relay.send({"type": "title", "tab": tabs[k % TABS], "title": f"Flood {k}"})
                k += 1
            self.sent += batch
            # Drain the answers (the program closes what it takes for pop-ups).
            while not relay.messages.empty():
                relay.messages.get_nowait()
            next_at += 0.01
            time.sleep(max(0, next_at - time.monotonic()))
        self.sending_s += time.monotonic() - began
        self.heard_cpu_s += cpu_seconds(self.pid) - cpu
        self.probe(relay, number, "end")
        for tab in tabs:
            relay.send({"type": "removed", "tab": tab, "windowClosing": True, "windowTabs": 2})


def log_size(home):
    return sum(p.stat().st_size for p in (home / "vellomar.LOG", home / "vellomar.LOG.1")
               if p.exists())


def popup_close_ms(server, serial):
    """Milliseconds from a pop-up window's creation to the close request it received."""
    created, _, _, _ = measure(server, POPUP_CASE, 1, serial)
    return created[0]


def main(checks, minutes):
    wine = Wine()
    folder = scenario_dir("soak-flood")
    shutil.copy(os.environ["VELLOMAR_HOST_EXE"], folder / "vellomar-host.exe")
    report = []

    def say(line):
        print(line, flush=True)
        report.append(line)

    # Without a window manager Wine keeps a destroyed window for about two seconds; the fake
    # browsers lose theirs at once, as on Windows.
    wine.reg("add", r"HKCU\Software\Wine\AppDefaults\IEXPLORE.EXE\X11 Driver", "/v", "Managed",
             "/d", "N", "/f")
    stop = threading.Event()
    storm = server = churn = None
    flood = RelayFlood(wine, folder / "vellomar-host.exe", stop)
    relay_thread = threading.Thread(target=flood.run, daemon=True)
    try:
        with Vellomar(wine, folder) as app:
            app.start()
            server = Server(wine, folder, "IEXPLORE.EXE")
            server.fake.wait_ready()
            soak = Soak(wine, folder, app, minutes * 60)
            first_ms = popup_close_ms(server, 1)
            before = soak.figures()
            start = soak.quiet(before["threads"] - before["pool threads"])
            cpu0 = cpu_seconds(app.proc.pid)
            time.sleep(IDLE_S)  # a measurement window, not a wait for anything
            idle = (cpu_seconds(app.proc.pid) - cpu0) / IDLE_S
            log_start = log_size(app.home)

            # As many titles as no tick of the program's (100 ms, 20 steps) divides: each tick
            # sees a new one.
            titles = [f"Storm {n}" for n in range(13)]
            args = ["--window", "ie", "--rect", "20,20,900,700", "--period",
                    str(RETITLE_PERIOD_MS), "--steps", str(RETITLE_STEPS), "--url",
                    "http://storm.example/"]
            for t in titles:
                args += ["--title", t]
            storm = FakeBrowser(wine, folder, "IEXPLORE.EXE", "storm", args)
            storm.wait_ready()
            seconds = minutes * 60
            churn = wine.start([str(TEST_BIN / "pipepeer.exe"), "drip", "churn.out",
                                str(int(seconds)), str(CHURN_GAP_MS)], cwd=folder)
            flood_started = time.monotonic()
            cpu1 = cpu_seconds(app.proc.pid)
            flood.pid = app.proc.pid
            relay_thread.start()
            end = flood_started + seconds
            while time.monotonic() < end:
                app._check_running()
                if not storm.running():
                    raise AssertionError("the retitling window's browser ended")
                time.sleep(1)
            # The last pop-up while the flood still runs.
            last_ms = popup_close_ms(server, 2)
            flood_s = time.monotonic() - flood_started
            busy = (cpu_seconds(app.proc.pid) - cpu1) / flood_s
            stop.set()
            relay_thread.join(timeout=RELAY_ROUND_S + 2 * ANSWER_S + 60)
            storm.kill()
            try:
                churn.wait(timeout=60)
            except subprocess.TimeoutExpired:
                churn.kill()
            app._check_running()
            end_figures = soak.quiet(start["threads"] - start["pool threads"])
            events = app.event_lines()
            log_end = log_size(app.home)
            checks.equal(app.end_session(), "1", "the end of the session is answered yes")
            checks.equal(app.wait_exit(), 0, "the program ends with the session")

        churned = (folder / "churn.out").read_text().strip() if (folder / "churn.out").exists() \
            else "churn: no report"
        kinds = {}
        for line in events:
            kind = line.split(" ", 1)[0] if not line.startswith("Tab channel:") else "Tab channel"
            kinds[kind] = kinds.get(kind, 0) + 1
        left_out = sum(int(line.split("Lines[", 1)[1].split("]", 1)[0])
                       for line in events if line.startswith("LeftOut "))
        say(f"flood soak: {minutes} min; a window retitled {1000 // RETITLE_PERIOD_MS * RETITLE_STEPS} "
            f"times a second, {flood.sent} title messages through {flood.rounds} relays "
            f"({flood.sent / max(flood.sending_s, 1e-9):.0f} a second while a relay was heard, "
            f"{flood.sending_s:.0f} s), pipe clients: {churned}")
        say(f"relay rounds: {flood.rounds}, pop-up tabs closed {flood.answered}, unanswered "
            f"{len(flood.unanswered)}" + (f" {flood.unanswered}" if flood.unanswered else "")
            + (f", slowest answer {max(flood.answer_ms):.0f} ms" if flood.answer_ms else ""))
        for e in flood.errors:
            say(f"  relay: {e}")
        say(f"CPU of the program: idle {100 * idle:.1f} % of a core, in the flood "
            f"{100 * busy:.1f} %" + (f", while a relay was heard {100 * flood.heard_cpu_s / flood.sending_s:.1f} %"
                                     if flood.sending_s else ""))
        say(f"log: {log_start} -> {log_end} bytes ({(log_end - log_start) / flood_s / 1024:.1f} "
            f"KiB a second); lines left out: {left_out}; lines by kind: " +
            ", ".join(f"{k} {v}" for k, v in sorted(kinds.items(), key=lambda kv: -kv[1])[:8]))
        say(f"pop-up window closed after {first_ms:.0f} ms before the flood, {last_ms:.0f} ms at "
            f"its end")
        say("figures (start -> end): ")
        for key in ("private", "handles", "files", "threads", "pool threads", "windows"):
            if key in start and key in end_figures:
                say(f"  {key:12} {start[key]:>12} -> {end_figures[key]:>12}  "
                    f"(growth {end_figures[key] - start[key]:+d})")
        (folder / "soak-figures.txt").write_text("\n".join(report) + "\n")

        checks.equal(flood.errors, [], "every relay ran and ended")
        checks.check(flood.rounds > 0 and not flood.unanswered,
                     "every relay's pop-up tab was closed (the tab channel answered)",
                     f"unanswered {flood.unanswered}")
        checks.check(last_ms <= POPUP_CLOSE_MS, "a pop-up window is still closed within a second",
                     f"{last_ms:.0f} ms")
        for key in ("private", "handles", "files", "threads"):
            if key in start and key in end_figures:
                allowed = NOISE.get(key, 0)
                checks.check(end_figures[key] - start[key] <= allowed, f"{key} flat",
                             f"{start[key]} -> {end_figures[key]}, allowed growth {allowed}")
    finally:
        stop.set()
        for fake in (storm, server.fake if server else None):
            if fake is not None:
                fake.kill()
        if churn is not None and churn.poll() is None:
            churn.kill()
        wine.reg("delete", r"HKCU\Software\Wine\AppDefaults\IEXPLORE.EXE", "/f")


if __name__ == "__main__":
    args = sys.argv[1:]
    if len(args) != 1 or not args[0].replace(".", "", 1).isdigit():
        sys.exit("usage: flood_soak.py MINUTES")
    run_scenario(lambda checks: main(checks, float(args[0])))
