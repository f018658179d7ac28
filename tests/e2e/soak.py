#!/usr/bin/env python3
"""The real program under Wine for MINUTES against a churning desktop of fake browsers.

    soak.py [--todays] MINUTES

With --todays the desktop is one of today's browsers instead: fake Chrome and Firefox windows
with accessible trees, whose addresses the program reads on its worker threads. A pop-up opens
every second (narrow, or with a read-only address field), pages come and go with changing titles
and addresses, and every 20 s a browser process is killed while the program reads its window
(its window, gone within the quick-close seconds, is learned as a page the user closed). The
figures and checks are the same.

Every few hundred milliseconds a fake browser opens a window: a pop-up (narrow, or without a
visible address bar), a page with a pop-up of its own, a normal page whose title changes and which
goes after a while, a page the "user" closes within a second (which the program learns), the same
page once more (which the program then closes itself), an Opera window with documents. As real
browsers do, a few long-running browser processes open these windows, and each ends after a
number of them while a new one takes its place. One browser stops answering for a while. List
windows and the Options dialog are opened and closed now and then. At the end it checks, and
prints as figures: every pop-up closed, no normal page closed, no message box, the list files
complete, and the program's private bytes, USER and GDI objects, handles and windows at the start
and the end. The figures also go to soak-figures.txt in the soak's folder, and a sample of them
every 30 s to soak-samples.txt as it is taken, with the program's threads and its open files by
kind (Wine gives each thread four pipes). Exit code 0 when every check passed.
"""
import os
import random
import subprocess
import sys
import threading
import time

from fake_browser import TEST_BIN, BrowserFiles, FakeBrowser, run_scenario
from vellomar_app import OPTIONS_CLASS, SHOW_OPTIONS_MESSAGE, WM_CLOSE, WM_COMMAND, Vellomar
from wine_env import SETTINGS_KEY, STATE, Wine, scenario_dir, wait_for

EXES = ("IEXPLORE.EXE", "OPERA.EXE", "NETSCAPE.EXE")
TODAYS_EXES = (("CHROME.EXE", "chrome"), ("FIREFOX.EXE", "firefox"))
TODAYS_GAP_MS = (900, 1100)   # a pop-up every second
TODAYS_PERIOD_MS = (1500, 4000)
# A browser process killed while its window is read, this often (VELLOMAR_SOAK_KILL_EVERY
# seconds; 0: never, to see the program's figures without Wine's share of the killed ones).
KILL_EVERY_S = float(os.environ.get("VELLOMAR_SOAK_KILL_EVERY", "20"))
READER_IDLE_S = 35           # a worker of the address reader ends after 30 s without work
KILL_AFTER_MS = (0, 400)      # after its window appeared: during the first read
LIST_WINDOWS = ((1001, "Close It List"), (1002, "Allow It List"), (1003, "They Were Closed"),
                (1004, "They Were Browsed"))
MAX_LIVE = 14               # window sets at once; a loaded machine shows them slower anyway
HOSTS_PER_EXE = 2           # browser processes of each kind taking window sets
HOST_SETS = 25              # window sets a browser process shows before it is let go
HOST_QUIT_S = 60            # for a browser process let go to end once its windows are gone
SPAWN_GAP_MS = (200, 600)
# The program learns a page closed within MONITOR_TIMEOUT_S of its opening; a loaded machine may
# delay what it sees, hence a wide margin on both sides.
MONITOR_TIMEOUT_S = 10
FIRST_ADDRESS_WAIT_S = 3    # a window of today's browsers is judged without its first address
PAGE_TTL_MS = (15000, 30000)
QUICK_TTL_MS = (600, 1500)
AGAIN_AFTER_S = 1  # after the quick page went, so that the program has learned it
AGAIN_TTL_MS = 30000        # a learned page that was not closed goes by itself
CLOSE_DEADLINE_S = 60       # for a pop-up to be closed once the soak stops
UI_GAP_S = 8
SAMPLE_GAP_S = 30
HANG_AFTER_MS, HANG_FOR_MS = 20000, 20000
# Growth of the end over the start that still counts as noise. Memory may also grow with the
# lists: every closed or learned window adds a record.
NOISE = {"private": 4 << 20, "handles": 16, "files": 8, "windows": 0, "user": 16, "gdi": 16}
RECORD_BYTES = 1024
# Wine keeps the COM proxies of a browser process that was killed while the reader used them,
# with an event handle each (ole32's channel event), though they were released: its share of
# the handles' growth, per killed process. 200 reads of a living browser's field leave none.
KILLED_HANDLES = 16


class Window:
    def __init__(self, role, title, url, by_field=False):
        self.role = role          # popup, page, quick, again
        self.title = title
        self.url = url
        self.by_field = by_field  # a pop-up by its read-only address field alone
        self.wnd = None
        self.closed = False       # got WM_CLOSE
        self.destroyed = False


