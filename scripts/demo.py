#!/usr/bin/env python3
"""A short show of Vellomar at work, for scripts/run: fake browser windows open next to the
running program and each thing it does is told in plain words, as its log reports it.

    demo.py [--exit] FOLDER FAKEBROWSER [SCREENSHOT]

FOLDER is the program's folder (its log and lists); FAKEBROWSER our fake browser program, which
runs as IEXPLORE.EXE from FOLDER/demo. Wine comes from the environment (WINEPREFIX, DISPLAY,
VELLOMAR_WINE). With SCREENSHOT, the screen is saved there once everything has happened.
Afterwards it goes on telling what the log reports, until it is stopped; with --exit it ends
there, with exit code 0 when all four things happened within the time given, 1 otherwise.
"""
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

DEADLINE_S = 30
PAGE, PRIZE, ADVERT, SNEAKY = "Daily news", "Win a prize", "Cheap flights advert", "Sneaky offer"
EVENT = re.compile(r"^(?P<what>.*?) ?(?:BrowserWnd )?Wnd\[[0-9A-Fa-f]+\] .*?Title\[(?P<title>.*)\] URL\[(?P<url>.*)\]$")


class Log:
    """Reads the lines the program appended to its log since the demo began."""

    def __init__(self, path):
        self.path = path
        self.offset = path.stat().st_size if path.exists() else 0
        self.partial = b""

    def new_events(self):
        if not self.path.exists():
            return []
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        self.offset += len(data)
        lines = (self.partial + data).split(b"\r\n")
        self.partial = lines.pop()
        events = []
        for raw in lines:
            # "hh:mm:ss  stamp text": the time, the stamp, then the event.
            parts = raw.decode("latin-1")[10:].split(" ", 1)
            match = EVENT.match(parts[1]) if len(parts) == 2 else None
            if match:
                events.append((match["what"], match["title"], match["url"]))
        return events


def say(text):
    print(f"[demo] {text}", flush=True)


class Demo:
    def __init__(self, folder, fakebrowser):
        self.folder = Path(folder).resolve()
        self.work = self.folder / "demo"
        self.work.mkdir(exist_ok=True)
        self.exe = self.work / "IEXPLORE.EXE"
        self.exe_source = Path(fakebrowser).resolve()
        shutil.copy(fakebrowser, self.exe)
        self.wine = os.environ.get("VELLOMAR_WINE") or shutil.which("wine64") or "/usr/lib/wine/wine64"
        self.log = Log(self.folder / "vellomar.LOG")
        self.started = {}
        self.done = set()
        self.sneaky_learned = False

    def browser(self, name, title, url, *args):
        out = open(self.work / f"{name}.out", "ab")
        self.started[name] = subprocess.Popen([self.wine, str(self.exe), "--window", "ie", "--title", title,
                                               "--url", url, *args], cwd=self.work, stdin=subprocess.DEVNULL,
                                              stdout=out, stderr=out)
        out.close()

    def tell(self, what, title, url):
        """Says what a log event means; notes which of the four things have happened."""
        if what == "Send Alt-F4 To":
            if title == SNEAKY and self.sneaky_learned:
                say(f"closed '{title}' as soon as it opened again: it is on the Close It list now")
                self.done.add("learned")
            else:
                say(f"closed pop-up '{title}' ({url})")
                self.done.add({PRIZE: "prize", ADVERT: "advert"}.get(title, title))
        elif what == "!!-->>CloseBrwsWind":
            say(f"learned '{title}' into Close It (it was closed within seconds of opening)")
            if title == SNEAKY:
                self.sneaky_learned = True
                say(f"opening '{SNEAKY}' again...")
                self.browser("sneaky-again", SNEAKY, "http://offers.example/sneaky", "--rect", "60,60,760,560")
        elif what == "+TheyWereBrowsed":
            say(f"left '{title}' open: a normal page, noted in They Were Browsed")
            if title == PAGE:
                self.done.add("page")
        elif what == "!!-->>CloseBrwsWindStart":
            say(f"saw '{title}' go")

    def wait_watching(self):
        """Waits for the program's first tick: windows that are open before it are the user's
        own, and are never closed."""
        winmsg = self.exe_source.with_name("winmsg.exe")
        out = self.work / "caption.out"
        deadline = time.monotonic() + DEADLINE_S
        while time.monotonic() < deadline:
            out.unlink(missing_ok=True)
            subprocess.run([self.wine, str(winmsg), out.name, "TFormBrantor", "text"], cwd=self.work,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=60)
            # The hidden main window's caption shows "===N" from the first tick on.
            if out.exists() and out.read_text(encoding="latin-1").startswith("==="):
                return True
            time.sleep(0.1)
        say(f"Vellomar did not start watching within {DEADLINE_S} s")
        return False

    def run(self):
        if not self.wait_watching():
            return False
        say(f"a normal page '{PAGE}', a pop-up without an address bar '{PRIZE}', a narrow '{ADVERT}', "
            f"and '{SNEAKY}', which the user closes at once")
        self.browser("page", PAGE, "http://news.example/", "--rect", "120,60,800,600")
        self.browser("prize", PRIZE, "http://prizes.example/win", "--bar", "hidden", "--rect", "300,200,500,350")
        self.browser("advert", ADVERT, "http://ads.example/flights", "--rect", "900,80,180,420")
        # Closed by the "user" one and a half seconds after it opens.
        self.browser("sneaky", SNEAKY, "http://offers.example/sneaky", "--rect", "60,60,760,560", "--ttl", "1500")
        wanted = {"page", "prize", "advert", "learned"}
        deadline = time.monotonic() + DEADLINE_S
        while not wanted <= self.done and time.monotonic() < deadline:
            for event in self.log.new_events():
                self.tell(*event)
            time.sleep(0.1)
        missing = wanted - self.done
        if missing:
            say(f"not seen within {DEADLINE_S} s: {', '.join(sorted(missing))}")
            return False
        say("all four happened")
        return True


def screenshot(path):
    result = subprocess.run(["import", "-window", "root", str(path)], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    if result.returncode == 0 and Path(path).exists():
        say(f"screenshot of the virtual display: {path}")
    else:
        say("could not take a screenshot")


def main():
    args = sys.argv[1:]
    then_exit = args[:1] == ["--exit"]
    args = args[1:] if then_exit else args
    if len(args) not in (2, 3):
        sys.exit(__doc__)
    demo = Demo(args[0], args[1])
    ok = demo.run()
    if len(args) == 3:
        screenshot(args[2])
    folder = Path(args[0]).resolve()
    say(f"the lists: {folder}/closeit.pps, allowit.pps, closed.pps, browsed.pps; the log: {folder}/vellomar.LOG")
    if then_exit:
        return 0 if ok else 1
    while True:
        for event in demo.log.new_events():
            demo.tell(*event)
        time.sleep(0.2)


if __name__ == "__main__":
    sys.exit(main())
