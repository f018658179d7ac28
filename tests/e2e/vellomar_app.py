"""The real vellomar.exe running under Wine, for the end-to-end scenarios.

`Vellomar(wine, folder)` copies the program into the scenario's folder and starts it; the test
talks to its hidden main window through winmsg.exe (messages, menu commands, its caption) and
reads its log and list files. The `with` block ends the program: by the end of the session when
it still runs (so it saves its lists), killed when that does not work.
"""
import os
import shutil
import struct
import subprocess
import time
from pathlib import Path

from fake_browser import TEST_BIN
from wine_env import SCALE, wait_for

MAIN_CLASS = "TFormBrantor"
WM_NULL, WM_CLOSE, WM_QUERYENDSESSION, WM_ENDSESSION, WM_COMMAND = 0, 0x10, 0x11, 0x16, 0x111
WM_APP = 0x8000
TRAY_MESSAGE = WM_APP + 1
WM_LBUTTONDBLCLK = 0x203
IDM_EXIT = 1007
SHOW_OPTIONS_MESSAGE = 0x0BA2
VK_CONTROL = 0x11
OPTIONS_CLASS = "VellomarOptions"
START_TIMEOUT = 60
UTF8_BOM = b"\xef\xbb\xbf"


def decode_log(data):
    """The log's text: UTF-8 after its byte-order mark."""
    return data.removeprefix(UTF8_BOM).decode("utf-8", errors="replace")


def decode_record(version, data):
    """A list file's record text: version 1 in code page 1252 (Wine's here), others UTF-8."""
    return data.decode("cp1252", errors="replace") if version == 1 else data.decode("utf-8")


def record_text(title, url="", flag=0, added=1700000000, encoding="latin-1"):
    """A list record's text as the program writes it: its fields between 0x01 separators."""
    return "\x01".join(["", title, url, "", str(flag), "0", str(added)]).encode(encoding)


def list_bytes(texts, version=1, count=None):
    """A list file: its version, the record count (the true one unless told), then each record
    text after its length."""
    out = struct.pack("<Ii", version, len(texts) if count is None else count)
    for text in texts:
        out += struct.pack("<h", len(text)) + text
    return out


def write_list(path, texts, version=1):
    path.write_bytes(list_bytes(texts, version))


def program_files():
    """The names of the program's own files, as Vellomar() copies them into a folder: the
    program and the texts of its languages."""
    texts = Path(os.environ["VELLOMAR_EXE"]).parent.glob("vellomar.*.dll")
    return sorted(["vellomar.exe", *(p.name for p in texts)])


