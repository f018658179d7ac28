#!/usr/bin/env python3
"""The whole chain, for real: Debian's Chromium or Firefox ESR with the extension, the browser
starting the real vellomar-host.exe under Wine through its native-messaging manifest, and the
real vellomar.exe installed as the installer installs it, in the same prefix.

    browser_chain.py chromium|firefox

The program goes where the installer puts it (the user's %LOCALAPPDATA%\\Programs\\Vellomar,
with the host and its two manifests beside it, the user's settings key made); the manifest that
the browser reads names a shell script that runs the host under this run's Wine prefix and
display, as architecture.md's Wine facts describe. The browser's side is
tests/browser/chain_e2e.mjs: it prints its results and figures, and asks this script, by lines
"@@ stop", "@@ start" and "@@ kill" on its output, to end vellomar.exe as Exit does, start it and
wait for its first tick, or kill it; each answer is one JSON line on its input. Whatever happens,
the browser, every host the browser started and the program end with the scenario.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

from fake_browser import run_scenario
from package_install import TAB_HOST_KEYS, USER_SETTINGS_KEY, user_home
from vellomar_app import MAIN_CLASS, Vellomar, program_files
from wine_env import PREFIX, SCALE, Wine, scenario_dir, wait_for

SOURCE = Path(__file__).resolve().parents[2]
NODE_SCRIPT = SOURCE / "tests" / "browser" / "chain_e2e.mjs"
MANIFESTS = ("com.quarnel.vellomar.json", "com.quarnel.vellomar.firefox.json")
# The browser's side ends well within this (under a minute), or it hangs.
NODE_TIMEOUT = 540


def install(wine, folder):
    """The program, its language files, the host and its manifests in the installer's folder,
    and the keys the installer writes for them."""
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    exe_dir = Path(os.environ["VELLOMAR_EXE"]).parent
    for name in program_files():
        shutil.copy(exe_dir / name, folder / name)
    shutil.copy(os.environ["VELLOMAR_HOST_EXE"], folder / "vellomar-host.exe")
    for name in MANIFESTS:
        shutil.copy(SOURCE / "packaging" / name, folder / name)
    wine.reg("add", USER_SETTINGS_KEY, "/f")
    for key, manifest in TAB_HOST_KEYS.items():
        wine.reg("add", key, "/ve", "/d", windows_path(folder / manifest), "/f")


def uninstall(wine, folder):
    for key in (USER_SETTINGS_KEY, *TAB_HOST_KEYS):
        wine.run(["reg", "delete", key, "/f"], timeout=60)
    shutil.rmtree(folder, ignore_errors=True)


def windows_path(path):
    return "C:\\" + str(Path(path).relative_to(PREFIX / "drive_c")).replace("/", "\\")


def host_script(wine, scratch, folder):
    """The program the browser's manifest names: the host under this run's Wine, its stdin and
    stdout the browser's. Each start notes its process id (the loader's, which becomes the
    host's process) for the scenarios that kill it and for the cleanup."""
    script = scratch / "vellomar-host.sh"
    pids = scratch / "host.pids"
    env = " ".join(f"{name}='{wine.env[name]}'" for name in
                   ("WINEPREFIX", "WINEARCH", "WINEDEBUG", "WINEDLLOVERRIDES", "DISPLAY", "LANG"))
    script.write_text(
        "#!/bin/sh\n"
        f"echo $$ >> '{pids}'\n"
        f"cd '{folder}' || exit 1\n"
        f"exec env {env} '{wine.wine}' '{windows_path(folder / 'vellomar-host.exe')}' \"$@\" "
        f"2>> '{scratch / 'host.err'}'\n")
    script.chmod(0o755)
    return script, pids


