#!/usr/bin/python3
"""The study tool's speed-up over cores, measured ABBA in one sitting.

  bench/study-speedup.py [--cores 2,4,8,15] [--rounds 1] [--positions 20] --out DIR

For every N the same workload (the first --positions middle-game positions
of games/suite200 at depth 7, 2:Deep and 2:Big1 at 8K, one engine run each)
runs from an empty output folder with -j 1, -j N, -j N, -j 1 (repeated
--rounds times), the load average written before each run.  A pair is one
-j 1 run and its neighbouring -j N run; the speed-up quoted is the median
over the pairs.  On a shared machine the neighbours' load changes the speed
of one search, which the ABBA order spreads over both sides of each pair.
"""

import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def one_run(args, games, jobs, folder):
    if os.path.exists(folder):
        shutil.rmtree(folder)
    load = os.getloadavg()
    start = time.monotonic()
    run = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "vornesk-study"), "run",
                          "--design", "positions", "--games"] + games +
                         ["--depth", "7", "--schemes", "deep,big1", "--levels", "2", "--tt-bits", "13",
                          "--random-tab", os.path.join(ROOT, "docs", "study", "keys", "k1.tab"),
                          "--engine", args.engine, "--out", folder, "-j", str(jobs)],
                         capture_output=True, text=True)
    seconds = time.monotonic() - start
    if run.returncode != 0:
        raise SystemExit("study-speedup: the run with -j %d failed:\n%s" % (jobs, run.stderr[-2000:]))
    return seconds, load


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cores", default="2,4,8,%d" % (os.cpu_count() or 1))
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--positions", type=int, default=20)
    parser.add_argument("--engine", default=os.path.join(ROOT, "build", "vornesk"))
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    games = sorted(glob.glob(os.path.join(ROOT, "games", "suite200", "*-m-*.game")))[: args.positions]
    os.makedirs(args.out, exist_ok=True)
    log = open(os.path.join(args.out, "speedup.tsv"), "w")
    log.write("cores\torder\tjobs\tseconds\tload1\tload5\tload15\n")
    lines = []
    for n in [int(x) for x in args.cores.split(",")]:
        pairs = []
        for r in range(args.rounds):
            times = []
            for k, jobs in enumerate((1, n, n, 1)):
                seconds, load = one_run(args, games, jobs, os.path.join(args.out, "run"))
                times.append(seconds)
                log.write("%d\t%d\t%d\t%.2f\t%.2f\t%.2f\t%.2f\n" % ((n, 4 * r + k, jobs, seconds) + load))
                log.flush()
            pairs += [times[0] / times[1], times[3] / times[2]]
        lines.append("%d cores: speed-up %s, median %.2f (pairs of -j 1 and -j %d runs)"
                     % (n, " ".join("%.2f" % p for p in pairs), statistics.median(pairs), n))
        print(lines[-1], flush=True)
    shutil.rmtree(os.path.join(args.out, "run"), ignore_errors=True)
    with open(os.path.join(args.out, "speedup.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
