#!/usr/bin/env python3
"""The installer from dist/ under Wine, the way a user meets it: a silent install into the
user's own folder, the installed program closing a pop-up, the start at sign-in, settings that
survive a restart, an install over the running program that keeps the lists and settings, and
a silent uninstall that ends the program, removes what was installed and keeps the lists; and
an install over an installation keeps the user's choice about the start at sign-in.
VELLOMAR_PACKAGE_ARCH says which installer, x64 (the default) or x86; the x86 one runs under
Wine's 32-bit loader, and its program sees the 32-bit view of the machine's registry. Where
that loader runs emulated (VELLOMAR_E2E_EMULATED), only the first install and the silent
uninstall run: each installer, uninstaller and program start costs minutes there."""
import os
import re
import shutil

from fake_browser import Fakes, run_scenario
from package_files import LANGUAGE_FILES, dist_file, product_version
from vellomar_app import IDM_EXIT, MAIN_CLASS, OPTIONS_CLASS, WM_COMMAND, Vellomar
from wine_env import PREFIX, SETTINGS_KEY, Wine, scenario_dir, wait_for

IDM_OPTIONS = 1005
IDOK = 1
RB_SMART2 = 3002  # "Hold Down Shift"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
MACHINE_RUN_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Run"
USER_SETTINGS_KEY = r"HKCU\Software\Quarnel\Vellomar"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vellomar"
INSTALLED = ("vellomar.exe", "vellomar-host.exe", "com.quarnel.vellomar.json",
             "com.quarnel.vellomar.firefox.json", "guide.html", "LICENSE.txt", "uninstall.exe",
             *LANGUAGE_FILES)
# Where each browser finds the extension's host, and the manifest it names.
TAB_HOST_KEYS = {
    r"HKCU\Software\Google\Chrome\NativeMessagingHosts\com.quarnel.vellomar": "com.quarnel.vellomar.json",
    r"HKCU\Software\Microsoft\Edge\NativeMessagingHosts\com.quarnel.vellomar": "com.quarnel.vellomar.json",
    r"HKCU\Software\Mozilla\NativeMessagingHosts\com.quarnel.vellomar": "com.quarnel.vellomar.firefox.json",
}
LISTS = ("closeit.pps", "allowit.pps", "closed.pps", "browsed.pps")
UNINSTALL_VALUES = ("DisplayName", "DisplayVersion", "Publisher", "DisplayIcon", "InstallLocation",
                    "UninstallString", "QuietUninstallString", "EstimatedSize", "NoModify", "NoRepair")
POPUP = ("Win a prize", "http://prize.example/")
# The installer's Next (Uninstall, Close) button, and a message box's Yes.
ID_NEXT, ID_YES = 1, 6


def user_home():
    """The Wine user's profile folder; the prefix has one besides Public."""
    homes = [p for p in (PREFIX / "drive_c" / "users").iterdir()
             if p.name != "Public" and (p / "AppData" / "Local").is_dir()]
    if len(homes) != 1:
        raise AssertionError(f"cannot tell the Wine user's profile among {homes}")
    return homes[0]


class Registry:
    """Reads keys through `reg export`, which gives the values with their types."""

    def __init__(self, wine, scratch):
        self.wine = wine
        self.scratch = scratch

    def values(self, key):
        """The values of key as {name: str or int}; None when the key does not exist."""
        out = self.scratch / "export.reg"
        out.unlink(missing_ok=True)
        if self.wine.run(["reg", "export", key, out.name, "/y"], cwd=self.scratch, timeout=60) != 0:
            return None
        lines = out.read_bytes().decode("utf-16").splitlines()
        values, in_key = {}, False
        for line in lines:
            if line.startswith("["):
                if in_key:
                    break  # a subkey
                in_key = True
                continue
            m = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$', line)
            if not m:
                continue
            name = "" if m[1] == "@" else re.sub(r"\\(.)", r"\1", m[1][1:-1])
            data = m[2]
            if data.startswith('"'):
                values[name] = re.sub(r"\\(.)", r"\1", data[1:-1])
            elif data.startswith("dword:"):
                values[name] = int(data[6:], 16)
            else:
                values[name] = data
        return values

    def delete(self, key, value=None):
        """Deletes a key or one of its values; one that is not there is no error."""
        self.wine.run(["reg", "delete", key, *(["/v", value] if value else []), "/f"], timeout=60)


