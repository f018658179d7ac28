#!/usr/bin/env python3
"""Titles and addresses read from real windows of other processes.

The caption is read without a message; the address with WM_GETTEXT under a time-out, at most
254 characters. Every record is read the way the monitor tick reads it, its previous values as
the defaults.
"""
from fake_browser import Fakes, run_probe, run_scenario
from wine_env import Wine, scenario_dir

LONG_URL = "http://long.example/" + "".join(chr(ord("a") + i % 26) for i in range(300))

# (executable, caption or None for none, the title read)
TITLES = [
    ("IEXPLORE.EXE", "Welcome - Microsoft Internet Explorer", "Welcome"),
    ("IEXPLORE.EXE", "A - B - Microsoft Internet Explorer", "A - B"),
    ("IEXPLORE.EXE", "Page - explorer", "Page"),
    ("IEXPLORE.EXE", "Explorer - Start page", "Explorer - Start page"),
    ("IEXPLORE.EXE", "- Microsoft Internet Explorer", "- Microsoft Internet Explorer"),
    ("IEXPLORE.EXE", "Foo -- Bar - Microsoft Internet Explorer",
     "Foo -- Bar - Microsoft Internet Explorer"),
    ("IEXPLORE.EXE", "   ", ""),
    ("IEXPLORE.EXE", None, ""),
    ("IEXPLORE.EXE", "100%s %d %x - Microsoft Internet Explorer", "100%s %d %x"),
    ("NETSCAPE.EXE", "News - Netscape 6", "News"),
    ("NETSCAPE.EXE", "Foo-Bar - Netscape", "Foo-Bar"),
    ("NETSCAPE.EXE", "Page -Netscape", "Page"),
    ("NETSCAPE.EXE", "Page - Netscape -", "Page -"),
    ("NETSCAPE.EXE", "Netscape", "Netscape"),
]

# (address-bar text, the address read)
URLS = [
    ("http://example.com/a?b=c&d=%20", "http://example.com/a?b=c&d=%20"),
    ("  spaced  ", "  spaced  "),
    ("", ""),
    (LONG_URL, LONG_URL[:254]),
]


def main(checks):
    wine = Wine()
    folder = scenario_dir("browser_texts")
    with Fakes(wine, folder) as fakes:
        # Window N of each executable is the N-th of its rows in TITLES, then URLS for Explorer.
        args = {"IEXPLORE.EXE": [], "NETSCAPE.EXE": []}
        for exe, caption, _ in TITLES:
            kind = "ie" if exe == "IEXPLORE.EXE" else "netscape"
            args[exe] += ["--window", kind] + (["--title", caption] if caption is not None else [])
        for url, _ in URLS:
            args["IEXPLORE.EXE"] += ["--window", "ie", "--title", "Address", "--url", url]
        ie = fakes.start("IEXPLORE.EXE", "ie", *args["IEXPLORE.EXE"])
        netscape = fakes.start("NETSCAPE.EXE", "netscape", *args["NETSCAPE.EXE"])
        opera = fakes.start("OPERA.EXE", "opera", "--window", "opera", "--title", "Frame - Opera",
                            "--document", "--title", "Page - Opera", "--url", "opera:blank")
        for fake in (ie, netscape, opera):
            fake.wait_ready()

        report = run_probe(wine, folder)
        records = report.records()
        fakes_by_exe = {"IEXPLORE.EXE": ie, "NETSCAPE.EXE": netscape}
        index = {"IEXPLORE.EXE": 0, "NETSCAPE.EXE": 0}
        for exe, caption, title in TITLES:
            fake = fakes_by_exe[exe]
            record = records.get(fake.wnd(f"w{index[exe]}"))
            index[exe] += 1
            if checks.check(record is not None, f"a record for the caption {caption!r}"):
                checks.equal(record["title"], title, f"title of the caption {caption!r}")
        for url, read in URLS:
            record = records.get(ie.wnd(f"w{index['IEXPLORE.EXE']}"))
            index["IEXPLORE.EXE"] += 1
            if checks.check(record is not None, f"a record for the address {url[:40]!r}"):
                checks.equal(record["url"], read, f"address {url[:40]!r}")
        document = records.get(opera.wnd("w0.d0"))
        if checks.check(document is not None, "a record for the Opera document"):
            checks.equal((document["title"], document["url"]), ("Page - Opera", "opera:blank"),
                         "an Opera document's title (no cut for Opera) and address")


if __name__ == "__main__":
    run_scenario(main)
