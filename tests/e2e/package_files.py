"""Where the packages of scripts/package are, and the version they carry (from version.h)."""
import os
import re
from pathlib import Path

SOURCE_DIR = Path(os.environ.get("VELLOMAR_SOURCE_DIR", Path(__file__).resolve().parents[2]))
DIST = SOURCE_DIR / "dist"


def product_version():
    text = (SOURCE_DIR / "src" / "win32" / "res" / "version.h").read_text()
    match = re.search(r'^#define VELLOMAR_VERSION_TEXT "([^"]*)"$', text, re.M)
    if not match:
        raise AssertionError("version.h has no VELLOMAR_VERSION_TEXT")
    return match[1]


def dist_file(arch, kind):
    """dist/Vellomar-<version>-<arch>-<kind>, e.g. kind "setup.exe" or "portable.zip"."""
    path = DIST / f"Vellomar-{product_version()}-{arch}-{kind}"
    if not path.is_file():
        raise AssertionError(f"{path} is missing: scripts/package builds it")
    return path


def dist_msi(arch):
    """dist/Vellomar-<version>-<arch>.msi, the machine-wide package."""
    path = DIST / f"Vellomar-{product_version()}-{arch}.msi"
    if not path.is_file():
        raise AssertionError(f"{path} is missing: scripts/package builds it")
    return path


# The texts of each language besides English, beside the program (the zip's last files).
LANGUAGE_FILES = tuple(f"vellomar.{tag}.dll" for tag in sorted(
    ("de", "es", "fr", "it", "ja", "pt-BR", "ru", "zh-Hans")))
