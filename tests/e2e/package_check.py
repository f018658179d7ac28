#!/usr/bin/env python3
"""What the packages in dist/ hold, for both architectures (the x86 installer cannot run here):
each zip and each installer carries exactly the program, the user guide and the licence (the zip
also the language files, each of the program's architecture); the program is the right
architecture, has no debug sections and carries the version of version.h;
the installer and the zip ship the same bytes. The MSI (read with msitools' msiextract and
msiinfo) ships them too, with the marker of a machine-wide copy, into Program Files of its
architecture, with the registry entries, the Start-menu entry and the upgrade rows it needs,
and the same sources give the same MSI. For an office's browsers: the signed .crx (its
structure parsed here, its signature checked by node:crypto), its update manifest, the sample
policies.json for Firefox, and the extension's schema of what an administrator sets. The Group Policy
templates are whole."""
import json
import os
import re
import base64
import hashlib
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

from fake_browser import run_scenario
from package_files import LANGUAGE_FILES, SOURCE_DIR, dist_file, dist_msi, product_version

SEVEN_ZIP = os.environ.get("VELLOMAR_7Z", "7zz")
NODE = os.environ.get("VELLOMAR_NODE", "node")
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
# Fixed for ever: Windows Installer knows a product's versions by them.
UPGRADE_CODES = {"x64": "{6B0F3C52-8E2D-4C1A-9B57-3D4E21A8C0F1}",
                 "x86": "{E2A5C8D3-1F74-4B96-8C20-6D9B3E7A15F8}"}
MSI_PROGRAM_FILES = {"x64": "ProgramFiles64Folder", "x86": "ProgramFilesFolder"}
MSI_TEMPLATES = {"x64": "x64;1033", "x86": "Intel;1033"}
MSI_COMPONENT_64BIT = 256  # msidbComponentAttributes64bit
MSI_HKLM = "2"
TAB_HOST = "com.quarnel.vellomar"
MSI_REGISTRY = {  # (key, name): value, all under HKEY_LOCAL_MACHINE
    (r"SOFTWARE\Microsoft\Windows\CurrentVersion\Run", "Vellomar"): '"[INSTALLFOLDER]vellomar.exe"',
    (rf"SOFTWARE\Google\Chrome\NativeMessagingHosts\{TAB_HOST}", ""): f"[INSTALLFOLDER]{TAB_HOST}.json",
    (rf"SOFTWARE\Microsoft\Edge\NativeMessagingHosts\{TAB_HOST}", ""): f"[INSTALLFOLDER]{TAB_HOST}.json",
    (rf"SOFTWARE\Mozilla\NativeMessagingHosts\{TAB_HOST}", ""): f"[INSTALLFOLDER]{TAB_HOST}.firefox.json",
}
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


