#!/usr/bin/python3
"""Perft speed of vornesk-perft next to Debian's stockfish, measured back to
back in one run on the same machine.

Both count the same tree and both count the last ply without making its
moves. vornesk-perft is timed as a whole process (its start-up takes about
a millisecond); stockfish is started first and timed from "go perft N" to
its "Nodes searched" line, so its start-up is left out. Rates are leaf
positions per second, by wall clock and by the CPU time of the counting
process (the latter is steadier on a busy machine).

With --suite N, the positions are N of the positions study's suite
(games/positions/index.tsv), evenly spread over it (entry floor((i + 0.5) *
200 / N) for i = 0 .. N-1), each counted once by both programs in turn;
the ratio is that of the summed leaves per summed second.

Usage: tools/perft-ratio.py [--perft build/vornesk-perft] [--depth 6]
                            [--kiwipete] [--repeat 3] [--suite 30]
"""

import argparse
import os
import resource
import subprocess
import sys
import time

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
STOCKFISH = "/usr/games/stockfish"
HERE = os.path.dirname(os.path.abspath(__file__))


def vornesk(binary, fen, depth):
    """(leaves, wall seconds, cpu seconds)"""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    out = subprocess.run([binary, str(depth)] + fen.split(), capture_output=True, text=True, check=True).stdout
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return int(out.strip().splitlines()[-1].split(":")[1]), wall, cpu


def process_cpu(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def stockfish(fen, depth):
    """(leaves, wall seconds, cpu seconds) of one go perft."""
    sf = subprocess.Popen([STOCKFISH], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True, bufsize=1)

    def until(prefix):
        for line in sf.stdout:
            if line.startswith(prefix):
                return line
        raise RuntimeError("stockfish ended before '%s'" % prefix)

    def send(line):
        sf.stdin.write(line + "\n")
        sf.stdin.flush()

    try:
        send("uci")
        until("uciok")
        send("position fen " + fen)
        send("isready")
        until("readyok")
        cpu0 = process_cpu(sf.pid)
        start = time.perf_counter()
        send("go perft %d" % depth)
        line = until("Nodes searched:")
        wall = time.perf_counter() - start
        cpu = process_cpu(sf.pid) - cpu0
        send("quit")
    finally:
        sf.stdin.close()
        sf.wait()
    return int(line.split(":")[1]), wall, cpu


def best(runs):
    """The fastest of several runs (by wall time), which load disturbs least."""
    return min(runs, key=lambda r: r[1])


def compare(binary, name, fen, depth, repeat):
    ours_runs, theirs_runs = [], []
    for _ in range(repeat):   # alternate, so that both see the same load
        ours_runs.append(vornesk(binary, fen, depth))
        theirs_runs.append(stockfish(fen, depth))
    ours, ours_wall, ours_cpu = best(ours_runs)
    theirs, theirs_wall, theirs_cpu = best(theirs_runs)
    print("%s, perft %d, best of %d:" % (name, depth, repeat))
    print("  vornesk-perft %11d leaves  %7.3f s wall  %7.1f M/s   %7.3f s cpu  %7.1f M/s"
          % (ours, ours_wall, ours / ours_wall / 1e6, ours_cpu, ours / max(ours_cpu, 1e-9) / 1e6))
    print("  stockfish     %11d leaves  %7.3f s wall  %7.1f M/s   %7.3f s cpu  %7.1f M/s"
          % (theirs, theirs_wall, theirs / theirs_wall / 1e6, theirs_cpu, theirs / max(theirs_cpu, 1e-9) / 1e6))
    wall_ratio = (ours / ours_wall) / (theirs / theirs_wall)
    cpu_ratio = (ours / max(ours_cpu, 1e-9)) / (theirs / max(theirs_cpu, 1e-9))
    print("  ratio vornesk/stockfish: %.3f (wall), %.3f (cpu)" % (wall_ratio, cpu_ratio))
    if ours != theirs:
        print("  COUNTS DIFFER")
        return False
    return True


def suite_positions(count):
    with open(os.path.join(HERE, "..", "games", "positions", "index.tsv")) as f:
        rows = [line.rstrip("\n").split("\t") for line in f][1:]
    return [rows[int((i + 0.5) * len(rows) / count)][-1] for i in range(count)]


def compare_suite(binary, count, depth, repeat):
    ours = [0, 0.0, 0.0]
    theirs = [0, 0.0, 0.0]
    ok = True
    for fen in suite_positions(count):
        a = best([vornesk(binary, fen, depth) for _ in range(repeat)])
        b = best([stockfish(fen, depth) for _ in range(repeat)])
        if a[0] != b[0]:
            print("  COUNTS DIFFER on %s: %d against %d" % (fen, a[0], b[0]))
            ok = False
        for total, run in ((ours, a), (theirs, b)):
            for k in range(3):
                total[k] += run[k]
    print("%d suite positions, perft %d, best of %d each:" % (count, depth, repeat))
    for name, (n, wall, cpu) in (("vornesk-perft", ours), ("stockfish   ", theirs)):
        print("  %s %12d leaves  %7.3f s wall  %7.1f M/s   %7.3f s cpu  %7.1f M/s"
              % (name, n, wall, n / wall / 1e6, cpu, n / max(cpu, 1e-9) / 1e6))
    print("  ratio vornesk/stockfish: %.3f (wall), %.3f (cpu)"
          % ((ours[0] / ours[1]) / (theirs[0] / theirs[1]),
             (ours[0] / max(ours[2], 1e-9)) / (theirs[0] / max(theirs[2], 1e-9))))
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--perft", default=os.path.join(HERE, "..", "build", "vornesk-perft"))
    parser.add_argument("--depth", type=int, default=6)
    parser.add_argument("--kiwipete", action="store_true", help="also Kiwipete at depth - 1")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each, the best counts")
    parser.add_argument("--suite", type=int, metavar="N",
                        help="N positions of the study suite instead of the start position")
    args = parser.parse_args()
    if not os.access(STOCKFISH, os.X_OK):
        print("perft-ratio: %s missing (apt-get install stockfish)" % STOCKFISH)
        return 1
    print("load average %.2f %.2f %.2f on %d cpus" % (os.getloadavg() + (os.cpu_count(),)))
    if args.suite:
        return 0 if compare_suite(args.perft, args.suite, args.depth, args.repeat) else 1
    ok = compare(args.perft, "start position", START, args.depth, args.repeat)
    if args.kiwipete:
        ok &= compare(args.perft, "Kiwipete", KIWIPETE, args.depth - 1, args.repeat)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
