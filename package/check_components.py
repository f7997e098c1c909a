#!/usr/bin/env python3
"""The component rules Windows Installer relies on, checked over a package's
tables (read with msiinfo): every component's key path is a file or registry
value of that component, no two components share a GUID, no two install the
same file or registry value, and every component belongs to a feature.

A GUID also names one set of resources for good, because Windows Installer
counts a component's products by its GUID: the known-components table
(components.known beside this script) records each GUID's files, registry
values, folders and key path as shipped. A component whose resources differ
from its GUID's, one missing from the table, and a resource that was shipped
under another GUID are breaches: an older version's removal after the newer
one is in would delete what the newer one installed. New resources go into a
new component; --record then adds its lines (and refuses while anything else
is wrong). Lines of GUIDs no longer shipped stay in the table.
Prints each breach and exits 1 when there is one.
    check_components.py [--known TABLE] [--record] PACKAGE.msi"""
import argparse
import os
import subprocess
import sys

KEY_PATH_IS_REGISTRY = 4  # msidbComponentAttributesRegistryKeyPath


def table(package, name):
    """The rows of a table as dicts; none when the package has no such table."""
    listed = subprocess.run(["msiinfo", "tables", package], check=True, capture_output=True, text=True).stdout
    if name not in listed.split():
        return []
    text = subprocess.run(["msiinfo", "export", package, name], check=True, capture_output=True, text=True).stdout
    lines = text.split("\n")
    columns = lines[0].rstrip("\r").split("\t")
    rows = []
    for line in lines[3:]:
        line = line.rstrip("\r")
        if line:
            rows.append(dict(zip(columns, line.split("\t") + [""] * len(columns))))
    return rows


def long_name(name):
    """A file name as installed: the long part of "SHORT|long"."""
    return name.split("|")[-1].lower()


def file_target(row, directory):
    return f"file\t{directory.get(row['Component_'], '?')}\t{long_name(row['FileName'])}"


def registry_target(row):
    """A registry value's target; none for a key removed at uninstall ("-" alone)."""
    if row["Name"] == "-":
        return None
    return f"registry\t{row['Root']}\t{row['Key'].lower()}\t{row['Name'].lower() or '(default)'}"


class Package:
    """The tables the checks read."""

    def __init__(self, path):
        self.components = table(path, "Component")
        self.files = table(path, "File")
        self.registry = table(path, "Registry")
        self.features = table(path, "FeatureComponents")
        self.folders = table(path, "CreateFolder")
        self.directory = {row["Component"]: row["Directory_"] for row in self.components}


def breaches(package):
    found = []
    owner = {}
    for row in package.files:
        owner[("file", row["File"])] = row["Component_"]
    for row in package.registry:
        owner[("registry", row["Registry"])] = row["Component_"]

    guids = {}
    for row in package.components:
        name, key = row["Component"], row["KeyPath"]
        if key:
            kind = "registry" if int(row["Attributes"] or 0) & KEY_PATH_IS_REGISTRY else "file"
            if owner.get((kind, key)) != name:
                found.append(f"component {name}: key path {key} is no {kind} entry of this component")
        guid = row["ComponentId"].upper()
        if guid:
            if guid in guids:
                found.append(f"components {guids[guid]} and {name} share the GUID {guid}")
            guids.setdefault(guid, name)

    targets = {}
    for row in package.files:
        targets.setdefault(file_target(row, package.directory), set()).add(row["Component_"])
    for row in package.registry:
        target = registry_target(row)
        if target:
            targets.setdefault(target, set()).add(row["Component_"])
    for target, owners in sorted(targets.items()):
        if len(owners) > 1:
            found.append(f"{' '.join(target.split(chr(9)))} installed by {', '.join(sorted(owners))}")

    in_feature = {row["Component_"] for row in package.features}
    for row in package.components:
        if row["Component"] not in in_feature:
            found.append(f"component {row['Component']} belongs to no feature")
    return found


def resources(package):
    """Each component's (name, GUID, set of resource lines as the table has them)."""
    found = {row["Component"]: set() for row in package.components}
    described = {}
    for row in package.files:
        line = file_target(row, package.directory)
        found.setdefault(row["Component_"], set()).add(line)
        described[("file", row["File"])] = line
    for row in package.registry:
        line = registry_target(row)
        if line:
            found.setdefault(row["Component_"], set()).add(line)
            described[("registry", row["Registry"])] = line
    for row in package.folders:
        found.setdefault(row["Component_"], set()).add(f"folder\t{row['Directory_']}")
    result = []
    for row in package.components:
        name, key = row["Component"], row["KeyPath"]
        kind = "registry" if int(row["Attributes"] or 0) & KEY_PATH_IS_REGISTRY else "file"
        path = described.get((kind, key)) or f"folder\t{row['Directory_']}"
        result.append((name, row["ComponentId"].upper(), found[name] | {"keypath\t" + path}))
    return result


def read_known(path):
    """GUID -> the component names and resource lines the table gives it."""
    known = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if not line or line.startswith("#"):
                    continue
                guid, name, resource = line.split("\t", 2)
                entry = known.setdefault(guid.upper(), {"names": set(), "lines": set()})
                entry["names"].add(name)
                entry["lines"].add(resource)
    return known


def known_breaches(package, known):
    """The breaches of the known-components table: (text, whether recording mends it)."""
    found = []
    shipped_under = {}
    for guid, entry in known.items():
        for line in entry["lines"]:
            if not line.startswith("keypath\t"):
                shipped_under.setdefault(line, guid)
    for name, guid, lines in resources(package):
        if guid not in known:
            found.append((f"component {name} {guid} is not in the known-components table", True))
        elif lines != known[guid]["lines"]:
            added = sorted(lines - known[guid]["lines"])
            gone = sorted(known[guid]["lines"] - lines)
            what = "; ".join([f"added {' '.join(r.split())}" for r in added] + [f"gone {' '.join(r.split())}" for r in gone])
            found.append((f"component {name} {guid}: its resources differ from those of its GUID ({what})", False))
        for line in sorted(lines):
            other = shipped_under.get(line)
            if other and other != guid and not line.startswith("keypath\t"):
                found.append((f"component {name} {guid}: {' '.join(line.split())} was shipped under {other}", False))
    return found


def record(package, path, known):
    current = {guid: (name, lines) for name, guid, lines in resources(package)}
    header = []
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            header = [line for line in f if line.startswith("#")]
    rows = []
    for guid, (name, lines) in sorted(current.items()):
        rows += [f"{guid}\t{name}\t{line}\n" for line in sorted(lines)]
    for guid, entry in sorted(known.items()):
        if guid not in current:
            name = sorted(entry["names"])[0]
            rows += [f"{guid}\t{name}\t{line}\n" for line in sorted(entry["lines"])]
    with open(path, "w", encoding="utf-8") as f:
        f.writelines(header + rows)


def main():
    parser = argparse.ArgumentParser(usage=__doc__.strip().splitlines()[-1].strip())
    parser.add_argument("--known", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "components.known"))
    parser.add_argument("--record", action="store_true")
    parser.add_argument("package")
    args = parser.parse_args()
    known = read_known(args.known)
    package = Package(args.package)
    found = [(text, False) for text in breaches(package)] + known_breaches(package, known)
    if args.record and all(mended for _, mended in found):
        record(package, args.known, known)
        found = []
    for text, _ in found:
        print(text)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