def msi_table(msi, name):
    """The rows of one table of the MSI as dicts, through msiinfo's export (names, types, keys,
    then the rows; tab-separated)."""
    out = subprocess.run(["msiinfo", "export", str(msi), name], check=True, capture_output=True,
                         text=True).stdout
    lines = [line.rstrip("\r") for line in out.splitlines()]
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def check_msi(checks, arch, zipped):
    path = dist_msi(arch)
    version = product_version()
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["msiextract", "-C", tmp, str(path)], check=True, capture_output=True)
        # Into the folder Vellomar of the folder the package names (msiextract knows some).
        programs = list(Path(tmp).rglob("vellomar.exe"))
        root = programs[0].parent if len(programs) == 1 else Path(tmp) / "Vellomar"
        checks.equal(root.name, "Vellomar", f"{path.name} installs the program into a folder Vellomar")
        names = sorted(p.name for p in root.iterdir()) if root.is_dir() else []
        checks.equal(names, sorted([*SHIPPED, *LANGUAGE_FILES, "vellomar.machine"]),
                     f"{path.name} installs the shipped files and the marker beside the program")
        for name in SHIPPED + LANGUAGE_FILES:
            checks.check((root / name).is_file() and (root / name).read_bytes() == zipped.get(name),
                         f"{path.name} ships the same {name} as the zip")
        # Again from the same files: the same bytes.
        again = Path(tmp) / "again.msi"
        subprocess.run([str(SOURCE_DIR / "scripts" / "package-msi"), arch, version,
                        str(SOURCE_DIR / "build" / "package" / arch / "Vellomar"), str(again)],
                       cwd=SOURCE_DIR, check=True, capture_output=True)
        checks.check(again.read_bytes() == path.read_bytes(), f"{path.name} is the same when built again")

    summary = subprocess.run(["msiinfo", "suminfo", str(path)], check=True, capture_output=True,
                             text=True).stdout
    checks.check(f"Template: {MSI_TEMPLATES[arch]}\n" in summary,
                 f"{path.name} is a package for {arch}", summary)
    properties = {row["Property"]: row["Value"] for row in msi_table(path, "Property")}
    checks.equal(properties.get("ProductName"), "Vellomar", f"{path.name}: its product is Vellomar")
    checks.equal(properties.get("ProductVersion"), version, f"{path.name}: its version is version.h's")
    checks.equal(properties.get("ALLUSERS"), "1", f"{path.name} installs for every user of the machine")
    checks.equal(properties.get("UpgradeCode"), UPGRADE_CODES[arch], f"{path.name}: the {arch} UpgradeCode")
    checks.check(re.fullmatch(r"\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}", properties.get("ProductCode", "")),
                 f"{path.name} has a ProductCode", properties.get("ProductCode"))

    folders = {row["Directory"]: row for row in msi_table(path, "Directory")}
    checks.equal((folders.get("INSTALLFOLDER") or {}).get("Directory_Parent"), MSI_PROGRAM_FILES[arch],
                 f"{path.name} installs into {MSI_PROGRAM_FILES[arch]}")
    wide = [row["Component"] for row in msi_table(path, "Component")
            if int(row["Attributes"]) & MSI_COMPONENT_64BIT]
    checks.equal(len(wide) > 0, arch == "x64", f"{path.name}: 64-bit components only in the x64 package")
    registry = {(row["Key"], row["Name"]): row["Value"] for row in msi_table(path, "Registry")
                if row["Root"] == MSI_HKLM}
    checks.equal(registry, MSI_REGISTRY, f"{path.name}: the start at sign-in and the extension's host under HKLM")
    shortcuts = [(row["Directory_"], row["Name"], row["Target"]) for row in msi_table(path, "Shortcut")]
    checks.equal(shortcuts, [("ProgramMenuFolder", "Vellomar", "[#vellomar.exe]")],
                 f"{path.name}: one Start-menu entry, the program itself")
    # Older versions, the same three fields included, are replaced; newer ones refuse the install.
    upgrades = sorted((row["VersionMin"], row["VersionMax"], row["Attributes"], row["ActionProperty"])
                      for row in msi_table(path, "Upgrade") if row["UpgradeCode"] == UPGRADE_CODES[arch])
    checks.equal(upgrades, [("", version, "513", "WIX_UPGRADE_DETECTED"),
                            (version, "", "2", "WIX_DOWNGRADE_DETECTED")],
                 f"{path.name}: its upgrade rows")
    sequence = {row["Action"] for row in msi_table(path, "InstallExecuteSequence")}
    checks.check({"FindRelatedProducts", "RemoveExistingProducts"} <= sequence,
                 f"{path.name} removes the older version it finds")


def check_manifests(checks):
    """The host's manifests name it by a path relative to their own folder, which Chrome, Edge
    and Firefox accept on Windows: every package puts it beside them."""
    for name in ("com.quarnel.vellomar.json", "com.quarnel.vellomar.firefox.json"):
        manifest = json.loads((SOURCE_DIR / "packaging" / name).read_text(encoding="utf-8"))
        checks.equal(manifest.get("path"), "vellomar-host.exe", f"{name} names the host beside it")
        checks.equal(manifest.get("name"), TAB_HOST, f"{name} is the manifest of {TAB_HOST}")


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


def protobuf_fields(data):
    """[(field number, bytes)] of a message of length-delimited fields alone, as a .crx header
    has them; any other wire type, or a length past the end, is an error."""
    fields, at = [], 0

    def varint():
        nonlocal at
        value = shift = 0
        while True:
            if at >= len(data) or shift > 63:
                raise AssertionError("a varint runs past the end")
            byte = data[at]
            at += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                return value

    while at < len(data):
        tag = varint()
        if tag & 7 != 2:
            raise AssertionError(f"field {tag >> 3} has wire type {tag & 7}, not a length-delimited one")
        length = varint()
        if at + length > len(data):
            raise AssertionError(f"field {tag >> 3} runs past the end")
        fields.append((tag >> 3, data[at:at + length]))
        at += length
    return fields


def extension_id(crx_id):
    """The browsers' extension id: 16 bytes, each half written as a letter from a to p."""
    return "".join(chr(97 + (b >> 4)) + chr(97 + (b & 15)) for b in crx_id)


