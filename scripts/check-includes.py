#!/usr/bin/python3
"""Checks that no C++ source includes one from a layer above its own.

    scripts/check-includes.py [ROOT]

The layers, bottom to top; a file may include files of its own folder and
of lower layers only (two folders on one layer stay apart):

    0  base/           MX interface, standalone MX layer, call context, log
    1  distributions/  Gaussian model, determinants, inverses
    2  sampler/        the Gibbs sampler and its terms
    2  pipeline/       the steps from a photo to its topics
    3  gateways/       the plug-ins' bodies, the worker pool, the dump file
    4  tools/          the tool plug-ins' bodies
    5  hosts/octave/   the Octave and MATLAB entry points
    5  hosts/python/   the Python extension modules

tests/ and bench/ may include anything. Prints every include that breaks
the order and exits 1 when there is one, else prints a summary and exits 0.
"""

import os
import re
import sys

LAYERS = {
    "base": 0, "distributions": 1, "sampler": 2, "pipeline": 2,
    "gateways": 3, "tools": 4, "hosts/octave": 5, "hosts/python": 5,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(path):
    """The layer folder holding `path` (relative to the root), or None."""
    for folder in sorted(LAYERS, key=len, reverse=True):
        if path == folder or path.startswith(folder + "/"):
            return folder
    return None


def resolve(root, source, name):
    """An include as the compiler finds it: beside the file, else from the
    root (the one include folder of every build)."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), name))
    if os.path.exists(os.path.join(root, beside)):
        return beside
    return os.path.normpath(name)


def violations(root):
    found, checked = [], 0
    for folder in LAYERS:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for file in sorted(files):
                if not file.endswith((".h", ".cpp")):
                    continue
                source = os.path.relpath(os.path.join(directory, file), root)
                with open(os.path.join(root, source), encoding="utf-8") as text:
                    names = INCLUDE.findall(text.read())
                for name in names:
                    checked += 1
                    target = resolve(root, source, name)
                    target_folder = folder_of(target)
                    if target_folder is None:
                        found.append(f"{source}: includes {name}, outside the layers")
                    elif target_folder != folder and LAYERS[target_folder] >= LAYERS[folder]:
                        found.append(f"{source}: includes {name} from {target_folder}/ "
                                     f"(layer {LAYERS[target_folder]}), not below "
                                     f"{folder}/ (layer {LAYERS[folder]})")
    return found, checked


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))
    found, checked = violations(root)
    for line in found:
        print(line)
    if found:
        print(f"check-includes: {len(found)} of {checked} includes run upwards or sideways")
        return 1
    print(f"check-includes: {checked} includes, every one downwards or within its folder")
    return 0


if __name__ == "__main__":
    sys.exit(main())
