#!/usr/bin/env python3
"""What the packages in dist/ hold, for both architectures (the x86 installer cannot run here):
each zip and each installer carries exactly the program, the user guide and the licence (the zip
also the language files, each of the program's architecture); the program is the right
architecture, has no debug sections and carries the version of version.h;
the installer and the zip ship the same bytes; the Group Policy templates are whole."""
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

from fake_browser import run_scenario
from package_files import LANGUAGE_FILES, SOURCE_DIR, dist_file, product_version

SEVEN_ZIP = os.environ.get("VELLOMAR_7Z", "7zz")
OBJDUMP = os.environ.get("VELLOMAR_OBJDUMP", "x86_64-w64-mingw32-objdump")
MACHINES = {"x64": 0x8664, "x86": 0x14C}
SHIPPED = ("vellomar.exe", "vellomar-host.exe", "com.quarnel.vellomar.json",
           "com.quarnel.vellomar.firefox.json", "guide.html", "LICENSE.txt")
# What NSIS itself unpacks for its pages and calls, besides our files and the uninstaller it writes.
NSIS_OWN = re.compile(r"^\$PLUGINSDIR/")
# The installer's languages: its file in packaging/lang, and the language of NSIS's it inserts.
INSTALLER_LANGUAGES = {"en": "English", "de": "German", "fr": "French", "es": "SpanishInternational",
                       "it": "Italian", "pt-BR": "PortugueseBR", "ru": "Russian", "zh-Hans": "SimpChinese",
                       "ja": "Japanese"}
EXTENSION_LOCALES = ("en", "de", "fr", "es", "it", "pt_BR", "ru", "zh_CN", "ja")


def pe_machine(data):
    offset = struct.unpack_from("<I", data, 0x3C)[0]
    if data[offset:offset + 4] != b"PE\0\0":
        raise AssertionError("not a PE file")
    return struct.unpack_from("<H", data, offset + 4)[0]


def section_names(path):
    out = subprocess.run([OBJDUMP, "-h", str(path)], check=True, capture_output=True, text=True).stdout
    return [m[1] for m in re.finditer(r"^\s*\d+\s+(\S+)", out, re.M)]


def check_program(checks, arch, data, where):
    with tempfile.TemporaryDirectory() as tmp:
        exe = Path(tmp) / "vellomar.exe"
        exe.write_bytes(data)
        names = section_names(exe)
    checks.equal(pe_machine(data), MACHINES[arch], f"{where}: the program is built for {arch}")
    checks.equal([n for n in names if "debug" in n or n.startswith("/")], [],
                 f"{where}: the program has no debug sections")
    checks.check(".text" in names and ".rsrc" in names, f"{where}: the program has its code and resources",
                 f"sections {names}")
    # A version resource string: its UTF-16 name, NUL and padding, then its value.
    utf16 = lambda text: re.escape(text.encode("utf-16-le"))
    checks.check(re.search(utf16("FileVersion") + b"(?:\0\0)+" + utf16(product_version() + "\0"), data),
                 f"{where}: the program's version resource says {product_version()}")


def check_zip(checks, arch):
    path = dist_file(arch, "portable.zip")
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        checks.equal(names, [f"Vellomar/{n}" for n in SHIPPED + LANGUAGE_FILES],
                     f"{path.name} holds the Vellomar folder's files")
        files = {n.split("/", 1)[1]: z.read(n) for n in names if "/" in n}
    for name, source in (("guide.html", "docs/guide.html"), ("LICENSE.txt", "LICENSE.txt"),
                         ("com.quarnel.vellomar.json", "packaging/com.quarnel.vellomar.json"),
                         ("com.quarnel.vellomar.firefox.json", "packaging/com.quarnel.vellomar.firefox.json")):
        checks.check(files.get(name) == (SOURCE_DIR / source).read_bytes(), f"{path.name}: {name} is {source}")
    if "vellomar.exe" in files:
        check_program(checks, arch, files["vellomar.exe"], path.name)
    for name in LANGUAGE_FILES:
        data = files.get(name, b"")
        checks.check(data[:2] == b"MZ" and pe_machine(data) == MACHINES[arch],
                     f"{path.name}: {name} is a file of the {arch} program's")
    return files


