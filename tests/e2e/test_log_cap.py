#!/usr/bin/env python3
"""The log past 2 GiB and at its cap, in the Windows build under Wine: a line lands after a
sparse file just over 2^31 bytes with the right stamp; the running program moves a log that
passed 64 MiB aside to vellomar.LOG.1 (replacing an older one), starts anew with the start
banner and a line naming the file it continues, and goes on closing pop-ups."""
import os
import re

from fake_browser import Fakes, run_scenario
from listsaver import ListSaver, windows_path
from vellomar_app import Vellomar
from wine_env import Wine, scenario_dir, wait_for

PAST_2GIB = 2**31 + 10
CAP = 64 * 1024 * 1024
BANNER = r" {16}------ Start --- \d\d.\d\d.\d\d \d\d.\d\d.\d\d ---"
STAMPED = re.compile(r"\d\d.\d\d.\d\d\d.(-?\d+) (.*)")


def stamp(length, offset):
    """The stamp number of a line: 32-bit arithmetic, the offset counted modulo 2^32."""
    offset &= 0xFFFFFFFF
    check = 0
    for shift in range(0, 32, 4):
        check ^= (offset >> shift) & 0xF
    packed = ((offset << 12) | ((length & 0xFF) << 4) | check) & 0xFFFFFFFF
    return packed - 2**32 if packed >= 2**31 else packed


def lines_with_offsets(data, start=0):
    out, offset = [], start
    if start == 0 and data.startswith(b"\xef\xbb\xbf"):  # the byte-order mark leads the file
        data, offset = data[3:], 3
    for line in data.split(b"\r\n")[:-1]:
        out.append((offset, line.decode("latin-1")))
        offset += len(line) + 2
    return out


def check_stamps(checks, lines, what):
    for offset, line in lines:
        found = STAMPED.fullmatch(line)
        if found:
            checks.equal(int(found[1]), stamp(len(found[2]), offset), f"{what}: the stamp of {line!r}")


def main(checks):
    wine = Wine()
    folder = scenario_dir("log_cap")

    # A line after 2^31 bytes, with the cap out of the way.
    big = folder / "big.LOG"
    with open(big, "wb") as f:
        f.truncate(PAST_2GIB)  # sparse: nothing is written
    rc = wine.run([ListSaver(wine, folder).tool, "log", windows_path(big), "far out"], cwd=folder)
    checks.equal(rc, 0, "a line is appended to a log past 2 GiB")
    print((folder / "big.LOG.out").read_text(encoding="latin-1"))
    with open(big, "rb") as f:
        f.seek(PAST_2GIB)
        tail = lines_with_offsets(f.read(), PAST_2GIB)
    # The old contents have no byte-order mark: a line says that UTF-8 follows.
    checks.equal([line for _, line in tail[:1]], ["Log continues in UTF-8"],
                 "a kept log without the mark is said to continue in UTF-8")
    checks.equal(len(tail), 2, "then one line")
    checks.check(len(tail) == 2 and tail[1][1].endswith(" far out"), "the line is there", tail)
    check_stamps(checks, tail, "past 2 GiB")
    big.unlink()

    log = folder / "vellomar.LOG"
    with Vellomar(wine, folder) as app, Fakes(wine, folder) as fakes:
        app.start()
        first_line = log.read_bytes().split(b"\r\n")[0]

        def popup_closed_after(size, name, older):
            """Grows the log to `size` (sparse) and has the program close a pop-up."""
            with open(log, "r+b") as f:
                f.truncate(size)
            popup = fakes.start("IEXPLORE.EXE", name, "--window", "ie", "--title",
                                f"{name} - Microsoft Internet Explorer", "--url", "http://ads.example/",
                                "--rect", "100,100,200,300").wait_ready()
            wnd = f"{popup.wnd('w0'):X}"
            def closed():
                # The line goes to the new log: no need to read the grown one (up to 2 GiB) in
                # the meantime, nor to mind the moment between the two logs.
                try:
                    return (log.stat().st_size < size and
                            f"Send Alt-F4 To Wnd[{wnd}]".encode() in log.read_bytes())
                except FileNotFoundError:
                    return False
            wait_for(closed, 60, f"the program to close {name}")
            wait_for(lambda: not popup.running(), 30, f"{name} to close")
            moved = folder / "vellomar.LOG.1"
            checks.check(moved.exists() and moved.stat().st_size >= size,
                         f"{name}: the full log moved aside to vellomar.LOG.1")
            with open(moved, "rb") as f:
                checks.equal(f.read(len(older)), older, f"{name}: vellomar.LOG.1 is the full log")
            lines = lines_with_offsets(log.read_bytes())
            print("\n".join(line for _, line in lines))
            checks.check(lines and re.fullmatch(BANNER, lines[0][1]) is not None,
                         f"{name}: the new log starts with the banner")
            found = len(lines) > 1 and STAMPED.fullmatch(lines[1][1])
            checks.check(found and found[2] == "Log continues from vellomar.LOG.1",
                         f"{name}: then says where it continues from", lines[1:2])
            check_stamps(checks, lines, name)
            return log.read_bytes()[:200]

        head = popup_closed_after(PAST_2GIB, "Ads", first_line)
        popup_closed_after(CAP + 1, "More ads", head)
        checks.check(os.path.getsize(folder / "vellomar.LOG.1") < PAST_2GIB,
                     "the older vellomar.LOG.1 was replaced")


if __name__ == "__main__":
    run_scenario(main)
