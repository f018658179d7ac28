#!/usr/bin/env python3
"""The machine-wide package from dist/ under Wine, as an administrator or Group Policy deploys
it: `msiexec /i ... /qn` installs into Program Files with the Start-menu entry, the start at
sign-in for every user and the extension's host under HKEY_LOCAL_MACHINE; the installed program
closes a pop-up and keeps its lists and log in the user's %APPDATA%\\Vellomar and its settings
under the user's key, though the machine's key may be written here; an upgrade (the same files
packed again with a higher version) replaces the product and keeps the lists and settings; and
`msiexec /x ... /qn` removes everything it installed and leaves the user's files.
VELLOMAR_PACKAGE_ARCH says which package, x64 (the default) or x86; the x86 one is installed by
Wine's 32-bit msiexec into "Program Files (x86)", and it and its program see the 32-bit view of
the machine's registry. Everything under Wine runs as one user who is an administrator: what a
standard user may not do is not tested here."""
import os
import shutil
import subprocess
import time

from fake_browser import Fakes, run_scenario
from package_files import LANGUAGE_FILES, SOURCE_DIR, dist_msi, product_version
from package_install import POPUP, Registry, press_options_ok, user_home
from vellomar_app import IDM_EXIT, WM_COMMAND, Vellomar
from wine_env import PREFIX, SETTINGS_KEY, Wine, scenario_dir, wait_for

MACHINE_RUN_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Run"
USER_RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
USER_SETTINGS_KEY = r"HKCU\Software\Quarnel\Vellomar"
MACHINE_UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
INSTALLED = ("vellomar.exe", "vellomar-host.exe", "com.quarnel.vellomar.json",
             "com.quarnel.vellomar.firefox.json", "guide.html", "LICENSE.txt", "vellomar.machine",
             *LANGUAGE_FILES)
TAB_HOST_KEYS = {
    r"HKLM\Software\Google\Chrome\NativeMessagingHosts\com.quarnel.vellomar": "com.quarnel.vellomar.json",
    r"HKLM\Software\Microsoft\Edge\NativeMessagingHosts\com.quarnel.vellomar": "com.quarnel.vellomar.json",
    r"HKLM\Software\Mozilla\NativeMessagingHosts\com.quarnel.vellomar": "com.quarnel.vellomar.firefox.json",
}


def windows_path(path):
    """A Linux path as Wine's drive Z: names it, for msiexec's arguments (a leading '/' would
    read as a switch)."""
    return "Z:" + str(path).replace("/", "\\")


def product_code(msi):
    """The package's ProductCode, read with msitools' msiinfo."""
    table = subprocess.run(["msiinfo", "export", str(msi), "Property"], check=True,
                           capture_output=True, text=True).stdout
    for line in table.splitlines():
        name, _, value = line.rstrip("\r").partition("\t")
        if name == "ProductCode":
            return value
    raise AssertionError(f"{msi.name} has no ProductCode")


def higher_version(version):
    parts = [int(p) for p in version.split(".")]
    parts[3] += 1
    return ".".join(map(str, parts))


def msiexec(wine, scratch, action, package):
    """msiexec's exit code for /i or /x of the package, quiet, with its log in the scratch
    folder as msiexec-<action>-<package>.log."""
    log = scratch / f"msiexec-{action.strip('/')}-{package.stem}.log"
    return wine.run(["msiexec", action, windows_path(package), "/qn", "/l*v", windows_path(log)],
                    cwd=scratch, timeout=300)


def logged_folder(scratch, action, package, name):
    """A folder property as msiexec resolved it, from its log, as a path in the prefix."""
    log = scratch / f"msiexec-{action.strip('/')}-{package.stem}.log"
    prefix = f"Property(S): {name} = "
    data = log.read_bytes()
    text = data.decode("utf-16") if data[:2] == b"\xff\xfe" else data.decode("latin-1")
    for line in text.splitlines():
        if line.startswith(prefix):
            path = line[len(prefix):].strip()
            if not path.lower().startswith("c:\\"):
                raise AssertionError(f"{name} is {path!r}, not on drive C:")
            return PREFIX / "drive_c" / path[3:].replace("\\", "/").rstrip("/")
    raise AssertionError(f"{log.name} names no {name}")


