#!/usr/bin/env python3
"""Pictures of the x64 installer's and uninstaller's windows in each of its languages, at 96 and
192 DPI, as OUT/installer-<tag>-<dpi>-<n>-<page>.png: the first page, the folder page, the
finish page, the uninstaller's first page and its question about the lists. Each language runs
in its locale (see package_language.py); the installer really installs into the prefix and the
uninstaller removes it again. Used by scripts/package-screenshots, which sets the environment.

    package_screenshots.py OUT [TAG...]
"""
import subprocess
import sys
from pathlib import Path

from package_files import dist_file
from package_install import UNINSTALL_KEY, Registry, user_home
from package_language import Windows, locale_env
from wine_env import Wine, scenario_dir, wait_for

WM_COMMAND, ID_NEXT, IDYES = 0x111, 1, 6
LANGUAGES = (("en", "en_US"), ("de", "de_DE"), ("fr", "fr_FR"), ("es", "es_ES"), ("it", "it_IT"),
             ("pt-BR", "pt_BR"), ("ru", "ru_RU"), ("zh-Hans", "zh_CN"), ("ja", "ja_JP"))
DPIS = (96, 192)


class Shots:
    def __init__(self, wine, folder, out):
        self.wine, self.windows, self.out = wine, Windows(wine, folder), out

    def caption(self):
        """The installer's (or uninstaller's) window, by its class: the prefix has no other."""
        return self.windows.winmsg("#32770", "text")

    def shoot(self, target, name):
        left, top, right, bottom = (int(v) for v in self.windows.winmsg(target, "winrect").split())
        path = self.out / f"{name}.png"
        subprocess.run(["import", "-window", "root", "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                        "+repage", str(path)], env={"DISPLAY": self.wine.env["DISPLAY"], "PATH": "/usr/bin:/bin"},
                       check=True, timeout=60)
        print(path)

    def buttons(self, target):
        return [b for b in self.windows.texts(target, "Button") if b]

    def next_page(self, target, what, condition):
        """Presses Next (Install, Uninstall) and waits for the page that condition() tells."""
        self.windows.winmsg(target, "post", WM_COMMAND, ID_NEXT, 0)
        return wait_for(condition, 120, what)


def language(shots, registry, setup, tag, locale, dpi, folder, scratch):
    local = Wine()
    local.env.update(locale_env(locale))
    local.env["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"
    shots.wine.set_dpi(dpi)
    name = f"installer-{tag}-{dpi}"
    installer = local.start([str(setup)], cwd=scratch)
    try:
        window = wait_for(lambda: shots.caption() is not None and "#32770", 120, "the installer")
        inner = f"{window}>#32770"
        # The folder page is the first with Back; the finish page, after the install, has its
        # two boxes and no folder field.
        wait_for(lambda: shots.windows.texts(inner, "Static"), 60, "the first page")
        shots.shoot(window, f"{name}-1-components")
        shots.next_page(window, "the folder page", lambda: len(shots.buttons(window)) == 3)
        shots.shoot(window, f"{name}-2-directory")
        shots.next_page(window, "the finish page",
                        lambda: (folder / "uninstall.exe").exists() and len(shots.buttons(inner)) == 2
                        and not shots.windows.texts(inner, "Edit"))
        shots.shoot(window, f"{name}-3-finish")
    finally:
        # Finish would start the program ("Run Vellomar now" is ticked).
        installer.kill()
        installer.wait(timeout=60)
    uninstaller = local.start([str(folder / "uninstall.exe")], cwd=scratch)
    # By its class alone: a caption in another script than Latin cannot be asked for here.
    window = wait_for(lambda: shots.caption() is not None and "#32770", 120, "the uninstaller")
    wait_for(lambda: shots.windows.texts(f"{window}>#32770", "Static"), 60, "the uninstaller's page")
    shots.shoot(window, f"{name}-4-uninstall")

    def question():
        # The first window of its class once it is there, in front; it names the list files.
        return window if any("closeit.pps" in t for t in shots.windows.texts(window, "Static")) else None

    box = shots.next_page(window, "the question about the lists", question)
    shots.shoot(box, f"{name}-5-question")
    shots.windows.winmsg(box, "post", WM_COMMAND, IDYES, 0)
    wait_for(lambda: registry.values(UNINSTALL_KEY) is None and not folder.exists(), 120, "the uninstall")

    def closed():
        if shots.caption() is None:
            return True
        shots.windows.winmsg(window, "post", WM_COMMAND, ID_NEXT, 0)  # Close, on its last page
        return False

    wait_for(closed, 60, "the uninstaller to close")
    uninstaller.wait(timeout=60)


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "build/screenshots/lang").resolve()
    wanted = sys.argv[2:]
    out.mkdir(parents=True, exist_ok=True)
    wine = Wine()
    scratch = scenario_dir("package_screenshots")
    shots = Shots(wine, scratch, out)
    registry = Registry(wine, scratch)
    folder = user_home() / "AppData" / "Local" / "Programs" / "Vellomar"
    setup = dist_file("x64", "setup.exe")
    try:
        for tag, locale in LANGUAGES:
            if wanted and tag not in wanted:
                continue
            for dpi in DPIS:
                language(shots, registry, setup, tag, locale, dpi, folder, scratch)
    finally:
        wine.set_dpi(96)


if __name__ == "__main__":
    main()
