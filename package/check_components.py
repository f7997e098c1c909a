#!/usr/bin/env python3
"""The component rules Windows Installer relies on, checked over a package's
tables (read with msiinfo): every component's key path is a file or registry
value of that component, no two components share a GUID, no two install the
same file or registry value, and every component belongs to a feature.
Prints each breach and exits 1 when there is one.
    check_components.py PACKAGE.msi"""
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


def breaches(package):
    components = table(package, "Component")
    files = table(package, "File")
    registry = table(package, "Registry")
    features = table(package, "FeatureComponents")
    found = []
    owner = {}
    for row in files:
        owner[("file", row["File"])] = row["Component_"]
    for row in registry:
        owner[("registry", row["Registry"])] = row["Component_"]

    guids = {}
    for row in components:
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

    directory = {row["Component"]: row["Directory_"] for row in components}
    targets = {}
    for row in files:
        target = ("file", directory.get(row["Component_"], "?"), long_name(row["FileName"]))
        targets.setdefault(target, set()).add(row["Component_"])
    for row in registry:
        # "-" alone: the key removed at uninstall, not a value installed.
        if row["Name"] == "-":
            continue
        target = ("registry", row["Root"], row["Key"].lower(), row["Name"].lower())
        targets.setdefault(target, set()).add(row["Component_"])
    for target, owners in sorted(targets.items()):
        if len(owners) > 1:
            found.append(f"{' '.join(target)} installed by {', '.join(sorted(owners))}")

    in_feature = {row["Component_"] for row in features}
    for row in components:
        if row["Component"] not in in_feature:
            found.append(f"component {row['Component']} belongs to no feature")
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    found = breaches(sys.argv[1])
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
