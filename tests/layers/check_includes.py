#!/usr/bin/env python3
"""Checks the include edges between the layers of the tree.

Every #include of a file of ours (a quoted include, or an angled one that
names one of our folders) in a product folder must stay inside its own layer
or reach one of the folders it may use below it:

    platform -> (nothing of ours)
    archive  -> platform
    kit      -> archive, platform
    game     -> kit/api (the kit's public headers; the rest of kit/ is the
                kit's own)
    tools    -> game, kit, archive, platform

so nothing in a product folder includes tests/. tests, bench and fuzz stand
on top and may include anything. An include is resolved as the compiler
resolves it: beside the including file first, then from the source root.

Usage: check_includes.py [source-root]   (default: two folders up)
Prints each bad edge as "file:line -> include (layer -> layer)" and exits 1
when there is one; exits 0 and prints a one-line summary otherwise.
"""
import os
import re
import sys

ALLOWED = {
    "platform": set(),
    "archive": {"platform"},
    "kit": {"archive", "platform"},
    "game": {"kit/api"},
    "tools": {"game", "kit", "archive", "platform"},
}
OURS = set(ALLOWED) | {"tests", "bench", "fuzz"}
SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


def layer_of(relative_path):
    """The top-level folder of a path relative to the root, or None."""
    parts = relative_path.replace(os.sep, "/").split("/")
    return parts[0] if len(parts) > 1 and parts[0] in OURS else None


def may_use(from_layer, target):
    """Whether a file of from_layer may include target (relative to root)."""
    target = target.replace(os.sep, "/")
    if layer_of(target) == from_layer:
        return True
    return any(target.startswith(folder + "/") for folder in ALLOWED[from_layer])


def resolve(root, including_file, quoted, angled):
    """The included file's path relative to root, or None when not ours."""
    if quoted is not None:
        beside = os.path.normpath(os.path.join(os.path.dirname(including_file), quoted))
        if os.path.isfile(beside):
            relative = os.path.relpath(beside, root)
            return None if relative.startswith("..") else relative
        name = quoted
    else:
        name = angled
    normal = os.path.normpath(name)
    return normal if layer_of(normal) is not None else None


def bad_edges(root):
    """Yields (file, line number, include text, from layer, to layer)."""
    for layer in sorted(ALLOWED):
        top = os.path.join(root, layer)
        for folder, subfolders, files in os.walk(top):
            subfolders.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = resolve(root, path, match.group(1), match.group(2))
                        if target is None:
                            continue
                        if not may_use(layer, target):
                            written = match.group(1) or match.group(2)
                            yield os.path.relpath(path, root), number, written, layer, layer_of(target)


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    missing = [layer for layer in ALLOWED if not os.path.isdir(os.path.join(root, layer))]
    if missing:
        print("check_includes: no folder %s under %s" % (", ".join(missing), root))
        return 2
    bad = list(bad_edges(root))
    for path, number, written, from_layer, to_layer in bad:
        print("%s:%d -> %s (%s -> %s)" % (path, number, written, from_layer, to_layer))
    if bad:
        print("check_includes: %d include edge(s) outside the layering" % len(bad))
        return 1
    print("check_includes: every include edge keeps to the layering")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