class Vellomar:
    def __init__(self, wine, folder, program=None, work=None, home=None):
        """The program is copied into `folder`, unless `program` names an installed one, which
        then runs where it is; the test's own files go to `folder` either way, or to `work`
        when the program's folder is read-only. Its log and lists are beside it, or in `home`
        (the user's own folder of a copy installed per machine)."""
        self.wine = wine
        self.folder = Path(folder)
        if program is None:
            self.exe = self.folder / "vellomar.exe"
            shutil.copy(os.environ["VELLOMAR_EXE"], self.exe)
            # The texts of the languages besides English live in files beside the program.
            for name in program_files():
                if name != "vellomar.exe":
                    shutil.copy(Path(os.environ["VELLOMAR_EXE"]).parent / name, self.folder / name)
        else:
            self.exe = Path(program)
        # The log and the lists are beside the program, unless told.
        self.home = Path(home) if home else self.exe.parent
        # Where winmsg writes its answers.
        self.work = Path(work) if work else self.folder
        self.wine_output = self.work / "wine.out"
        self.proc = None

    def start(self, winedebug=None, first_tick=True):
        """Starts the program; with winedebug, under those Wine debug channels and with Wine's
        output for this run alone in `wine_output`. Waits for the first tick unless told not
        to (a box shown during the start holds it up until it is answered)."""
        if winedebug is None:
            self.proc = self.wine.start([str(self.exe)], cwd=self.exe.parent)
        else:
            env = dict(self.wine.env, WINEDEBUG=winedebug)
            with open(self.wine_output, "wb") as out:
                self.proc = subprocess.Popen([self.wine.wine, str(self.exe)], env=env, cwd=self.exe.parent,
                                             stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        if first_tick:
            self.wait_first_tick()
        return self

    def wait_first_tick(self):
        # The caption shows "===N" from the first tick on.
        def ticked():
            if self.proc.poll() is not None and hasattr(self.proc, "wine_args"):
                self.proc = self.wine.restart_if_not_launched(self.proc)
            return self._check_running() and self.caption().startswith("===")
        wait_for(ticked, START_TIMEOUT, "the first tick of vellomar.exe")
        return self

    def _check_running(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"vellomar.exe ended with {self.proc.returncode}")
        return True

    def _winmsg(self, *args, window=MAIN_CLASS):
        out = self.work / "winmsg.out"
        out.unlink(missing_ok=True)
        rc = self.wine.run([str(TEST_BIN / "winmsg.exe"), out.name, window, *map(str, args)],
                           cwd=self.work, timeout=60)
        if rc != 0 or not out.exists():
            return None
        return out.read_text(encoding="latin-1")

    def window_text(self, window_class, child_class=None):
        """The caption of a window (or of its first child of child_class); None when missing."""
        return self._winmsg("text", *([child_class] if child_class else []), window=window_class)

    def window_exists(self, window_class):
        """Whether a window of the program's with this class is there (visible or not)."""
        return self._winmsg("text", window=window_class) is not None

    def key(self, virtual_key, down):
        """Presses or releases a key for the whole desktop, as the keyboard would."""
        return self._winmsg("key", virtual_key, 1 if down else 0)

    def post_to(self, window_class, message, wparam=0, lparam=0):
        return self._winmsg("post", message, wparam, lparam, window=window_class)

    def pid(self):
        """The Windows process id of the program, as its main window names it."""
        return int(self._winmsg("pid"))

    def temp_name(self, list_name):
        """The temporary file in which the program's saves of a list are written."""
        return self.home / f"{list_name}.{self.pid()}.tmp"

    def wait_window(self, window_class, what, idle_timeout=30):
        """Waits for a window the program opens on a command it was sent (a dialog, the About
        box). Getting there can take long while the program works on it (the first use of a
        font or of the shell under a fresh prefix, Wine's heap checks, a machine busy with
        other work); the wait follows that work and gives up only when the program has sat
        answering messages for idle_timeout seconds without opening the window: then the
        command was lost. While its thread is busy, a message sent to it goes unanswered."""
        idle_timeout *= SCALE
        idle_since = time.monotonic()
        while not self.window_exists(window_class):
            self._check_running()
            if self.send(WM_NULL) is None:
                idle_since = time.monotonic()  # still at work
            elif time.monotonic() - idle_since > idle_timeout:
                raise AssertionError(
                    f"no {what} after {idle_timeout}s in which vellomar.exe was idle")
            time.sleep(0.05)
        return True

    def caption(self):
        return self._winmsg("text") or ""

    def send(self, message, wparam=0, lparam=0):
        return self._winmsg("send", message, wparam, lparam)

    def post(self, message, wparam=0, lparam=0):
        return self._winmsg("post", message, wparam, lparam)

    def wait_exit(self, timeout=60):
        wait_for(lambda: self.proc.poll() is not None, timeout, "vellomar.exe to end")
        return self.proc.returncode

    def end_session(self):
        """The system's log-off: the query is answered yes, the lists are saved, the program ends."""
        answer = self.send(WM_QUERYENDSESSION, 0, 0)
        self.post(WM_ENDSESSION, 1, 0)
        return answer

    def log_lines(self):
        path = self.home / "vellomar.LOG"
        if not path.exists():
            return []
        return decode_log(path.read_bytes()).split("\r\n")[:-1]

    def event_lines(self):
        """The stamped lines, without time prefix and stamp number."""
        out = []
        for line in self.log_lines()[4:]:
            rest = line[10:]
            out.append(rest.split(" ", 1)[1] if " " in rest else "")
        return out

    def wait_log(self, text, timeout=30):
        return wait_for(lambda: any(text in line for line in self.event_lines()), timeout, f"log line {text!r}")

    def raw_records(self, name):
        """The record texts of a list file, decoded; None when there is no file."""
        path = self.home / name
        if not path.exists():
            return None
        data = path.read_bytes()
        version, count = struct.unpack_from("<Ii", data, 0)
        pos, texts = 8, []
        for _ in range(count):
            length = struct.unpack_from("<h", data, pos)[0]
            pos += 2
            texts.append(decode_record(version, data[pos:pos + max(length, 0)]))
            pos += max(length, 0)
        return texts

    def records(self, name):
        """The records of a list file as (title, url, flag) tuples; None when there is no file."""
        texts = self.raw_records(name)
        if texts is None:
            return None
        fields = [text.split("\x01") for text in texts]
        return [(f[1], f[2], int(f[4])) for f in fields]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc and self.proc.poll() is None:
            try:
                self.end_session()
                self.wait_exit(30)
            except AssertionError:
                self.proc.kill()
                self.proc.wait(timeout=30)
        return False
