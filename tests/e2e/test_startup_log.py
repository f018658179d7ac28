#!/usr/bin/env python3
"""A fresh start leaves the log with the banner, the version line and the system entry."""
import os
import re
import shutil
import sys

from wine_env import Wine, scenario_dir


def main():
    wine = Wine()
    folder = scenario_dir("startup_log")
    exe = folder / "vellomar.exe"
    shutil.copy(os.environ["VELLOMAR_EXE"], exe)
    (folder / "vellomar.LOG").write_bytes(b"a line of an earlier run\r\n")

    rc = wine.run([str(exe)], cwd=folder, timeout=120)
    assert rc == 0, f"vellomar.exe ended with {rc}"

    lines = (folder / "vellomar.LOG").read_bytes().decode("latin-1").split("\r\n")
    assert lines[-1] == "", "the log ends with CR LF"
    lines = lines[:-1]
    print("\n".join(lines))
    assert len(lines) == 4, f"expected 4 lines, got {len(lines)}"
    banner = r" {16}------ Start --- \d\d.\d\d.\d\d \d\d.\d\d.\d\d ---"
    assert re.fullmatch(banner, lines[0]), f"banner: {lines[0]!r}"
    assert lines[1] == "File vellomar.exe Version(1.0.0.1)", f"version line: {lines[1]!r}"
    assert lines[2].startswith("OS Info: ") and " WinVersion=" in lines[2], lines[2]
    assert lines[3].startswith("IE Info: Ver="), lines[3]
    print("1 passed, 0 failed")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print(f"FAILED: {e}")
        sys.exit(1)