class Host:
    """A long-running fake browser process that shows the window sets it is asked for."""

    def __init__(self, wine, folder, exe, name):
        self.folder = folder
        self.exe = exe
        self.name = name
        for old in folder.glob(f"{name}.*"):
            old.unlink()
        self.fake = FakeBrowser(wine, folder, exe, name, ["--serve", name])
        self.sets = 0
        self.quit_asked = None

    def ask(self, name, args):
        """Asks for one window set; returns its stand-in for a fake browser."""
        self.sets += 1
        window_set = WindowSet(self, name)
        text = "".join(f"{a}\n" for a in ["--handles", window_set.handles_file.name, "--events",
                                           window_set.events_file.name, *args])
        staged = self.folder / f"{self.name}.staged"
        staged.write_text(text, encoding="latin-1")
        os.replace(staged, self.folder / f"{self.name}.{self.sets}")
        return window_set

    def running(self):
        return self.fake.running()

    def let_go(self):
        if self.quit_asked is None:
            (self.folder / f"{self.name}.quit").write_text("")
            self.quit_asked = time.monotonic()


class WindowSet(BrowserFiles):
    """The windows one request to a host showed, seen as a fake browser of their own."""

    def __init__(self, host, name):
        super().__init__(host.folder, name)
        self.host = host

    def running(self):
        return self.host.running()

    def kill(self):
        pass                      # its host is killed


class Browser:
    def __init__(self, fake, windows):
        self.fake = fake
        self.windows = windows    # in --window order: w0, w1, ...
        self.done = False

    def settle(self):
        """Reads handles and events; True once the process has ended or every window is gone."""
        if self.windows and self.windows[0].wnd is None and self.fake.handles_file.exists():
            for line in self.fake.handles_file.read_text(encoding="latin-1").splitlines():
                key, *fields = line.split(" ")
                if key.startswith("w") and "." not in key:
                    values = dict(f.split("=", 1) for f in fields)
                    self.windows[int(key[1:])].wnd = int(values["wnd"], 16)
        ended = not self.fake.running()
        events = set(self.fake.events())
        for w in self.windows:
            if w.wnd is not None:
                w.closed = f"close {w.wnd:X}" in events
                w.destroyed = f"destroy {w.wnd:X}" in events
        ended = ended or all(w.destroyed for w in self.windows)
        self.done = ended
        return ended