def check_installer(checks, arch, zipped):
    path = dist_file(arch, "setup.exe")
    checks.equal(pe_machine(path.read_bytes()), MACHINES[arch], f"{path.name} runs as {arch}")
    with tempfile.TemporaryDirectory() as tmp:
        listing = subprocess.run([SEVEN_ZIP, "l", "-slt", "-ba", str(path)], check=True,
                                 capture_output=True, text=True).stdout
        names = [line[len("Path = "):] for line in listing.splitlines() if line.startswith("Path = ")]
        ours = sorted(n for n in names if not NSIS_OWN.match(n))
        checks.equal(ours, sorted([*SHIPPED, *LANGUAGE_FILES, "uninstall.exe"]),
                     f"{path.name} installs the shipped files and the uninstaller")
        subprocess.run([SEVEN_ZIP, "x", "-y", f"-o{tmp}", str(path), *SHIPPED, *LANGUAGE_FILES],
                       check=True, capture_output=True)
        for name in SHIPPED + LANGUAGE_FILES:
            unpacked = Path(tmp) / name
            checks.check(unpacked.is_file() and unpacked.read_bytes() == zipped.get(name),
                         f"{path.name} ships the same {name} as the zip")


def check_extension_archives(checks):
    """The extension's zip and Firefox's add-on file: the extension folder's files at the top,
    where the browsers look for manifest.json, and its texts in every language under _locales."""
    folder = SOURCE_DIR / "extension"
    wanted = sorted(p.relative_to(folder).as_posix() for p in folder.rglob("*") if p.is_file())
    checks.equal(sorted(p.parent.name for p in folder.glob("_locales/*/messages.json")),
                 sorted(EXTENSION_LOCALES), "the extension has its texts in every language")
    for kind in ("extension.zip", "firefox.xpi"):
        path = SOURCE_DIR / "dist" / f"Vellomar-{product_version()}-{kind}"
        with zipfile.ZipFile(path) as z:
            files = {n: z.read(n) for n in z.namelist()}
        checks.equal(sorted(files), wanted, f"{path.name} holds the extension's files at its top")
        for name in wanted:
            checks.check(files.get(name) == (SOURCE_DIR / "extension" / name).read_bytes(),
                         f"{path.name}: {name} is extension/{name}")


def placeholders(text):
    """What a text fills in or breaks on: $VARIABLE, ${DEFINE}, $(LANGSTRING), $\\r, $\\n, $$."""
    return sorted(re.findall(r"\$(?:\{[^}]*\}|\([^)]*\)|\\.|\$|[A-Za-z0-9_]+)", text))


def lang_strings(path):
    """{id: text} of a language file of the installer's, and the language it inserts."""
    text = path.read_text(encoding="utf-8")
    language = re.search(r'^!insertmacro MUI_LANGUAGE "([^"]+)"$', text, re.M)
    return (language[1] if language else None,
            dict(re.findall(r'^LangString (\w+) \$\{VM_LANG\} "((?:[^"$]|\$.)*)"$', text, re.M)))


