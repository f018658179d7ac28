#!/usr/bin/env python3
"""Checks the Group Policy templates: Vellomar.admx and one Vellomar.adml per language.

Without the official schema at hand, the files are read as XML and checked for what Group
Policy's editor needs of them and what the program reads: every string and presentation the
ADMX names is defined in every ADML, every ADML defines the same strings and presentations and
nothing unused, each presentation's controls name elements of a policy that uses it, the
registry key is the program's, each value name and language tag is one the program reads, and
the seconds' range is the program's.

check_policies.py FOLDER [SOURCE_DIR]: FOLDER holds Vellomar.admx and the locale folders;
SOURCE_DIR (default: this repository) gives the program's sources to compare with.
Prints one line per fault and exits 1 when there is any."""
import re
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

NS = "{http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions}"
LOCALES = ("en-US", "de-DE", "fr-FR", "es-ES", "it-IT", "pt-BR", "ru-RU", "zh-CN", "ja-JP")
KEY = r"Software\Policies\Quarnel\Vellomar"
ELEMENTS = ("enum", "decimal", "text", "multiText", "list", "boolean")


def refs(root, kind):
    """Every $(kind.id) in the attributes of the tree."""
    found = set()
    for node in root.iter():
        for value in node.attrib.values():
            found |= set(re.findall(r"\$\(" + kind + r"\.([^)]+)\)", value))
    return found


def check(folder, source):
    faults = []
    admx_path = folder / "Vellomar.admx"
    try:
        admx = ET.parse(admx_path).getroot()
    except (OSError, ET.ParseError) as e:
        return [f"{admx_path}: {e}"]
    if admx.tag != NS + "policyDefinitions":
        faults.append(f"{admx_path}: the root is {admx.tag}, not policyDefinitions")
    strings = refs(admx, "string")
    presentations = refs(admx, "presentation")

    # Which element ids each presentation may show: those of the policies that use it.
    policies = admx.findall(f"{NS}policies/{NS}policy")
    element_ids = {}
    value_names = set()
    categories = {c.get("name") for c in admx.iter(NS + "category")}
    for policy in policies:
        name = policy.get("name")
        if policy.get("key") != KEY:
            faults.append(f"{admx_path}: policy {name} writes {policy.get('key')}, not {KEY}")
        if policy.get("class") not in ("Machine", "User", "Both"):
            faults.append(f"{admx_path}: policy {name} has no class Machine, User or Both")
        parent = policy.find(NS + "parentCategory")
        if parent is None or parent.get("ref") not in categories:
            faults.append(f"{admx_path}: policy {name} is in no category of the file")
        if policy.get("valueName"):
            value_names.add(policy.get("valueName"))
        ids = set()
        # The elements are the children of <elements>; a <decimal> inside an item is a value.
        for element in policy.findall(f"{NS}elements/*"):
            if element.tag.removeprefix(NS) not in ELEMENTS:
                faults.append(f"{admx_path}: policy {name} has an unknown element {element.tag}")
            ids.add(element.get("id"))
            if element.get("valueName"):
                value_names.add(element.get("valueName"))
        pres = re.fullmatch(r"\$\(presentation\.([^)]+)\)", policy.get("presentation", ""))
        if ids and not pres:
            faults.append(f"{admx_path}: policy {name} has elements but no presentation")
        if pres:
            element_ids.setdefault(pres[1], set()).update(ids)

    # What the program reads: value names in policies.cpp, tags in texts.cpp, the seconds' range.
    program = (source / "src/support/policies.cpp").read_text(encoding="utf-8")
    for value in sorted(value_names):
        if f'"{value}"' not in program:
            faults.append(f"{admx_path}: the value {value} is none that the program reads")
    tags = set(re.findall(r'^\s*\{"([A-Za-z-]+)", 0x[0-9A-Fa-f]{4},',
                          (source / "src/support/texts.cpp").read_text(encoding="utf-8"), re.M))
    for enum in admx.iter(NS + "enum"):
        if enum.get("valueName") != "Language":
            continue
        offered = {(s.text or "") for s in enum.iter(NS + "string")}
        if offered != tags | {""}:
            faults.append(f"{admx_path}: the languages offered {sorted(offered)} are not the "
                          f"program's {sorted(tags)} and the Windows setting")
    header = (source / "src/support/policies.h").read_text(encoding="utf-8")
    limits = dict(re.findall(r"constexpr int32_t kPolicy(Min|Max)Seconds = (\d+);", header))
    for decimal in admx.findall(f"{NS}policies/{NS}policy/{NS}elements/{NS}decimal"):
        if decimal.get("valueName") == "MonitorTimeout" and (
                decimal.get("minValue"), decimal.get("maxValue")) != (limits.get("Min"), limits.get("Max")):
            faults.append(f"{admx_path}: the seconds' range is not the program's "
                          f"{limits.get('Min')}..{limits.get('Max')}")

    first = None
    for locale in LOCALES:
        path = folder / locale / "Vellomar.adml"
        try:
            adml = ET.parse(path).getroot()
        except (OSError, ET.ParseError) as e:
            faults.append(f"{path}: {e}")
            continue
        defined = [s.get("id") for s in adml.iter(NS + "string")]
        texts = {s.get("id"): (s.text or "") for s in adml.iter(NS + "string")}
        shown = {p.get("id"): p for p in adml.iter(NS + "presentation")}
        for kind, wanted, have in (("string", strings, set(defined)),
                                   ("presentation", presentations, set(shown))):
            for missing in sorted(wanted - have):
                faults.append(f"{path}: the {kind} {missing} that the ADMX names is not defined")
            for unused in sorted(have - wanted):
                faults.append(f"{path}: the {kind} {unused} is named by no policy")
        if len(defined) != len(set(defined)):
            faults.append(f"{path}: a string id is defined twice")
        for sid, text in texts.items():
            if not text.strip():
                faults.append(f"{path}: the string {sid} is empty")
        for pid, presentation in shown.items():
            for control in presentation:
                ref = control.get("refId")
                if ref not in element_ids.get(pid, set()):
                    faults.append(f"{path}: presentation {pid} shows {ref}, no element of its policies")
            have_refs = {c.get("refId") for c in presentation}
            for missing in sorted(element_ids.get(pid, set()) - have_refs):
                faults.append(f"{path}: presentation {pid} has no control for {missing}")
        if first is None:
            first = (locale, set(defined), set(shown))
        elif (set(defined), set(shown)) != first[1:]:
            faults.append(f"{path}: its ids differ from those of {first[0]}")
    extra = sorted(p.name for p in folder.iterdir() if p.is_dir() and p.name not in LOCALES)
    if extra:
        faults.append(f"{folder}: locale folders of no language of ours: {extra}")
    return faults


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    folder = Path(sys.argv[1])
    source = Path(sys.argv[2]) if len(sys.argv) == 3 else Path(__file__).resolve().parents[2]
    faults = check(folder, source)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
