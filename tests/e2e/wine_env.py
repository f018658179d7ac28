#!/usr/bin/env python3
"""The Wine world of the end-to-end tests: one Xvfb display and one Wine prefix per run.

`wine_env.py setup` starts Xvfb on a free display, prepares the private prefix under the build
folder (created once, reused afterwards) and keeps its Wine server running; `cleanup` stops both.
Scenarios import this module and use Wine() for everything they run.
"""
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

STATE = Path(os.environ.get("VELLOMAR_E2E_STATE", "build/win64/e2e")).resolve()
PREFIX = STATE / "prefix"
SETTINGS_KEY = r"HKLM\SOFTWARE\Quarnel\Vellomar"
# The screen's DPI for the scenario: Wine takes it from LogPixels when a program starts.
DPI = int(os.environ.get("VELLOMAR_E2E_DPI", "96"))
DPI_KEYS = (r"HKCU\Control Panel\Desktop",
            r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts")


def wait_for(condition, timeout, what, interval=0.05):
    """Polls condition() until it returns something true; fails with `what` at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


class Wine:
    def __init__(self):
        self.wine = os.environ.get("VELLOMAR_WINE") or shutil.which("wine64") or "/usr/lib/wine/wine64"
        self.wineserver = str(Path(self.wine).with_name("wineserver"))
        if not Path(self.wineserver).exists():
            self.wineserver = shutil.which("wineserver") or "wineserver"
        display = (STATE / "display").read_text().strip() if (STATE / "display").exists() else ""
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": str(PREFIX),
            "WINEARCH": "win64",
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "DISPLAY": display,
        })

    def _log(self, name):
        STATE.mkdir(parents=True, exist_ok=True)
        return open(STATE / name, "ab")

    def run(self, args, timeout=120, cwd=None):
        """Runs a Windows program to its end; output goes to a file, never to a pipe we wait on."""
        with self._log("wine-output.log") as out:
            return subprocess.run([self.wine, *args], env=self.env, cwd=cwd, stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=out, timeout=timeout).returncode

    def start(self, args, cwd=None):
        out = self._log("wine-output.log")
        proc = subprocess.Popen([self.wine, *args], env=self.env, cwd=cwd, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=out)
        out.close()
        return proc

    def reg(self, *args):
        rc = self.run(["reg", *args], timeout=60)
        if rc != 0:
            raise AssertionError(f"wine reg {' '.join(args)} failed with {rc}")

    def set_dpi(self, dpi):
        """The DPI of the programs started from now on."""
        for key in DPI_KEYS:
            self.reg("add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")

    def server(self, *args):
        return subprocess.run([self.wineserver, *args], env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=60).returncode

    def restart_server(self):
        """A fresh Wine server that stays up between the scenarios' programs.

        `wineserver -p` refuses (exit code 2) while another server runs, and a server started
        by a program ends a few seconds after its last program; a program started as it goes
        then fails with "Connection reset by peer". Hence the old one goes first."""
        for _ in range(5):
            self.server("-k")
            if self.server("-p") == 0:
                return
        raise AssertionError("the Wine server would not stay up (wineserver -p)")


def scenario_dir(name):
    """A fresh, empty program folder for one scenario."""
    folder = STATE / "scenarios" / name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder


def start_xvfb():
    read_fd, write_fd = os.pipe()
    with open(STATE / "xvfb.log", "ab") as out:
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"], pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
                                stdout=out, stderr=out, start_new_session=True)
    os.close(write_fd)
    number = b""
    deadline = time.monotonic() + 30
    while not number.endswith(b"\n"):
        if time.monotonic() > deadline or proc.poll() is not None:
            raise AssertionError("Xvfb did not start")
        chunk = os.read(read_fd, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_fd)
    (STATE / "xvfb.pid").write_text(str(proc.pid))
    (STATE / "display").write_text(f":{number.decode().strip()}")


def setup():
    STATE.mkdir(parents=True, exist_ok=True)
    cleanup()
    start_xvfb()
    wine = Wine()
    if not (PREFIX / "system.reg").exists():
        shutil.rmtree(PREFIX, ignore_errors=True)
        if wine.run(["wineboot", "-i"], timeout=240) != 0:
            raise AssertionError("wineboot failed")
    wine.restart_server()
    # A crash must fail the test, not wait for a click on Wine's crash dialog.
    wine.reg("add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD",
             "/d", "0", "/f")
    # The machine key, as an administrator would make it: the scenarios run with settings there
    # unless they take it away (then the program keeps them in the user's key).
    wine.reg("add", SETTINGS_KEY, "/f")
    print(f"Wine prefix {PREFIX} ready on display {wine.env['DISPLAY']}")


def cleanup():
    if PREFIX.exists():
        Wine().server("-k")
    pid_file = STATE / "xvfb.pid"
    if pid_file.exists():
        pid = int(pid_file.read_text())
        try:
            cmdline = Path(f"/proc/{pid}/cmdline").read_bytes()
            if b"Xvfb" in cmdline:
                os.kill(pid, signal.SIGTERM)
        except (FileNotFoundError, ProcessLookupError):
            pass
        pid_file.unlink()
    (STATE / "display").unlink(missing_ok=True)


if __name__ == "__main__":
    {"setup": setup, "cleanup": cleanup}[sys.argv[1]]()
