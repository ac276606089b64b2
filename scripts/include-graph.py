#!/usr/bin/env python3
"""The include graph of src/ folder to folder, from the compiler's own view of
the direct includes (g++ -MM -MG on each file, read one level deep).

Prints every arrow "from -> to (n)" with n the number of file-to-file
includes behind it, then the arrows that run against the layer order below
and the folder pairs that include each other. With -v it lists the files
behind each arrow.

Exit status: 0 when the graph keeps the layer order; 1 when an arrow runs
against it, two folders include each other, a folder of src/ has no place
in the order, or the arguments are wrong (no src/ under the root, an
unknown option).

    scripts/include-graph.py [-v] [source root, default: this checkout]
"""
import collections
import os
import re
import subprocess
import sys

# Lowest first: a folder may include its own and lower folders only.
LAYERS = ["base", "eval", "position", "hash", "search", "harness", "shell"]


def direct_includes(path, src):
    """Project headers the file includes itself, as paths under src/."""
    out = subprocess.run(["g++", "-std=c++20", "-MM", "-MG", "-I", src, path], capture_output=True, text=True,
                         check=True).stdout.replace("\\\n", " ")
    deps = out.split(":", 1)[1].split()
    named = set(re.findall(r'^\s*#\s*include\s+"([^"]+)"', open(path).read(), re.M))
    found = []
    for d in deps:
        rel = os.path.relpath(os.path.abspath(d), src)
        if rel in named and os.path.abspath(d) != os.path.abspath(path):
            found.append(rel)
    return found


def fail(message):
    print(f"include-graph.py: {message}", file=sys.stderr)
    print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
    sys.exit(1)


def main():
    if any(a in ("-h", "--help") for a in sys.argv[1:]):
        print(__doc__.strip())
        return 0
    unknown = [a for a in sys.argv[1:] if a.startswith("-") and a != "-v"]
    if unknown:
        fail(f"unknown option {unknown[0]}")
    args = [a for a in sys.argv[1:] if a != "-v"]
    verbose = "-v" in sys.argv[1:]
    if len(args) > 1:
        fail("one source root at most")
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    src = os.path.abspath(os.path.join(root, "src"))
    if not os.path.isdir(src):
        fail(f"no src/ folder under {root}")
    strays = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)) and d not in LAYERS)
    edges = collections.defaultdict(list)
    for folder, _, names in sorted(os.walk(src)):
        for name in sorted(names):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, src)
            for inc in direct_includes(path, src):
                a, b = rel.split("/")[0], inc.split("/")[0]
                if a != b:
                    edges[(a, b)].append(f"{rel} -> {inc}")
    for (a, b) in sorted(edges):
        print(f"{a} -> {b} ({len(edges[(a, b)])})")
        if verbose:
            for e in sorted(edges[(a, b)]):
                print("    " + e)
    rank = {name: i for i, name in enumerate(LAYERS)}
    back = [(a, b) for (a, b) in sorted(edges) if rank.get(a, 99) < rank.get(b, 99)]
    print("against the layer order:", ", ".join(f"{a} -> {b}" for a, b in back) or "none")
    both = sorted((a, b) for (a, b) in edges if (b, a) in edges and a < b)
    print("two-way:", ", ".join(f"{a} <-> {b}" for a, b in both) or "none")
    if strays:
        print("folders without a layer:", ", ".join(strays))
    return 1 if back or both or strays else 0


if __name__ == "__main__":
    sys.exit(main())