class Soak:
    def __init__(self, wine, folder, app, seconds, todays=False):
        self.wine, self.folder, self.app = wine, folder, app
        self.seconds = seconds
        self.todays = todays
        self.doomed = []          # (browser, its handles seen at, kill after) to kill
        self.killed = 0
        self.next_kill = time.monotonic() + KILL_EVERY_S
        self.rng = random.Random(1)
        self.serial = 0
        self.live = []
        self.all = []
        self.hosts = []           # every browser process started to take window sets
        self.again = []           # (when, title, url) of quick pages to open once more
        self.samples = []
        self.ui_counts = {"list windows": 0, "options": 0}
        self.ui_errors = []
        self.ui_retries = 0
        self.stop = threading.Event()
        self.wine_output = STATE / "wine-output.log"
        self.wine_output_start = self.wine_output.stat().st_size if self.wine_output.exists() else 0

    def wine_server_crashed(self):
        if not self.wine_output.exists():
            return False
        with open(self.wine_output, "rb") as f:
            f.seek(self.wine_output_start)
            text = f.read()
        # Wine says the first when no core is written, the second to the next program after a
        # core was.
        return b"wineserver crashed" in text or b"wine server seems to have crashed" in text

    # --- the desktop ---
    def host_for(self, exe):
        taking = [h for h in self.hosts
                  if h.exe == exe and h.sets < HOST_SETS and h.quit_asked is None and h.running()]
        if len(taking) < HOSTS_PER_EXE:
            taking.append(Host(self.wine, self.folder, exe, f"h{len(self.hosts) + 1}"))
            self.hosts.append(taking[-1])
        return self.rng.choice(taking)

    def spawn(self, exe, windows, *args):
        self.serial += 1
        fake = self.host_for(exe).ask(f"b{self.serial}", list(args))
        browser = Browser(fake, windows)
        self.live.append(browser)
        self.all.append(browser)
        return browser

    def next_title(self, what):
        return f"Soak {what} {self.serial + 1}"

    def spawn_one(self):
        pick = self.rng.random()
        n = self.serial + 1
        url = f"http://soak.example/{n}"
        if pick < 0.25:
            exe = self.rng.choice(("IEXPLORE.EXE", "NETSCAPE.EXE"))
            kind = "ie" if exe == "IEXPLORE.EXE" else "netscape"
            title = self.next_title("popup")
            if self.rng.random() < 0.5:
                shape = ["--rect", f"{self.rng.randint(0, 900)},{self.rng.randint(0, 600)},"
                         f"{self.rng.randint(120, 240)},{self.rng.randint(200, 400)}"]
            else:
                shape = ["--bar", "hidden"]
            self.spawn(exe, [Window("popup", title, url)], "--window", kind, "--title", title,
                       "--url", url, *shape)
        elif pick < 0.40:
            page, popup = self.next_title("opener"), self.next_title("opened popup")
            ttl = self.rng.randint(*PAGE_TTL_MS)
            self.spawn("IEXPLORE.EXE", [Window("page", page, url), Window("popup", popup, url + "/ad")],
                       "--window", "ie", "--title", page, "--url", url, "--ttl", str(ttl),
                       "--window", "ie", "--owner", "0", "--title", popup, "--url", url + "/ad",
                       "--rect", "300,200,200,300")
        elif pick < 0.70:
            exe = self.rng.choice(("IEXPLORE.EXE", "NETSCAPE.EXE"))
            kind = "ie" if exe == "IEXPLORE.EXE" else "netscape"
            titles = [self.next_title(f"page {c}") for c in "abc"]
            args = ["--window", kind, "--rect", "20,20,900,700", "--period",
                    str(self.rng.randint(300, 1500)), "--ttl", str(self.rng.randint(*PAGE_TTL_MS))]
            for i, t in enumerate(titles):
                args += ["--title", t, "--url", f"{url}/{i}"]
            self.spawn(exe, [Window("page", titles[0], url)], *args)
        elif pick < 0.85:
            title = self.next_title("quick")
            self.spawn("IEXPLORE.EXE", [Window("quick", title, url)], "--window", "ie", "--rect",
                       "30,30,900,700", "--title", title, "--url", url, "--ttl",
                       str(self.rng.randint(*QUICK_TTL_MS)))
        else:
            title = self.next_title("opera")
            self.spawn("OPERA.EXE", [Window("page", title, url)], "--window", "opera", "--rect",
                       "10,10,1000,750", "--title", title, "--ttl", str(self.rng.randint(*PAGE_TTL_MS)),
                       "--document", "--title", title + " doc", "--url", url, "--document",
                       "--title", title + " doc 2", "--url", url + "/2")

    def spawn_one_todays(self):
        """Today's browsers: every other window a pop-up, the others pages that come and go."""
        n = self.serial + 1
        exe, kind = self.rng.choice(TODAYS_EXES)
        url = f"soak.example/{n}"
        if n % 2:
            title = self.next_title("popup")
            if self.rng.random() < 0.5:
                shape = ["--rect", f"{self.rng.randint(0, 900)},{self.rng.randint(0, 600)},"
                         f"{self.rng.randint(120, 240)},{self.rng.randint(200, 400)}"]
            else:
                shape = ["--rect", "40,40,900,700", "--a11y-readonly"]
            popup = Window("popup", title, url, by_field="--a11y-readonly" in shape)
            self.spawn(exe, [popup], "--window", kind, "--a11y", kind,
                       "--title", title, "--url", url, *shape)
        else:
            titles = [self.next_title(f"page {c}") for c in "abc"]
            args = ["--window", kind, "--a11y", kind, "--rect", "20,20,900,700", "--period",
                    str(self.rng.randint(*TODAYS_PERIOD_MS)), "--ttl",
                    str(self.rng.randint(*PAGE_TTL_MS))]
            for i, t in enumerate(titles):
                args += ["--title", t, "--url", f"{url}/{i}"]
            self.spawn(exe, [Window("page", titles[0], url)], *args)

    def doom_one(self):
        """A browser process of its own, killed while the program reads its window."""
        self.serial += 1
        exe, kind = self.rng.choice(TODAYS_EXES)
        title = f"Soak doomed {self.serial}"
        fake = FakeBrowser(self.wine, self.folder, exe, f"b{self.serial}",
                           ["--window", kind, "--a11y", kind, "--rect", "20,20,900,700", "--title",
                            title, "--url", "soak.example/doomed"])
        # Gone within the quick-close seconds, as a page the user closes: learned.
        browser = Browser(fake, [Window("quick", title, "soak.example/doomed")])
        self.live.append(browser)
        self.all.append(browser)
        self.doomed.append([browser, None, self.rng.randint(*KILL_AFTER_MS) / 1000])

    def warm_up_reader(self):
        """One window of each of today's browsers read and gone, so that the start figures hold
        what the address reader creates on first use (its threads, COM, the connections)."""
        fakes = []
        for exe, kind in TODAYS_EXES:
            self.serial += 1
            # Open longer than the program's quick-close seconds: not learned.
            fakes.append(FakeBrowser(self.wine, self.folder, exe, f"b{self.serial}",
                                     ["--window", kind, "--a11y", kind, "--rect", "20,20,900,700",
                                      "--title", f"Soak warm-up {kind}", "--url",
                                      "soak.example/warm", "--ttl",
                                      str((MONITOR_TIMEOUT_S + 2) * 1000)]))
        for fake in fakes:
            fake.wait_ready()
            self.app.wait_log(f"AddressRead BrowserWnd Wnd[{fake.wnd('w0'):X}]", timeout=60)
        for fake in fakes:
            self.app.wait_log(f"!!-->>CloseBrwsWindStart BrowserWnd Wnd[{fake.wnd('w0'):X}]",
                              timeout=60)

    def kill_doomed(self):
        now = time.monotonic()
        for entry in list(self.doomed):
            browser, seen, after = entry
            if seen is None and browser.fake.handles_file.exists():
                entry[1] = seen = now
            if (seen is not None and now - seen >= after) or not browser.fake.running():
                if browser.fake.running():
                    self.killed += 1
                browser.fake.kill()
                self.doomed.remove(entry)

    def spawn_again(self, title, url):
        self.spawn("IEXPLORE.EXE", [Window("again", title, url)], "--window", "ie", "--rect",
                   "30,30,900,700", "--title", title, "--url", url, "--ttl", str(AGAIN_TTL_MS))

    def reap(self):
        for b in [b for b in self.live if b.settle()]:
            self.live.remove(b)
            for w in b.windows:
                if w.role == "quick":
                    self.again.append((time.monotonic() + AGAIN_AFTER_S, w.title, w.url))
        # A browser process that has shown its share ends once its windows are gone.
        busy = {b.fake.host for b in self.live if isinstance(b.fake, WindowSet)}
        for h in self.hosts:
            if h.sets >= HOST_SETS and h not in busy:
                h.let_go()
            if h.quit_asked is not None and h.running() and time.monotonic() - h.quit_asked > HOST_QUIT_S:
                raise AssertionError(f"the fake browser {h.name} did not end when let go")

    def let_go_of_hosts(self):
        for h in self.hosts:
            h.let_go()
        for h in self.hosts:
            try:
                h.fake.proc.wait(timeout=max(1, HOST_QUIT_S - (time.monotonic() - h.quit_asked)))
            except subprocess.TimeoutExpired:
                raise AssertionError(f"the fake browser {h.name} did not end when let go")
            if h.fake.proc.returncode != 0:
                raise AssertionError(f"the fake browser {h.name} ended with {h.fake.proc.returncode}")

    # --- the program's own windows, from a second thread ---
    def ui_loop(self):
        turn = 0
        while not self.stop.wait(UI_GAP_S):
            try:
                self.ui_turn(turn)
            except AssertionError as e:
                self.ui_errors.append(str(e))
            turn += 1

    def ui_turn(self, turn):
        if turn % 5 == 4:
            exists = lambda: self.app.window_exists(OPTIONS_CLASS)
            self.until(lambda: self.app.post(SHOW_OPTIONS_MESSAGE, 0, 1), exists, "the Options dialog")
            self.until(lambda: self.app.post_to(OPTIONS_CLASS, WM_CLOSE), lambda: not exists(),
                       "the Options dialog to close")
            self.ui_counts["options"] += 1
        else:
            command, caption = LIST_WINDOWS[turn % 5]
            target = f"VellomarListWindow|{caption}"
            self.until(lambda: self.app.post(WM_COMMAND, command, 0), lambda: self.visible(target),
                       f"the {caption} window")
            self.until(lambda: self.app.post_to(target, WM_CLOSE), lambda: not self.visible(target),
                       f"the {caption} window to hide")
            self.ui_counts["list windows"] += 1

    def until(self, action, done, what, tries=6, each=20):
        """Does action until done() holds: a message that a loaded machine lost is sent again."""
        for attempt in range(tries):
            action()
            try:
                return wait_for(done, each, what, interval=0.5)
            except AssertionError:
                if attempt + 1 == tries:
                    raise
                self.ui_retries += 1

    def visible(self, target):
        text = self.app._winmsg("rect", window=target)
        return text is not None and text.split()[-1] == "1"

    # --- figures ---
    def figures(self):
        out = self.folder / "procstat.out"
        out.unlink(missing_ok=True)
        rc = self.wine.run([str(TEST_BIN / "procstat.exe"), out.name, "vellomar.exe"],
                           cwd=self.folder, timeout=60)
        if rc != 0 or not out.exists():
            raise AssertionError(f"procstat could not read vellomar.exe ({rc})")
        values = dict(f.split("=", 1) for f in out.read_text().split())
        figures = {k: int(v, 16 if k == "pid" else 10) for k, v in values.items()}
        # Wine answers 0 for private bytes and the handle count: Linux knows the memory, the
        # system handle table the handles.
        figures["handles"] = max(figures.pop("table", 0), figures["handles"])
        proc = f"/proc/{self.app.proc.pid}"
        try:
            status = dict(line.split(":", 1) for line in open(f"{proc}/status").read().splitlines())
            if not figures["private"]:
                figures["private"] = int(status["RssAnon"].split()[0]) * 1024
            figures["files"] = len(os.listdir(f"{proc}/fd"))
            figures["threads"] = len(os.listdir(f"{proc}/task"))
            # Wine names its thread pool's workers; the others are the program's own threads
            # (the window thread, the reader's workers) and those Wine starts unnamed.
            figures["pool threads"] = sum(
                open(f"{proc}/task/{t}/comm").read().strip() == "wine_threadpool"
                for t in os.listdir(f"{proc}/task"))
        except (OSError, KeyError):
            pass
        return figures

    def quiet(self, own):
        """The figures once the program has no more than `own` threads of its own and Wine's
        thread pool has let its idle workers go (after 5 s), each thread holding Wine's pipes;
        at the deadline, as they are (a thread that never ends shows at the end)."""
        deadline = time.monotonic() + READER_IDLE_S + 60
        while True:
            figures = self.figures()
            if (figures["threads"] - figures["pool threads"] <= own and not figures["pool threads"]
                    or time.monotonic() > deadline):
                return figures
            time.sleep(1)

    def backtraces(self, path):
        """Where each of the program's threads waits, as Wine's debugger tells it: whose
        threads (and their files) outlived the soak."""
        commands = "info thread\nbt all\ndetach\nquit\n"
        try:
            result = subprocess.run([self.wine.wine, "winedbg", str(self.figures()["pid"])],
                                    input=commands, text=True, capture_output=True,
                                    env=self.wine.env, timeout=120)
            path.write_text(result.stdout + result.stderr)
        except (subprocess.TimeoutExpired, OSError, AssertionError) as e:
            path.write_text(f"winedbg: {e}\n")

    def open_files(self):
        """The program's open Linux files by kind (pipe, socket, a file's path), for the
        samples: whose they are."""
        kinds = {}
        fds = f"/proc/{self.app.proc.pid}/fd"
        try:
            names = os.listdir(fds)
        except OSError:
            return kinds
        for name in names:
            try:
                target = os.readlink(f"{fds}/{name}")
            except OSError:
                continue
            kind = target.split(":[", 1)[0] if ":[" in target else target
            kinds[kind] = kinds.get(kind, 0) + 1
        return kinds

    def sample_loop(self, started):
        # Written as they are taken, so that a soak cut short still has its figures.
        with open(self.folder / "soak-samples.txt", "a") as out:
            while not self.stop.wait(SAMPLE_GAP_S):
                try:
                    sample = (time.monotonic() - started, self.figures())
                except AssertionError as e:
                    self.ui_errors.append(str(e))
                    continue
                self.samples.append(sample)
                out.write(f"{sample[0]:.0f} {sample[1]} {self.open_files()}\n")
                out.flush()

    # --- the run ---
    def run(self):
        started = time.monotonic()
        hung_title = "Soak hanging page"
        # A process of its own: it hangs as a whole.
        self.serial += 1
        window = (["--window", "chrome", "--a11y", "chrome"] if self.todays else ["--window", "ie"])
        hung = Browser(FakeBrowser(self.wine, self.folder,
                                   "CHROME.EXE" if self.todays else "IEXPLORE.EXE", f"b{self.serial}",
                                   ["--hang-after", str(HANG_AFTER_MS), "--hang-for", str(HANG_FOR_MS),
                                    *window, "--rect", "50,50,900,700", "--title", hung_title,
                                    "--url", "http://soak.example/hung"]),
                       [Window("page", hung_title, "http://soak.example/hung")])
        self.live.append(hung)
        self.all.append(hung)
        threads = [threading.Thread(target=self.ui_loop, daemon=True),
                   threading.Thread(target=self.sample_loop, args=(started,), daemon=True)]
        for t in threads:
            t.start()
        end = started + self.seconds
        while time.monotonic() < end:
            self.app._check_running()
            # The programs a crashed server leaves behind may wait for it for ever.
            if self.serial % 50 == 0 and self.wine_server_crashed():
                raise AssertionError("the soak stopped")
            self.reap()
            now = time.monotonic()
            while self.again and self.again[0][0] <= now:
                _, title, url = self.again.pop(0)
                self.spawn_again(title, url)
            if self.todays:
                self.kill_doomed()
                if KILL_EVERY_S > 0 and now >= self.next_kill:
                    self.next_kill = now + KILL_EVERY_S
                    self.doom_one()
            if len(self.live) < MAX_LIVE:
                self.spawn_one_todays() if self.todays else self.spawn_one()
            time.sleep(self.rng.randint(*(TODAYS_GAP_MS if self.todays else SPAWN_GAP_MS)) / 1000)
        self.stop.set()
        for t in threads:
            t.join(timeout=180)
        # Everything still open runs out: pages by their time to live, pop-ups by the program;
        # quick pages still come once more.
        deadline = time.monotonic() + PAGE_TTL_MS[1] / 1000 + AGAIN_TTL_MS / 1000 + CLOSE_DEADLINE_S
        while ([b for b in self.live if b is not hung] or self.again) and time.monotonic() < deadline:
            self.kill_doomed()
            self.reap()
            now = time.monotonic()
            while self.again and self.again[0][0] <= now:
                _, title, url = self.again.pop(0)
                self.spawn_again(title, url)
            time.sleep(0.2)
        self.reap()
        for b in self.live:
            b.fake.kill()
            b.settle()
        self.let_go_of_hosts()
        return hung


