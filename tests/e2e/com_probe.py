#!/usr/bin/env python3
"""What a browser process killed while its accessible object is held costs the client under
Wine, measured with comprobe.exe, which has none of Vellomar's code: it connects to a fake
browser's window the way any screen reader does, from a thread of its own, and lets go again.

    com_probe.py [ROUNDS]     (inside a Wine environment set up by wine_env.py)

Rounds with a browser that ends by itself come first, then rounds whose browser is killed while
the root object is held, while a call is in flight, and while the root's children are held as
objects of their own too (as a walk of the tree holds them). Prints the growth of the probe's
handles (its entries in the system's handle table), open Linux files and threads per round of
each kind, each taken once Wine's thread pool has let its idle workers go. The soak allows the
program that share for each browser it saw killed mid-read.
"""
import os
import sys
import time

from fake_browser import TEST_BIN, FakeBrowser
from wine_env import Wine, scenario_dir, wait_for

ROUNDS = 8
WARM_UP = 2
LIVE_TTL_MS = 1500
POOL_IDLE_S = 7


class ComProbe:
    def __init__(self, wine, folder):
        self.wine, self.folder = wine, folder
        self.name = "comprobe"
        for old in folder.glob(f"{self.name}.*"):
            old.unlink()
        self.proc = wine.start([str(TEST_BIN / "comprobe.exe"), self.name], cwd=folder)
        self.serial = 0

    def command(self, text):
        self.serial += 1
        path = self.folder / f"{self.name}.{self.serial}"
        staged = self.folder / f"{self.name}.staged"
        staged.write_text(text + "\n")
        os.replace(staged, path)
        done = self.folder / f"{self.name}.{self.serial}.done"

        def answered():
            if done.exists():
                return True
            if self.proc.poll() is not None:
                raise AssertionError(f"comprobe ended with {self.proc.returncode}")
            return False

        wait_for(answered, 60, f"comprobe's answer to {text}", interval=0.05)
        answer = done.read_text().strip()
        if answer.split(" ", 1)[0] != "ok":
            raise AssertionError(f"comprobe: {text}: {answer}")
        return answer

    def figures(self):
        out = self.folder / "comprobe-procstat.out"
        out.unlink(missing_ok=True)
        rc = self.wine.run([str(TEST_BIN / "procstat.exe"), out.name, "comprobe.exe"],
                           cwd=self.folder, timeout=60)
        if rc != 0 or not out.exists():
            raise AssertionError(f"procstat could not read comprobe.exe ({rc})")
        values = dict(f.split("=", 1) for f in out.read_text().split())
        fds = f"/proc/{self.proc.pid}/fd"
        kinds = {}
        for name in os.listdir(fds):
            try:
                target = os.readlink(f"{fds}/{name}")
            except OSError:
                continue
            kind = target.split(":[", 1)[0] if ":[" in target else "path"
            kinds[kind] = kinds.get(kind, 0) + 1
        return {"handles": max(int(values.get("table", 0)), int(values["handles"])),
                "files": sum(kinds.values()),
                "threads": len(os.listdir(f"/proc/{self.proc.pid}/task")), "kinds": kinds}

    def round(self, n, killed, busy=False, children=False):
        """killed: the browser is killed while the object is held; busy: with a call in flight;
        children: the root's children are held as objects of their own too. The objects held."""
        args = ["--window", "chrome", "--a11y", "chrome", "--rect", "20,20,900,700", "--title",
                f"Probe {n}", "--url", "probe.example/page"]
        if not killed:
            args += ["--ttl", str(LIVE_TTL_MS)]
        fake = FakeBrowser(self.wine, self.folder, "CHROME.EXE", f"probe{n}", args)
        fake.wait_ready()
        how = "busy" if busy else "children" if children else "connect"
        answer = self.command(f"{how} {fake.wnd('w0'):X}")
        if killed:
            time.sleep(0.1 if busy else 0)
            fake.kill()
        self.command("release")
        fake.proc.wait(timeout=60)
        return int(answer.split(" ")[1]) if children else 1

    def quit(self):
        self.command("quit")
        self.proc.wait(timeout=60)


def growth(before, after, rounds):
    share = {k: (after[k] - before[k]) / rounds for k in ("handles", "files", "threads")}
    kinds = set(before["kinds"]) | set(after["kinds"])
    share["kinds"] = {k: after["kinds"].get(k, 0) - before["kinds"].get(k, 0) for k in sorted(kinds)
                      if after["kinds"].get(k, 0) != before["kinds"].get(k, 0)}
    return share


def measure(wine, folder, rounds=ROUNDS):
    """Per round: the probe's growth with browsers that end by themselves, with browsers killed
    while their object is held, with a call in flight, and while the children are held too;
    and the objects held in the last kind."""
    probe = ComProbe(wine, folder)

    def settled():
        # Wine's thread pool lets an idle worker go after 5 s: the figures without it.
        time.sleep(POOL_IDLE_S)
        return probe.figures()

    try:
        n = 0
        for _ in range(WARM_UP):
            n += 1
            probe.round(n, killed=False)
        start = settled()
        for _ in range(rounds):
            n += 1
            probe.round(n, killed=False)
        lived = settled()
        for _ in range(rounds):
            n += 1
            probe.round(n, killed=True)
        killed = settled()
        for _ in range(rounds):
            n += 1
            probe.round(n, killed=True, busy=True)
        busy = settled()
        held = 0
        for _ in range(rounds):
            n += 1
            held += probe.round(n, killed=True, children=True)
        deep = settled()
        probe.quit()
    finally:
        if probe.proc.poll() is None:
            probe.proc.kill()
            probe.proc.wait(timeout=30)
    return (growth(start, lived, rounds), growth(lived, killed, rounds),
            growth(killed, busy, rounds), growth(busy, deep, rounds), held / rounds)


def describe(share):
    return (f"handles {share['handles']:+.2f}, files {share['files']:+.2f}, "
            f"threads {share['threads']:+.2f} ({share['kinds'] or 'no kind grew'})")


if __name__ == "__main__":
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else ROUNDS
    lived, killed, busy, deep, held = measure(Wine(), scenario_dir("com-probe"), rounds)
    print(f"per browser that ended by itself: {describe(lived)}")
    print(f"per browser killed while its object was held: {describe(killed)}")
    print(f"per browser killed with a call in flight: {describe(busy)}")
    print(f"per browser killed while {held:.0f} of its objects were held: {describe(deep)}")
