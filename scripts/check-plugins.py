#!/usr/bin/python3
"""Checks that every plug-in of plugins.mk has what the builds cannot derive.

    scripts/check-plugins.py [ROOT]

The builds take each plug-in's sources, core, body and log kind from
plugins.mk; the Octave entry point and the Python modules' tables follow
from them. What a new plug-in still needs by hand, and what this checks:

    NAME_SOURCES, NAME_CORE (full, lda or none), NAME_BODY, NAME_LOG
    (kWrites or kSilent) in plugins.mk, each source present;
    the body declared in gateways/plugin_bodies.h;
    its help text toolbox/plugin_help/NAME.m;
    its line in the Octave package's index, package/INDEX.

Prints what is missing and exits 1 when anything is, else prints a summary
and exits 0.
"""

import os
import re
import sys

CORES = ("full", "lda", "none")
LOGS = ("kWrites", "kSilent")


def read_description(path):
    """plugins.mk's "NAME = words" lines as {NAME: [words]}."""
    config = {}
    with open(path, encoding="utf-8") as text:
        for line in text:
            match = re.match(r"^([A-Za-z_]+) *= *(.*)$", line.rstrip("\n"))
            if match:
                config[match.group(1)] = match.group(2).split()
    return config


def one_word(config, key, allowed=None):
    """The one word of `key`, or the reason it is not usable."""
    if key not in config:
        return None, f"no {key} line"
    words = config[key]
    if len(words) != 1:
        return None, f"{key} must be one word, not {' '.join(words) or 'none'}"
    if allowed and words[0] not in allowed:
        return None, f"{key} is {words[0]}, not one of {', '.join(allowed)}"
    return words[0], None


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as text:
        return text.read()


def plugin_faults(root, config, name, bodies, index):
    faults = []
    if f"{name}_SOURCES" not in config:
        faults.append(f"no {name}_SOURCES line")
    for source in config.get(f"{name}_SOURCES", []):
        if not os.path.isfile(os.path.join(root, source)):
            faults.append(f"{name}_SOURCES names {source}, which does not exist")
    for key, allowed in ((f"{name}_CORE", CORES), (f"{name}_LOG", LOGS)):
        fault = one_word(config, key, allowed)[1]
        if fault:
            faults.append(fault)
    body, fault = one_word(config, f"{name}_BODY")
    if fault:
        faults.append(fault)
    elif not re.search(r"\bvoid\s+%s\s*\(" % re.escape(body), bodies):
        faults.append(f"{body} is not declared in gateways/plugin_bodies.h")
    if not os.path.isfile(os.path.join(root, "toolbox", "plugin_help", name + ".m")):
        faults.append(f"no help text toolbox/plugin_help/{name}.m")
    if name not in index:
        faults.append("not named in package/INDEX")
    return [f"{name}: {fault}" for fault in faults]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))
    config = read_description(os.path.join(root, "plugins.mk"))
    names = config.get("ZEL_PLUGINS", [])
    bodies = read(root, os.path.join("gateways", "plugin_bodies.h"))
    index = set(read(root, os.path.join("package", "INDEX")).split())
    found = []
    for name in names:
        found += plugin_faults(root, config, name, bodies, index)
    for line in found:
        print(line)
    if found:
        print(f"check-plugins: {len(found)} faults")
        return 1
    print(f"check-plugins: {len(names)} plug-ins, each with all it needs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
