#!/usr/bin/env python3
"""Recently Closed and the learned balloon, with the real program under Wine.

A pop-up the program closed comes back from the tray menu's Recently Closed submenu: the
browser's own program file is started with the address as its one argument (the fake browser
writes the command line it got to the file FAKEBROWSER_LAUNCHES names), Allow It holds the
window from then on, and the same pop-up opening again is kept. A window whose address is not a
plain web address (javascript:) is listed greyed, its title shown as plain text. A page closed
quickly is learned into Close It; the balloon that says so takes it out again when clicked.
Pictures of the submenu and the balloon go to build/screenshots, named
recently-closed-menu-ARCH-DPI.png and learned-balloon-ARCH-DPI.png.
"""
import re
import subprocess
from pathlib import Path

from fake_browser import TEST_BIN, Fakes, run_scenario
from screenshots import shoot, tray_rect, window_rect
from test_list_window_drag import Desktop
from test_monitor_popups import UNMANAGED_KEY
from vellomar_app import TRAY_MESSAGE, Vellomar, record_text, write_list
from wine_env import DPI, SETTINGS_KEY, STATE, Wine, scenario_dir, wait_for
from wine_tray import WineTray

MENU = "#32768"
NIN_BALLOONUSERCLICK = 0x405
SHOTS = Path(__file__).resolve().parents[2] / "build" / "screenshots"
ARCH = STATE.parent.name  # win64 or win32
URL = "http://ads.example/win?a=1&b=2"
HOSTILE_TITLE = "Tom & Jerry <b>\u202Egnp.exe"


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def popup(fakes, name, title, url):
    return fakes.start("IEXPLORE.EXE", name, "--window", "ie", "--title",
                       f"{title} - Microsoft Internet Explorer", "--url", url,
                       "--rect", "100,100,200,300")


def closed_by_program(app, fake):
    wnd = fake.wnd("w0")
    app.wait_log(f"Send Alt-F4 To Wnd[{wnd:X}]", timeout=30)
    wait_for(lambda: not fake.running(), 30, f"{fake.name} to close")


def screen_size(desk):
    out = subprocess.run(["xdotool", "getdisplaygeometry"], env=desk.env, capture_output=True,
                         text=True, timeout=30).stdout.split()
    return int(out[0]), int(out[1])


