#!/usr/bin/env python3
"""Fails when a Windows program imports any DLL that Windows itself does not ship."""
import subprocess
import sys

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "comctl32.dll",
    "version.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shlwapi.dll", "comdlg32.dll",
    "uxtheme.dll", "ntdll.dll", "ws2_32.dll", "oleacc.dll",
}


def main():
    objdump, *programs = sys.argv[1:]
    failed = False
    for program in programs:
        out = subprocess.run([objdump, "-p", program], check=True, capture_output=True, text=True).stdout
        dlls = sorted({line.split(":", 1)[1].strip().lower() for line in out.splitlines()
                       if "DLL Name:" in line})
        foreign = [d for d in dlls if d not in SYSTEM_DLLS and not d.startswith("api-ms-win-")]
        print(f"{program}: imports {', '.join(dlls)}")
        if foreign:
            print(f"  not a system DLL: {', '.join(foreign)}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