def check_installer_texts(checks):
    """The installer's own texts: every language inserted once, each with every text of the
    English one and the same placeholders; a missing $INSTDIR or line break is a wrong
    message in that language only."""
    folder = SOURCE_DIR / "packaging" / "lang"
    script = (SOURCE_DIR / "packaging" / "vellomar.nsi").read_text(encoding="utf-8")
    included = re.findall(r'^!include "lang\\([^"]+)\.nsh"$', script, re.M)
    checks.equal(sorted(included), sorted(p.stem for p in folder.glob("*.nsh")),
                 "the installer includes every language file of packaging/lang")
    checks.equal(included[:1], ["en"], "English comes first, the installer's fallback")
    checks.equal(sorted(included), sorted(INSTALLER_LANGUAGES), "the installer has the nine languages")
    _, english = lang_strings(folder / "en.nsh")
    for tag in included:
        language, texts = lang_strings(folder / f"{tag}.nsh")
        checks.equal(language, INSTALLER_LANGUAGES.get(tag), f"{tag}.nsh inserts NSIS's {INSTALLER_LANGUAGES.get(tag)}")
        checks.equal(sorted(texts), sorted(english), f"{tag}.nsh has every text of en.nsh")
        for name, text in english.items():
            if name in texts:
                checks.equal(placeholders(texts[name]), placeholders(text),
                             f"{tag}.nsh: {name} has the placeholders of the English text")


def check_extension_texts(checks):
    """The extension's texts: each one the manifest and the scripts name is in English, every
    language has every English one with the same placeholders ($1, $NAME$), and the badge fits
    on the button (longer is cut)."""
    folder = SOURCE_DIR / "extension"
    messages = {p.parent.name: json.loads(p.read_text(encoding="utf-8"))
                for p in folder.glob("_locales/*/messages.json")}
    english = messages.get("en", {})
    named = set(re.findall(r"__MSG_(\w+)__", (folder / "manifest.json").read_text(encoding="utf-8")))
    for script in folder.glob("*.js"):
        code = script.read_text(encoding="utf-8")
        literal = re.findall(r"i18n\.getMessage\(\s*\"(\w+)\"", code)
        # A name made at run time would escape this check.
        checks.equal(len(literal), code.count("i18n.getMessage("), f"{script.name} names each text as it is")
        named |= set(literal)
    checks.equal(sorted(named - set(english)), [], "every text the extension names is in English")
    placeholders = lambda text: sorted(re.findall(r"\$\w+\$|\$\d", text))
    for code, texts in messages.items():
        checks.equal(sorted(texts), sorted(english), f"_locales/{code} has every text of _locales/en")
        for name, text in english.items():
            checks.equal(placeholders(texts.get(name, {}).get("message", "")), placeholders(text["message"]),
                         f"_locales/{code}: {name} has the placeholders of the English text")
        checks.check(len(texts.get("badgeOff", {}).get("message", "")) <= 4, f"_locales/{code}: the badge fits")


def check_policy_templates(checks):
    """The Group Policy templates' zip: the ADMX and the nine ADMLs under PolicyDefinitions,
    the bytes of packaging/policies, and whole by the checker of every string and presentation."""
    sys.path.insert(0, str(SOURCE_DIR / "tests" / "resources"))
    import check_policies
    folder = SOURCE_DIR / "packaging" / "policies"
    wanted = ["PolicyDefinitions/Vellomar.admx",
              *(f"PolicyDefinitions/{locale}/Vellomar.adml" for locale in check_policies.LOCALES)]
    path = SOURCE_DIR / "dist" / f"Vellomar-{product_version()}-policies.zip"
    with zipfile.ZipFile(path) as z, tempfile.TemporaryDirectory() as tmp:
        checks.equal(sorted(z.namelist()), sorted(wanted), f"{path.name} holds the ADMX and nine ADMLs")
        for name in wanted:
            source = folder / name.split("/", 1)[1]
            checks.check(z.read(name) == source.read_bytes(), f"{path.name}: {name} is {source.name}")
        z.extractall(tmp)
        faults = check_policies.check(Path(tmp) / "PolicyDefinitions", SOURCE_DIR)
    checks.equal(faults, [], f"{path.name}: every string and presentation the ADMX names is in every ADML")


def main(checks):
    check_installer_texts(checks)
    check_policy_templates(checks)
    check_extension_texts(checks)
    for arch in ("x64", "x86"):
        check_installer(checks, arch, check_zip(checks, arch))
    check_extension_archives(checks)


if __name__ == "__main__":
    run_scenario(main, uses_wine=False)