def alive_hosts(pids):
    """The hosts the browser started that still run."""
    out = []
    if not pids.exists():
        return out
    for line in pids.read_text().split():
        try:
            if b"vellomar-host" in Path(f"/proc/{int(line)}/cmdline").read_bytes():
                out.append(int(line))
        except (FileNotFoundError, ProcessLookupError, ValueError):
            pass
    return out


def processes_naming(folder):
    """The processes whose command line names the folder."""
    out = []
    needle = str(folder).encode()
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) == os.getpid():
            continue
        try:
            if needle in (entry / "cmdline").read_bytes():
                out.append(int(entry.name))
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            pass
    return out


def serve(node, app, answer):
    """The browser side's requests, until it ends; its other lines are printed as they come."""
    for raw in node.stdout:
        line = raw.rstrip("\n")
        if not line.startswith("@@ "):
            print(line, flush=True)
            continue
        command = line[3:].strip()
        try:
            if command == "stop":
                app.end_session()
                app.wait_exit(30)
                answer({"ok": True})
            elif command == "kill":
                app.proc.send_signal(signal.SIGKILL)
                app.proc.wait(timeout=60)
                wait_for(lambda: not app.window_exists(MAIN_CLASS), 30, "vellomar.exe's window to go")
                answer({"ok": True})
            elif command == "start":
                started = time.time()
                app.start()
                answer({"ok": True, "started": started * 1000, "ticked": time.time() * 1000})
            else:
                answer({"ok": False, "error": f"unknown request {command!r}"})
        except AssertionError as e:
            answer({"ok": False, "error": str(e)})


def main(checks):
    kind = sys.argv[1] if len(sys.argv) > 1 else "chromium"
    wine = Wine()
    scratch = scenario_dir(f"browser_chain_{kind}")
    folder = user_home() / "AppData" / "Local" / "Programs" / "Vellomar"
    install(wine, folder)
    script, pids = host_script(wine, scratch, folder)
    node = None
    try:
        with Vellomar(wine, scratch, program=folder / "vellomar.exe", work=scratch) as app:
            app.start()
            node = subprocess.Popen(
                ["node", str(NODE_SCRIPT), "--browser", kind, "--host", str(script),
                 "--home", str(folder), "--pids", str(pids), "--scale", str(SCALE),
                 "--work", str(scratch / "browser")],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, start_new_session=True)

            def answer(reply):
                node.stdin.write(json.dumps(reply) + "\n")
                node.stdin.flush()

            # A browser's side that hangs is ended, so that the cleanup below still runs.
            watchdog = threading.Timer(NODE_TIMEOUT, lambda: os.killpg(node.pid, signal.SIGKILL))
            watchdog.start()
            try:
                serve(node, app, answer)
                code = node.wait(timeout=60)
            finally:
                watchdog.cancel()
            checks.equal(code, 0, f"the chain's scenarios in {kind} pass")
    finally:
        if node and node.poll() is None:
            os.killpg(node.pid, signal.SIGKILL)
            node.wait(timeout=60)
        # A browser that the browser's side could not close (puppeteer starts each in a
        # process group of its own) is found by its profile, in this scenario's folder.
        try:
            wait_for(lambda: not processes_naming(scratch / "browser"), 15, "the browsers to end")
        except AssertionError:
            pass
        strays = processes_naming(scratch / "browser")
        for pid in strays:
            os.kill(pid, signal.SIGKILL)
        checks.equal(strays, [], "every browser ended")
        # A host that outlived its browser is ended; the test fails for it.
        try:
            wait_for(lambda: not alive_hosts(pids), 15, "the hosts to end with their browser")
        except AssertionError:
            pass
        left = alive_hosts(pids)
        for pid in left:
            os.kill(pid, signal.SIGKILL)
        checks.equal(left, [], "every host ended with its browser")
        err = scratch / "host.err"
        if err.exists() and err.stat().st_size:
            print(f"--- hosts' stderr ---\n{err.read_text(errors='replace')}")
        uninstall(wine, folder)


if __name__ == "__main__":
    run_scenario(main)
