"""Fake browsers and the registry probe for the end-to-end scenarios.

The programs come from VELLOMAR_TEST_BIN: fakebrowser.exe copied as IEXPLORE.EXE, OPERA.EXE and
NETSCAPE.EXE, and probe.exe (see the comments at the top of their sources for the options and the
formats of the files they write). Everything runs in the scenario's folder; every fake browser
started through `Fakes` is killed when the `with` block ends, whatever happened.
"""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from wine_env import DPI, STATE, Wine, wait_for

TEST_BIN = Path(os.environ.get("VELLOMAR_TEST_BIN", "build/win64/tests/e2e")).resolve()
PROBE_TIMEOUT = 120
READY_TIMEOUT = 60

KIND_EXPLORER, KIND_OPERA, KIND_NETSCAPE, KIND_NONE = 0, 1, 2, 3


def parse_fields(line):
    """A tab-separated line: its kind, then key=value fields (texts come last and may hold '=')."""
    kind, *fields = line.split("\t")
    return kind, dict(field.split("=", 1) for field in fields)


class BrowserFiles:
    """The handles and events files a fake browser writes for one name, none of them left from
    before."""

    def __init__(self, folder, name):
        self.folder = Path(folder)
        self.name = name
        self.handles_file = self.folder / f"{name}.handles"
        self.events_file = self.folder / f"{name}.events"
        for f in (self.handles_file, self.events_file):
            f.unlink(missing_ok=True)

    def events(self):
        if not self.events_file.exists():
            return []
        return self.events_file.read_text(encoding="latin-1").splitlines()


class FakeBrowser(BrowserFiles):
    """One fake browser process; `windows` maps w0, w0.d1, ... to their handles once ready."""

    def __init__(self, wine, folder, exe, name, args, programs=TEST_BIN):
        super().__init__(folder, name)
        self.wine = wine
        self.proc = wine.start([str(Path(programs) / exe), "--handles", self.handles_file.name,
                                "--events", self.events_file.name, *args], cwd=self.folder)
        self.pid = None
        self.windows = {}

    def wait_ready(self, timeout=READY_TIMEOUT):
        def ready():
            # The handles come first: a pop-up closed at once may have ended by the time we look.
            if self.handles_file.exists():
                return True
            if self.proc.poll() is not None:
                self.proc = self.wine.restart_if_not_launched(self.proc)
                if self.proc.poll() is None:
                    return False
                raise AssertionError(f"{self.name} ended with {self.proc.returncode} before it was ready")
            return False
        wait_for(ready, timeout, f"the window handles of {self.name}")
        for line in self.handles_file.read_text(encoding="latin-1").splitlines():
            key, *fields = line.split(" ")
            if key == "pid":
                self.pid = int(fields[0], 16)
                continue
            values = dict(field.split("=", 1) for field in fields)
            self.windows[key] = {k: (v if k == "class" else int(v, 16)) for k, v in values.items()}
        return self

    def wnd(self, key):
        return self.windows[key]["wnd"]

    def edit(self, key):
        return self.windows[key]["edit"]

    def running(self):
        return self.proc.poll() is None

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(timeout=30)


class Fakes:
    """Starts fake browsers and kills every one of them at the end of the `with` block. The
    browsers come from `programs` (TEST_BIN unless the scenario wants another build's)."""

    def __init__(self, wine, folder, programs=TEST_BIN):
        self.wine = wine
        self.folder = Path(folder)
        self.programs = programs
        self.started = []

    def start(self, exe, name, *args):
        fake = FakeBrowser(self.wine, self.folder, exe, name, list(args), self.programs)
        self.started.append(fake)
        return fake

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for fake in self.started:
            try:
                fake.kill()
            except Exception as e:  # keep stopping the others
                print(f"could not stop {fake.name}: {e}")
        return False


class ProbeReport:
    """The probe's report: lines of (kind, fields); `scans` holds each scan with its records."""

    def __init__(self, text):
        self.lines = [parse_fields(line) for line in text.splitlines() if line]
        self.scans = []
        # The browser-closed handler runs inside a scan, so its lines come before the scan's.
        closed = []
        for kind, fields in self.lines:
            if kind == "closed":
                closed.append(fields)
            elif kind == "scan":
                self.scans.append({**fields, "records": [], "closed": closed})
                closed = []
            elif kind == "record":
                self.scans[-1]["records"].append(fields)

    def first(self, kind):
        return next(fields for k, fields in self.lines if k == kind)

    def all(self, kind):
        return [fields for k, fields in self.lines if k == kind]

    def records(self, scan=-1):
        """The records of one scan (the last by default), keyed by window handle."""
        return {int(r["wnd"], 16): r for r in self.scans[scan]["records"]}


def probe_args(folder, name):
    out = Path(folder) / f"{name}.out"
    log = Path(folder) / f"{name}.LOG"
    for f in (out, log):
        f.unlink(missing_ok=True)
    return out, log, [str(TEST_BIN / "probe.exe"), "--out", out.name, "--log", log.name]


def run_probe(wine, folder, *args, name="probe"):
    """Runs the probe to its end and returns its report."""
    out, _, command = probe_args(folder, name)
    rc = wine.run([*command, *args], cwd=folder, timeout=PROBE_TIMEOUT)
    if rc != 0:
        raise AssertionError(f"the probe ended with {rc}")
    wait_for(out.exists, 30, "the probe's report")
    return ProbeReport(out.read_text(encoding="utf-8", errors="replace"))


class Checks:
    """Counts named checks; a scenario ends with `finish()`."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, condition, what, detail=""):
        if condition:
            self.passed += 1
        else:
            self.failed += 1
            print(f"FAILED: {what}" + (f" ({detail})" if detail else ""))
        return condition

    def equal(self, actual, expected, what):
        return self.check(actual == expected, what, f"got {actual!r}, expected {expected!r}")

    def finish(self):
        print(f"{self.passed} passed, {self.failed} failed")
        sys.exit(1 if self.failed else 0)


def release_keys(wine):
    """No scenario inherits a key held down by another. The display and Wine each keep a key
    state: a key that xdotool let go while no Wine window had the focus stays down for Wine, and
    Wine takes the display's state again whenever one of its windows gets the focus."""
    if shutil.which("xdotool") and wine.env.get("DISPLAY"):
        subprocess.run(["xdotool", "keyup", "ctrl", "shift", "alt"], env=wine.env, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    out = STATE / "keysup.out"
    out.unlink(missing_ok=True)
    wine.run([str(TEST_BIN / "winmsg.exe"), out.name, "-", "keysup"], cwd=STATE, timeout=60)
    if not out.exists():
        print("could not ask Wine which keys are held down", flush=True)
    elif held := out.read_text().strip():
        print(f"keys still held down before the scenario, now released: {held}", flush=True)


def run_scenario(main, uses_wine=True):
    """Runs main(checks); an assertion that stops the scenario counts as one more failure.
    A check that needs no Wine touches none: it may run where the Wine world is not set up."""
    if os.environ.get("VELLOMAR_E2E_X64_BROWSERS") and not (TEST_BIN / "fakebrowser.exe").exists():
        print(f"skipped: no x86_64 fake browsers in {TEST_BIN} (cmake --build --preset win64)")
        sys.exit(77)
    checks = Checks()
    try:
        if uses_wine:
            wine = Wine()
            # Every scenario sets its DPI and starts with no key held, so that none inherits
            # another's.
            wine.set_dpi(DPI)
            release_keys(wine)
        main(checks)
    except AssertionError as e:
        checks.check(False, str(e))
    checks.finish()
