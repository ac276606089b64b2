#!/usr/bin/python3
"""The search's speed, one build against another: A/B alternated in one run.

  bench/search_ab.py BUILD_A BUILD_B [--rounds N] [--game FILE] [--depth D]
                     [--random-tab FILE] [--what bench,game]

BUILD_A and BUILD_B are build folders (each with vornesk and
bench/search_bench). Each round runs both, the order alternating from round
to round, so that a change in the machine's load hits both alike:

  bench  search_bench's AllPositions case (the seven searches of the search
         signature, 2^21 entries), its CPU time;
  game   a whole-game test run at the default table (-test 1 -color white,
         every position of the game searched), the engine's CPU time.
         Both builds must print the same (times and rates masked): a change
         of speed only.

The figure is A's time over B's (above 1: B is faster) per round: the median
and the geometric mean with a 95% interval (percentile bootstrap of the
rounds, 2000 resamples, seed 1). Run it pinned to an idle core (taskset)
and with as many rounds as the spread asks for.
"""
import argparse
import math
import os
import random
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def cpu_run(cmd, cwd=None):
    """The command's output and the CPU seconds it used."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True, check=True).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return out, after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime


def mask(text):
    text = re.sub(r"\d+ n/s", "N n/s", text)
    text = re.sub(r"\[ [\d.]+ \]", "[ T ]", text)
    return re.sub(r" [\d.]+s ", " Ts ", text)


def bench(build, _workdir, _args):
    out, _ = cpu_run([os.path.join(build, "bench", "search_bench"), "--benchmark_filter=AllPositions",
                      "--benchmark_repetitions=1", "--benchmark_format=csv"])
    rows = [l.split(",") for l in out.splitlines() if l.startswith('"BM_AllPositions/real_time"')]
    if not rows:
        sys.exit("search_bench in %s gave no AllPositions row:\n%s" % (build, out[-500:]))
    return float(rows[0][3]), None  # cpu_time


def game(build, workdir, args):
    out, cpu = cpu_run([os.path.join(build, "vornesk"), "-file", args.game, "-test", "1", "-depth", str(args.depth),
                        "-color", "white"], cwd=workdir)
    return cpu, mask(out)


def interval(ratios):
    logs = [math.log(r) for r in ratios]
    rng = random.Random(1)
    means = sorted(statistics.fmean(rng.choices(logs, k=len(logs))) for _ in range(2000))
    return math.exp(statistics.fmean(logs)), math.exp(means[49]), math.exp(means[1949])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("a")
    parser.add_argument("b")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--game", default="lasker-thomas-1912.game")
    parser.add_argument("--depth", type=int, default=6)
    parser.add_argument("--random-tab", default=os.path.join(REPO, "docs", "study", "random.tab"))
    parser.add_argument("--what", default="bench,game")
    args = parser.parse_args()
    runs = {"bench": bench, "game": game}
    what = args.what.split(",")
    if any(w not in runs for w in what) or args.rounds < 2:
        sys.exit("--what takes bench and game; at least two rounds")
    workdir = tempfile.mkdtemp(prefix="search-ab-")
    try:
        shutil.copytree(os.path.join(REPO, "games"), os.path.join(workdir, "games"))
        shutil.copy(args.random_tab, os.path.join(workdir, "random.tab"))
        ratios = {w: [] for w in what}
        printed = {}
        for r in range(args.rounds):
            order = [args.a, args.b] if r % 2 == 0 else [args.b, args.a]
            for w in what:
                times = {}
                for build in order:
                    times[build], out = runs[w](build, workdir, args)
                    if out is not None and printed.setdefault(w, out) != out:
                        sys.exit("%s: %s prints other than %s" % (w, build, args.a))
                ratios[w].append(times[args.a] / times[args.b])
                print("round %d %s A %.3f B %.3f A/B %.3f" % (r, w, times[args.a], times[args.b], ratios[w][-1]),
                      flush=True)
        for w in what:
            mean, low, high = interval(ratios[w])
            print("%s: A/B time ratio median %.3f, geometric mean %.3f (95%% interval %.3f to %.3f), %d rounds" %
                  (w, statistics.median(ratios[w]), mean, low, high, len(ratios[w])))
    finally:
        shutil.rmtree(workdir)


if __name__ == "__main__":
    main()