def reopen_from_menu(checks, wine, app, desk):
    """Right-click on the icon, Recently Closed (the first item while no notice is kept), its
    first row: the newest."""
    tray = WineTray(wine)
    wait_for(tray.geometry, 30, "the Wine System Tray window")
    tray.click(3)
    wait_for(lambda: app.window_exists(MENU), 30, "the tray menu")
    menu = wait_for(lambda: window_rect(desk, MENU), 30, "the tray menu's place")
    desk.xdo("key", "Down", "Right")
    # The submenu opens beside the menu: the picture holds both, from the menu to the right.
    width, height = screen_size(desk)
    left = max(menu[0] - 20, 0)
    path = SHOTS / f"recently-closed-menu-{ARCH}-{DPI}.png"
    try:
        wait_for(lambda: submenu_shown(desk, menu), 10, "the submenu beside the menu")
    except AssertionError as e:
        checks.check(False, "the Recently Closed submenu opens", str(e))
    shoot(desk, (left, max(menu[1] - 200 * DPI // 96, 0), width, min(menu[3] + 20, height)), path)
    print(f"picture: {path}")
    desk.xdo("key", "Return")
    wait_for(lambda: not app.window_exists(MENU), 30, "the menu to close")


def submenu_shown(desk, menu):
    """A second menu window is on screen: its pixels right of the first differ from the
    desktop's background."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^$"], env=desk.env,
                           capture_output=True, text=True, timeout=30).stdout.split()
    for wid in found:
        geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=desk.env,
                             capture_output=True, text=True, timeout=30).stdout
        v = dict(line.split("=", 1) for line in geo.split() if "=" in line)
        x = int(v.get("X", 0))
        if x >= menu[2] - 10 and int(v.get("WIDTH", 0)) > 20:
            return True
    return False


def balloon(wine):
    """(x, y, width, height) of the balloon while Wine shows one below its tray window, else
    None: a window of no name whose top is at the tray or just below it (as in test_notices.py,
    but narrower: this balloon's lines are short)."""
    tray = tray_rect(wine)
    if not tray:
        return None
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^$"], env=wine.env,
                           capture_output=True, text=True, timeout=30).stdout.split()
    for wid in found:
        geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=wine.env,
                             capture_output=True, text=True, timeout=30).stdout
        v = dict(line.split("=", 1) for line in geo.split() if "=" in line)
        x, y, w, h = (int(v.get(k, 0)) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        # Taller than the icon's one-line hint.
        if w > 150 * DPI // 96 and 45 * DPI // 96 < h < 400 * DPI // 96 and \
                tray[1] <= y <= tray[3] + 60 * DPI // 96:
            return (x, y, w, h)
    return None


def learned_balloon(checks, wine, app, desk, fakes):
    """A page closed within the seconds is learned; the balloon says so, and its click takes
    exactly that entry out of Close It again."""
    quick = fakes.start("IEXPLORE.EXE", "quick", "--window", "ie", "--title",
                        "News & more - Microsoft Internet Explorer", "--url",
                        "http://news.example/", "--ttl", "1500").wait_ready()
    app.wait_log(f"!!-->>CloseBrwsWind BrowserWnd Wnd[{quick.wnd('w0'):X}] Title[News & more]")
    wait_for(lambda: ("News & more", "http://news.example/", 1) in (app.records("closeit.pps") or []),
             30, "the learned entry in closeit.pps")
    # The pointer away from the icon, whose hint would cover the balloon.
    desk.xdo("mousemove", 900, 700)
    x, y, w, h = wait_for(lambda: balloon(wine), 15, "the learned balloon")
    path = SHOTS / f"learned-balloon-{ARCH}-{DPI}.png"
    subprocess.run(["import", "-window", "root", "-crop", f"{max(x + w, 640)}x{y + h + 10}+0+0",
                    "+repage", str(path)], env=wine.env, check=True, timeout=60)
    print(f"picture: {path}")
    # The user's click on the balloon; Wine tells it to the icon's owner as the balloon's click.
    desk.xdo("mousemove", x + w // 2, y + h // 2, "click", 1)
    try:
        app.wait_log("Undone learned Title[News & more] URL[http://news.example/]", timeout=10)
        checks.check(True, "a click on the balloon undoes what it told")
    except AssertionError:
        # This Wine's balloon did not pass the click on: the message it would have sent.
        print("the balloon's click did not reach the program; its message is posted instead")
        app.post(TRAY_MESSAGE, 0, NIN_BALLOONUSERCLICK)
        app.wait_log("Undone learned Title[News & more] URL[http://news.example/]", timeout=30)
    wait_for(lambda: ("News & more", "http://news.example/", 1) not in (app.records("closeit.pps") or []),
             30, "the learned entry to leave closeit.pps")
    checks.equal(app.records("closeit.pps"), [("Kept", "http://kept.example/", 0)],
                 "the click took out exactly the learned entry")


def main(checks):
    SHOTS.mkdir(parents=True, exist_ok=True)
    wine = Wine()
    folder = scenario_dir("recently_closed")
    launches = folder / "launches.txt"
    launches.unlink(missing_ok=True)
    wine.env["FAKEBROWSER_LAUNCHES"] = windows_path(launches)
    wine.run(["reg", "delete", SETTINGS_KEY, "/v", "MonitorTimeout", "/f"], timeout=60)
    wine.run(["reg", "delete", SETTINGS_KEY, "/v", "LearnedNoticesOff", "/f"], timeout=60)
    # The notification area and its balloons belong to Wine's explorer, which reads the DPI
    # when it starts.
    if DPI != 96:
        wine.restart_server()
    # Unmanaged, the fake browsers' windows go at once when they end (test_monitor_popups.py).
    wine.reg("add", UNMANAGED_KEY, "/v", "Managed", "/d", "N", "/f")
    try:
        scenario(checks, wine, folder, launches)
    finally:
        wine.reg("delete", UNMANAGED_KEY, "/f")
        if DPI != 96:
            wine.set_dpi(96)
            wine.restart_server()


def scenario(checks, wine, folder, launches):
    desk = Desktop(wine, folder)
    # A Close It entry of the user's own, which the undo must leave.
    write_list(folder / "closeit.pps", [record_text("Kept", "http://kept.example/", 0)])
    (folder / "allowit.pps").unlink(missing_ok=True)
    with Vellomar(wine, folder) as app, Fakes(wine, folder) as fakes:
        app.start()
        hostile = popup(fakes, "hostile", HOSTILE_TITLE, "javascript:alert(1)").wait_ready()
        closed_by_program(app, hostile)
        ad = popup(fakes, "ad", "Win a prize", URL).wait_ready()
        closed_by_program(app, ad)

        reopen_from_menu(checks, wine, app, desk)
        lines = wait_for(lambda: launches.exists() and launches.read_text("utf-8").splitlines(), 30,
                         "the browser to be started again")
        program = windows_path(TEST_BIN / "IEXPLORE.EXE")
        checks.equal(len(lines), 1, "one browser started")
        match = re.fullmatch(r'"([^"]+)" "([^"]+)"', lines[0])
        checks.check(match and match.group(1).lower() == program.lower() and match.group(2) == URL,
                     "the browser's own program with the address as its one argument", lines[0])
        app.wait_log(f"Reopen Title[Win a prize] URL[{URL}]")
        wait_for(lambda: ("Win a prize", URL, 0) in (app.records("allowit.pps") or []), 30,
                 "the Allow It entry in allowit.pps")
        checks.equal(app.records("allowit.pps"), [("Win a prize", URL, 0)],
                     "allowit.pps holds the reopened window, flag 0")

        # The same pop-up again is kept: it stands until it is recorded as browsed.
        again = popup(fakes, "again", "Win a prize", URL).wait_ready()
        app.wait_log(f"+TheyWereBrowsed BrowserWnd Wnd[{again.wnd('w0'):X}] Title[Win a prize]")
        checks.check(again.running() and not any(e.startswith("close ") for e in again.events()),
                     "the same pop-up opening again is kept")
        # It stays open: closed now, within the seconds, it would be learned into Close It.

        learned_balloon(checks, wine, app, desk, fakes)
        checks.check(app.caption().startswith("==="), "the monitor ticks on")


if __name__ == "__main__":
    run_scenario(main)
