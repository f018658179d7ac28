#!/usr/bin/env python3
"""The installer from dist/ under Wine in the display language: Wine takes Windows' display
language from the locale of its process (LC_ALL), for which a glibc locale must exist; each is
built here with localedef into the state folder (LOCPATH), so the machine needs none. The
installer's first page is read through its controls' texts: German for German, Spanish for
Spanish of Mexico (a language NSIS finds by its primary language), English for Swedish (no
installer language of its own). German is pictured at 96 and 192 DPI under
build/screenshots/lang/. A German uninstall then asks about the lists in German.
VELLOMAR_PACKAGE_ARCH says which installer, x64 (the default) or x86."""
import os
import shutil
import subprocess

import wine_env
from fake_browser import TEST_BIN, run_scenario
from package_check import lang_strings
from package_files import SOURCE_DIR, dist_file
from package_install import UNINSTALL_KEY, Registry, user_home
from wine_env import STATE, Wine, scenario_dir, wait_for

LOCALES = STATE / "locale"
SCREENSHOTS = SOURCE_DIR / "build" / "screenshots" / "lang"
WM_COMMAND, IDCANCEL, ID_NEXT, IDNO = 0x111, 2, 1, 7
# Locale, the installer's language file, and what its first page says: the caption (NSIS ends
# it with a blank), the header's title and the buttons, all from NSIS's language files.
CASES = (
    ("de_DE", "de", "Installation von Vellomar ", "Komponenten auswählen", ["&Weiter >", "Abbrechen"]),
    ("es_MX", "es", "Instalación de Vellomar ", "Selección de componentes", ["&Siguiente >", "Cancelar"]),
    ("sv_SE", "en", "Vellomar Setup ", "Choose Components", ["&Next >", "Cancel"]),
)
PICTURED = ("de_DE", (96, 192))


def locale_env(name):
    """The environment in which Wine's programs run in the locale name (e.g. de_DE)."""
    folder = LOCALES / f"{name}.UTF-8"
    if not folder.is_dir():
        LOCALES.mkdir(parents=True, exist_ok=True)
        made = subprocess.run(["localedef", "-i", name, "-f", "UTF-8", str(folder)], capture_output=True,
                              text=True, timeout=120)
        if not folder.is_dir():
            raise AssertionError(f"localedef could not make the locale {name} (Debian's locales package "
                                 f"has its sources): {made.stderr.strip()}")
    return {"LOCPATH": str(LOCALES), "LC_ALL": f"{name}.UTF-8", "LANG": f"{name}.UTF-8"}


class Windows:
    """Texts and places of the installer's windows, read by winmsg.exe, which writes UTF-8."""

    def __init__(self, wine, folder):
        self.wine, self.folder = wine, folder

    def winmsg(self, target, *args):
        out = self.folder / "winmsg.out"
        out.unlink(missing_ok=True)
        rc = self.wine.run([str(TEST_BIN / "winmsg.exe"), out.name, target, *map(str, args)],
                           cwd=self.folder, timeout=60)
        return out.read_bytes().decode("utf-8", errors="replace") if rc == 0 and out.exists() else None

    def texts(self, target, child_class):
        return (self.winmsg(target, "text", child_class) or "").splitlines()