def window_times(log_lines):
    """Per window handle: (first seen, seen to go, address on record when it went), in seconds
    of the hour as the log stamps them ("mm:ss:mmm"), carried over the hour; per handle the
    time its close request went; and per handle the time its first address read came."""
    times, sent, read, hour, last = {}, {}, {}, 0, 0
    for line in log_lines[4:]:
        if "Wnd[" not in line:
            continue
        try:
            minutes, seconds, millis = (int(x) for x in line[:9].split(":"))
        except ValueError:
            continue
        t = minutes * 60 + seconds + millis / 1000
        if t + 1800 < last:
            hour += 3600
        last = t
        t += hour
        wnd = int(line.split("Wnd[", 1)[1].split("]", 1)[0], 16)
        first, _, _ = times.get(wnd, (t, None, False))
        event = line[10:].split(" ", 1)[-1]
        if event.startswith("Send Alt-F4 To "):
            sent.setdefault(wnd, t)
        elif event.startswith("AddressRead "):
            read.setdefault(wnd, t)
        if "!!-->>CloseBrwsWindStart " in line:
            times[wnd] = (first, t, not line.endswith("URL[]"))
        elif wnd not in times:
            times[wnd] = (t, None, False)
    return times, sent, read


def count(windows, role, what=None):
    chosen = [w for w in windows if w.role == role]
    return len(chosen) if what is None else sum(bool(what(w)) for w in chosen)


