#!/usr/bin/env python3
"""List files that never tear, in the Windows build under Wine: a save loop killed with
TerminateProcess at random moments leaves the old list or the new one, whole, every time; a
read-only folder, a full disk and a file held open by another program leave the old file byte
for byte, report one error, and the next save succeeds once the cause is gone; a list left aside
by an interrupted two-step save is recovered."""
import os
import re

from fake_browser import run_scenario
from listsaver import ListSaver, ReadOnlyFolder
from wine_env import Wine, scenario_dir, wait_for

KILLS = int(os.environ.get("VELLOMAR_KILLS", "200"))
A_COUNT, B_COUNT = 3000, 3500


def main(checks):
    wine = Wine()
    folder = scenario_dir("list_file_faults")
    saver = ListSaver(wine, folder)

    # Killed at random moments.
    rc, lines = saver.run("killtest", str(KILLS), timeout=1500)
    print("\n".join(lines))
    summary = next((line for line in lines if line.startswith("kills ")), "")
    found = re.fullmatch(r"kills (\d+) complete (\d+) old (\d+) new (\d+) other (\d+) midsave (\d+)",
                         summary)
    checks.check(found is not None, "the kill test ends with its tally", summary)
    if found:
        kills, complete = int(found[1]), int(found[2])
        print(f"FIGURE kill test: {complete}/{kills} complete, {found[6]} kills in the middle of a save")
        checks.equal(complete, KILLS, "every kill leaves a whole list file, old or new")
        checks.check(int(found[4]) > 0, "the loop got past its first save between kills")
    checks.equal(rc, 0, "the kill test passes")

    def expect_fault(what, *save_args, hold=None):
        """A fault while list b is saved over list a, then the same save with the cause gone."""
        checks.equal(saver.run("save", "a")[0], 0, f"{what}: the old list is saved")
        old = saver.list_bytes()
        with (hold() if hold else _Nothing()):
            rc, lines = saver.run("save", "b", *save_args)
            checks.equal(rc, 2, f"{what}: the save fails")
            errors = [line for line in lines if line.startswith("error ")]
            checks.equal(len(errors), 1, f"{what}: one error is reported")
            checks.check(errors and "closeit.pps" in errors[0], f"{what}: the error names the file",
                         errors)
            print(f"{what}: {errors}")
            checks.check(saver.list_bytes() == old, f"{what}: the old file is byte for byte as it was")
        checks.equal(sorted(p.name for p in folder.glob("closeit.pps*.tmp")), [],
                     f"{what}: nothing is left beside it")
        checks.equal(saver.run("save", "b")[0], 0, f"{what}: the next save succeeds")
        checks.equal(saver.run("load")[1], [f"loaded {B_COUNT} b"], f"{what}: the new list loads whole")

    expect_fault("read-only folder", hold=lambda: ReadOnlyFolder(folder))
    expect_fault("full disk", "--full", "100000")
    expect_fault("full disk at the first byte", "--full", "0")
    expect_fault("write-through fails", "--fail-sync")

    class Held:
        """The list file held open without sharing by another program."""

        def __enter__(self):
            (folder / "unlock").unlink(missing_ok=True)
            (folder / "lock.ready").unlink(missing_ok=True)
            self.proc = saver.start("lock")
            wait_for(lambda: (folder / "lock.ready").exists() or self.proc.poll() is not None, 60,
                     "the list file to be held")
            checks.check(self.proc.poll() is None, "the other program holds the file")

        def __exit__(self, *exc):
            (folder / "unlock").write_bytes(b"")
            self.proc.wait(timeout=60)
            return False

    expect_fault("file held open without sharing", hold=Held)

    # What an earlier version's interrupted two-step save left: the list moved aside, no list.
    old = saver.list_bytes()
    os.rename(folder / "closeit.pps", folder / "closeit.pps.old")
    checks.equal(saver.run("load")[1], [f"loaded {B_COUNT} b"], "the list moved aside is loaded")
    checks.check((folder / "closeit.pps").read_bytes() == old, "and put back in its place")
    log = (folder / "listsaver.LOG").read_bytes().decode("latin-1")
    checks.check(re.search(r"Recovered \S*closeit\.pps from \S*closeit\.pps\.old", log) is not None,
                 "the recovery is logged")


class _Nothing:
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


if __name__ == "__main__":
    run_scenario(main)
