#!/usr/bin/env python3
"""The include graph of the panel program keeps its layers.

panel/CMakeLists.txt adds the panel's folders lowest first; a file may
include from its own folder and from folders added before it, never from one
added after. Nothing outside panel/ and the test and benchmark trees includes
the panel. Inside a folder, a file and its header count as one node, and the
nodes include one another without a circle, so that no two files of a folder
lean on each other.

Usage: check-includes.py [source root]; exits 1 and names every breach.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SUBDIRECTORY = re.compile(r"^\s*add_subdirectory\((\w+)\)", re.MULTILINE)
SOURCES = (".cpp", ".h", ".inc")
# Trees that may use the panel: they sit above it.
ABOVE_PANEL = ("panel", "tests", "benchmarks", "fuzz", "build")


def sources(folder):
    return sorted(p for p in folder.rglob("*") if p.suffix in SOURCES and p.is_file())


def includes(path):
    return INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace"))


def layer_breaches(root, order):
    rank = {folder: i for i, folder in enumerate(order)}
    breaches = []
    for path in sources(root / "panel"):
        own = path.relative_to(root / "panel").parts[0]
        for included in includes(path):
            parts = included.split("/")
            if parts[0] != "panel" or len(parts) < 3 or parts[1] == own:
                continue
            if parts[1] not in rank:
                breaches.append(f"{path.relative_to(root)}: includes {included}, a folder panel/CMakeLists.txt does not add")
            elif own in rank and rank[parts[1]] > rank[own]:
                breaches.append(f"{path.relative_to(root)}: includes {included}, from {parts[1]}/ above {own}/")
    return breaches


def outside_breaches(root):
    breaches = []
    for top in sorted(p for p in root.iterdir() if p.is_dir() and not p.name.startswith(".")):
        if top.name in ABOVE_PANEL or top.name.startswith("build"):
            continue
        for path in sources(top):
            for included in includes(path):
                if included.startswith("panel/"):
                    breaches.append(f"{path.relative_to(root)}: includes {included}, from below the panel")
    return breaches


def circle_from(node, edges, state, trail):
    state[node] = "open"
    trail.append(node)
    for nxt in sorted(edges.get(node, ())):
        if state.get(nxt) == "open":
            return trail[trail.index(nxt):] + [nxt]
        if nxt not in state:
            found = circle_from(nxt, edges, state, trail)
            if found:
                return found
    trail.pop()
    state[node] = "done"
    return None


def circle_breaches(root, folder):
    edges = {}
    for path in sources(root / "panel" / folder):
        if path.parent != root / "panel" / folder:
            continue
        node = path.stem
        for included in includes(path):
            parts = included.split("/")
            if parts[:2] == ["panel", folder] and len(parts) == 3:
                target = pathlib.PurePath(parts[2]).stem
                if target != node:
                    edges.setdefault(node, set()).add(target)
    state = {}
    for node in sorted(edges):
        if node not in state:
            found = circle_from(node, edges, state, [])
            if found:
                return [f"panel/{folder}: files include one another in a circle: " + " -> ".join(found)]
    return []


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    order = SUBDIRECTORY.findall((root / "panel" / "CMakeLists.txt").read_text(encoding="utf-8"))
    breaches = layer_breaches(root, order) + outside_breaches(root)
    for folder in order:
        breaches += circle_breaches(root, folder)
    for breach in breaches:
        print(breach, file=sys.stderr)
    if breaches:
        print(f"check-includes: {len(breaches)} breaches; the panel's layers, lowest first: {' '.join(order)}",
              file=sys.stderr)
        return 1
    print(f"check-includes: the panel's {len(order)} folders keep their layers and no folder has a circle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
