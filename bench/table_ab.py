#!/usr/bin/python3
"""The table's speed, one binary against another: A/B alternated in one run.

  bench/table_ab.py BASE NEW [--rounds N]

Searches four positions of the search signature, deeper, under the table
layouts that existed before bucket tables (two levels, the default; one
level; a small two-level table that is always full), with each binary in
turn, the order alternating from pair to pair (ABBA), so that a change in
the machine's load hits both alike. Both binaries must visit the same nodes
(a change of speed only). The figure is the engine's own rate (nodes over
the seconds to its last iteration), NEW over BASE, per layout: the
geometric mean over all pairs with a 95% interval (percentile bootstrap of
the pairs, 2000 resamples, seed 1).
"""
import argparse
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

POSITIONS = {
    "ruy-lopez": ("1.e2e4 e7e5 2.g1f3 b8c6 3.f1b5\n", "black", "8"),
    "kiwipete": ("Ke1 Qf3 Ra1 Rh1 Bd2 Be2 Ne5 Nc3 d5 e4 a2 b2 c2 f2 g2 h2\n"
                 "Ke8 Qe7 Ra8 Rh8 Bg7 Ba6 Nb6 Nf6 a7 c7 d7 f7 e6 g6 b4 h3\n"
                 "WTM ws wl bs bl\n", "white", "6"),
    "rook-ending": ("Ka5 Rb4 b5 e2 g2\nKh4 Rh5 c7 d6 f4\nWTM\n", "white", "11"),
    "symmetric-middlegame": ("Kg1 Qe2 Ra1 Rf1 Bg5 Bc4 Nc3 Nf3 e4 a3 d3 b2 c2 f2 g2 h2\n"
                             "Kg8 Qe7 Ra8 Rf8 Bc5 Bg4 Nc6 Nf6 b7 c7 f7 g7 h7 a6 d6 e5\n"
                             "WTM\n", "white", "7"),
}
LAYOUTS = {"two levels 2^21": [], "one level 2^21": ["-table", "1"], "two levels 2^16": ["-ttBits", "16"]}
STATS_RE = re.compile(r"^(\d+) nodes \(int:\d+, leaf:\d+, quies:\d+\), (\d+) n/s$", re.M)


def search(engine, workdir, name, layout):
    game, color, depth = POSITIONS[name]
    out = subprocess.run([engine, "-file", name, "-color", color, "-depth", depth] + LAYOUTS[layout],
                         cwd=workdir, capture_output=True, text=True, check=True).stdout
    m = STATS_RE.search(out)
    if not m:
        raise SystemExit("table_ab: no statistics line from %s on %s" % (engine, name))
    return int(m.group(1)), int(m.group(2))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("base")
    parser.add_argument("new")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    workdir = tempfile.mkdtemp(prefix="table-ab-")
    try:
        os.mkdir(os.path.join(workdir, "games"))
        for name, (game, _, _) in POSITIONS.items():
            with open(os.path.join(workdir, "games", name), "w") as f:
                f.write(game)
        subprocess.run([args.base, "-depth", "1", "-color", "white"], cwd=workdir, capture_output=True)
        ratios = {layout: [] for layout in LAYOUTS}
        flip = False
        for r in range(args.rounds):
            for layout in LAYOUTS:
                for name in POSITIONS:
                    order = [args.new, args.base] if flip else [args.base, args.new]
                    flip = not flip
                    result = {e: search(e, workdir, name, layout) for e in order}
                    (nb, rb), (nn, rn) = result[args.base], result[args.new]
                    if nb != nn:
                        raise SystemExit("table_ab: %s under %s: %d nodes against %d" % (name, layout, nn, nb))
                    ratios[layout].append(math.log(rn / rb))
            print("round %d of %d done" % (r + 1, args.rounds), file=sys.stderr)
        rng = random.Random(1)
        for layout, logs in ratios.items():
            means = sorted(sum(rng.choice(logs) for _ in logs) / len(logs) for _ in range(2000))
            print("%-18s NEW/BASE rate %.3f  [%.3f, %.3f]  (%d pairs)" % (
                layout, math.exp(sum(logs) / len(logs)), math.exp(means[49]), math.exp(means[1949]), len(logs)))
    finally:
        shutil.rmtree(workdir)


if __name__ == "__main__":
    main()
