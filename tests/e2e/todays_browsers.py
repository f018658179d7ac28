"""Today's browsers as the fake browser plays them, for the end-to-end scenarios: each one's
executable, window kind, and the title Vellomar makes of what it shows."""

# (executable, the fake browser's window kind, the suffix the fake browser gives its titles)
BROWSERS = [
    ("CHROME.EXE", "chrome", " - Google Chrome"),
    ("MSEDGE.EXE", "edge", " - Personal - Microsoft\u200b Edge"),
    ("FIREFOX.EXE", "firefox", " \u2014 Mozilla Firefox"),
]

NARROW = "100,100,200,300"


def window(kind, title, *options):
    """The fake browser's arguments for one window of `kind` with `title` before its suffix."""
    return ["--window", kind, "--title", title, *options]
