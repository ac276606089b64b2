#!/usr/bin/python3
"""Tests of tools/make-game-suite: the opening notation, a small suite made
end to end twice with Debian's stockfish and the engine, and the shipped
games/suite200 against its own records."""
import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("VORNESK_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
TOOL = os.path.join(SOURCE_DIR, "tools", "make-game-suite")
ENGINE = os.environ.get("VORNESK_ENGINE", os.path.join(SOURCE_DIR, "build", "vornesk"))
SUITE = os.path.join(SOURCE_DIR, "games", "suite200")
PYTHON = "/usr/bin/python3"


def load(name, path):
    loader = importlib.machinery.SourceFileLoader(name, path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(name, loader))
    loader.exec_module(module)
    return module


suite = load("make_game_suite", TOOL)


def read_tsv(path):
    with open(path) as f:
        lines = f.read().splitlines()
    head = lines[0].split("\t")
    return [dict(zip(head, l.split("\t"))) for l in lines[1:]]


def replay(moves, plies):
    pos = suite.Position.initial()
    for mv in moves[:plies]:
        pos.play(mv)
    return pos


class NotationTest(unittest.TestCase):
    CASES = [
        ("castling short", "rnbqk2r/pppp1ppp/5n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 1", "O-O", "e1g1"),
        ("castling long, Black", "r3kbnr/pppqpppp/2n5/3p1b2/3P1B2/2N5/PPPQPPPP/R3KBNR b KQkq - 0 1", "O-O-O",
         "e8c8"),
        ("en passant", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1", "exf6", "e5f6"),
        ("promotion with check mark", "8/P6k/8/8/8/8/8/K7 w - - 0 1", "a8=Q+", "a7a8q"),
        ("knights told apart by file", "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "Nbd2", "b1d2"),
        ("rooks told apart by rank", "4k3/R7/8/8/8/8/8/R3K3 w - - 0 1", "R1a3", "a1a3"),
        # The knight on c3 is pinned against the king: only the one on g1 may go to e2.
        ("a pinned knight does not count", "4k3/8/8/b7/8/2N5/8/4K1N1 w - - 0 1", "Ne2", "g1e2"),
        ("double pawn step", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e4", "e2e4"),
    ]

    def test_moves_of_the_classification(self):
        for name, fen, san, expected in self.CASES:
            with self.subTest(name):
                self.assertEqual(suite.san_to_coordinate(suite.Position.from_fen(fen), san), expected)

    def test_moves_that_fit_no_piece_or_two(self):
        for fen, san in (("4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "Nd2"),         # two knights
                         ("4k3/8/8/8/8/8/8/4K3 w - - 0 1", "Nf3"),             # no knight
                         ("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e5")):           # too far
            with self.subTest(san):
                with self.assertRaises(ValueError):
                    suite.san_to_coordinate(suite.Position.from_fen(fen), san)

    def test_every_line_of_the_classification_reads(self):
        lines = suite.read_classification(suite.ECO_FILE, 1)
        self.assertGreater(len(lines), 5000)
        for code, name, sans in lines:
            suite.line_to_coordinates(sans)


class RecordsCheck:
    """What every suite's records must show: one position per game, each the
    position its game reaches at its ply, legal, in its band, and searched
    by the engine to the tree size recorded."""

    def check_records(self, folder, middle, endgame, min_tree, depth, nodes):
        index = read_tsv(os.path.join(folder, "index.tsv"))
        games = {g["source"]: g for g in read_tsv(os.path.join(folder, "games.tsv"))}
        self.assertEqual([r["kind"] for r in index].count("middle"), middle)
        self.assertEqual([r["kind"] for r in index].count("endgame"), endgame)
        # One position per game, every game a line of its own.
        self.assertEqual(len({r["source"] for r in index}), len(index))
        self.assertTrue({r["source"] for r in index} <= set(games))
        self.assertEqual(len({g["line"] for g in games.values()}), len(games))
        version = suite.stockfish_version(suite.STOCKFISH)
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(os.path.join(work, "games"))
            shutil.copy(os.path.join(SOURCE_DIR, "docs", "study", "random.tab"), work)
            for r in index:
                with self.subTest(r["file"]):
                    g = games[r["source"]]
                    moves, ply = g["moves"].split(), int(r["ply"])
                    line = suite.line_to_coordinates(g["line"].split())
                    self.assertEqual(moves[: len(line)], line)
                    self.assertGreater(ply, len(line))
                    self.assertLess(ply, len(moves))
                    pos = replay(moves, ply)
                    self.assertEqual(pos.fen(), r["fen"])
                    self.assertEqual(pos.problems(), [])
                    self.assertFalse(pos.in_check())
                    self.assertEqual(suite.phase(pos), int(r["phase"]))
                    self.assertEqual(r["kind"], "endgame" if int(r["phase"]) <= 8 else "middle")
                    self.assertEqual(r["stockfish"], version)
                    self.assertIn("nodes=%d per move" % nodes, r["stockfish_settings"])
                    with open(os.path.join(folder, r["file"])) as f:
                        text = f.read()
                    self.assertIn("% FEN " + r["fen"] + "\n", text)
                    self.assertTrue(text.endswith(pos.game_file([])))
                    # The engine loads the position and searches the tree the
                    # index records.
                    shutil.copy(os.path.join(folder, r["file"]), os.path.join(work, "games", "p.game"))
                    run = subprocess.run([ENGINE, "-file", "p.game", "-color", r["side"], "-depth", str(depth),
                                          "-transpos", "0"], cwd=work, capture_output=True, text=True, timeout=600)
                    self.assertEqual(run.returncode, 0, run.stdout[-1000:])
                    found = [l for l in run.stdout.splitlines() if " nodes (int:" in l]
                    self.assertEqual(len(found), 1)
                    recorded = int(r["tree"].rsplit(": ", 1)[1])
                    self.assertEqual(int(found[0].split()[0]), recorded)
                    self.assertGreaterEqual(recorded, min_tree)


class SmallSuiteTest(RecordsCheck, unittest.TestCase):
    """Three positions from three openings, made twice from scratch."""

    ARGS = ["--middle", "2", "--endgame", "1", "--nodes", "2000", "--tree-depth", "3", "--min-tree", "100",
            "-j", "2", "--engine", ENGINE]

    def make(self, out, extra=()):
        return subprocess.run([PYTHON, TOOL, "--out", out] + self.ARGS + list(extra),
                              capture_output=True, text=True, timeout=600)

    def test_same_games_twice_legal_positions_consistent_records(self):
        with tempfile.TemporaryDirectory() as d:
            a, b = os.path.join(d, "a"), os.path.join(d, "b")
            for out in (a, b):
                result = self.make(out)
                self.assertEqual(result.returncode, 0, result.stderr)
            names = sorted(os.listdir(a))
            self.assertEqual(names, sorted(os.listdir(b)))
            for n in names:
                with open(os.path.join(a, n)) as f, open(os.path.join(b, n)) as g:
                    self.assertEqual(f.read(), g.read(), n)
            self.check_records(a, middle=2, endgame=1, min_tree=100, depth=3, nodes=2000)
            # --check rebuilds from what the index records.
            check = subprocess.run([PYTHON, TOOL, "--out", a, "--check", "-j", "2", "--engine", ENGINE],
                                   capture_output=True, text=True, timeout=600)
            self.assertEqual(check.returncode, 0, check.stderr)
            game = [n for n in names if n.endswith(".game")][0]
            with open(os.path.join(a, game), "a") as f:
                f.write("% touched\n")
            check = subprocess.run([PYTHON, TOOL, "--out", a, "--check", "-j", "2", "--engine", ENGINE],
                                   capture_output=True, text=True, timeout=600)
            self.assertEqual(check.returncode, 1)
            self.assertIn(game, check.stderr)


class ShippedSuiteTest(RecordsCheck, unittest.TestCase):
    """games/suite200 as shipped: its records agree with its games (the
    full rebuild, --check, replays 200 games and is run by hand)."""

    def test_shipped_records(self):
        index = read_tsv(os.path.join(SUITE, "index.tsv"))
        self.assertEqual(len(index), 200)
        self.assertEqual(len({r["fen"] for r in index}), 200)
        # The depth-7 tree sizes are checked with the engine for a sample
        # only; all of them would take minutes.
        sample = os.path.join(tempfile.mkdtemp(), "suite")
        os.makedirs(sample)
        picked = [r for r in index if r["file"].startswith(("001-", "121-", "200-"))]
        for n in ["games.tsv"] + [r["file"] for r in picked]:
            shutil.copy(os.path.join(SUITE, n), sample)
        with open(os.path.join(SUITE, "index.tsv")) as f, open(os.path.join(sample, "index.tsv"), "w") as g:
            lines = f.read().splitlines(keepends=True)
            g.write(lines[0] + "".join(l for l in lines[1:] if l.split("\t")[0] in {r["file"] for r in picked}))
        self.check_records(sample, middle=1, endgame=2, min_tree=10000, depth=7, nodes=20000)
        shutil.rmtree(os.path.dirname(sample))
        games = read_tsv(os.path.join(SUITE, "games.tsv"))
        for r in index:
            g = [x for x in games if x["source"] == r["source"]][0]
            pos = replay(g["moves"].split(), int(r["ply"]))
            self.assertEqual(pos.fen(), r["fen"], r["file"])
            self.assertEqual(r["kind"], "endgame" if suite.phase(pos) <= 8 else "middle")


if __name__ == "__main__":
    unittest.main()