def main(checks):
    arch = os.environ.get("VELLOMAR_PACKAGE_ARCH", "x64")
    wine = Wine()
    # No menu entries for the host's desktop from the shortcut the package makes.
    wine.env["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"
    scratch = scenario_dir("package_msi")
    registry = Registry(wine, scratch)
    msi = dist_msi(arch)
    version = product_version()

    program_files = "Program Files" if arch == "x64" else "Program Files (x86)"
    folder = PREFIX / "drive_c" / program_files / "Vellomar"
    windows_exe = rf"C:\{program_files}\Vellomar\vellomar.exe"
    data = user_home() / "AppData" / "Roaming" / "Vellomar"

    # The same files packed again with a higher version, as the next release would be.
    upgrade = scratch / f"Vellomar-{higher_version(version)}-{arch}.msi"
    started = time.monotonic()
    built = subprocess.run([str(SOURCE_DIR / "scripts" / "package-msi"), arch, higher_version(version),
                            str(SOURCE_DIR / "build" / "package" / arch / "Vellomar"), str(upgrade)],
                           cwd=SOURCE_DIR, capture_output=True, text=True)
    if built.returncode != 0:
        raise AssertionError(f"scripts/package-msi failed:\n{built.stdout}{built.stderr}")
    print(f"the upgrade package took {time.monotonic() - started:.1f} s to build")

    # A clean machine: nothing left from an earlier run in the reused prefix.
    for package in (upgrade, msi):
        msiexec(wine, scratch, "/x", package)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.rmtree(data, ignore_errors=True)
    registry.delete(USER_SETTINGS_KEY)
    registry.delete(SETTINGS_KEY, "SwitchSmart")
    registry.delete(USER_RUN_KEY, "Vellomar")

    started = time.monotonic()
    checks.equal(msiexec(wine, scratch, "/i", msi), 0, "msiexec /i ... /qn succeeds")
    print(f"the quiet install took {time.monotonic() - started:.1f} s")
    # Windows takes the menu of all users for a package installed per machine; Wine's
    # installer names the user's own: the entry is looked for where the install put it.
    shortcut = logged_folder(scratch, "/i", msi, "ProgramMenuFolder") / "Vellomar.lnk"
    for name in INSTALLED:
        checks.check((folder / name).is_file(), f"{name} is installed in {program_files}\\Vellomar")
    checks.check(shortcut.is_file(), "the Start-menu entry is made for every user")
    run_value = (registry.values(MACHINE_RUN_KEY) or {}).get("Vellomar", "")
    checks.check(run_value.startswith('"') and run_value.endswith('"')
                 and run_value[1:-1].lower() == windows_exe.lower(),
                 "the machine's Run key starts the program for every user, quoted", f"got {run_value!r}")
    for key, manifest in TAB_HOST_KEYS.items():
        checks.equal(((registry.values(key) or {}).get("") or "").lower(),
                     (windows_exe[:-len("vellomar.exe")] + manifest).lower(),
                     f"{key} names the extension host's manifest")
    entry = registry.values(rf"{MACHINE_UNINSTALL_KEY}\{product_code(msi)}") or {}
    checks.equal(entry.get("DisplayVersion"), version, "Programs and Features shows the version")

    with Fakes(wine, scratch) as fakes:
        # The installed program closes a pop-up and keeps the record in the user's folder.
        with Vellomar(wine, scratch, program=folder / "vellomar.exe", home=data) as app:
            app.start()
            popup = fakes.start("IEXPLORE.EXE", "popup", "--window", "ie", "--title",
                                f"{POPUP[0]} - Microsoft Internet Explorer", "--url", POPUP[1],
                                "--rect", "100,100,200,300").wait_ready()
            wait_for(lambda: not popup.running(), 60, "the installed program to close the pop-up")
            wait_for(lambda: app.records("closed.pps"), 30, "closed.pps in the user's folder")
            checks.equal(app.records("closed.pps"), [(*POPUP, 1)], "They Were Closed holds the pop-up")
            checks.check((data / "vellomar.LOG").is_file(), "the log is in the user's folder")
            # The settings go to the user's key, though this user may write the machine's.
            press_options_ok(app, choose_shift=True)
            checks.equal((registry.values(USER_SETTINGS_KEY) or {}).get("SwitchSmart"), 2,
                         "OK stores \"Hold Down Shift\" under the user's key")
            checks.check("SwitchSmart" not in (registry.values(SETTINGS_KEY) or {}),
                         "and nothing under the machine's")
            # Options showed Auto Start ticked by the machine's entry: OK keeps that entry and
            # adds no second start under the user's key.
            checks.equal((registry.values(MACHINE_RUN_KEY) or {}).get("Vellomar"), run_value,
                         "OK keeps the machine's start at sign-in")
            checks.check("Vellomar" not in (registry.values(USER_RUN_KEY) or {}),
                         "and adds none of the user's")
            app.post(WM_COMMAND, IDM_EXIT, 0)
            checks.equal(app.wait_exit(), 0, "Exit ends the program")
    checks.equal(sorted(p.name for p in folder.iterdir()), sorted(INSTALLED),
                 "nothing of the user's is written beside the program")

    # The upgrade replaces the product and keeps what the user made.
    started = time.monotonic()
    checks.equal(msiexec(wine, scratch, "/i", upgrade), 0, "the upgrade installs quietly")
    print(f"the upgrade took {time.monotonic() - started:.1f} s")
    checks.check(registry.values(rf"{MACHINE_UNINSTALL_KEY}\{product_code(msi)}") is None,
                 "the upgrade removed the older version's product")
    entry = registry.values(rf"{MACHINE_UNINSTALL_KEY}\{product_code(upgrade)}") or {}
    checks.equal(entry.get("DisplayVersion"), higher_version(version), "the newer version is installed")
    for name in INSTALLED:
        checks.check((folder / name).is_file(), f"{name} is there after the upgrade")
    checks.check(shortcut.is_file(), "the Start-menu entry is there after the upgrade")
    checks.equal((registry.values(MACHINE_RUN_KEY) or {}).get("Vellomar"), run_value,
                 "the start at sign-in is there after the upgrade")
    restarted = Vellomar(wine, scratch, program=folder / "vellomar.exe", home=data)
    checks.equal(restarted.records("closed.pps"), [(*POPUP, 1)], "the upgrade keeps the lists")
    with restarted:
        restarted.start()
        # OK without a change stores what the dialog loaded: the user's choice, kept.
        press_options_ok(restarted, choose_shift=False)
        checks.equal((registry.values(USER_SETTINGS_KEY) or {}).get("SwitchSmart"), 2,
                     "the upgrade keeps the settings")
        restarted.post(WM_COMMAND, IDM_EXIT, 0)
        checks.equal(restarted.wait_exit(), 0, "Exit ends the upgraded program")

    # The uninstall removes what the package installed and leaves the user's files.
    started = time.monotonic()
    checks.equal(msiexec(wine, scratch, "/x", upgrade), 0, "msiexec /x ... /qn succeeds")
    print(f"the quiet uninstall took {time.monotonic() - started:.1f} s")
    checks.check(not folder.exists(), f"{program_files}\\Vellomar is removed",
                 f"left: {sorted(p.name for p in folder.iterdir()) if folder.exists() else []}")
    checks.check(not shortcut.exists(), "the Start-menu entry is removed")
    checks.check("Vellomar" not in (registry.values(MACHINE_RUN_KEY) or {}), "the start at sign-in is removed")
    for key in TAB_HOST_KEYS:
        checks.check(registry.values(key) is None, f"{key} is removed")
    checks.check(registry.values(rf"{MACHINE_UNINSTALL_KEY}\{product_code(upgrade)}") is None,
                 "Programs and Features no longer lists it")
    checks.equal(restarted.records("closed.pps"), [(*POPUP, 1)], "the user's lists stay")
    checks.check((data / "vellomar.LOG").is_file(), "the user's log stays")
    checks.equal((registry.values(USER_SETTINGS_KEY) or {}).get("SwitchSmart"), 2, "the user's settings stay")

    shutil.rmtree(data, ignore_errors=True)
    registry.delete(USER_SETTINGS_KEY)


if __name__ == "__main__":
    run_scenario(main)
