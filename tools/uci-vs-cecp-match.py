#!/usr/bin/python3
"""Self-match of Vornesk in its two front ends under the real xboard.

The same binary plays both sides: xboard's first engine speaks the engine
protocol (CECP) directly, the second is the UCI mode behind Debian's
polyglot.  The games are played by tests/scripts/xboard_games.py (headless
xboard in Xvfb, colours alternating, each engine in a fresh working folder,
so each game draws its own keys); this tool keeps their files and reads
them afterwards:

  - the result of every game from xboard's PGN (from the CECP side's view);
  - every think time from xboard's debug log: from the last line xboard sent
    to an engine before its move to that "move" line (milliseconds of
    xboard's own clock), and the share of the engine's remaining clock
    (the last "time" xboard sent it) that the move took.

It prints a summary and writes the per-game and per-move data as TSV files
beside the summary in the output folder.

    tools/uci-vs-cecp-match.py build/vornesk --games 40 --jobs 4 --out DIR
"""

import argparse
import math
import os
import re
import shlex
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GAMES_SCRIPT = os.path.join(HERE, "..", "tests", "scripts", "xboard_games.py")
POLYGLOT = "/usr/games/polyglot"
LOG_LINE = re.compile(r"^(\d+) ([<>])(first|second)\s*: ?(.*)$")
TIME_LINE = re.compile(r"^time (-?\d+)")
MOVE_LINE = re.compile(r"^move (\S+)")
RESULT_TAG = re.compile(r'^\[Result "([^"]*)"\]')


def think_times(debug_path):
    """[(side, ms, clock_ms)] for every move line in xboard's debug log."""
    last_sent = {}
    last_clock = {}
    out = []
    with open(debug_path, encoding="latin-1") as f:
        for line in f:
            m = LOG_LINE.match(line.rstrip("\n"))
            if not m:
                continue
            stamp, direction, side, text = int(m.group(1)), m.group(2), m.group(3), m.group(4).strip()
            if direction == ">":
                last_sent[side] = stamp
                t = TIME_LINE.match(text)
                if t:
                    last_clock[side] = int(t.group(1)) * 10
            elif MOVE_LINE.match(text) and side in last_sent:
                out.append((side, stamp - last_sent[side], last_clock.get(side, 0)))
    return out


def game_result(pgn_path):
    with open(pgn_path, encoding="latin-1") as f:
        for line in f:
            m = RESULT_TAG.match(line)
            if m:
                return m.group(1)
    return "*"


def quantile(values, q):
    s = sorted(values)
    if not s:
        return float("nan")
    k = min(len(s) - 1, max(0, int(math.ceil(q * len(s))) - 1))
    return s[k]


def elo_interval(wins, draws, losses):
    """Elo difference and its 95% interval from the score's normal
    approximation over the games' own spread (trinomial)."""
    n = wins + draws + losses
    if n == 0:
        return float("nan"), float("nan"), float("nan")
    score = (wins + draws / 2) / n
    var = (wins * (1 - score) ** 2 + draws * (0.5 - score) ** 2 + losses * score ** 2) / n
    half = 1.96 * math.sqrt(var / n)

    def elo(p):
        p = min(max(p, 1e-6), 1 - 1e-6)
        return -400 * math.log10(1 / p - 1)

    return elo(score), elo(score - half), elo(score + half)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("engine")
    ap.add_argument("--games", type=int, default=40)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--tc", default="0:10")
    ap.add_argument("--inc", type=float, default=0.1)
    ap.add_argument("--max-moves", type=int, default=200)
    ap.add_argument("--out", required=True, help="folder for the games and the data")
    ap.add_argument("--read-only", action="store_true", help="read the games already kept in --out")
    args = ap.parse_args()

    engine = os.path.abspath(args.engine)
    os.makedirs(args.out, exist_ok=True)
    uci_side = " ".join(shlex.quote(a) for a in [POLYGLOT, "-noini", "-ec", engine, "-ed", "."])
    cmd = ["/usr/bin/python3", GAMES_SCRIPT, engine, "--opponent", uci_side, "--games", str(args.games),
           "--jobs", str(args.jobs), "--tc", args.tc, "--inc", str(args.inc), "--max-moves", str(args.max_moves),
           "--keep", args.out]
    started = time.time()
    load_before = os.getloadavg()
    if not args.read_only:
        run = subprocess.run(cmd, capture_output=True, text=True)
        with open(os.path.join(args.out, "games.log"), "w") as f:
            f.write(" ".join(shlex.quote(c) for c in cmd) + "\n" + run.stdout + run.stderr)
    load_after = os.getloadavg()

    roots = sorted(d for d in os.listdir(args.out) if d.startswith("xboard-games-"))
    root = os.path.join(args.out, roots[-1])
    wins = draws = losses = 0
    games_tsv = ["game\tcecp_colour\tresult\tcecp_points"]
    moves_tsv = ["game\tfront_end\tthink_ms\tclock_ms"]
    thinks = {"CECP": [], "UCI": []}
    shares = {"CECP": [], "UCI": []}
    for i in range(1, args.games + 1):
        gdir = os.path.join(root, "game%d" % i)
        pgn = [p for p in os.listdir(gdir) if p.endswith(".pgn")] if os.path.isdir(gdir) else []
        debug = [p for p in os.listdir(gdir) if p.endswith(".debug") or p.startswith("debug")] if pgn else []
        if not pgn or not debug:
            continue
        cecp_white = i % 2 == 1
        result = game_result(os.path.join(gdir, pgn[0]))
        points = {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}.get(result)
        if points is None:
            continue
        if not cecp_white:
            points = 1.0 - points
        wins += points == 1.0
        draws += points == 0.5
        losses += points == 0.0
        games_tsv.append("%d\t%s\t%s\t%.1f" % (i, "white" if cecp_white else "black", result, points))
        for side, ms, clock in think_times(os.path.join(gdir, debug[0])):
            name = "CECP" if side == "first" else "UCI"
            thinks[name].append(ms)
            if clock > 0:
                shares[name].append(ms / clock)
            moves_tsv.append("%d\t%s\t%d\t%d" % (i, name, ms, clock))
    with open(os.path.join(args.out, "games.tsv"), "w") as f:
        f.write("\n".join(games_tsv) + "\n")
    with open(os.path.join(args.out, "moves.tsv"), "w") as f:
        f.write("\n".join(moves_tsv) + "\n")

    elo, low, high = elo_interval(wins, draws, losses)
    lines = [
        "games: %d (CECP +%d =%d -%d), CECP score %.1f of %d" %
        (wins + draws + losses, wins, draws, losses, wins + draws / 2, wins + draws + losses),
        "CECP - UCI: %+.0f Elo, 95%% interval [%+.0f, %+.0f]" % (elo, low, high),
    ]
    for name in ("CECP", "UCI"):
        t, s = thinks[name], shares[name]
        if not t:
            continue
        lines.append("%s: %d moves, think ms median %d, p90 %d, max %d, mean %.0f; share of the clock median %.1f%%, "
                     "p90 %.1f%%, max %.1f%%" %
                     (name, len(t), statistics.median(t), quantile(t, 0.9), max(t), statistics.mean(t),
                      100 * statistics.median(s), 100 * quantile(s, 0.9), 100 * max(s)))
    lines.append("wall time %.0f s, load average before %.1f, after %.1f, %d cores" %
                 (time.time() - started, load_before[0], load_after[0], os.cpu_count()))
    with open(os.path.join(args.out, "summary.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
