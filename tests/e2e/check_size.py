#!/usr/bin/env python3
"""Fails when a shipped program, stripped as scripts/package ships it, is larger than 544 KiB.
Prints each program's size and its sections, so that a failure shows where the room went.

    check_size.py STRIP OBJDUMP PROGRAM...
"""
import subprocess
import sys
import tempfile
from pathlib import Path

LIMIT = 544 * 1024


def main():
    strip, objdump, *programs = sys.argv[1:]
    failed = False
    with tempfile.TemporaryDirectory() as work:
        for program in programs:
            stripped = Path(work) / Path(program).name
            subprocess.run([strip, "--strip-all", "-o", str(stripped), program], check=True)
            length = stripped.stat().st_size
            headers = subprocess.run([objdump, "-h", str(stripped)], check=True,
                                     capture_output=True, text=True).stdout
            # "  0 .text  0005e9f8  ..." : index, name, size in hex
            listed = ", ".join(f"{f[1]} {int(f[2], 16)}" for f in
                               (line.split() for line in headers.splitlines())
                               if len(f) > 2 and f[0].isdigit())
            verdict = "ok" if length <= LIMIT else f"LARGER THAN {LIMIT}"
            print(f"{Path(program).name}: {length} bytes stripped ({verdict}); {listed}")
            failed |= length > LIMIT
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
