#!/usr/bin/env python3
"""A user who moves between the 32-bit and the 64-bit program in one folder keeps everything:
the 32-bit program, then the 64-bit one, then the 32-bit one again, each reads the lists the one
before saved, every field of every record, and saves them back byte for byte with its own
records added; each starts the log anew in the same form, window handles and stamp numbers
alike; the settings in the user's key are read by the other. The browsers are 64-bit programs
throughout, as on 64-bit Windows. The 32-bit program's machine key is the 32-bit view's, which
64-bit programs see under WOW6432Node.

VELLOMAR_EXE is the i686 program, VELLOMAR_EXE_X64 the x86_64 one and VELLOMAR_TEST_BIN_X64 the
folder of its test programs; when they are not built the scenario is skipped (exit code 77).
"""
import os
import re
import shutil
import struct
import sys
from pathlib import Path

from fake_browser import Fakes, run_scenario
from test_log_cap import BANNER, STAMPED, lines_with_offsets, stamp
from vellomar_app import OPTIONS_CLASS, SHOW_OPTIONS_MESSAGE, WM_COMMAND, Vellomar, list_bytes
from wine_env import SETTINGS_KEY, Wine, scenario_dir, wait_for, wine64_loader

SKIPPED = 77
EXE_X64 = Path(os.environ.get("VELLOMAR_EXE_X64", "build/win64/vellomar.exe")).resolve()
BIN_X64 = Path(os.environ.get("VELLOMAR_TEST_BIN_X64", "build/win64/tests/e2e")).resolve()
USER_KEY = r"HKCU\Software\Quarnel\Vellomar"
MACHINE_KEY_64 = r"HKLM\SOFTWARE\Quarnel\Vellomar"
MACHINE_KEY_32_SEEN_FROM_64 = r"HKLM\SOFTWARE\WOW6432Node\Quarnel\Vellomar"
UNMANAGED_KEY = r"HKCU\Software\Wine\AppDefaults\IEXPLORE.EXE\X11 Driver"
ID_SHIFT, IDOK, BN_CLICKED = 3002, 1, 0
LISTS = ("closeit.pps", "allowit.pps", "closed.pps", "browsed.pps")
# A Close It record with every field set, numbers at their edges: it must pass through both
# programs unchanged. It matches no window of the scenario.
FULL_RECORD = "\x01".join(["spare one", "Lottery*", "*lottery.example*", "spare two", "-32768",
                           "32767", "-2147483648"]).encode("latin-1")


def read_list(path):
    """(the header's version number, the record texts) of a list file; None without a file."""
    if not path.exists():
        return None
    data = path.read_bytes()
    version, count = struct.unpack_from("<Ii", data, 0)
    pos, texts = 8, []
    for _ in range(count):
        length = struct.unpack_from("<h", data, pos)[0]
        texts.append(data[pos + 2:pos + 2 + length])
        pos += 2 + length
    if pos != len(data):
        raise AssertionError(f"{path.name}: {len(data) - pos} bytes after the last record")
    return version, texts




def options_ok(app, choose_shift):
    """Options, optionally "Hold Down Shift", then OK: OK stores what the dialog shows."""
    app.post(SHOW_OPTIONS_MESSAGE, 0, 1)
    wait_for(lambda: app.window_exists(OPTIONS_CLASS), 60, "the Options dialog")
    if choose_shift:
        app.post_to(OPTIONS_CLASS, WM_COMMAND, (BN_CLICKED << 16) | ID_SHIFT, 0)
    app.post_to(OPTIONS_CLASS, WM_COMMAND, IDOK, 0)
    wait_for(lambda: not app.window_exists(OPTIONS_CLASS), 60, "Options to close with OK")


def ie(fakes, name, title, url, *args):
    return fakes.start("IEXPLORE.EXE", name, "--window", "ie", "--title",
                       f"{title} - Microsoft Internet Explorer", "--url", url, *args)


def lists_of(folder):
    return {name: read_list(folder / name) for name in LISTS}


def kept(checks, before, after, who):
    """Every record the last program saved is still there, byte for byte, in the same order."""
    for name, old in before.items():
        if old is None:
            continue
        new = after[name]
        if not checks.check(new is not None, f"{who}: {name} is still there"):
            continue
        checks.equal(new[0], old[0], f"{who}: {name} keeps its header")
        checks.equal([t for t in new[1] if t in old[1]], old[1],
                     f"{who}: {name} keeps every record of the other program, every field")


