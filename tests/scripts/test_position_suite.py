#!/usr/bin/python3
"""The position suite of the positions study: up to date with its rule, and
every position loadable, legal and the same as the game position it was
taken from, checked with the real engine."""
import concurrent.futures
import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("VORNESK_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
SUITE = os.path.join(SOURCE_DIR, "games", "positions")
MAKER = os.path.join(SOURCE_DIR, "tools", "make-position-suite")
ENGINE = os.environ.get("VORNESK_ENGINE")
PYTHON = "/usr/bin/python3"


def load(path, name):
    loader = importlib.machinery.SourceFileLoader(name, path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(name, loader))
    loader.exec_module(module)
    return module


study = load(os.path.join(SOURCE_DIR, "tools", "vornesk-study"), "vornesk_study")
maker = load(MAKER, "make_position_suite")


def read_index():
    with open(os.path.join(SUITE, "index.tsv")) as f:
        lines = f.read().splitlines()
    head = lines[0].split("\t")
    return [dict(zip(head, l.split("\t"))) for l in lines[1:]]


def search(folder, name, text, color, depth):
    """One search by the engine of the position a game file leads to, in a
    folder of its own, without a table (so only the position and its
    history decide the tree)."""
    work = os.path.join(folder, name)
    os.makedirs(os.path.join(work, "games"))
    with open(os.path.join(work, "games", "p.game"), "w") as f:
        f.write(text)
    result = subprocess.run([ENGINE, "-file", "p.game", "-color", color, "-depth", str(depth),
                             "-transpos", "0"], cwd=work, capture_output=True, text=True, timeout=300)
    shutil.rmtree(work)
    return result


class SuiteTest(unittest.TestCase):
    def test_suite_follows_its_rule(self):
        result = subprocess.run([PYTHON, MAKER, "--check"], capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        index = read_index()
        files = sorted(n for n in os.listdir(SUITE) if n.endswith(".game"))
        self.assertEqual(sorted(e["file"] for e in index), files)
        kinds = [e["kind"] for e in index]
        self.assertEqual((kinds.count("middle"), kinds.count("endgame")), (120, 80))
        for e in index:
            side, problem = study.read_position_file(os.path.join(SUITE, e["file"]))
            self.assertIsNone(problem, e["file"])
            self.assertEqual(side, e["side"], e["file"])
            # The kind follows from the material of the position.
            pos = maker.Position.from_fen(e["fen"])
            material = (pos.material(True), pos.material(False))
            if e["kind"] == "middle":
                self.assertGreaterEqual(min(material), maker.MIDDLE_MIN, e["file"])
            else:
                self.assertLessEqual(max(material), maker.ENDGAME_MAX, e["file"])

    @unittest.skipUnless(ENGINE, "VORNESK_ENGINE names no engine")
    def test_engine_loads_and_searches_each_position(self):
        def check(e):
            with open(os.path.join(SUITE, e["file"])) as f:
                text = f.read()
            run = search(folder, e["file"], text, e["side"], 3)
            lines = run.stdout.splitlines()
            problems = [l for l in lines if l.startswith("ERROR") or l == "Game not loaded"]
            if run.returncode != 0 or problems or "Game loaded" not in lines:
                return "%s: status %d, %s" % (e["file"], run.returncode, problems)
            if (sum(" nodes (int:" in l for l in lines), sum(l.startswith("My move:") for l in lines)) != (1, 1):
                return "%s: not one search with a move" % e["file"]
            return None

        with tempfile.TemporaryDirectory() as folder:
            with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
                faults = [f for f in pool.map(check, read_index()) if f]
        self.assertEqual(faults, [])

    def test_positions_are_those_the_games_reached(self):
        # The suite's board replays the games by itself; Debian's stockfish,
        # given the same moves, must reach the same placement, side to move,
        # castling rights and en-passant square.
        stockfish = shutil.which("stockfish") or "/usr/games/stockfish"
        self.assertTrue(os.access(stockfish, os.X_OK), "stockfish is not installed")
        games = {os.path.basename(p)[: -len(".game")]: p for p in maker.source_games()}
        entries = [e for e in read_index() if e["source"] != "classic"]
        script = ""
        for e in entries:
            _, moves = maker.read_game(games[e["source"]])
            script += "position startpos moves %s\nd\n" % " ".join(moves[: int(e["ply"])])
        result = subprocess.run([stockfish], input=script + "quit\n", capture_output=True,
                                text=True, timeout=300)
        fens = [l.split(":", 1)[1].split() for l in result.stdout.splitlines() if l.startswith("Fen:")]
        self.assertEqual(len(fens), len(entries))
        for e, theirs in zip(entries, fens):
            ours = e["fen"].split()
            with self.subTest(e["file"]):
                self.assertEqual(ours[:3], theirs[:3])
                # Stockfish names the square only when a capture there is
                # legal; the suite names it when a pawn stands beside it.
                if theirs[3] != "-":
                    self.assertEqual(ours[3], theirs[3])


if __name__ == "__main__":
    unittest.main()
