#!/usr/bin/env python3
"""The Wine world of the end-to-end tests: one Xvfb display and one Wine prefix per run.

`wine_env.py setup` starts Xvfb on a free display, prepares the private prefix under the build
folder (created once, reused afterwards) and keeps its Wine server running; `cleanup` stops both.
Scenarios import this module and use Wine() for everything they run.

The prefix is a 64-bit one with the 32-bit half beside it (syswow64), as 64-bit Windows is:
VELLOMAR_WINE is the loader of the program under test (wine64 for the x86_64 build, Debian's
32-bit `wine` for the i686 one), and the 64-bit loader makes the prefix. Programs run through
the 32-bit loader, reg.exe among them, see the registry as a 32-bit program does.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

STATE = Path(os.environ.get("VELLOMAR_E2E_STATE", "build/win64/e2e")).resolve()
PREFIX = STATE / "prefix"
SETTINGS_KEY = r"HKLM\SOFTWARE\Quarnel\Vellomar"
# The screen's DPI for the scenario: Wine takes it from LogPixels when a program starts.
DPI = int(os.environ.get("VELLOMAR_E2E_DPI", "96"))
DPI_KEYS = (r"HKCU\Control Panel\Desktop",
            r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts")
# What Wine's launcher says when it failed to start an existing program.
LAUNCH_FAILED = b"ShellExecuteEx failed: Internal error"
# How many times longer the program under test takes to start than a 64-bit one, as e2e_setup
# measured it: 1 for the 64-bit program, more where the 32-bit one runs emulated (qemu-i386, see
# scripts/bootstrap). Deadlines grow by it, so that the scenarios test what the program does,
# not how fast the machine runs it.
SCALE_FILE = STATE / "scale"
MAX_SCALE = 10.0
SCALE = float(SCALE_FILE.read_text()) if SCALE_FILE.exists() else 1.0


def wait_for(condition, timeout, what, interval=0.05):
    """Polls condition() until it returns something true; fails with `what` at the deadline
    (timeout seconds, times SCALE)."""
    timeout *= SCALE
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


def wine64_loader():
    return os.environ.get("VELLOMAR_WINE64") or shutil.which("wine64") or "/usr/lib/wine/wine64"


class Wine:
    def __init__(self, loader=None):
        """The loader of the program under test, unless `loader` names another (the 64-bit one
        for a 64-bit program beside the 32-bit program under test)."""
        self.wine = loader or os.environ.get("VELLOMAR_WINE") or wine64_loader()
        # Where the 32-bit program runs emulated (see scripts/bootstrap), every 32-bit process
        # takes long to start; the scenarios' tools and browsers are then 64-bit ones, and every
        # program starts through the 64-bit loader, which hands a 32-bit one to the 32-bit
        # loader as 64-bit Windows would. reg.exe keeps the registry view of the program.
        self.launcher = self.wine
        if os.environ.get("VELLOMAR_E2E_EMULATED") and Path(self.wine).name == "wine":
            self.launcher = wine64_loader()
        self.wineserver = str(Path(self.wine).with_name("wineserver"))
        if not Path(self.wineserver).exists():
            self.wineserver = shutil.which("wineserver") or "wineserver"
        display = (STATE / "display").read_text().strip() if (STATE / "display").exists() else ""
        # The machine's locale is not the scenario's: Wine takes the display language and the
        # code page from it, and the scenarios expect English unless they set LC_ALL themselves.
        self.env = {k: v for k, v in os.environ.items()
                    if not (k.startswith("LC_") or k in ("LANG", "LANGUAGE"))}
        self.env.update({
            "LANG": "C.UTF-8",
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
        return self._run(args, timeout, cwd)[0]

    def _command(self, args):
        if self.launcher != self.wine and args[0].lower() == "reg":
            return [self.launcher, *args, "/reg:32"]
        return [self.launcher, *args]

    def _run(self, args, timeout, cwd):
        """The exit code and output of a Windows program run to its end; the output also goes
        to wine-output.log.

        Now and then Wine's launcher cannot start the program at all (start.exe says
        "ShellExecuteEx failed: Internal error" and ends with 1); that is no answer of the
        program's, so the start is tried again."""
        for attempt in range(3):
            time.sleep(0.5 * attempt)
            with tempfile.TemporaryFile() as out:
                code = subprocess.run(self._command(args), env=self.env, cwd=cwd,
                                      stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                      timeout=timeout * SCALE).returncode
                out.seek(0)
                output = out.read()
            with self._log("wine-output.log") as log:
                log.write(output)
            if code == 0 or LAUNCH_FAILED not in output:
                break
        return code, output

    def start(self, args, cwd=None):
        out = self._log("wine-output.log")
        # Where this start's output begins, for launch_failed.
        offset = out.seek(0, os.SEEK_END)
        proc = subprocess.Popen(self._command(args), env=self.env, cwd=cwd, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=out)
        out.close()
        proc.wine_args, proc.wine_cwd, proc.wine_log_offset = list(args), cwd, offset
        return proc

    def launch_failed(self, proc):
        """Whether a started program ended because Wine's launcher could not start it (as in
        _run): it ended with 1, and the launcher said so after the start. Another program's
        failed launch at the same moment reads the same, which costs only a second start."""
        if proc.poll() != 1:
            return False
        with open(STATE / "wine-output.log", "rb") as log:
            log.seek(proc.wine_log_offset)
            return LAUNCH_FAILED in log.read()

    def restart_if_not_launched(self, proc, attempts=3):
        """proc, or, where Wine's launcher failed to start it, the same program started again;
        the caller takes the returned process in proc's place. A program is started at most
        `attempts` times in all."""
        launches = getattr(proc, "wine_launches", 1)
        if launches >= attempts or not self.launch_failed(proc):
            return proc
        print(f"Wine's launcher did not start {Path(proc.wine_args[0]).name}: starting it again")
        time.sleep(0.5)
        again = self.start(proc.wine_args, cwd=proc.wine_cwd)
        again.wine_launches = launches + 1
        return again

    def reg(self, *args):
        rc = self.run(["reg", *args], timeout=60)
        if rc != 0:
            raise AssertionError(f"wine reg {' '.join(args)} failed with {rc}")

    def reg_query(self, key, name):
        """A value as `reg query` prints it ("REG_DWORD 0x2"), in the registry view of this
        loader; None when it is not there."""
        output = self._run(["reg", "query", key, "/v", name], 60, None)[1]
        for line in output.decode("latin-1").splitlines():
            parts = line.split()
            if len(parts) >= 3 and parts[0].lower() == name.lower():
                return " ".join(parts[1:])
        return None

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