def stored_switch(registry):
    """The stored "SwitchSmart": from the machine's key when the program uses it, else the user's."""
    for key in (SETTINGS_KEY, USER_SETTINGS_KEY):
        values = registry.values(key) or {}
        if "SwitchSmart" in values:
            return values["SwitchSmart"]
    return None


def press_options_ok(app, choose_shift):
    """Opens Options from the tray menu, optionally picks "Hold Down Shift", and presses OK."""
    app.post(WM_COMMAND, IDM_OPTIONS, 0)
    wait_for(lambda: app.window_exists(OPTIONS_CLASS), 60, "the Options dialog")
    if choose_shift:
        app.post_to(OPTIONS_CLASS, WM_COMMAND, RB_SMART2, 0)
    app.post_to(OPTIONS_CLASS, WM_COMMAND, IDOK, 0)
    wait_for(lambda: not app.window_exists(OPTIONS_CLASS), 60, "the Options dialog to close")


def install_over_running(checks, wine, scratch, setup, registry, folder, run_value):
    """A restart reads the settings back; an install over the running program ends it as Exit
    does, keeps the lists and settings, leaves a copy elsewhere running and starts it again."""
    with Vellomar(wine, scratch, program=folder / "vellomar.exe") as app:
        app.start()
        press_options_ok(app, choose_shift=False)
        checks.equal(stored_switch(registry), 2, "the choice survives a restart")
        checks.check(run_value == (registry.values(RUN_KEY) or {}).get("Vellomar"),
                     "Options leaves the installer's sign-in entry alone")

        # A portable copy elsewhere runs beside it: not the installer's to end.
        (scratch / "portable").mkdir(exist_ok=True)
        portable = Vellomar(wine, scratch / "portable")
        portable.start(first_tick=False)
        wait_for(lambda: portable.proc.poll() is not None or (portable.home / "vellomar.LOG").exists(),
                 60, "the portable copy to start")

        # Installing again over the running program: it is ended as Exit does, the lists
        # and settings stay, and a silent update starts it again.
        checks.equal(wine.run([str(setup), "/S"], cwd=scratch, timeout=300), 0,
                     "the silent install over the running program succeeds")
        checks.equal(app.wait_exit(), 0, "the install ended the running program")
        checks.check(portable.proc.poll() is None, "and left the copy elsewhere running")
        portable.proc.kill()
        portable.proc.wait(timeout=60)
    checks.equal(Vellomar(wine, scratch, program=folder / "vellomar.exe").records("closed.pps"),
                 [(*POPUP, 1)], "the install over it keeps the list")
    checks.equal(stored_switch(registry), 2, "the install over it keeps the settings")