def session(checks, run, wine, wine64, folder, exe, previous):
    """One run of one program in the user's folder; returns its lists as it saved them."""
    who = f"run {run + 1} ({'64' if exe == EXE_X64 else '32'}-bit)"
    shutil.copy(exe, folder / "vellomar.exe")
    app_wine = wine64 if exe == EXE_X64 else wine
    with Vellomar(app_wine, folder, program=folder / "vellomar.exe") as app, \
            Fakes(wine64, folder, programs=BIN_X64) as fakes:
        app.start()
        if run == 0:
            # The first program learns a page closed within three seconds...
            quick = ie(fakes, "quick", "News", "http://news.example/", "--ttl", "1500").wait_ready()
            app.wait_log(f"!!-->>CloseBrwsWind BrowserWnd Wnd[{quick.wnd('w0'):X}] Title[News]")
            wait_for(lambda: read_list(folder / "closeit.pps") and
                     len(read_list(folder / "closeit.pps")[1]) == 2, 30, "News in closeit.pps")
        else:
            # ...which every later one closes, having read it from the list file.
            again = ie(fakes, f"again{run}", "News", "http://news.example/")
            wait_for(lambda: not again.running(), 60, f"{who}: the learned page to be closed")
            checks.check(any(line.startswith("Send Alt-F4 To Wnd[") and
                             line.endswith("Title[News] URL[http://news.example/]")
                             for line in app.event_lines()),
                         f"{who}: the page learned by the other program is closed by the list")
        # A pop-up by its shape, with a title of this run's own; its handle in the log.
        popup = ie(fakes, f"popup{run}", f"Prize {run}", f"http://prize{run}.example/",
                   "--rect", "100,100,200,300").wait_ready()
        app.wait_log(f"Send Alt-F4 To Wnd[{popup.wnd('w0'):X}] Title[Prize {run}] "
                     f"URL[http://prize{run}.example/]")
        wait_for(lambda: not popup.running(), 60, f"{who}: the pop-up to close")
        stays = ie(fakes, f"stays{run}", f"Weather {run}", f"http://weather{run}.example/").wait_ready()
        app.wait_log(f"+TheyWereBrowsed BrowserWnd Wnd[{stays.wnd('w0'):X}] Title[Weather {run}]")

        options_ok(app, choose_shift=run == 0)
        checks.equal(wine64.reg_query(USER_KEY, "SwitchSmart"), "REG_DWORD 0x2",
                     f"{who}: the user's key holds \"Hold Down Shift\""
                     + ("" if run == 0 else ", read from what the other program stored"))
        checks.equal(app.end_session(), "1", f"{who}: the end of the session is answered yes")
        checks.equal(app.wait_exit(), 0, f"{who}: the program ends with the session")

    after = lists_of(folder)
    kept(checks, previous, after, who)
    closed = [t.split(b"\x01")[1:3] for t in (after["closed.pps"] or (0, []))[1]]
    checks.check([f"Prize {run}".encode(), f"http://prize{run}.example/".encode()] in closed,
                 f"{who}: its own pop-up is added to They Were Closed")
    lines = lines_with_offsets((folder / "vellomar.LOG").read_bytes())
    checks.check(lines and re.fullmatch(BANNER, lines[0][1]),
                 f"{who}: the log starts anew with the start banner")
    stamped = [(offset, STAMPED.fullmatch(line)) for offset, line in lines]
    wrong = [m[0] for offset, m in stamped if m and int(m[1]) != stamp(len(m[2]), offset)]
    checks.check(sum(1 for _, m in stamped if m) > 5 and not wrong,
                 f"{who}: every line of the log has its stamp number", f"wrong: {wrong[:3]}")
    return after


def machine_key_view(checks, wine, wine64):
    """With the machine's key made for the 32-bit program, it keeps its settings there: in the
    32-bit view, which the 64-bit registry shows under WOW6432Node."""
    folder = scenario_dir("cross_architecture_machine_key")
    wine.reg("add", SETTINGS_KEY, "/f")
    with Vellomar(wine, folder) as app:
        app.start()
        options_ok(app, choose_shift=True)
    checks.equal(wine64.reg_query(MACHINE_KEY_32_SEEN_FROM_64, "SwitchSmart"), "REG_DWORD 0x2",
                 "the 32-bit program's machine key is WOW6432Node's in the 64-bit view")
    checks.equal(wine64.reg_query(MACHINE_KEY_64, "SwitchSmart"), None,
                 "and nothing goes to the 64-bit view's key")
    checks.equal(wine.reg_query(USER_KEY, "SwitchSmart"), None, "nor to the user's key")


def main(checks):
    wine = Wine()
    wine64 = Wine(wine64_loader())
    folder = scenario_dir("cross_architecture")
    # Settings in the user's key, which both views share: no machine key in either view.
    wine.run(["reg", "delete", SETTINGS_KEY, "/f"], timeout=60)
    wine64.run(["reg", "delete", MACHINE_KEY_64, "/f"], timeout=60)
    wine.run(["reg", "delete", USER_KEY, "/f"], timeout=60)
    # Unmanaged, a closed browser window goes at once, so "quickly" is the default three seconds.
    wine.reg("add", UNMANAGED_KEY, "/v", "Managed", "/d", "N", "/f")
    (folder / "closeit.pps").write_bytes(list_bytes([FULL_RECORD]))
    try:
        lists = lists_of(folder)
        exe32 = Path(os.environ["VELLOMAR_EXE"])
        for run, exe in enumerate((exe32, EXE_X64, exe32)):
            lists = session(checks, run, wine, wine64, folder, exe, lists)
        closeit = lists["closeit.pps"][1] if lists["closeit.pps"] else []
        checks.check(FULL_RECORD in closeit, "the record with every field set is unchanged")
        wine.run(["reg", "delete", USER_KEY, "/f"], timeout=60)
        # Emulated, each start of the 32-bit program costs minutes, and the lists and the user's
        # key have crossed both ways by now: the machine key's view is left to kernels that run
        # the 32-bit loader themselves.
        if os.environ.get("VELLOMAR_E2E_EMULATED"):
            print("left out under emulation: the 32-bit program's view of the machine key")
        else:
            machine_key_view(checks, wine, wine64)
    finally:
        wine.run(["reg", "delete", UNMANAGED_KEY, "/f"], timeout=60)
        wine.run(["reg", "delete", USER_KEY, "/f"], timeout=60)
        wine.run(["reg", "delete", SETTINGS_KEY, "/v", "SwitchSmart", "/f"], timeout=60)
        wine.reg("add", SETTINGS_KEY, "/f")


if __name__ == "__main__":
    missing = [str(p) for p in (EXE_X64, BIN_X64 / "IEXPLORE.EXE", BIN_X64 / "winmsg.exe")
               if not p.is_file()]
    if missing:
        print(f"skipped: the x86_64 build is not there ({', '.join(missing)}); "
              "build the win64 preset first")
        sys.exit(SKIPPED)
    run_scenario(main)