def has_32bit_half():
    return (PREFIX / "drive_c" / "windows" / "syswow64" / "kernel32.dll").exists()


def wine32_runs(wine64):
    """Whether Debian's 32-bit loader is there and the kernel runs it (a kernel can have its
    32-bit emulation switched off)."""
    try:
        return subprocess.run([str(Path(wine64.wine).with_name("wine")), "--version"],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=60).returncode == 0
    except OSError:
        return False


def make_prefix():
    """The prefix, made once by the 64-bit loader. One made while the machine could not run the
    32-bit loader has no syswow64 and cannot load a 32-bit program ("could not load
    kernel32.dll"), so it is made again once the 32-bit loader runs."""
    wine64 = Wine(wine64_loader())
    if (PREFIX / "system.reg").exists() and (has_32bit_half() or not wine32_runs(wine64)):
        return
    if PREFIX.exists():
        print(f"making {PREFIX} again: it was made without the 32-bit half")
        wine64.server("-k")
    shutil.rmtree(PREFIX, ignore_errors=True)
    # Under emulation the 32-bit half alone takes about two minutes.
    if wine64.run(["wineboot", "-i"], timeout=600) != 0:
        raise AssertionError("wineboot failed")


def measure_scale(wine):
    """SCALE for this run: how much longer the loader under test takes to start a program (the
    prefix's own cmd.exe of its bitness, named by its path: a bare name would start start.exe
    first) than wine64 does. An emulated start costs minutes on a busy machine, so it is timed
    once; wine64's is the better of two after a first one."""
    wine64 = Wine(wine64_loader())
    if Path(wine.wine).resolve() == Path(wine64.wine).resolve():
        return 1.0

    def start_time(loader, system, runs):
        times = []
        for _ in range(runs):
            began = time.monotonic()
            cmd = PREFIX / "drive_c" / "windows" / system / "cmd.exe"
            subprocess.run([loader.wine, str(cmd), "/c", "exit"], env=loader.env, timeout=900,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            times.append(time.monotonic() - began)
        return min(times[1:] or times)

    native, under_test = start_time(wine64, "system32", 3), start_time(wine, "syswow64", 1)
    print(f"a program starts in {under_test:.2f}s with {wine.wine}, in {native:.2f}s with wine64")
    # An emulated start is mostly the translation of code that a running program has behind it,
    # so the ratio overstates its slowdown; beyond the cap a longer wait would only delay the
    # report of a failure past the test's own timeout.
    return min(MAX_SCALE, max(1.0, round(under_test / native, 1)))


def setup():
    STATE.mkdir(parents=True, exist_ok=True)
    tools = Path(os.environ.get("VELLOMAR_TEST_BIN", ".")) / "winmsg.exe"
    if os.environ.get("VELLOMAR_E2E_EMULATED") and not tools.exists():
        raise AssertionError(f"{tools} is missing: the emulated 32-bit program's scenarios use the "
                             "x86_64 build's tools (cmake --build --preset win64)")
    cleanup()
    start_xvfb()
    make_prefix()
    wine = Wine()
    if Path(wine.wine).resolve() != Path(wine64_loader()).resolve() and not has_32bit_half():
        raise AssertionError(f"{PREFIX} has no syswow64: the 32-bit program cannot run in it "
                             "(Debian's wine32:i386 is missing, or the kernel does not run it)")
    wine.restart_server()
    # A crash must fail the test, not wait for a click on Wine's crash dialog.
    wine.reg("add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD",
             "/d", "0", "/f")
    # The machine key, as an administrator would make it: the scenarios run with settings there
    # unless they take it away (then the program keeps them in the user's key).
    wine.reg("add", SETTINGS_KEY, "/f")
    scale = measure_scale(wine)
    SCALE_FILE.write_text(f"{scale}\n")
    print(f"deadlines scale by {scale}")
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