def main(checks):
    whole = not os.environ.get("VELLOMAR_E2E_EMULATED")
    wine = Wine()
    # No menu entries for the host's desktop from the shortcut the installer makes.
    wine.env["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"
    scratch = scenario_dir("package_install")
    registry = Registry(wine, scratch)
    setup = dist_file(os.environ.get("VELLOMAR_PACKAGE_ARCH", "x64"), "setup.exe")
    version = product_version()

    home = user_home()
    folder = home / "AppData" / "Local" / "Programs" / "Vellomar"
    shortcut = home / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Vellomar.lnk"
    windows_exe = rf"C:\users\{home.name}\AppData\Local\Programs\Vellomar\vellomar.exe"

    # A clean user: nothing left from an earlier run in the reused prefix.
    shutil.rmtree(folder, ignore_errors=True)
    shortcut.unlink(missing_ok=True)
    for key in (UNINSTALL_KEY, USER_SETTINGS_KEY, *TAB_HOST_KEYS):
        registry.delete(key)
    registry.delete(RUN_KEY, "Vellomar")
    registry.delete(SETTINGS_KEY, "SwitchSmart")

    # The silent install: the user's own folder, the shortcut, the sign-in entry, the uninstaller.
    checks.equal(wine.run([str(setup), "/S"], cwd=scratch, timeout=300), 0, "the silent install succeeds")
    for name in INSTALLED:
        checks.check((folder / name).is_file(), f"{name} is installed in the user's Programs folder")
    checks.check(shortcut.is_file(), "the Start-menu shortcut is made")
    run_value = (registry.values(RUN_KEY) or {}).get("Vellomar", "")
    checks.check(run_value.startswith('"') and run_value.endswith('"')
                 and run_value[1:-1].lower() == windows_exe.lower(),
                 "Start at sign-in holds the program's quoted path", f"got {run_value!r}")
    uninstall = registry.values(UNINSTALL_KEY) or {}
    checks.equal(sorted(name for name in UNINSTALL_VALUES if name not in uninstall), [],
                 "the Uninstall key lacks no value")
    checks.equal(uninstall.get("DisplayVersion"), version, "DisplayVersion is the program's version")
    checks.equal(uninstall.get("QuietUninstallString", "").lower(),
                 f'"{windows_exe[:-len("vellomar.exe")]}uninstall.exe" /s'.lower(),
                 "QuietUninstallString runs the uninstaller silently")
    checks.check(0 < uninstall.get("EstimatedSize", 0) < 4096, "EstimatedSize is in kilobytes",
                 f"got {uninstall.get('EstimatedSize')!r}")
    checks.check(registry.values(USER_SETTINGS_KEY) is not None, "the user's settings key is made")
    for key, manifest in TAB_HOST_KEYS.items():
        checks.equal(((registry.values(key) or {}).get("") or "").lower(),
                     (windows_exe[:-len("vellomar.exe")] + manifest).lower(),
                     f"{key} names the extension host's manifest")

    with Fakes(wine, scratch) as fakes:
        # The installed program closes a pop-up and records it beside itself.
        with Vellomar(wine, scratch, program=folder / "vellomar.exe") as app:
            app.start()
            popup = fakes.start("IEXPLORE.EXE", "popup", "--window", "ie", "--title",
                                f"{POPUP[0]} - Microsoft Internet Explorer", "--url", POPUP[1],
                                "--rect", "100,100,200,300").wait_ready()
            wait_for(lambda: not popup.running(), 60, "the installed program to close the pop-up")
            wait_for(lambda: app.records("closed.pps"), 30, "closed.pps beside the installed program")
            checks.equal(app.records("closed.pps"), [(*POPUP, 1)], "They Were Closed holds the pop-up")

            # Options -> OK stores the choice, and a restart reads it back: OK again without a
            # change stores what the dialog loaded.
            press_options_ok(app, choose_shift=True)
            checks.equal(stored_switch(registry), 2, "OK stores \"Hold Down Shift\"")
            app.post(WM_COMMAND, IDM_EXIT, 0)
            checks.equal(app.wait_exit(), 0, "Exit ends the program")
        restarted = Vellomar(wine, scratch, program=folder / "vellomar.exe")
        if whole:
            install_over_running(checks, wine, scratch, setup, registry, folder, run_value)
            wait_for(lambda: restarted.caption().startswith("==="), 60,
                     "the updated program to run again")

    # The silent uninstall ends the running program, removes the program, the shortcut, the
    # sign-in entry and the keys, and keeps the lists and the log. The uninstaller runs from a
    # copy of itself, so its end is awaited by its effects.
    checks.equal(wine.run([str(folder / "uninstall.exe"), "/S"], cwd=scratch, timeout=300), 0,
                 "the silent uninstall starts")
    wait_for(lambda: registry.values(UNINSTALL_KEY) is None and not (folder / "uninstall.exe").exists(),
             120, "the uninstaller to finish")
    checks.check(not restarted.window_exists(MAIN_CLASS), "the uninstall ended the program")
    for name in INSTALLED:
        checks.check(not (folder / name).exists(), f"{name} is removed")
    checks.check(not shortcut.exists(), "the Start-menu shortcut is removed")
    checks.check("Vellomar" not in (registry.values(RUN_KEY) or {}), "the sign-in entry is removed")
    checks.check(registry.values(USER_SETTINGS_KEY) is None, "the user's settings key is removed")
    for key in TAB_HOST_KEYS:
        checks.check(registry.values(key) is None, f"{key} is removed")
    for name in ("closed.pps", "vellomar.LOG"):
        checks.check((folder / name).is_file(), f"{name} is kept")
    checks.equal(restarted.records("closed.pps"), [(*POPUP, 1)], "the kept list still holds the pop-up")

    if whole:
        reinstalls(checks, wine, scratch, setup, registry, folder, restarted, windows_exe)
    registry.delete(SETTINGS_KEY, "SwitchSmart")
    shutil.rmtree(folder, ignore_errors=True)


def reinstalls(checks, wine, scratch, setup, registry, folder, restarted, windows_exe):
    # A new install finds the kept lists; one over an installation whose user turned the start
    # at sign-in off leaves it off.
    checks.equal(wine.run([str(setup), "/S"], cwd=scratch, timeout=300), 0, "the install after the uninstall")
    checks.equal(restarted.records("closed.pps"), [(*POPUP, 1)], "a new install keeps the kept list")
    registry.delete(RUN_KEY, "Vellomar")
    checks.equal(wine.run([str(setup), "/S"], cwd=scratch, timeout=300), 0, "the install over it")
    checks.check("Vellomar" not in (registry.values(RUN_KEY) or {}),
                 "an install over it keeps the start at sign-in off")
    # Uninstalling with "delete the lists": what saves and recovery leave beside the lists and
    # the log goes as well, so the folder goes and no deleted list can come back.
    leftovers = ("closeit.pps.tmp", "closeit.pps.4321.tmp", "browsed.pps.old", "closed.pps.damaged",
                 "closed.pps.damaged.2", "vellomar.LOG.1")
    for name in leftovers:
        (folder / name).write_bytes(b"left over")
    uninstaller = wine.start([str(folder / "uninstall.exe")], cwd=scratch)
    window = "#32770|Vellomar Uninstall "  # NSIS ends its caption with a blank
    wait_for(lambda: restarted.window_exists(window), 120, "the uninstaller's window")
    restarted.post_to(window, WM_COMMAND, ID_NEXT)

    def question():
        """The message box that asks, whichever caption Wine gives it."""
        for box in (window, window.rstrip(), "#32770"):
            if "Also delete" in (restarted.window_text(box, "Static") or ""):
                return box
        return None

    restarted.post_to(wait_for(question, 120, "the question about the lists"), WM_COMMAND, ID_YES)
    wait_for(lambda: registry.values(UNINSTALL_KEY) is None and not folder.exists(), 120,
             "the uninstall to remove the folder")
    checks.check(not folder.exists(), "the lists, their leftovers and the folder are gone")

    def closed():
        if not restarted.window_exists(window):
            return True
        restarted.post_to(window, WM_COMMAND, ID_NEXT)  # Close, on its last page
        return False

    wait_for(closed, 60, "the uninstaller to close")
    uninstaller.wait(timeout=60)

    # The machine's Run key already starts the program at this place (an administrator or an
    # earlier version put it there): a new install adds no second start in the user's key.
    wine.reg("add", MACHINE_RUN_KEY, "/v", "Vellomar", "/d", f'"{windows_exe}"', "/f")
    try:
        checks.equal(wine.run([str(setup), "/S"], cwd=scratch, timeout=300), 0,
                     "the install beside the machine's entry")
        checks.check("Vellomar" not in (registry.values(RUN_KEY) or {}),
                     "no second start at sign-in beside the machine's entry")
        wine.run([str(folder / "uninstall.exe"), "/S"], cwd=scratch, timeout=300)
        wait_for(lambda: registry.values(UNINSTALL_KEY) is None, 120, "the last uninstall to finish")
    finally:
        registry.delete(MACHINE_RUN_KEY, "Vellomar")


if __name__ == "__main__":
    run_scenario(main)
