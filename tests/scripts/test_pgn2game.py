#!/usr/bin/python3
"""Tests of vornesk-pgn2game: special moves, FEN starts, what is skipped and
why, and that the engine loads what the converter writes."""
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("VORNESK_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
BUILD_DIR = os.environ.get("VORNESK_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))
CONVERTER = os.path.join(BUILD_DIR, "vornesk-pgn2game")
ENGINE = os.path.join(BUILD_DIR, "vornesk")

# En passant by White, promotion with capture to a knight, Black's long and
# White's short castling.
SPECIAL_MOVES = """[Event "special moves"]
[White "One, A"]
[Black "Two, B"]
[Date "2001.01.01"]
[Result "*"]

1. e4 d5 2. e5 f5 3. exf6 Nc6 4. fxg7 Bf5 5. gxh8=N Qd7 6. Nf3 O-O-O 7. Bc4 e5
8. O-O e4 *
"""

# White's long and Black's short castling, then a black rook from e8 to g8.
# A reader that takes every "e8g8" for castling gets the dash form "e8-g8";
# one that looks for the king on e8 reads "e8g8" as the rook move. Either
# way the file must load without error, which the castling cannot do here.
ROOK_TO_G8 = """[White "Three, C"]
[Black "Four, D"]
[Date "2002.??.??"]

1. d4 Nf6 2. Nc3 g6 3. Bf4 Bg7 4. Qd2 O-O 5. O-O-O Re8 6. e4 Kh8 7. e5 Rg8 1-0
"""

# A FEN start with Black to move: en passant by Black on the first move,
# White castles short (long is barred by the pawn on b2), Black promotes
# by capturing and pins the rook, which can only take the new queen.
FEN_START = """[White "Five, E"]
[Black "Six, F"]
[SetUp "1"]
[FEN "4k3/8/8/8/3Pp3/8/1p6/R3K2R b KQ d3 0 40"]

40... exd3 41. O-O bxa1=Q 42. Rxa1 Kf7 0-1
"""

# Comments, glyphs, nested variations, an escape line and a rest-of-line
# comment are all skipped.
ANNOTATED = """[White "Seven, G"]
[Black "Eight, H"]

{A comment (with a parenthesis} 1. e4 $1 e5!? (1... c5 {Sicilian} 2. Nf3 (2. c3 d5)
2... d6) 2. Nf3 ; to the end of the line 2... d5
% an escape line 2... f5
Nc6 3. Bb5 a6 *
"""


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=120, **kw)


def convert(pgn_text, name="in.pgn"):
    """Converts PGN text; returns (result, {file name: text})."""
    d = tempfile.mkdtemp(prefix="pgn2game-test-")
    try:
        pgn = os.path.join(d, name)
        with open(pgn, "w") as f:
            f.write(pgn_text)
        out = os.path.join(d, "out")
        os.mkdir(out)
        result = run([CONVERTER, "-o", out, pgn])
        files = {}
        for path in sorted(glob.glob(os.path.join(out, "*"))):
            with open(path) as f:
                files[os.path.basename(path)] = f.read()
        return result, files
    finally:
        shutil.rmtree(d)


def moves_of(game_text):
    """The move lines of a game file, without comment lines."""
    return [l for l in game_text.splitlines() if not l.startswith("%")]


def load_in_engine(name, text, color):
    """Loads a game file in the engine (one depth-1 search of color)."""
    with tempfile.TemporaryDirectory() as d:
        os.mkdir(os.path.join(d, "games"))
        with open(os.path.join(d, "games", name), "w") as f:
            f.write(text)
        return run([ENGINE, "-file", name, "-depth", "1", "-color", color, "-transpos", "0"], cwd=d)


class ConversionTest(unittest.TestCase):
    def test_special_moves(self):
        cases = [
            ("en passant, knight promotion, castling", SPECIAL_MOVES, "one-two-2001.game", "black",
             ["1.e2e4 d7d5 2.e4e5 f7f5 3.e5f6 b8c6 4.f6g7 c8f5 5.g7h8n d8d7 6.g1f3 e8c8",
              "7.f1c4 e7e5 8.e1g1 e5e4"]),
            ("rook to g8 and long castling", ROOK_TO_G8, "three-four-2002.game", "white",
             ["1.d2d4 g8f6 2.b1c3 g7g6 3.c1f4 f8g7 4.d1d2 e8g8 5.e1c1 f8e8 6.e2e4 g8h8",
              ("7.e4e5 e8g8", "7.e4e5 e8-g8")]),
            ("FEN start with Black to move", FEN_START, "five-six.game", "white",
             ["Ke1 Pd4 Ra1 Rh1", "Ke8 Pe4 Pb2", "BTM d3 ws wl",
              "e4d3 41.e1g1 b2a1q 42.f1a1 e8f7"]),
            ("comments and variations", ANNOTATED, "seven-eight.game", "white",
             ["1.e2e4 e7e5 2.g1f3 b8c6 3.f1b5 a7a6"]),
        ]
        for name, pgn, file_name, color, expected in cases:
            with self.subTest(name):
                result, files = convert(pgn)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("warning", result.stderr)
                self.assertEqual(list(files), [file_name])
                lines = moves_of(files[file_name])
                self.assertEqual(len(lines), len(expected), lines)
                for line, want in zip(lines, expected):
                    self.assertIn(line, want if isinstance(want, tuple) else (want,))
                loaded = load_in_engine(file_name, files[file_name], color)
                self.assertEqual(loaded.returncode, 0, loaded.stdout[-2000:])
                self.assertIn("Game loaded", loaded.stdout)
                self.assertNotIn("ERROR", loaded.stdout)

    def test_tags_become_comment_lines(self):
        _, files = convert(SPECIAL_MOVES)
        head = [l for l in files["one-two-2001.game"].splitlines() if l.startswith("%")]
        self.assertEqual(head, ["% Event: special moves", "% Date: 2001.01.01", "% White: One, A",
                                "% Black: Two, B", "% Result: *"])

    def test_bad_games_are_reported_and_skipped(self):
        good = '[White "Good, A"]\n[Black "Game, B"]\n\n1. e4 e5 2. Nf3 1-0\n\n'
        cases = [
            ("illegal move", "1. e4 e5 2. Ke3 *", "move 2: illegal move 'Ke3'"),
            ("ambiguous move", "1. d4 d5 2. Nf3 Nf6 3. Nd2 *", "move 3: ambiguous move 'Nd2' (b1d2, f3d2)"),
            ("promotion without its piece", '[FEN "8/P7/8/8/8/8/8/k1K5 w - - 0 1"]\n1. a8 *',
             "move 1: ambiguous move 'a8' (a7a8q, a7a8n, a7a8r, a7a8b)"),
            ("Black's illegal move", "1. e4 e5 2. Nf3 Nc6 3. Bb5 Ke6 *", "move 3...: illegal move 'Ke6'"),
            ("unreadable move", "1. e4 e5 2. Zf3 *", "move 2: unreadable move 'Zf3'"),
            ("capture mark on a quiet move", "1. e4 e5 2. Nxf3 *", "move 2: illegal move 'Nxf3'"),
            # The engine's own FEN reader and the game file's rules, with their reasons.
            ("bad FEN", '[FEN "8/8/8/8/8/8/8/8 w - - 0 1"]\n1. e4 *', "FEN: a position needs exactly one king"),
            ("FEN that is none", '[FEN "8/8/8 w - - 0 1"]\n1. e4 *', "FEN: the placement does not have 8 ranks"),
            ("FEN castling without its rook", '[FEN "4k3/8/8/8/8/8/8/4K3 w K - 0 1"]\n1. Kd2 *',
             "FEN: impossible castling in 'ws'"),
            ("FEN side not to move in check", '[FEN "4k3/8/8/8/8/8/8/4K2r b - - 0 1"]\n1... Kd7 *',
             "FEN: the side not to move is in check"),
            ("FEN pawn on the eighth rank", '[FEN "P3k3/8/8/8/8/8/8/4K3 w - - 0 1"]\n1. Kd2 *',
             "FEN: a pawn on a8: pawns never stand on the first or eighth rank"),
            ("malformed tag", '[White "No end]\n1. e4 *', "malformed tag"),
            ("stray closing brace", "1. e4 } e5 *", "line 6: '}' without its '{'"),
            ("stray closing parenthesis", "1. e4 e5 ) 2. Nf3 *", "line 6: ')' without its '('"),
            # These two run to the end of the file and take the next game along.
            ("variation not closed", "1. e4 (1. d4 d5 2. c4 e5 *", "variation not closed"),
            ("comment not closed", "1. e4 {a long remark e5 *", "comment not closed"),
        ]
        for name, bad, expected in cases:
            swallowing = "not closed" in name
            with self.subTest(name):
                result, files = convert(good + bad + "\n\n" + good)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("in.pgn: game 2", result.stderr)
                self.assertIn(expected, result.stderr)
                self.assertIn("game skipped", result.stderr)
                if swallowing:
                    self.assertIn("1 game(s) written, 1 skipped", result.stderr)
                    self.assertEqual(sorted(files), ["good-game.game"])
                else:
                    # The games around the bad one are converted.
                    self.assertIn("2 game(s) written, 1 skipped", result.stderr)
                    self.assertEqual(sorted(files), ["good-game-2.game", "good-game.game"])

    def test_wrong_check_mark_is_a_warning(self):
        result, files = convert("1. e4 e5 2. Qh5+ Nc6 3. Bc4 Nf6 4. Qxf7 *")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("move 2: 'Qh5+' gives no check", result.stderr)
        self.assertIn("move 4: 'Qxf7' mates", result.stderr)
        self.assertEqual(len(files), 1)

    def test_inputs_that_hold_no_game_stop_the_run(self):
        """What cannot be read as PGN text, or holds no game, is an error
        (status 2) before anything is written, whatever good input comes
        with it. The one-byte files made the reader loop forever."""
        good = b'[White "Good, A"]\n[Black "Game, B"]\n\n1. e4 e5 1-0\n'
        cases = [
            # name, input (bytes, or None for a folder), status, message, files written
            ("a lone closing brace", b"}", 1, "in.pgn: game 1 (line 1): line 1: '}' without its '{'; game skipped",
             []),
            ("a lone NUL byte", b"\0", 2, "cannot read '{pgn}' (it holds a NUL byte: no PGN text)", []),
            ("a NUL byte inside a game", good.replace(b"e5", b"e\0"), 2, "holds a NUL byte", []),
            ("an empty file", b"", 2, "'{pgn}' holds no game", []),
            ("only a comment and blanks", b"{nothing here}\n\n  \n", 2, "'{pgn}' holds no game", []),
            ("a folder", None, 2, "cannot read '{pgn}' (Is a directory)", []),
        ]
        for name, data, status, message, written in cases:
            with self.subTest(name), tempfile.TemporaryDirectory(prefix="pgn2game-test-") as d:
                good_pgn, pgn, out = (os.path.join(d, n) for n in ("good.pgn", "in.pgn", "out"))
                os.mkdir(out)
                with open(good_pgn, "wb") as f:
                    f.write(good)
                if data is None:
                    os.mkdir(pgn)
                else:
                    with open(pgn, "wb") as f:
                        f.write(data)
                # Alone, and after a good file that would be converted.
                for inputs in ([pgn], [good_pgn, pgn]):
                    result = run([CONVERTER, "-o", out] + inputs)
                    self.assertEqual(result.returncode, status, result.stderr)
                    self.assertIn(message.replace("{pgn}", pgn), result.stderr)
                    made = sorted(os.listdir(out))
                    if status == 2:
                        self.assertEqual(made, written, "nothing is written when an input is refused")
                    for name_made in made:
                        os.remove(os.path.join(out, name_made))

    def test_an_existing_file_is_never_replaced(self):
        """A game whose file name is taken in the output folder is reported
        and skipped; the file stays as it was and the other games are
        written."""
        games = ('[White "Good, A"]\n[Black "Game, B"]\n\n1. e4 e5 1-0\n\n'
                 '[White "Other, C"]\n[Black "Game, D"]\n\n1. d4 d5 1-0\n')
        with tempfile.TemporaryDirectory(prefix="pgn2game-test-") as d:
            pgn, out = os.path.join(d, "in.pgn"), os.path.join(d, "out")
            os.mkdir(out)
            with open(pgn, "w") as f:
                f.write(games)
            taken = os.path.join(out, "good-game.game")
            with open(taken, "w") as f:
                f.write("% mine\n")
            result = run([CONVERTER, "-o", out, pgn])
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertIn("in.pgn: game 1 (Good, A - Game, B): '%s' exists already and is not replaced; "
                          "game skipped" % taken, result.stderr)
            self.assertIn("1 game(s) written, 1 skipped", result.stderr)
            self.assertEqual(sorted(os.listdir(out)), ["good-game.game", "other-game.game"])
            with open(taken) as f:
                self.assertEqual(f.read(), "% mine\n")
            # A second run over the same folder replaces nothing either.
            with open(os.path.join(out, "other-game.game")) as f:
                other = f.read()
            again = run([CONVERTER, "-o", out, pgn])
            self.assertEqual(again.returncode, 1, again.stderr)
            self.assertIn("0 game(s) written, 2 skipped", again.stderr)
            with open(os.path.join(out, "other-game.game")) as f:
                self.assertEqual(f.read(), other)

    def test_usage_errors(self):
        pgn = os.path.join(SOURCE_DIR, "games", "pgn", os.listdir(os.path.join(SOURCE_DIR, "games", "pgn"))[0])
        cases = [
            ([], "usage: vornesk-pgn2game [-o DIR] FILE.pgn..."),
            (["-x", "a.pgn"], "A file of that name already in DIR is\nnever replaced"),
            (["/nonexistent/a.pgn"], "cannot read '/nonexistent/a.pgn' (No such file or directory)"),
            (["-o", "/nonexistent-out", pgn], "'/nonexistent-out' is no folder to write into"),
            (["-o", pgn, pgn], "'%s' is no folder to write into" % pgn),
        ]
        for args, message in cases:
            with self.subTest(args):
                result = run([CONVERTER] + args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)


class ShippedGamesTest(unittest.TestCase):
    def test_game_files_are_the_conversion_of_their_pgn(self):
        pgns = sorted(glob.glob(os.path.join(SOURCE_DIR, "games", "pgn", "*.pgn")))
        self.assertGreaterEqual(len(pgns), 12)
        with tempfile.TemporaryDirectory() as d:
            result = run([CONVERTER, "-o", d] + pgns)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertNotIn("warning", result.stderr)
            made = sorted(os.listdir(d))
            # One game file per PGN file, of the same name.
            self.assertEqual(made, sorted(os.path.basename(p)[:-4] + ".game" for p in pgns))
            for name in made:
                with open(os.path.join(d, name)) as a, open(os.path.join(SOURCE_DIR, "games", name)) as b:
                    self.assertEqual(a.read(), b.read(), name)


if __name__ == "__main__":
    unittest.main()
