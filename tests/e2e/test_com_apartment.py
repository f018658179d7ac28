#!/usr/bin/env python3
"""The program makes its thread a single-threaded COM apartment once, at the start, before the
About box's link can reach ShellExecuteEx; Wine's COM trace shows the call and its model."""
import re

from fake_browser import Fakes, run_scenario
from vellomar_app import IDM_EXIT, WM_COMMAND, Vellomar
from wine_env import Wine, scenario_dir

COINIT_APARTMENTTHREADED = 0x2
CALL = re.compile(r"^[0-9a-f:]*trace:ole:CoInitializeEx \S+, (0x[0-9a-f]+|\d+)\s*$")


def main(checks):
    wine = Wine()
    folder = scenario_dir("com_apartment")
    with Vellomar(wine, folder) as app, Fakes(wine, folder) as fakes:
        # The desktop's own process runs already, so that it is no child of the program and its
        # COM calls stay out of the program's trace.
        fakes.start("IEXPLORE.EXE", "page", "--window", "ie", "--title", "Page").wait_ready()
        app.start(winedebug="trace+ole")
        app.post(WM_COMMAND, IDM_EXIT, 0)
        checks.equal(app.wait_exit(), 0, "Exit ends the program")
    output = app.wine_output.read_text(encoding="latin-1", errors="replace").splitlines()
    calls = [m for m in map(CALL.match, output) if m]
    print("\n".join(m.group(0) for m in calls))
    checks.check(calls, "the program calls CoInitializeEx")
    if calls:
        model = int(calls[0].group(1), 0)
        checks.check(model & COINIT_APARTMENTTHREADED, "its first call asks for an apartment",
                     hex(model))
    checks.check(not any("RPC_E_CHANGED_MODE" in line for line in output),
                 "no later call asks for another model")


if __name__ == "__main__":
    run_scenario(main)
