#!/usr/bin/env python3
"""The pop-up tests of the registry's records on real windows: shapes and hidden address bars.

Xvfb's screen is 1280 pixels wide, so half the screen is 640 pixels.
"""
from fake_browser import Fakes, run_probe, run_scenario
from wine_env import Wine, scenario_dir

# (width, height, has the pop-up shape)
SHAPES = [
    (249, 600, True),    # narrower than 250
    (250, 200, False),   # 250 wide and wider than tall
    (500, 400, False),
    (400, 500, True),    # below half the screen and taller than wide
    (700, 900, False),   # taller than wide, but not below half the screen
    (639, 640, True),
    (640, 641, False),
]


def main(checks):
    wine = Wine()
    folder = scenario_dir("browser_popup_tests")
    with Fakes(wine, folder) as fakes:
        args = []
        for i, (w, h, _) in enumerate(SHAPES):
            args += ["--window", "ie", "--rect", f"{10 + i},{20 + i},{w},{h}"]
        bars = ["visible", "hidden", "none"]
        for bar in bars:
            args += ["--window", "ie", "--bar", bar, "--rect", "0,0,800,600"]
        ie = fakes.start("IEXPLORE.EXE", "ie", *args)
        opera = fakes.start("OPERA.EXE", "opera", "--window", "opera",
                            "--document", "--bar", "visible",
                            "--document", "--bar", "hidden",
                            "--document", "--bar", "none")
        ie.wait_ready()
        opera.wait_ready()

        report = run_probe(wine, folder)
        checks.equal(report.first("probe")["screen"], "1280", "the primary screen's width")
        records = report.records()

        for i, (w, h, popup) in enumerate(SHAPES):
            record = records.get(ie.wnd(f"w{i}"))
            if not checks.check(record is not None, f"a record for the {w}x{h} window"):
                continue
            rect = tuple(int(record[k]) for k in ("left", "top", "right", "bottom"))
            checks.equal(rect, (10 + i, 20 + i, 10 + i + w, 20 + i + h), f"rectangle of {w}x{h}")
            checks.equal(record["popupshape"], str(int(popup)), f"pop-up shape of {w}x{h}")
            checks.equal(record["looks"], str(int(popup)),
                         f"a {w}x{h} window with a visible bar looks like a pop-up by its shape")
            checks.equal(record["hidden"], "0", f"the bar of the {w}x{h} window is visible")

        # Address bars: Explorer tests the edit control's visibility, Opera only its existence.
        cases = [
            (ie, "w7", "0", "an Explorer bar that is shown"),
            (ie, "w8", "1", "an Explorer bar that exists but is hidden"),
            (ie, "w9", "1", "an Explorer window without a bar"),
            (opera, "w0.d0", "0", "an Opera bar that is shown"),
            (opera, "w0.d1", "0", "an Opera bar that is hidden still counts as there"),
            (opera, "w0.d2", "1", "an Opera document without a bar"),
        ]
        for fake, key, hidden, what in cases:
            record = records.get(fake.wnd(key))
            if not checks.check(record is not None, f"a record: {what}"):
                continue
            checks.equal(record["hidden"], hidden, what)
            checks.equal(record["looks"], hidden, f"looks like a pop-up: {what}")
        checks.check(ie.edit("w8") != 0 and int(records[ie.wnd("w8")]["edit"], 16) == ie.edit("w8"),
                     "the hidden Explorer bar was found, not missed")


if __name__ == "__main__":
    run_scenario(main)