def main(checks, minutes, todays=False):
    wine = Wine()
    folder = scenario_dir("soak-todays" if todays else "soak")
    exes = [exe for exe, _ in TODAYS_EXES] if todays else EXES
    report = []

    def say(line):
        print(line, flush=True)
        report.append(line)

    # Without a window manager Wine keeps a destroyed window for about two seconds; the fake
    # browsers lose theirs at once, as on Windows, so "quickly" means what it says.
    for exe in exes:
        wine.reg("add", rf"HKCU\Software\Wine\AppDefaults\{exe}\X11 Driver", "/v", "Managed", "/d",
                 "N", "/f")
    wine.reg("add", SETTINGS_KEY, "/v", "MonitorTimeout", "/t", "REG_DWORD", "/d",
             str(MONITOR_TIMEOUT_S), "/f")
    soak = None
    try:
        with Vellomar(wine, folder) as app:
            app.start()
            soak = Soak(wine, folder, app, minutes * 60, todays)
            # Every window of the program once, so that the start figures hold what it creates
            # on first use.
            for turn in range(5):
                soak.ui_turn(turn)
            before = soak.figures()
            own = before["threads"] - before["pool threads"]
            if todays:
                soak.warm_up_reader()
                # The warm-up's readers have ended: their threads and files are in neither end.
                start = soak.quiet(own)
            else:
                start = soak.figures()
            start_files = soak.open_files()
            (folder / "soak-samples.txt").write_text(f"0 {start} {start_files}\n")
            try:
                hung = soak.run()
            except AssertionError as e:
                # Every Wine program ends or stops with Wine's server; say so rather than blame
                # ours.
                if soak.wine_server_crashed():
                    last = soak.samples[-1] if soak.samples else (0, start)
                    raise AssertionError(
                        f"{e}: Wine's server crashed after {last[0] / 60:.0f} min; until "
                        f"then: start {start}, last sample {last[1]} (soak-samples.txt)") from e
                raise
            checks.check("hang" in hung.fake.events(), "the hanging browser did hang")
            # The end figures once the desktop is quiet again, as the start ones were taken: with
            # today's browsers, once the address reader's workers have ended (30 s without work).
            if todays:
                end = soak.quiet(start["threads"] - start["pool threads"])
            else:
                time.sleep(2)
                end = soak.figures()
            app._check_running()
            end_files = soak.open_files()
            if end.get("threads", 0) > start.get("threads", 0):
                soak.backtraces(folder / "soak-threads.txt")
            peak = {k: max([s[k] for _, s in soak.samples if k in s] + [start.get(k, 0), end.get(k, 0)])
                    for k in end}
            closed_log = [line for line in app.event_lines() if line.startswith("Send Alt-F4 To ")]
            seen, sent, read = window_times(app.log_lines())
            learned_log = [line for line in app.event_lines()
                           if line.startswith("!!-->>CloseBrwsWind BrowserWnd")]
            reads = sum(line.startswith("AddressRead ") for line in app.event_lines())
            checks.equal(app.end_session(), "1", "the end of the session is answered yes")
            checks.equal(app.wait_exit(), 0, "the program ends with the session")

        windows = [w for b in soak.all for w in b.windows]
        popups = count(windows, "popup")
        popups_closed = count(windows, "popup", lambda w: w.closed)
        pages = count(windows, "page")
        pages_closed = count(windows, "page", lambda w: w.closed)
        quick = count(windows, "quick")
        quick_closed = count(windows, "quick", lambda w: w.closed)
        closeit = app.records("closeit.pps") or []
        learned_titles = {t for t, _, _ in closeit}
        again = [w for w in windows if w.role == "again"]
        again_learned = [w for w in again if w.title in learned_titles]
        again_closed = sum(w.closed for w in again_learned)
        again_wrongly = sum(w.closed for w in again if w.title not in learned_titles)
        # A quick page is learned when the program saw it go within the seconds once it could
        # judge it. Old browsers: with its address on record; one whose address read empty (a
        # slow browser misses the 250 ms read) is not judged, so not learned. Today's browsers
        # are judged without an address once their first read has settled: it came (a browser
        # killed mid-read answers with none, and the window is learned by its title), or its
        # wait ran out.
        def judged(w):
            if not todays:
                return seen[w.wnd][2]
            return (w.wnd in read and read[w.wnd] <= seen[w.wnd][1]) or (
                seen[w.wnd][1] - seen[w.wnd][0] >= FIRST_ADDRESS_WAIT_S)

        quick_seen = {w.title for w in windows if w.role == "quick" and w.wnd in seen
                      and seen[w.wnd][1] is not None and judged(w)
                      and seen[w.wnd][1] - seen[w.wnd][0] < MONITOR_TIMEOUT_S}

        quick_late = sum(1 for w in windows if w.role == "quick" and w.wnd in seen
                         and seen[w.wnd][1] is not None and seen[w.wnd][1] - seen[w.wnd][0] >= MONITOR_TIMEOUT_S)
        closed_records = app.records("closed.pps") or []
        browsed_records = app.records("browsed.pps") or []
        titles = {w.title: w.role for w in windows}

        say(f"soak{' with today' + chr(39) + 's browsers' if todays else ''}: {minutes} min, "
            f"{len(soak.all)} window sets from {len(soak.hosts) + 1 + soak.killed} browser "
            f"processes, {len(windows)} top-level windows")
        if todays:
            say(f"browser processes killed while their window was read: {soak.killed}; "
                f"address reads logged: {reads}")
        say(f"window sets shown: {sum(b.windows[0].wnd is not None for b in soak.all)}")
        say(f"pop-ups: {popups} opened, {popups_closed} closed by the program")
        say(f"normal pages: {pages} opened, {pages_closed} closed by the program")
        say(f"quickly closed pages: {quick}, {len(quick_seen)} seen to go in time once judged, {quick_late} seen to go late, {len(learned_titles)} learned into Close It, "
            f"{quick_closed} closed by the program")
        say(f"learned pages opened again: {len(again)}, {again_closed} of {len(again_learned)} "
            f"learned ones closed by the program, {again_wrongly} others closed")
        say(f"list windows opened and closed: {soak.ui_counts['list windows']}, "
            f"Options opened and cancelled: {soak.ui_counts['options']}, "
            f"messages sent again: {soak.ui_retries}")
        say(f"log: {len(closed_log)} closes, {len(learned_log)} learned; files: closed.pps "
            f"{len(closed_records)}, closeit.pps {len(closeit)}, browsed.pps {len(browsed_records)} records")
        say("figures (start -> end, peak): ")
        for key in ("private", "working", "user", "gdi", "handles", "files", "threads",
                    "pool threads", "windows", "boxes"):
            if key in start and key in end:
                say(f"  {key:10} {start[key]:>12} -> {end[key]:>12}  (peak {peak.get(key, 0)}, "
                    f"growth {end[key] - start[key]:+d})")
        say("  open files by kind, growth: " + (", ".join(
            f"{kind} {end_files.get(kind, 0) - start_files.get(kind, 0):+d}"
            for kind in sorted(set(start_files) | set(end_files))
            if end_files.get(kind, 0) != start_files.get(kind, 0)) or "none"))
        if start.get("user") == 0 and start.get("gdi") == 0:
            say("  (GetGuiResources answers 0 under Wine: the window count stands for the USER "
                "objects; private is Linux's RssAnon of the process, handles its entries in the "
                "system handle table, files its open Linux file descriptors)")
        (folder / "soak-figures.txt").write_text("\n".join(report) + "\n")

        started = sum(b.windows[0].wnd is not None for b in soak.all)
        checks.equal(started, len(soak.all), "every window set shown")
        checks.check(popups > 0 and popups_closed == popups, "every pop-up closed",
                     f"{popups_closed} of {popups}")
        checks.equal(pages_closed, 0, "no normal page closed by the program")
        checks.equal(quick_closed, 0, "no quickly closed page closed by the program")
        checks.equal(again_wrongly, 0, "no page opened again closed unless it was learned")
        checks.equal(again_closed, len(again_learned), "every learned page closed when it came again")
        checks.equal(sorted(learned_titles ^ quick_seen), [],
                     "every quickly closed page seen to go once judged, and no other, is learned "
                     "into closeit.pps")
        checks.equal(len(closeit), len(learned_log), "closeit.pps holds one record per learned page")
        checks.equal(sorted(t for t, _, _ in closed_records),
                     sorted(line.split("Title[", 1)[1].split("] URL[", 1)[0] for line in closed_log),
                     "closed.pps holds every window the program closed")
        checks.check(all(titles.get(t) in ("popup", "again") for t, _, _ in closed_records),
                     "closed.pps holds only pop-ups and learned pages")
        # A pop-up is browsed only when its title stood a second: when it outlived its close
        # request by that long (a slow browser), or, with today's browsers, when it was judged
        # as a page because its first read came too late (a loaded machine).
        lingered = {w.title for w in windows if w.role == "popup" and w.wnd in sent and w.wnd in seen
                    and seen[w.wnd][1] is not None and seen[w.wnd][1] - sent[w.wnd] >= 0.9}
        browsed_popups = [t for t, _, _ in browsed_records if titles.get(t) == "popup"]
        # A pop-up known only by its read-only field waits at most that long for its first
        # read; one judged without it is a page until the read comes.
        late_reads = [w for w in windows if w.by_field and w.wnd in seen
                      and (read.get(w.wnd, float("inf")) - seen[w.wnd][0]) >= FIRST_ADDRESS_WAIT_S]
        if todays:
            say(f"pop-ups by their read-only field alone: {count(windows, 'popup', lambda w: w.by_field)}, "
                f"whose first read came {FIRST_ADDRESS_WAIT_S} s or more after they were seen, or "
                f"never: {len(late_reads)}, of them in browsed.pps: "
                f"{sum(w.title in browsed_popups for w in late_reads)}")
        say(f"pop-ups that stayed a second after their close request: {len(lingered)}, "
            f"in browsed.pps: {len(browsed_popups)}")
        checks.check(browsed_records
                     and set(browsed_popups) <= lingered | {w.title for w in late_reads},
                     "browsed.pps holds pages, and no pop-up that went at once or was read in time",
                     repr(browsed_popups))
        checks.equal(peak.get("boxes", 0), 0, "no message box at any time")
        checks.check(soak.ui_counts["list windows"] > 0 and soak.ui_counts["options"] > 0,
                     "list windows and Options were opened and closed")
        checks.equal(soak.ui_errors, [], "list windows, Options and figures answered")
        records = len(closed_records) + len(closeit) + len(browsed_records)
        for key, noise in NOISE.items():
            if key in start and key in end:
                allowed = noise + (RECORD_BYTES * records if key == "private" else 0) + (
                    KILLED_HANDLES * soak.killed if key == "handles" else 0)
                checks.check(end[key] - start[key] <= allowed, f"{key} flat",
                             f"{start[key]} -> {end[key]}, allowed growth {allowed}")
    finally:
        # Whatever stopped the soak, no fake browser of it stays.
        for b in soak.live if soak else []:
            b.fake.kill()
        for h in soak.hosts if soak else []:
            h.fake.kill()
        wine.reg("delete", SETTINGS_KEY, "/v", "MonitorTimeout", "/f")
        for exe in exes:
            wine.reg("delete", rf"HKCU\Software\Wine\AppDefaults\{exe}", "/f")


if __name__ == "__main__":
    args = sys.argv[1:]
    todays = "--todays" in args
    args = [a for a in args if a != "--todays"]
    if len(args) != 1 or not args[0].replace(".", "", 1).isdigit():
        sys.exit("usage: soak.py [--todays] MINUTES")
    run_scenario(lambda checks: main(checks, float(args[0]), todays))