def first_page(checks, wine, scratch, setup, case, dpi):
    locale, tag, caption, title, buttons = case
    _, ours = lang_strings(SOURCE_DIR / "packaging" / "lang" / f"{tag}.nsh")
    wine.set_dpi(dpi)
    local = Wine()
    local.env.update(locale_env(locale))
    windows = Windows(wine, scratch)
    installer = local.start([str(setup)], cwd=scratch)
    try:
        window = f"#32770|{caption}"
        wait_for(lambda: windows.winmsg(window, "text") is not None, 120,
                 f"the installer's window \"{caption}\" in {locale}")
        where = f"{locale} at {dpi} DPI"
        # The header and the buttons are the outer window's, our text the inner page's.
        wait_for(lambda: title in windows.texts(window, "Static"), 30, f"the header \"{title}\" ({where})")
        checks.equal([b for b in windows.texts(window, "Button") if b], buttons,
                     f"the first page's buttons are in its language ({where})")
        checks.check(ours["VM_COMPONENTS_TOP"] in windows.texts(f"{window}>#32770", "Static"),
                     f"the first page says our text of {tag}.nsh ({where})",
                     f"got {windows.texts(window + '>#32770', 'Static')}")
        rect = tuple(int(v) for v in windows.winmsg(window, "winrect").split())
        if locale == PICTURED[0]:
            SCREENSHOTS.mkdir(parents=True, exist_ok=True)
            left, top, right, bottom = rect
            subprocess.run(["import", "-window", "root", "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                            "+repage", str(SCREENSHOTS / f"installer-{tag}-{dpi}.png")],
                           env={**os.environ, "DISPLAY": wine.env["DISPLAY"]}, check=True, timeout=60)
        return rect
    finally:
        installer.kill()
        installer.wait(timeout=60)


def german_uninstall(checks, wine, scratch, setup):
    """A silent install and a German uninstall, which asks in German whether the lists go too."""
    german = Wine()
    german.env.update(locale_env("de_DE"))
    german.env["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"
    registry = Registry(wine, scratch)
    folder = user_home() / "AppData" / "Local" / "Programs" / "Vellomar"
    checks.equal(german.run([str(setup), "/S"], cwd=scratch, timeout=300), 0, "the silent install in German")
    _, ours = lang_strings(SOURCE_DIR / "packaging" / "lang" / "de.nsh")
    windows = Windows(wine, scratch)
    uninstaller = german.start([str(folder / "uninstall.exe")], cwd=scratch)
    window = "#32770|Deinstallation von Vellomar "
    wait_for(lambda: windows.winmsg(window, "text") is not None, 120, "the German uninstaller's window")
    windows.winmsg(window, "post", WM_COMMAND, ID_NEXT, 0)
    # The question's first line; the folder it names follows.
    asked = ours["VM_DELETE_LISTS_ASK"].split("$\\r$\\n")[0]

    def question():
        for box in (window, window.rstrip(), "#32770"):
            if any(line.startswith(asked) for line in windows.texts(box, "Static")):
                return box
        return None

    box = wait_for(question, 120, f"the question \"{asked}\"")
    checks.check(box, "the uninstaller asks about the lists in German")
    windows.winmsg(box, "post", WM_COMMAND, IDNO, 0)
    wait_for(lambda: registry.values(UNINSTALL_KEY) is None, 120, "the German uninstall to finish")

    def closed():
        if windows.winmsg(window, "text") is None:
            return True
        windows.winmsg(window, "post", WM_COMMAND, ID_NEXT, 0)  # Close, on its last page
        return False

    wait_for(closed, 60, "the uninstaller to close")
    uninstaller.wait(timeout=60)
    shutil.rmtree(folder, ignore_errors=True)


def main(checks):
    wine = Wine()
    scratch = scenario_dir("package_language")
    setup = dist_file(os.environ.get("VELLOMAR_PACKAGE_ARCH", "x64"), "setup.exe")
    try:
        sizes = {}
        for case in CASES:
            for dpi in PICTURED[1] if case[0] == PICTURED[0] else (96,):
                left, top, right, bottom = first_page(checks, wine, scratch, setup, case, dpi)
                sizes[(case[0], dpi)] = right - left
        # The installer scales with the screen rather than being stretched blurry or left small.
        checks.check(sizes[(PICTURED[0], 192)] >= 1.8 * sizes[(PICTURED[0], 96)],
                     "the installer's window is twice as wide at 192 DPI", f"widths {sizes}")
        wine.set_dpi(wine_env.DPI)
        german_uninstall(checks, wine, scratch, setup)
    finally:
        wine.set_dpi(wine_env.DPI)


if __name__ == "__main__":
    run_scenario(main)
