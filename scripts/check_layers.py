#!/usr/bin/env python3
"""Fails on an include that goes upward.

Every folder of the product may include only its own headers and those of
the folders below it:
    platform <- common <- Snmp <- plugin
    platform <- engine <- ui
and the tool reaches the device library only through plugin/teka_api.h. A
header is named by its path from the top ("platform/clock.h"); the common
class library's headers (Main/Include/Common) by their bare name. A bare name
may also be a header in the includer's own folder.

    scripts/check_layers.py [ROOT]    (default: the tree this script is in)
"""
import os
import re
import sys

# Each layer (a folder, or the single file that stands for it) and what its
# files may include besides their own folder's headers. A folder's files are
# in the layer of the longest key that is a prefix of their folder.
PLATFORM = ["platform"]
COMMON = PLATFORM + ["Main/Include/Common", "common"]
ENGINE = PLATFORM + ["platform/usb/norvotekausb.h", "plugin/teka_api.h", "updater/strings",
                     "updater/engine"]
LAYERS = {
    "platform": PLATFORM,
    "platform/usb": PLATFORM,
    "platform/gui": PLATFORM,
    "Main/Include/Common": COMMON,
    "common": COMMON,
    "Snmp": COMMON + ["Snmp"],
    "plugin": COMMON + ["Snmp", "plugin"],
    "updater/strings": PLATFORM,
    "updater/engine": ENGINE,
    "updater/tools": ENGINE,
    "updater/ui": ENGINE + ["platform/gui", "updater/ui"],
    "updater": ["updater/engine"] + ENGINE,
}
# Folders that hold no product code.
UNLAYERED = ("tests", "scripts", "cmake", ".ci", ".git")
SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def layer_of(folder):
    """The layer key for a folder, or None."""
    best = None
    for key in LAYERS:
        if folder == key or folder.startswith(key + "/"):
            if best is None or len(key) > len(best):
                best = key
    return best


def allowed(root, includer_dir, layer, name, angle):
    """Whether the includer in `layer` may include `name`; None for headers
    that are not ours (the system's and outside libraries')."""
    if "/" not in name:
        if angle:
            return None
        if os.path.isfile(os.path.join(root, includer_dir, name)):
            return True
        if os.path.isfile(os.path.join(root, "Main/Include/Common", name)):
            return "Main/Include/Common" in LAYERS[layer] or layer == "Main/Include/Common"
        return None if angle else False
    if name.startswith("../") or "/../" in name:
        return False
    folder = os.path.dirname(name)
    target = layer_of(folder)
    if target is None:
        return None if angle else False
    if target == layer or name in LAYERS[layer]:
        return True
    return target in LAYERS[layer]


def check(root):
    problems = []
    for top, dirs, files in os.walk(root):
        rel_top = os.path.relpath(top, root)
        rel_top = "" if rel_top == "." else rel_top
        if rel_top.split("/")[0] in UNLAYERED or rel_top.split("/")[0].startswith("build"):
            dirs[:] = []
            continue
        for file in sorted(files):
            if not SOURCE.search(file):
                continue
            path = os.path.join(rel_top, file)
            layer = layer_of(rel_top)
            if layer is None:
                problems.append(f"{path}: its folder has no place in the layering "
                                "(scripts/check_layers.py)")
                continue
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    name = m.group(2)
                    verdict = allowed(root, rel_top, layer, name, m.group(1) == "<")
                    if verdict is False:
                        problems.append(f"{path}:{number}: includes \"{name}\", which does not "
                                        f"stand below {layer}")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))
    problems = check(root)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"check_layers: {len(problems)} include(s) against the layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
