#!/usr/bin/env python3
"""Clients that come and go at the tab channel as fast as they can, or come and say nothing,
never cost the program an end of its pipe: after 200 relays that send a hello and close at once
(each may go between two of the program's reads), 1,000 that connect and close at once, and 16
that take every end and say nothing, the real relay still gets its pop-up closed. The clients
run as vellomar-host.exe beside the program, so that it serves them as relays. And the relay
gives up on a vellomar.exe that takes its hello and never answers: it tells the extension
"unanswered", says so on stderr and ends, so that the browser can start a new one; before one
that reads nothing it gives up on a write after 4 s, and keeps at most 256 of the browser's
messages and ends."""
import shutil
import time

from fake_browser import TEST_BIN, run_scenario
from tab_relay import ORIGIN, Relay
from test_tab_channel_strangers import POPUP, lines
from vellomar_app import Vellomar
from wine_env import Wine, scenario_dir, wait_for

HOST_EXE = TEST_BIN.parent.parent / "vellomar-host.exe"


def fields(line):
    return dict(field.split("=") for field in line.split())


def popup_closed(checks, wine, relay_exe, after):
    shutil.copy(HOST_EXE, relay_exe)
    relay = Relay(wine, relay_exe, ORIGIN)
    for message in POPUP:
        relay.send(message)
    checks.equal(relay.receive(), {"type": "close", "tab": 12},
                 f"after {after}, the real relay's pop-up is closed")
    checks.equal(relay.finish(), 0, "and it ends with its browser")


def churn(checks, wine):
    folder = scenario_dir("tab_channel_churn")
    relay_exe = folder / "vellomar-host.exe"
    with Vellomar(wine, folder) as app:
        app.start()
        for mode, count in (("hello", 200), ("none", 1000)):
            shutil.copy(TEST_BIN / "pipepeer.exe", relay_exe)
            out = folder / f"churn_{mode}.out"
            code = wine.run([str(relay_exe), "churn", str(out), str(count), mode], cwd=folder,
                            timeout=240)
            checks.equal(code, 0, f"{count} clients ({mode}) ran")
            got = fields(lines(out)[0])
            checks.equal((got["opened"], got["failed"]), (str(count), "0"),
                         f"each of the {count} clients ({mode}) found an end")
            print(f"{count} clients that {'send a hello and ' if mode == 'hello' else ''}"
                  f"close at once: {got['ms']} ms")
            popup_closed(checks, wine, relay_exe, f"{count} clients ({mode})")

        shutil.copy(TEST_BIN / "pipepeer.exe", relay_exe)
        out = folder / "silent.out"
        silent = wine.start([str(relay_exe), "silent", str(out), "16"], cwd=folder)
        try:
            wait_for(lambda: any(line.startswith("dropped=") for line in lines(out)), 90,
                     "the silent clients to be let go")
        finally:
            if silent.poll() is None:
                silent.kill()
            silent.wait()
        held = [line for line in lines(out) if line.startswith("held=")]
        dropped = fields([line for line in lines(out) if line.startswith("dropped=")][0])
        checks.equal(held, ["held=16"], "16 silent clients took every end")
        checks.equal(dropped["dropped"], "16", "and the program let each of them go")
        print(f"16 silent clients let go after {dropped['ms']} ms")
        checks.check(sum("said nothing for 5 s" in line for line in app.event_lines()) >= 16,
                     "the log says so", app.event_lines()[-3:])
        popup_closed(checks, wine, relay_exe, "16 silent clients")
        app.end_session()
        app.wait_exit(30)


def servers_that_do_not_answer(checks, wine):
    """Where the relay looks for the program: a server that takes every message and answers
    none, and one that never reads, while the browser sends far more than the relay may keep."""
    flood = [{"type": "opened", "tab": 100 + n, "opener": 7, "url": f"http://ads.example/{n}",
              "openerUrl": "http://news.example/", "popup": True} for n in range(400)]
    # A title longer than the pipe's buffer: its write is never taken.
    long_title = [{"type": "title", "tab": 100, "title": "x" * 60000}]
    unanswered = [{"type": "unanswered"}, None]
    for mode, messages, expected, code, says in (
            ("server", [], unanswered, 4, "vellomar.exe did not answer within 4 s (a hello)"),
            ("deaf", long_title, unanswered, 4,
             "vellomar.exe did not answer within 4 s (it took no message)"),
            ("deaf", flood, [None], 5, "the browser sent more than vellomar.exe took in")):
        folder = scenario_dir(f"tab_relay_{mode}_{len(messages)}")
        shutil.copy(TEST_BIN / "pipepeer.exe", folder / "vellomar.exe")
        relay_exe = folder / "vellomar-host.exe"
        shutil.copy(HOST_EXE, relay_exe)
        out = folder / "server.out"
        server = wine.start([str(folder / "vellomar.exe"), mode, str(out)], cwd=folder)
        try:
            wait_for(lambda: "ready" in lines(out), 60, f"the {mode} server")
            relay = Relay(wine, relay_exe, ORIGIN)
            started = time.monotonic()
            try:
                relay.send({"type": "hello"})
                for message in messages:
                    relay.send(message)
            except BrokenPipeError:
                pass  # the relay ended before it read them all
            got = [relay.receive() for _ in expected]
            ended = time.monotonic() - started
            checks.equal(got, expected, f"the relay before a {mode} server tells the browser, ends")
            try:
                relay.proc.stdin.close()
            except BrokenPipeError:
                pass
            checks.equal(relay.proc.wait(timeout=60), code, f"with exit code {code}")
            relay.err.close()
            err = (folder / "relay.err").read_text(errors="replace")
            checks.check(says in err, "and its stderr says why", err)
            checks.check("refused" not in err, "the server beside it passed the peer check", err)
            print(f"the relay before the {'mute' if mode == 'server' else mode} server, "
                  f"{len(messages) + 1} messages sent, ended after {ended:.1f} s")
        finally:
            server.kill()
            server.wait()


def main(checks):
    wine = Wine()
    churn(checks, wine)
    servers_that_do_not_answer(checks, wine)


if __name__ == "__main__":
    run_scenario(main)