def rsa_verifies(public_key_der, signature, data):
    """Whether node:crypto takes the signature (RSASSA-PKCS1-v1_5, SHA-256) of data."""
    with tempfile.TemporaryDirectory() as tmp:
        for name, content in (("key", public_key_der), ("sig", signature), ("data", data)):
            (Path(tmp) / name).write_bytes(content)
        script = ("const c = require('node:crypto'), f = require('node:fs'), d = process.argv[1];"
                  "const key = c.createPublicKey({ key: f.readFileSync(d + '/key'), format: 'der', type: 'spki' });"
                  "process.stdout.write(String(c.verify('sha256', f.readFileSync(d + '/data'), key,"
                  " f.readFileSync(d + '/sig'))));")
        out = subprocess.run([NODE, "-e", script, tmp], check=True, capture_output=True, text=True).stdout
    return out == "true"


def check_crx(checks):
    """The .crx for Chrome and Edge, read back: "Cr24", version 3, the header's length, a header
    of one RSA proof and the signed data naming the crx id, then exactly the extension's zip;
    the id is that of the proof's public key, and the signature covers the signed data and the
    zip. Returns the extension id (the tests sign with a key of their own, so it is not the
    manifest's)."""
    version = product_version()
    path = SOURCE_DIR / "dist" / f"Vellomar-{version}.crx"
    if not path.is_file():
        raise AssertionError(f"{path} is missing: scripts/package makes it with VELLOMAR_CRX_KEY")
    data = path.read_bytes()
    checks.equal(data[:4], b"Cr24", f"{path.name} starts with Cr24")
    checks.equal(struct.unpack_from("<I", data, 4)[0], 3, f"{path.name} is of format 3")
    length = struct.unpack_from("<I", data, 8)[0]
    checks.check(12 + length <= len(data), f"{path.name}: its header fits in the file", f"header of {length} bytes")
    header, archive = data[12:12 + length], data[12 + length:]
    fields = protobuf_fields(header)
    checks.equal([number for number, _ in fields], [2, 10000], f"{path.name}: the header holds one RSA proof and the signed data")
    proofs = [value for number, value in fields if number == 2]
    signed = [value for number, value in fields if number == 10000]
    if len(proofs) != 1 or len(signed) != 1:
        raise AssertionError(f"{path.name}: no single proof and signed data to check")
    proof = dict(protobuf_fields(proofs[0]))
    public_key, signature = proof.get(1, b""), proof.get(2, b"")
    signed_fields = protobuf_fields(signed[0])
    checks.equal([number for number, _ in signed_fields], [1], f"{path.name}: the signed data holds the crx id alone")
    crx_id = dict(signed_fields).get(1, b"")
    checks.equal(crx_id, hashlib.sha256(public_key).digest()[:16],
                 f"{path.name}: the crx id is the first 16 bytes of its public key's SHA-256")
    zipped = (SOURCE_DIR / "dist" / f"Vellomar-{version}-extension.zip").read_bytes()
    checks.check(archive == zipped, f"{path.name} holds exactly Vellomar-{version}-extension.zip",
                 f"{len(archive)} bytes against {len(zipped)}")
    signed_data = b"CRX3 SignedData\0" + struct.pack("<I", len(signed[0])) + signed[0]
    checks.check(rsa_verifies(public_key, signature, signed_data + archive),
                 f"{path.name}: its signature verifies with its public key")
    # A check that takes anything proves nothing: one changed byte of the zip, or of the signed
    # data, and it fails.
    changed = bytearray(archive)
    changed[len(changed) // 2] ^= 1
    checks.check(not rsa_verifies(public_key, signature, signed_data + bytes(changed)),
                 f"{path.name}: its signature does not verify for a zip of one changed byte")
    other = b"\x0a\x10" + bytes(16)
    checks.check(not rsa_verifies(public_key, signature, b"CRX3 SignedData\0" + struct.pack("<I", len(other)) + other + archive),
                 f"{path.name}: its signature does not verify for another crx id")
    manifest = json.loads((SOURCE_DIR / "extension" / "manifest.json").read_text(encoding="utf-8"))
    release = extension_id(hashlib.sha256(base64.b64decode(manifest["key"])).digest()[:16])
    ident = extension_id(crx_id)
    print(f"{path.name}: extension id {ident}" + (" (the manifest's)" if ident == release
                                                  else f" (signed with another key than the release key of {release})"))
    return ident


def check_update_manifest(checks, ident):
    """Chrome's update manifest beside the .crx: the crx's id, the version, and the .crx at the
    placeholder address that the administrator replaces."""
    version = product_version()
    path = SOURCE_DIR / "dist" / f"Vellomar-{version}-updates.xml"
    root = ET.fromstring(path.read_bytes())
    ns = "{http://www.google.com/update2/response}"
    checks.equal((root.tag, root.get("protocol")), (f"{ns}gupdate", "2.0"), f"{path.name} is a gupdate of protocol 2.0")
    apps = root.findall(f"{ns}app")
    checks.equal([app.get("appid") for app in apps], [ident], f"{path.name} names the .crx's extension id")
    checks.equal([(u.get("codebase"), u.get("version")) for app in apps for u in app.findall(f"{ns}updatecheck")],
                 [(f"https://YOUR-SERVER/Vellomar-{version}.crx", version)],
                 f"{path.name} offers version {version} at the placeholder address")
    # The browser takes the .crx only if its manifest carries the version it was offered.
    manifest = json.loads((SOURCE_DIR / "extension" / "manifest.json").read_text(encoding="utf-8"))
    checks.equal(manifest.get("version"), version, "the extension's manifest carries the version of version.h")


def check_policies(checks):
    """The extension's schema of managed storage, as Chrome requires it (an object of named
    properties, each of one type, no additionalProperties), named by the manifest, with the
    storage permission that Firefox's managed storage needs, and the same settings as background.js's
    defaults; and the sample policies.json for Firefox: the .xpi installed for good from the
    placeholder address, and every setting of the schema, of its type."""
    folder = SOURCE_DIR / "extension"
    manifest = json.loads((folder / "manifest.json").read_text(encoding="utf-8"))
    checks.equal(manifest.get("storage"), {"managed_schema": "managed_schema.json"}, "the manifest names managed_schema.json")
    checks.check("storage" in manifest.get("permissions", []), "the extension asks for the storage permission",
                 f"permissions {manifest.get('permissions')}")
    checks.equal(sorted(manifest.get("permissions", [])), ["nativeMessaging", "storage", "webNavigation", "webRequest"],
                 "the extension asks for no more permissions than it uses")
    schema = json.loads((folder / "managed_schema.json").read_text(encoding="utf-8"))
    checks.equal((schema.get("type"), "additionalProperties" in schema), ("object", False),
                 "managed_schema.json is an object without additionalProperties")
    properties = schema.get("properties", {})
    types = {name: p.get("type") for name, p in properties.items()}
    checks.equal(types, {"notices": "boolean", "allowSiteSwitch": "boolean"}, "managed_schema.json has the two settings")
    for name, p in properties.items():
        checks.equal(("type" in p) + ("$ref" in p), 1, f"managed_schema.json: {name} has one type")
    code = (folder / "background.js").read_text(encoding="utf-8")
    defaults = re.search(r"POLICY_DEFAULTS = Object\.freeze\(\{([^}]*)\}\)", code)
    named = dict(re.findall(r"(\w+):\s*(\w+)", defaults[1])) if defaults else {}
    checks.equal(sorted(named), sorted(properties), "background.js has a default for each setting of the schema")
    version = product_version()
    addon = manifest["browser_specific_settings"]["gecko"]["id"]
    path = SOURCE_DIR / "dist" / f"Vellomar-{version}-firefox-policies.json"
    policies = json.loads(path.read_text(encoding="utf-8")).get("policies", {})
    checks.equal(policies.get("ExtensionSettings"),
                 {addon: {"installation_mode": "force_installed",
                          "install_url": f"https://YOUR-SERVER/Vellomar-{version}-firefox.xpi"}},
                 f"{path.name} installs the .xpi for good")
    values = policies.get("3rdparty", {}).get("Extensions", {}).get(addon, {})
    checks.equal(sorted(values), sorted(properties), f"{path.name} sets every setting of the schema")
    json_types = {"boolean": bool, "string": str, "integer": int}
    for name, value in values.items():
        checks.check(type(value) is json_types.get(types.get(name)), f"{path.name}: {name} is a {types.get(name)}",
                     repr(value))
        checks.equal(value, named.get(name) == "true", f"{path.name}: {name} is background.js's default")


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
    check_manifests(checks)
    for arch in ("x64", "x86"):
        zipped = check_zip(checks, arch)
        check_installer(checks, arch, zipped)
        check_msi(checks, arch, zipped)
    check_extension_archives(checks)
    check_policies(checks)
    check_update_manifest(checks, check_crx(checks))


if __name__ == "__main__":
    run_scenario(main, uses_wine=False)
