"""listsaver.exe, the program's own list and log code driven from a test (see the comment at the
top of its source for the commands and what they write)."""
import os
import subprocess
from pathlib import Path

from fake_browser import TEST_BIN

RUN_TIMEOUT = 120


def windows_path(path):
    """The name Wine gives a Linux path (its Z: drive is the Linux root)."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


class ListSaver:
    def __init__(self, wine, folder):
        self.wine = wine
        self.folder = Path(folder)
        self.tool = str(TEST_BIN / "listsaver.exe")
        self.out = self.folder / "listsaver.out"

    def run(self, command, *args, timeout=RUN_TIMEOUT):
        """Runs one command to its end: (exit code, the lines it wrote)."""
        # Emptied, not removed: in a read-only folder the tool could not create it again.
        self.out.write_bytes(b"")
        rc = self.wine.run([self.tool, command, windows_path(self.folder), *args], cwd=self.folder,
                           timeout=timeout)
        return rc, self.out.read_text(encoding="latin-1").splitlines()

    def start(self, command, *args):
        return self.wine.start([self.tool, command, windows_path(self.folder), *args], cwd=self.folder)

    def list_bytes(self):
        return (self.folder / "closeit.pps").read_bytes()


class ReadOnlyFolder:
    """Makes a folder refuse new files for the length of a `with` block. Permissions do not
    stop root, so where they do not, the folder is made immutable instead."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.mode = self.folder.stat().st_mode
        self.immutable = False

    def _refuses_new_files(self):
        probe = self.folder / "write.probe"
        try:
            probe.write_bytes(b"")
        except OSError:
            return True
        probe.unlink()
        return False

    def __enter__(self):
        os.chmod(self.folder, 0o555)
        if not self._refuses_new_files():
            subprocess.run(["chattr", "+i", str(self.folder)], check=True)
            self.immutable = True
        if not self._refuses_new_files():
            raise AssertionError(f"cannot make {self.folder} read-only")
        return self

    def __exit__(self, *exc):
        if self.immutable:
            subprocess.run(["chattr", "-i", str(self.folder)], check=True)
        os.chmod(self.folder, self.mode)
        return False
