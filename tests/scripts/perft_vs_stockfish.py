#!/usr/bin/python3
"""Counts perft of positions reached by random play with vornesk-perft and
with Debian's stockfish, and reports every disagreement down to the move.

The positions come from seeded random games (so every run sees the same
ones) that start from the initial position and from the usual perft test
positions. The moves of the games are drawn among stockfish's legal moves,
weighted towards pawn moves and captures so that the games soon reach
positions with castling rights partly lost, an en-passant capture
available, a promotion pending, a pin or a check. A sample that covers each
of these kinds is counted at a small depth by both programs. When the totals
differ, both divide the position move by move, and the first move whose
counts differ is followed down to depth 1, so that the report ends at the
smallest position where the two move lists differ.

Usage: perft_vs_stockfish.py [--perft build/vornesk-perft] [--depth 3]
                             [--count 300] [--seed N] [-v]
The last line is "N passed, M failed"; the exit status is 0 only when
nothing failed.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys

START_POSITIONS = [
    ("start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"),
    ("kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"),
    ("pos3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"),
    ("pos4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"),
    ("pos5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8"),
    ("pos6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"),
    ("218 moves", "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1"),
]

KINDS = ["partial castling", "en passant", "promotion", "pin", "check"]

DEFAULT_SEED = 20261222
SCRIPT_DIR = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PERFT = os.path.join(SCRIPT_DIR, "..", "..", "build", "vornesk-perft")


# ---------------------------------------------------------------------------
# stockfish


def find_stockfish():
    for path in ("/usr/games/stockfish", shutil.which("stockfish")):
        if path and os.access(path, os.X_OK):
            return path
    return None


def install_stockfish():
    """Installs Debian's stockfish package when it is missing."""
    path = find_stockfish()
    if path:
        return path
    if os.geteuid() != 0:
        print("stockfish is missing and installing it needs root "
              "(apt-get install -y stockfish)")
        return None
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    print("stockfish is missing: apt-get install -y stockfish")
    attempt = ["apt-get", "install", "-y", "-q", "stockfish"]
    if subprocess.run(attempt, env=env).returncode != 0:
        # A fresh machine may have no package lists yet.
        subprocess.run(["apt-get", "update", "-q"], env=env)
        subprocess.run(attempt, env=env)
    return find_stockfish()


