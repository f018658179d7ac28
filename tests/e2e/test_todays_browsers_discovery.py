#!/usr/bin/env python3
"""The browser registry over the real desktop tells the browser windows of today's browsers from
their other windows: owned menus, tool windows, picture-in-picture always on top, developer tools
without the suffix, the hidden zero-size window; and reads their titles whole through the wide
read (Edge's zero-width space, Firefox's em dash)."""
from fake_browser import KIND_NONE, Fakes, run_probe, run_scenario
from todays_browsers import window
from wine_env import Wine, scenario_dir

KIND_CHROME, KIND_EDGE, KIND_FIREFOX = 4, 5, 7
WS_CAPTION, WS_POPUP = 0x00C00000, 0x80000000
WS_EX_TOPMOST, WS_EX_TOOLWINDOW = 0x8, 0x80


def main(checks):
    wine = Wine()
    folder = scenario_dir("todays_browsers_discovery")
    with Fakes(wine, folder) as fakes:
        chrome = fakes.start("CHROME.EXE", "chrome",
                             *window("chrome", "Page"),
                             *window("chrome", "Menu", "--owner", "0", "--no-caption"),
                             *window("chrome", "Bubble", "--tool", "--no-caption"),
                             *window("chrome", "Picture in picture", "--topmost", "--no-suffix"),
                             *window("chrome", "DevTools - example.com/", "--no-suffix"),
                             *window("chrome", "", "--hidden", "--no-caption", "--rect", "0,0,0,0"),
                             *window("chrome", "Tool with caption", "--tool"))
        edge = fakes.start("MSEDGE.EXE", "edge",
                           *window("edge", "Inbox"),
                           *window("edge", "Secret", "--private"),
                           *window("edge", "Other profile", "--profile", "Work"))
        firefox = fakes.start("FIREFOX.EXE", "firefox",
                              *window("firefox", "A - B"),
                              *window("firefox", "Hidden", "--private"),
                              *window("firefox", "Picture-in-Picture", "--topmost", "--no-suffix"))
        # The same windows under the wrong executable are nobody's.
        impostor = fakes.start("IEXPLORE.EXE", "impostor", *window("chrome", "Page"))
        for fake in (chrome, edge, firefox, impostor):
            fake.wait_ready()

        inspect = []
        for fake, keys in ((chrome, ("w0", "w1", "w2", "w3")), (edge, ("w0",)), (firefox, ("w0",))):
            for key in keys:
                inspect += ["--inspect", f"{fake.wnd(key):X}"]
        report = run_probe(wine, folder, *inspect)
        records = report.records()

        def kind_of(fake, key):
            record = records.get(fake.wnd(key))
            return int(record["kind"]) if record else KIND_NONE

        cases = [
            (chrome, "w0", KIND_CHROME, "a browser window"),
            (chrome, "w1", KIND_NONE, "an owned menu"),
            (chrome, "w2", KIND_NONE, "a bubble (tool window without caption)"),
            (chrome, "w3", KIND_NONE, "picture-in-picture"),
            (chrome, "w4", KIND_NONE, "developer tools"),
            (chrome, "w5", KIND_NONE, "the hidden zero-size window"),
            (chrome, "w6", KIND_NONE, "a tool window with caption and suffix"),
            (edge, "w0", KIND_EDGE, "an Edge window"),
            (edge, "w1", KIND_EDGE, "an InPrivate Edge window"),
            (edge, "w2", KIND_EDGE, "an Edge window of another profile"),
            (firefox, "w0", KIND_FIREFOX, "a Firefox window"),
            (firefox, "w1", KIND_FIREFOX, "a private Firefox window"),
            (firefox, "w2", KIND_NONE, "Firefox's picture-in-picture"),
            (impostor, "w0", KIND_NONE, "a Chromium window of another executable"),
        ]
        for fake, key, kind, what in cases:
            checks.equal(kind_of(fake, key), kind, f"{what} ({fake.name} {key})")

        titles = {
            (chrome, "w0"): "Page",
            (edge, "w0"): "Inbox",
            (edge, "w1"): "Secret",
            (edge, "w2"): "Other profile",
            (firefox, "w0"): "A - B",
            (firefox, "w1"): "Hidden",
        }
        for (fake, key), title in titles.items():
            record = records.get(fake.wnd(key))
            checks.equal(record and record["title"], title, f"the title of {fake.name} {key}")
            checks.equal(record and (record["edit"], record["hidden"], record["url"]), ("0", "0", ""),
                         f"{fake.name} {key} has no address bar, and none counts as hidden")

        windows = {int(w["wnd"], 16): w for w in report.all("window")}
        for styles in report.all("styles"):
            windows[int(styles["wnd"], 16)].update(styles)

        def inspected(fake, key):
            return windows.get(fake.wnd(key), {})

        page = inspected(chrome, "w0")
        checks.equal(int(page.get("style", "0"), 16) & WS_CAPTION, WS_CAPTION, "a browser window has a caption")
        checks.equal(int(page.get("exstyle", "1"), 16) & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW), 0,
                     "and is neither topmost nor a tool window")
        checks.equal(page.get("owner"), "0", "and has no owner")
        menu = inspected(chrome, "w1")
        checks.equal(menu.get("owner"), f"{chrome.wnd('w0'):X}", "the menu's owner is the browser window")
        checks.equal(int(menu.get("style", "0"), 16) & (WS_POPUP | WS_CAPTION), WS_POPUP,
                     "the menu is a pop-up without caption")
        checks.check(int(inspected(chrome, "w2").get("exstyle", "0"), 16) & WS_EX_TOOLWINDOW,
                     "the bubble is a tool window")
        checks.check(int(inspected(chrome, "w3").get("exstyle", "0"), 16) & WS_EX_TOPMOST,
                     "picture-in-picture is always on top")
        checks.equal(inspected(edge, "w0").get("text"), "Inbox - Personal - Microsoft\u200b Edge",
                     "the wide read keeps Edge's zero-width space")
        checks.equal(inspected(firefox, "w0").get("text"), "A - B \u2014 Mozilla Firefox",
                     "the wide read keeps Firefox's em dash")


if __name__ == "__main__":
    run_scenario(main)