class Stockfish:
    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.send("uci")
        self.read_until(lambda line: line == "uciok")
        self.send("isready")
        self.read_until(lambda line: line == "readyok")

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def read_until(self, done):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("stockfish ended unexpectedly")
            line = line.rstrip("\n")
            lines.append(line)
            if done(line):
                return lines

    def set_position(self, fen, moves=()):
        self.send("position fen " + fen + (" moves " + " ".join(moves) if moves else ""))

    def describe(self, fen, moves=()):
        """(normalised FEN, list of checking squares) after the moves."""
        self.set_position(fen, moves)
        self.send("d")
        lines = self.read_until(lambda line: line.startswith("Checkers:"))
        new_fen = next(line[5:].strip() for line in lines if line.startswith("Fen:"))
        return new_fen, lines[-1][len("Checkers:"):].split()

    def divide(self, fen, depth):
        """{move: count} and the total of go perft."""
        self.set_position(fen)
        self.send("go perft %d" % depth)
        lines = self.read_until(lambda line: line.startswith("Nodes searched:"))
        counts = {}
        for line in lines:
            m = re.match(r"^([a-h][1-8][a-h][1-8][qrbn]?): (\d+)$", line)
            if m:
                counts[m.group(1)] = int(m.group(2))
        return counts, int(lines[-1].split(":")[1])

    def quit(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()


# ---------------------------------------------------------------------------
# vornesk-perft


def vornesk_perft(binary, fen, depth, divide=False):
    """(total, {move: count} when dividing) from vornesk-perft."""
    args = [binary] + (["--divide"] if divide else []) + [str(depth)] + fen.split()
    result = subprocess.run(args, capture_output=True, text=True, timeout=120)
    lines = result.stdout.splitlines()
    last = re.match(r"^perft (\d+): (\d+)$", lines[-1]) if lines else None
    if result.returncode != 0 or not last:
        raise RuntimeError("vornesk-perft failed (status %d) on '%s': %s%s"
                           % (result.returncode, fen, result.stdout[-300:], result.stderr[-300:]))
    counts = {}
    for line in lines[:-1]:
        # " e2-e4  20", " e7-e8q 5", castling by the king's squares.
        m = re.match(r"^.([a-h][1-8])-([a-h][1-8])([qrbn ]?)\s+(\d+)$", line)
        if m:
            counts[m.group(1) + m.group(2) + m.group(3).strip()] = int(m.group(4))
    return int(last.group(2)), counts


# ---------------------------------------------------------------------------
# positions


def board_of(fen):
    board = {}
    for r, row in enumerate(fen.split()[0].split("/")):
        f = 0
        for ch in row:
            if ch.isdigit():
                f += int(ch)
            else:
                board[(f, 7 - r)] = ch
                f += 1
    return board


def has_pin(board, white):
    """Whether the side to move has a piece pinned to its king."""
    king = "K" if white else "k"
    ks = next((s for s, p in board.items() if p == king), None)
    if ks is None:
        return False
    own = str.isupper if white else str.islower
    for df, dr in ((0, 1), (0, -1), (1, 0), (-1, 0), (1, 1), (-1, 1), (1, -1), (-1, -1)):
        sliders = "rq" if df == 0 or dr == 0 else "bq"
        f, r = ks
        found_own = False
        while True:
            f, r = f + df, r + dr
            if not (0 <= f < 8 and 0 <= r < 8):
                break
            p = board.get((f, r))
            if p is None:
                continue
            if own(p):
                if found_own:
                    break
                found_own = True
                continue
            if found_own and p.lower() in sliders:
                return True
            break
    return False


def kinds_of(fen, checkers):
    fields = fen.split()
    board = board_of(fen)
    white = fields[1] == "w"
    kinds = set()
    if fields[2] != "-" and fields[2] != "KQkq":
        kinds.add("partial castling")
    if fields[3] != "-":
        kinds.add("en passant")   # stockfish writes it only when a pawn can take
    if any(p == "P" and s[1] == 6 for s, p in board.items()) or \
            any(p == "p" and s[1] == 1 for s, p in board.items()):
        kinds.add("promotion")
    if has_pin(board, white):
        kinds.add("pin")
    if checkers:
        kinds.add("check")
    return kinds


def move_weight(board, move):
    piece = board.get((ord(move[0]) - 97, int(move[1]) - 1), "")
    target = (ord(move[2]) - 97, int(move[3]) - 1)
    if piece in "Pp":
        return 4 if abs(int(move[3]) - int(move[1])) == 2 else 3
    return 2 if target in board else 1


def allows_en_passant(board, move):
    """A pawn's double step that lands beside an enemy pawn."""
    piece = board.get((ord(move[0]) - 97, int(move[1]) - 1), "")
    if piece not in "Pp" or abs(int(move[3]) - int(move[1])) != 2:
        return False
    f, r = ord(move[2]) - 97, int(move[3]) - 1
    enemy = "p" if piece == "P" else "P"
    return board.get((f - 1, r)) == enemy or board.get((f + 1, r)) == enemy


def random_positions(sf, rng, games, plies):
    """{fen: kinds} of every position met in the random games."""
    seen = {}
    for _, start in START_POSITIONS:
        for _ in range(games):
            fen, checkers = sf.describe(start)
            for _ in range(plies):
                seen.setdefault(fen, kinds_of(fen, checkers))
                moves = list(sf.divide(fen, 1)[0])
                if not moves:
                    break
                board = board_of(fen)
                # En-passant chances are rare in random play: take them often.
                chances = [m for m in moves if allows_en_passant(board, m)]
                if chances and rng.random() < 0.7:
                    move = rng.choice(chances)
                else:
                    move = rng.choices(moves, weights=[move_weight(board, m) for m in moves])[0]
                fen, checkers = sf.describe(fen, [move])
    return seen


def choose(seen, rng, count):
    """A sample of count positions with every kind represented."""
    fens = sorted(seen)
    quota = max(1, count // (len(KINDS) + 1))
    chosen = []
    for kind in KINDS:
        having = [f for f in fens if kind in seen[f] and f not in chosen]
        chosen += rng.sample(having, min(quota, len(having)))
    rest = [f for f in fens if f not in chosen]
    chosen += rng.sample(rest, max(0, min(count - len(chosen), len(rest))))
    return chosen


# ---------------------------------------------------------------------------
# comparison


def explain(sf, binary, fen, depth, out):
    """Divides a disagreeing position, following the first differing move."""
    path = []
    while True:
        ours, our_moves = vornesk_perft(binary, fen, depth, divide=True)
        theirs_moves, theirs = sf.divide(fen, depth)
        out.append("  %s  perft %d: vornesk %d, stockfish %d"
                   % (fen, depth, ours, theirs))
        missing = sorted(set(theirs_moves) - set(our_moves))
        extra = sorted(set(our_moves) - set(theirs_moves))
        if missing:
            out.append("    legal moves vornesk lacks: " + " ".join(missing))
        if extra:
            out.append("    moves vornesk has that are not legal: " + " ".join(extra))
        differing = [m for m in sorted(our_moves) if m in theirs_moves and our_moves[m] != theirs_moves[m]]
        for m in differing:
            out.append("    %-6s vornesk %d, stockfish %d" % (m, our_moves[m], theirs_moves[m]))
        if missing or extra or not differing or depth <= 1:
            if path:
                out.append("    reached by: " + " ".join(path))
            return
        path.append(differing[0])
        fen, _ = sf.describe(fen, [differing[0]])
        depth -= 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--perft", default=os.environ.get("VORNESK_PERFT", DEFAULT_PERFT))
    parser.add_argument("--depth", type=int, default=3)
    parser.add_argument("--count", type=int, default=300, help="positions to compare")
    parser.add_argument("--games", type=int, default=5, help="random games per start position")
    parser.add_argument("--plies", type=int, default=60, help="longest random game")
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED)
    parser.add_argument("-v", "--verbose", action="store_true")
    args = parser.parse_args()

    if not os.access(args.perft, os.X_OK):
        print("vornesk-perft not found at %s" % args.perft)
        print("0 passed, 1 failed")
        return 1
    stockfish = install_stockfish()
    if not stockfish:
        print("stockfish not available")
        print("0 passed, 1 failed")
        return 1

    sf = Stockfish(stockfish)
    try:
        rng = random.Random(args.seed)
        seen = random_positions(sf, rng, args.games, args.plies)
        chosen = choose(seen, rng, args.count)
        covered = {k: sum(1 for f in chosen if k in seen[f]) for k in KINDS}
        print("seed %d: %d positions from random play, %d compared at depth %d (%s)"
              % (args.seed, len(seen), len(chosen), args.depth,
                 ", ".join("%s %d" % (k, n) for k, n in covered.items())))
        passed = failed = 0
        for kind, n in covered.items():
            if n == 0:
                print("FAIL: the random games reached no position with %s" % kind)
                failed += 1
        for fen in chosen:
            ours, _ = vornesk_perft(args.perft, fen, args.depth)
            _, theirs = sf.divide(fen, args.depth)
            if ours == theirs:
                passed += 1
                if args.verbose:
                    print("ok   %s  %d" % (fen, ours))
                continue
            failed += 1
            report = ["FAIL %s [%s]" % (fen, ", ".join(sorted(seen[fen])))]
            explain(sf, args.perft, fen, args.depth, report)
            print("\n".join(report))
    finally:
        sf.quit()
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
