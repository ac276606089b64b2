#!/usr/bin/python3
"""Tests of vornesk-study: the report parser, the matrix, resumption,
failures, the distributed job list, the summary, and (with the real
engine) one tiny end-to-end study."""
import gzip
import importlib.machinery
import importlib.util
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("VORNESK_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
STUDY = os.path.join(SOURCE_DIR, "tools", "vornesk-study")
FAKE = os.path.join(HERE, "fake_vornesk.py")
PYTHON = "/usr/bin/python3"


def load_study():
    loader = importlib.machinery.SourceFileLoader("vornesk_study", STUDY)
    description = importlib.util.spec_from_loader("vornesk_study", loader)
    module = importlib.util.module_from_spec(description)
    loader.exec_module(module)
    return module


study = load_study()

# A transcript as the engine prints a test run with a table: start-up
# reports, then per search the table line, the empty line of the
# piece-square rebuild, thinking lines (one of which holds numbers that look
# like statistics), one separator per iteration, the statistics, and the
# moves; an illegal-table-move count after the second search; the endgame stop.
TRANSCRIPT_TABLE = """
Vornesk chess engine v1.1wb QZ
------------------------------

Reading random values from 'random.tab'

Game loaded
Choosing default transpo 1

Settings
--------
Refutation table   : True
Transposition table: True
Initializing transposition table (65536 entries * 20) --> 1310720 bytes

Test settings
-------------
search with depth            : 4
search with color            : WTM
search with max. number nodes: -1
----------------------------------------------------------------

Calculating move 12
[0 positions remaining in transposition table]

 1   0.130     0.00s  31  g1-f3
====================[ 0.00 ]====================
 2   0.070     0.01s  250  g1-f3  d7-d5
====================[ 0.01 ]====================
 3 Mate02      0.03s  999 nodes (int:1, leaf:2, quies:3), 4 n/s
====================[ 0.04 ]====================
4114 nodes (int:1032, leaf:2011, quies:1071), 102850 n/s
2733 filled ( 4.17%), 5120 reads, 1283 hits (25.06%) 2734 writes
9850 moves in 412 times (23.91)
My move:  g1-f3 
Forward:  b1-c3 
Forward:  g8-f6 

Calculating move 13
[2733 positions remaining in transposition table]

====================[ 0.02 ]====================
====================[ 1.25 ]====================
123456 nodes (int:30000, leaf:60000, quies:33456), 98764 n/s
65536 filled (100.00%), 200000 reads, 150000 hits (75.00%) 123457 writes
ERROR: 2 illegal moves
370000 moves in 15000 times (24.67)
My move:  0-0-0 
Forward:  e1-g1 
Forward:  e8-g8 
Stop: endgame reached
Allocated move lists: 0
Allocated path moves: 0
"""

TRANSCRIPT_NO_TABLE = """
Game loaded
Transposition table: False

Calculating move 1

====================[ 0.00 ]====================
20 nodes (int:1, leaf:19, quies:0), 0 n/s
20 moves in 1 times (20.00)
My move:  e2-e4 
Forward:  e2-e4 
Forward:  e7-e5 
Allocated move lists: 0
Allocated path moves: 0
"""


def table_cell(**changes):
    cell = {"game": "g.game", "color": "white", "from_move": "12", "depth": "4",
            "node_budget": "", "scheme": "deep", "levels": "2", "tt_bits": "16",
            "tt_value": "1", "tt_move": "1", "flag": "1", "time_stamp": "1", "refs": "1",
            "keep_ply": "360"}
    cell.update(changes)
    return study.normalise_cell(cell)


class ReportParserTest(unittest.TestCase):
    def test_searches_of_a_table_run(self):
        searches, problems = study.parse_report(TRANSCRIPT_TABLE)
        self.assertEqual(problems, [])
        self.assertEqual(searches, [
            {"move": 12, "seconds": 0.04, "nodes": 4114, "interior": 1032, "leaf": 2011,
             "quies": 1071, "filled": 2733, "reads": 5120, "hits": 1283, "writes": 2734},
            {"move": 13, "seconds": 1.25, "nodes": 123456, "interior": 30000, "leaf": 60000,
             "quies": 33456, "filled": 65536, "reads": 200000, "hits": 150000,
             "writes": 123457, "illegal_tt_moves": 2},
        ])
        self.assertIsNone(study.judge_run(table_cell(), searches, problems, 0))

    def test_rows_carry_the_cell_and_the_results(self):
        searches, _ = study.parse_report(TRANSCRIPT_TABLE)
        rows = study.rows_for_run(table_cell(), searches)
        self.assertEqual([r["move"] for r in rows], ["12", "13"])
        self.assertEqual(rows[0]["illegal_tt_moves"], "0")
        self.assertEqual(rows[1]["illegal_tt_moves"], "2")
        self.assertEqual(rows[1]["seconds"], "1.25")
        self.assertEqual({r["run_searches"] for r in rows}, {"2"})
        self.assertEqual(rows[0]["scheme"], "deep")
        self.assertEqual(set(rows[0]), set(study.CSV_FIELDS))

    def test_run_without_table(self):
        searches, problems = study.parse_report(TRANSCRIPT_NO_TABLE)
        self.assertEqual(searches, [{"move": 1, "seconds": 0.0, "nodes": 20, "interior": 1,
                                     "leaf": 19, "quies": 0}])
        cell = table_cell(scheme="none")
        self.assertEqual(cell["tt_bits"], "")
        self.assertIsNone(study.judge_run(cell, searches, problems, 0))
        # The same transcript claimed for a table run lacks its table line.
        self.assertIn("no table statistics", study.judge_run(table_cell(), searches, problems, 0))

    def test_hit_rate_of_a_search_without_reads(self):
        # 0 hits of 0 reads prints a NaN percentage; the counts still parse.
        text = ("Calculating move 3\n====================[ 0.00 ]====================\n"
                "1 nodes (int:1, leaf:0, quies:0), 0 n/s\n"
                "1 filled ( 0.00%), 0 reads, 0 hits (-nan%) 1 writes\n")
        searches, _ = study.parse_report(text)
        self.assertEqual((searches[0]["reads"], searches[0]["hits"], searches[0]["writes"]), (0, 0, 1))

    def test_unusable_runs(self):
        cut_short = TRANSCRIPT_TABLE[: TRANSCRIPT_TABLE.index("123456 nodes")]
        cases = [
            ("fatal error at the end",
             TRANSCRIPT_TABLE.replace("Stop: endgame reached\nAllocated move lists: 0\nAllocated path moves: 0\n",
                                      "ERROR: wrong search color\n"), 1, "ERROR: wrong search color"),
            ("error line with status 0", "Game loaded\nERROR: Starting move '40' not possible\n", 0,
             "ERROR: Starting move '40' not possible"),
            ("game that did not load",
             "ERROR: cannot open file 'games/x'\nGame not loaded\n" + TRANSCRIPT_NO_TABLE, 0,
             "ERROR: cannot open file 'games/x'"),
            ("illegal move while loading",
             "ERROR: illegal move 'e2-e5'\n" + TRANSCRIPT_TABLE, 0, "ERROR: illegal move 'e2-e5'"),
            ("killed in a search", cut_short, -9, "exit status -9"),
            ("search without statistics", cut_short, 0, "move 13 printed no node statistics"),
            ("clean transcript, bad status", TRANSCRIPT_TABLE, 1, "exit status 1"),
        ]
        for name, text, status, expected in cases:
            with self.subTest(name):
                searches, problems = study.parse_report(text)
                reason = study.judge_run(table_cell(), searches, problems, status)
                self.assertIsNotNone(reason)
                self.assertIn(expected, reason)

    def test_console_progress_lines_do_not_hide_a_report_line(self):
        text = ("Calculating move 5\n e2-e4  ( 1/20)\r d2-d4  ( 2/20)\r"
                "====================[ 0.50 ]====================\n"
                "77 nodes (int:7, leaf:50, quies:20), 154 n/s\n")
        searches, _ = study.parse_report(text)
        self.assertEqual((searches[0]["seconds"], searches[0]["nodes"]), (0.5, 77))


class MatrixTest(unittest.TestCase):
    def parse(self, *extra):
        parser = study.argparse.ArgumentParser()
        study.add_matrix_options(parser)
        return parser.parse_args(["--games", FAKE] + list(extra))

    def test_product_and_no_table_cell(self):
        args = self.parse("--depth", "3", "--schemes", "deep,none", "--levels", "1,2",
                          "--tt-bits", "10-14:2", "--tt-move", "0,1", "--colors", "black")
        cells, games = study.build_cells(args)
        table = [c for c in cells if c["scheme"] == "deep"]
        none = [c for c in cells if c["scheme"] == "none"]
        self.assertEqual(len(table), 2 * 3 * 2)
        self.assertEqual(none[0]["keep_ply"], "")
        self.assertEqual({c["tt_bits"] for c in table}, {"10", "12", "14"})
        # The table switches mean nothing without a table: one cell only.
        self.assertEqual(len(none), 1)
        self.assertEqual(games, {"fake_vornesk.py": FAKE})

    def test_engine_arguments(self):
        cell = table_cell(scheme="bigAll", levels="1", tt_bits="12", tt_value="0", refs="0")
        self.assertEqual(cell["keep_ply"], "360")
        self.assertEqual(study.engine_arguments(cell), [
            "-file", "g.game", "-test", "12", "-color", "white", "-depth", "4",
            "-scheme", "bigAll", "-table", "1", "-ttBits", "12", "-ttValue", "0",
            "-ttMove", "1", "-flag", "1", "-timeStamp", "1", "-keepPly", "360", "-refs", "0"])
        # "-scheme" switches the table on, so a run without one never names it.
        self.assertEqual(study.engine_arguments(table_cell(scheme="none", depth="", node_budget="5000")), [
            "-file", "g.game", "-test", "12", "-color", "white", "-nodes", "5000",
            "-transpos", "0", "-refs", "1"])

    def test_bad_matrices(self):
        for extra in (["--depth", "3", "--tt-bits", "7", "--levels", "2"],
                      ["--depth", "3", "--tt-bits", "31"],
                      ["--depth", "0"],
                      ["--tt-bits", "12"],
                      ["--depth", "3", "--schemes", "deeper"],
                      ["--depth", "3", "--tt-value", "2"],
                      ["--depth", "3", "--tt-bits", "14-12"]):
            with self.subTest(extra):
                with self.assertRaises(SystemExit):
                    study.build_cells(self.parse(*extra))
        cells, _ = study.build_cells(self.parse("--depth", "3", "--tt-bits", "7", "--levels", "1"))
        self.assertEqual(len(cells), 2 * 5)


def read_rows(path):
    rows, torn = study.read_csv_blocks(path)
    return rows


class FakeEngineStudyTest(unittest.TestCase):
    """The runner against a stand-in engine that logs every run."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="study-test-")
        self.games = []
        for name in ("a.game", "b.game"):
            path = os.path.join(self.dir, name)
            with open(path, "w") as f:
                f.write("1.e2e4 e7e5 2.g1f3 b8c6\n")
            self.games.append(path)
        self.out = os.path.join(self.dir, "out")
        self.log = os.path.join(self.dir, "runs.log")
        self.env = dict(os.environ, FAKE_VORNESK_LOG=self.log,
                        FAKE_VORNESK_PIDS=os.path.join(self.dir, "pids"))
        for name in ("FAKE_VORNESK_FAIL", "FAKE_VORNESK_BLOCK", "FAKE_VORNESK_MUTE"):
            self.env.pop(name, None)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def study_args(self, command="run"):
        return [PYTHON, STUDY, command, "--engine", FAKE, "--games"] + self.games + [
            "--colors", "both", "--from", "2", "--depth", "3", "--schemes", "deep,big1",
            "--levels", "1,2", "--tt-bits", "10,12"] + (["--out", self.out] if command != "cell" else [])

    def run_study(self, extra=(), env=None, command="run"):
        return subprocess.run(self.study_args(command) + list(extra), env=env or self.env,
                              capture_output=True, text=True, timeout=300)

    def runs(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            # The first run of a study makes its key file, without a game.
            return [line for line in f.read().splitlines() if "-file" in line]

    def cells_in_csv(self):
        complete, incomplete = study.complete_cells(read_rows(os.path.join(self.out, "results.csv")))
        self.assertEqual(incomplete, 0)
        return complete

    def test_full_run_and_resumption(self):
        first = self.run_study(["-j", "4"])
        self.assertEqual(first.returncode, 0, first.stderr)
        # 2 games x 2 colours x 2 keep methods x 2 levels x 2 sizes.
        self.assertEqual(len(self.runs()), 32)
        cells = self.cells_in_csv()
        self.assertEqual(len(cells), 32)
        rows = read_rows(os.path.join(self.out, "results.csv"))
        self.assertEqual(len(rows), 32 * 3)
        self.assertEqual({r["move"] for r in rows}, {"2", "3", "4"})
        with open(os.path.join(self.out, "random.tab"), "rb") as f:
            keys = f.read()
        self.assertEqual(len(keys), 14800)

        # Nothing left to do: no engine run at all.
        again = self.run_study()
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(len(self.runs()), 32)

        # Take one cell out, and cut the file's last row in half as a crash
        # in the middle of a write would: exactly those two cells run again.
        path = os.path.join(self.out, "results.csv")
        rows = read_rows(path)
        victim = study.cell_key(rows[0])
        os.remove(path)
        study.write_rows(path, [r for r in rows if study.cell_key(r) != victim], header=True)
        with open(path) as f:
            text = f.read()
        with open(path, "w") as f:
            f.write(text[: len(text) - len(text.splitlines()[-1]) // 2 - 1])
        open(self.log, "w").close()
        resumed = self.run_study()
        self.assertEqual(resumed.returncode, 0, resumed.stderr)
        self.assertIn("dropped", resumed.stderr)
        rerun = self.runs()
        self.assertEqual(len(rerun), 2, rerun)
        self.assertEqual(len(self.cells_in_csv()), 32)
        # The key file stayed the same, so old and new rows are comparable.
        with open(os.path.join(self.out, "random.tab"), "rb") as f:
            self.assertEqual(f.read(), keys)

    def test_failed_runs_are_reported_and_kept_out(self):
        env = dict(self.env, FAKE_VORNESK_FAIL="-ttBits 12 -ttValue", FAKE_VORNESK_MUTE="-table 2 -ttBits 10")
        result = self.run_study(env=env)
        self.assertEqual(result.returncode, 1)
        # 16 cells with 12 bits end with an ERROR line and status 1, 8 cells
        # with two levels of 10 bits stop in a search without statistics.
        self.assertEqual(result.stderr.count("FAILED"), 24, result.stderr)
        self.assertIn("ERROR: nrTtBits must be at least 7.", result.stderr)
        self.assertIn("printed no node statistics", result.stderr)
        cells = self.cells_in_csv()
        self.assertEqual(len(cells), 8)
        self.assertEqual({(k[6], k[7]) for k in cells}, {("1", "10")})
        self.assertEqual(len(os.listdir(os.path.join(self.out, "failed"))), 24)
        # Failed cells are tried again by the next run.
        open(self.log, "w").close()
        result = self.run_study()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(self.runs()), 24)
        self.assertEqual(len(self.cells_in_csv()), 32)

    def test_engine_that_does_not_start(self):
        game = self.games[0]
        cell = table_cell(game=os.path.basename(game))
        keys = os.path.join(self.dir, "keys.tab")
        with open(keys, "wb") as f:
            f.write(b"\0" * 14800)
        rows, reason, text = study.run_cell(cell, os.path.join(self.dir, "no-engine"), game, keys, 60)
        self.assertEqual(rows, [])
        self.assertEqual(reason, "exit status -1")
        self.assertIn("the engine did not start", text)

    def test_an_engine_that_prints_no_search_fails(self):
        keys = os.path.join(self.dir, "keys.tab")
        with open(keys, "wb") as f:
            f.write(b"k" * 14800)
        result = subprocess.run(self.study_args()[:3] + ["--engine", "/bin/true"] + self.study_args()[5:] +
                                ["--random-tab", keys], capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 1)
        self.assertIn("the engine printed no search", result.stderr)
        self.assertIn("32 failed", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.out, "results.csv")))

    def test_a_cell_with_unreadable_numbers_runs_again(self):
        self.assertEqual(self.run_study().returncode, 0)
        path = os.path.join(self.out, "results.csv")
        with open(path) as f:
            lines = f.read().splitlines(keepends=True)
        bad = lines[1].split(",")
        bad[study.CSV_FIELDS.index("nodes")] = "xyz"
        lines[1] = ",".join(bad)
        with open(path, "w") as f:
            f.write("".join(lines))
        open(self.log, "w").close()
        result = self.run_study()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(self.runs()), 1)
        self.assertEqual(len(self.cells_in_csv()), 32)
        summary = subprocess.run([PYTHON, STUDY, "summary", "--csv", path, "--out", self.out, "--no-plots"],
                                 capture_output=True, text=True, timeout=300)
        self.assertEqual(summary.returncode, 0, summary.stderr)

    def test_unreadable_inputs_are_refused_with_a_message(self):
        folder = os.path.join(self.dir, "a-folder")
        os.mkdir(folder)
        binary = os.path.join(self.dir, "binary.csv")
        with open(binary, "wb") as f:
            f.write(bytes(range(256)) * 4)
        short_keys = os.path.join(self.dir, "short.tab")
        with open(short_keys, "wb") as f:
            f.write(b"k" * 100)
        a_file = os.path.join(self.dir, "a-file")
        open(a_file, "w").close()
        cases = [
            ("missing key file", ["--random-tab", os.path.join(self.dir, "gone.tab")], "no key file"),
            ("key file that is a folder", ["--random-tab", folder], "is a folder"),
            ("key file of 100 bytes", ["--random-tab", short_keys], "is 100 bytes, not 14800"),
            ("key files, one of them short", ["--random-tabs", short_keys], "is 100 bytes"),
            ("output folder that is a file", ["--out", a_file], "is a file, not a folder"),
            ("a range too large to spell out", ["--tt-bits", "9-99999999999"], "out of range 8..30"),
            ("negative keep ply", ["--keep-ply", "-1"], "--keep-ply -1 out of range 0..65535"),
            ("results file that is a folder", ["--csv", folder], "is a folder"),
            ("results file that is not text", ["--csv", binary], "results file"),
        ]
        for name, extra, expected in cases:
            with self.subTest(name):
                result = self.run_study(extra)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(expected, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
                self.assertEqual(self.runs(), [], "an engine ran")
                # Nothing was copied into the output folder before the refusal.
                self.assertFalse(os.path.exists(os.path.join(self.out, "random.tab")))
        for name, path in (("folder", folder), ("binary", binary)):
            with self.subTest("summary of a %s" % name):
                result = subprocess.run([PYTHON, STUDY, "summary", "--csv", path, "--out", self.out],
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 1)
                self.assertIn("vornesk-study: ", result.stderr)
                self.assertNotIn("Traceback", result.stderr)

    def test_several_key_files_and_their_provenance(self):
        keys = []
        for name, byte in (("ka.tab", b"a"), ("kb.tab", b"b")):
            keys.append(os.path.join(self.dir, name))
            with open(keys[-1], "wb") as f:
                f.write(byte * 14800)
        result = self.run_study(["--random-tabs", ",".join(keys), "--engine-commit", "abc123", "-j", "3"])
        self.assertEqual(result.returncode, 0, result.stderr)
        # Every cell under each key file, each key file in a folder of its own.
        self.assertEqual(len(self.runs()), 2 * 32)
        csvs = []
        for name, key in zip(("ka", "kb"), keys):
            folder = os.path.join(self.out, "keys", name)
            with open(os.path.join(folder, "random.tab"), "rb") as a, open(key, "rb") as b:
                self.assertEqual(a.read(), b.read())
            csvs.append(os.path.join(folder, "results.csv"))
            self.assertEqual(len(study.complete_cells(read_rows(csvs[-1]))[0]), 32)
            with open(os.path.join(folder, "results.provenance.txt")) as f:
                prov = f.read()
            with open(key, "rb") as f:
                key_sha = study.hashlib.sha256(f.read()).hexdigest()
            with open(FAKE, "rb") as f:
                engine_sha = study.hashlib.sha256(f.read()).hexdigest()
            self.assertIn("key file: %s sha256 %s" % (os.path.join(folder, "random.tab"), key_sha), prov)
            self.assertIn("engine sha256: %s" % engine_sha, prov)
            self.assertIn("engine commit: abc123", prov)
            self.assertIn("--random-tabs " + ",".join(keys), prov)
            self.assertRegex(prov, r"machine: \d+ cores \(\d+ available to the study\), .*load average [\d.]+ ")
            self.assertRegex(prov, r"finished .*: 32 cells run, 0 failed, \d+ s of wall time, load average")
        # The copy of the fake engine's keys never reached any run: each
        # run's folder got the key file of its folder.
        summary = subprocess.run([PYTHON, STUDY, "summary", "--csv"] + csvs +
                                 ["--out", self.out, "--no-plots", "--pair", "2:Big1,2:Deep", "--resamples", "50"],
                                 capture_output=True, text=True, timeout=300)
        self.assertEqual(summary.returncode, 0, summary.stderr)
        text = summary.stdout
        self.assertTrue(text.startswith("Provenance of " + csvs[0]), text[:200])
        self.assertIn("Provenance of " + csvs[1], text)
        self.assertIn("Replication over 2 key files (ka, kb)", text)
        self.assertIn("Paired 2:Big1/2:Deep", text)

    def stand_in(self, name, body):
        """An engine path that behaves as a broken node's engine does."""
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
        return path

    def test_a_node_where_the_engine_does_not_start_is_named_with_the_reason(self):
        node = socket.gethostname()
        cases = [
            # A binary built for a newer processor than the node's.
            ("sigill", "kill -ILL $$", "killed by SIGILL"),
            # A library missing on the node, as the dynamic loader says it.
            ("nolib", "echo 'vornesk: error while loading shared libraries: libfoo.so.1' >&2; exit 127",
             "exit status 127: vornesk: error while loading shared libraries: libfoo.so.1"),
            # Starts, but is no engine of this kind.
            ("silent", "exit 0", "without a search report"),
        ]
        for name, body, reason in cases:
            with self.subTest(name):
                engine = self.stand_in(name, body)
                with self.assertRaises(SystemExit) as caught:
                    study.check_engine_on_node(engine)
                message = str(caught.exception.code)
                self.assertIn("on node %s: " % node, message)
                self.assertIn(reason, message)
        with self.assertRaises(SystemExit) as caught:
            study.check_engine_on_node(os.path.join(self.dir, "missing", "vornesk"))
        self.assertIn("on node %s: the engine did not start" % node, str(caught.exception.code))
        study.check_engine_on_node(FAKE)  # a working engine passes

    def test_an_ssh_job_checks_the_engine_before_its_cell(self):
        jobs = self.run_study(command="jobs")
        self.assertEqual(jobs.returncode, 0, jobs.stderr)
        line = jobs.stdout.splitlines()[0]
        self.assertTrue(line.endswith(" --check-engine"), line)
        # The same job on a node whose copy of the engine dies at once.
        broken = self.stand_in("vornesk", "kill -ILL $$")
        line = line.replace(" --engine %s " % FAKE, " --engine %s " % broken)
        run = subprocess.run(line, shell=True, env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stdout, "")
        self.assertIn("the engine %s does not start on node %s: killed by SIGILL" % (broken, socket.gethostname()),
                      run.stderr)
        self.assertEqual(self.runs(), [])

    def interrupt_study(self, signum):
        env = dict(self.env, FAKE_VORNESK_BLOCK="-file b.game -test 2 -color black -depth 3 -scheme big1 -table 2 -ttBits 12")
        # Started as a shell starts a background job: interrupts ignored.
        proc = subprocess.Popen(self.study_args() + ["-j", "3"], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_IGN))
        pids_file = os.path.join(self.dir, "pids")
        try:
            self.interrupt_and_resume(proc, pids_file, signum)
        finally:
            # Whatever failed, leave no study and no blocked run behind.
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
            if os.path.exists(pids_file):
                with open(pids_file) as f:
                    for pid in f.read().split():
                        try:
                            os.kill(int(pid), signal.SIGKILL)
                        except ProcessLookupError:
                            pass

    def interrupt_and_resume(self, proc, pids_file, signum):
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            # Wait until everything but the blocked cell is in.
            try:
                if os.path.exists(pids_file) and len(self.cells_in_csv()) == 31:
                    break
            except (FileNotFoundError, AssertionError):
                pass  # not written yet, or caught in the middle of a write
            time.sleep(0.05)
        else:
            self.fail("the study did not get to the blocked cell")
        proc.send_signal(signum)
        _, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 130, err)
        self.assertIn("interrupted", err)
        # The blocked run, which ignores interrupts, was stopped by the study.
        with open(pids_file) as f:
            pid = int(f.read().split()[0])
        # Only a bound on waiting: a loaded machine may take a while to
        # reap the killed run.
        for _ in range(1200):
            if not os.path.exists("/proc/%d" % pid):
                break
            time.sleep(0.05)
        else:
            self.fail("the blocked engine run survived the interrupt")
        self.assertEqual(len(self.cells_in_csv()), 31)
        open(self.log, "w").close()
        result = self.run_study()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(self.runs()), 1)
        self.assertIn("-file b.game -test 2 -color black", self.runs()[0])
        self.assertEqual(len(self.cells_in_csv()), 32)

    def test_interrupted_study_keeps_finished_cells(self):
        self.interrupt_study(signal.SIGINT)

    def test_terminated_study_keeps_finished_cells(self):
        self.interrupt_study(signal.SIGTERM)

    def test_job_list_and_merge_give_the_same_results(self):
        reference = self.run_study()
        self.assertEqual(reference.returncode, 0, reference.stderr)
        local = read_rows(os.path.join(self.out, "results.csv"))
        # A second study of the same matrix, done as a job list; the jobs'
        # outputs are concatenated as a distributed runner returns them.
        other = os.path.join(self.dir, "dist")
        shutil.copytree(self.out, other, ignore=shutil.ignore_patterns("results.csv"))
        self.out = other
        jobs = self.run_study(command="jobs")
        self.assertEqual(jobs.returncode, 0, jobs.stderr)
        lines = jobs.stdout.splitlines()
        self.assertEqual(len(lines), 32)
        collected = os.path.join(self.dir, "collected.csv")
        with open(collected, "w") as f:
            for line in lines[:10]:
                subprocess.run(line, shell=True, env=self.env, stdout=f, check=True)
        merged = subprocess.run([PYTHON, STUDY, "merge", "--csv", os.path.join(other, "results.csv"),
                                 collected], capture_output=True, text=True)
        self.assertEqual(merged.returncode, 0, merged.stderr)
        # The job list now holds only the 22 cells that did not come back.
        jobs = self.run_study(command="jobs")
        self.assertEqual(sorted(jobs.stdout.splitlines()), sorted(lines[10:]))
        with open(collected, "w") as f:
            for line in lines:
                subprocess.run(line, shell=True, env=self.env, stdout=f, check=True)
        merged = subprocess.run([PYTHON, STUDY, "merge", "--csv", os.path.join(other, "results.csv"),
                                 collected], capture_output=True, text=True)
        self.assertIn("merged 22 cells", merged.stderr)
        dist = read_rows(os.path.join(other, "results.csv"))
        key = lambda r: tuple(r[f] for f in study.CSV_FIELDS)
        self.assertEqual(sorted(map(key, dist)), sorted(map(key, local)))


def summary_rows():
    """Two positions, four settings: Deep and New at 10 and 12 bits, one
    level, plus Deep two-level at 10 bits, and one run without a table."""
    rows = []
    data = {
        ("deep", "1", "10"): [(100, 50, 10), (300, 150, 30)],
        ("new", "1", "10"): [(150, 40, 10), (350, 160, 20)],
        ("deep", "1", "12"): [(80, 50, 20), (120, 150, 60)],
        ("new", "1", "12"): [(90, 10, 5), (130, 10, 5)],
        ("deep", "2", "10"): [(60, 100, 50), (140, 100, 50)],
        ("none", "", ""): [(1000, 0, 0), (3000, 0, 0)],
    }
    for (scheme, levels, bits), searches in data.items():
        for move, (nodes, reads, hits) in zip(("5", "6"), searches):
            row = {f: "" for f in study.CSV_FIELDS}
            row.update(game="g.game", color="white", from_move="5", move=move, depth="4",
                       scheme=scheme, levels=levels, tt_bits=bits, nodes=str(nodes),
                       reads=str(reads) if scheme != "none" else "",
                       hits=str(hits) if scheme != "none" else "", seconds="0.10",
                       run_searches="2", refs="1")
            if scheme != "none":
                row.update(tt_value="1", tt_move="1", flag="1", time_stamp="1", keep_ply="360")
            rows.append(row)
    return rows


class SummaryTest(unittest.TestCase):
    def test_relative_totals_spread_and_hit_rate(self):
        summary = study.summarise(summary_rows(), {"scheme": "deep", "levels": "1"})
        self.assertEqual(summary["positions"], 2)
        totals, relative = summary["totals"], summary["relative"]
        s = lambda scheme, levels, bits: (scheme, levels, bits, "1", "1", "1", "1", "1", "360")
        self.assertEqual(totals[s("new", "1", "10")]["nodes"], 500)
        self.assertAlmostEqual(relative[s("new", "1", "10")], 125.0)
        self.assertAlmostEqual(relative[s("deep", "1", "10")], 100.0)
        self.assertAlmostEqual(relative[s("deep", "2", "10")], 50.0)
        self.assertAlmostEqual(relative[s("new", "1", "12")], 110.0)
        self.assertAlmostEqual(totals[s("deep", "1", "12")]["hit_rate"], 40.0)
        self.assertNotIn(s("deep", "2", "12"), totals)
        text = study.summary_text(summary, {"scheme": "deep", "levels": "1"})
        lines = text.splitlines()
        header = next(l for l in lines if l.startswith("entries"))
        self.assertEqual(header.split(), ["entries", "New", "Deep", "2:Deep", "spread"])
        row_1k = next(l for l in lines if l.startswith("1K"))
        self.assertEqual(row_1k.split(), ["1K", "125.0", "100.0", "50.0", "150.0%"])
        row_4k = next(l for l in lines if l.startswith("4K"))
        self.assertEqual(row_4k.split(), ["4K", "110.0", "100.0", "-", "10.0%"])
        # Deep one-level took 400 nodes at 1K and 200 at 4K entries.
        self.assertIn("Without a table: 4000 nodes in total, 1000% of the baseline at 1K entries, "
                      "2000% at 4K.", text)

    def test_positions_missing_under_a_setting_are_left_out(self):
        rows = [r for r in summary_rows() if not (r["scheme"] == "new" and r["tt_bits"] == "12" and r["move"] == "6")]
        summary = study.summarise(rows, {"scheme": "deep", "levels": "1"})
        self.assertEqual((summary["positions"], summary["left_out"]), (1, 1))
        s = ("new", "1", "10", "1", "1", "1", "1", "1", "360")
        self.assertAlmostEqual(summary["relative"][s], 150.0)

    def test_no_common_position_is_refused(self):
        rows = [r for r in summary_rows() if not (r["scheme"] == "new" and r["move"] == "5")
                and not (r["scheme"] == "deep" and r["tt_bits"] == "12" and r["move"] == "6")]
        with self.assertRaises(SystemExit) as caught:
            study.summarise(rows, {"scheme": "deep"})
        self.assertIn("no position was searched under every one of the 6 settings", str(caught.exception))

    def test_mixed_experiments_are_refused(self):
        rows = summary_rows()
        rows[0] = dict(rows[0], depth="5")
        with self.assertRaises(SystemExit):
            study.summarise(rows, {"scheme": "deep"})

    def test_variants_get_tables_and_plots_of_their_own(self):
        rows = summary_rows()
        rows += [dict(r, keep_ply="0", nodes=str(int(r["nodes"]) // 2)) for r in rows if r["scheme"] != "none"]
        summary = study.summarise(rows, {"scheme": "deep", "levels": "1"})
        text = study.summary_text(summary, {"scheme": "deep", "levels": "1"})
        self.assertEqual(text.count("Total nodes, % of the baseline"), 2)
        self.assertIn("keep_ply=0", text)
        self.assertIn("keep_ply=360", text)
        # Halving every count of a variant leaves its relative tables alike.
        lines = text.splitlines()
        for title in ("Total nodes, % of the baseline", "Geometric mean over positions"):
            rel = [lines[i + 2] for i, l in enumerate(lines) if l.startswith(title)]
            self.assertEqual(len(rel), 2)
            self.assertEqual(rel[0].split(), rel[1].split())
        try:
            import matplotlib  # noqa: F401
        except ImportError:
            return
        with tempfile.TemporaryDirectory() as d:
            study.make_plots(summary, d, "t")
            self.assertEqual(sorted(os.listdir(d)), sorted(
                "%s-keep-ply%s.%s" % (w, k, e) for w in ("nodes", "geomean", "total-nodes", "hitrate")
                for k in ("0", "360")
                for e in ("png", "svg")))

    def test_compressed_results_read_alike(self):
        with tempfile.TemporaryDirectory() as d:
            plain = os.path.join(d, "results.csv")
            study.write_rows(plain, summary_rows(), header=True)
            with open(plain, "rb") as f, gzip.open(plain + ".gz", "wb") as g:
                g.write(f.read())
            self.assertEqual(study.read_csv_blocks(plain + ".gz"), study.read_csv_blocks(plain))
            self.assertEqual(len(study.read_csv_blocks(plain)[0]), 12)

    def test_summary_command_writes_table_and_plots(self):
        try:
            import matplotlib  # noqa: F401
        except ImportError:
            self.skipTest("python3-matplotlib is not installed")
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "results.csv")
            study.write_rows(path, summary_rows(), header=True)
            result = subprocess.run([PYTHON, STUDY, "summary", "--csv", path, "--out", d],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            for name in ("summary.txt", "nodes.png", "nodes.svg", "geomean.png", "total-nodes.png", "total-nodes.svg",
                         "hitrate.png", "hitrate.svg"):
                self.assertGreater(os.path.getsize(os.path.join(d, name)), 1000 if name != "summary.txt" else 100)
            with open(os.path.join(d, "nodes.png"), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_without_matplotlib_the_summary_names_the_interpreter(self):
        # -S leaves out the site packages, where Debian's matplotlib lives.
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "results.csv")
            study.write_rows(path, summary_rows(), header=True)
            result = subprocess.run([PYTHON, "-S", STUDY, "summary", "--csv", path, "--out", d],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("%s cannot import matplotlib, so no plots" % PYTHON, result.stderr)
            self.assertIn("belongs to Debian's own /usr/bin/python3", result.stderr)
            self.assertTrue(os.path.isfile(os.path.join(d, "summary.txt")))
            self.assertFalse(os.path.exists(os.path.join(d, "nodes.png")))


class StatisticsTest(unittest.TestCase):
    """The per-position statistics against numbers worked out by hand."""

    @staticmethod
    def rows(nodes_by_setting):
        rows = []
        for (scheme, levels), counts in nodes_by_setting.items():
            for i, nodes in enumerate(counts):
                row = {f: "" for f in study.CSV_FIELDS}
                row.update(game="p%d.game" % i, color="white", move="0", depth="6", scheme=scheme,
                           levels=levels, tt_bits="10", tt_value="1", tt_move="1", flag="1",
                           time_stamp="1", refs="1", keep_ply="360", nodes=str(nodes), reads="10",
                           hits="1", seconds="0.01", run_searches="1")
                rows.append(row)
        return rows

    def test_geometric_mean_interval_and_wins(self):
        # Relative to Deep: New 1/2, 1, 2 -> geometric mean 1 (100%), though
        # the totals say 1050 / 700 = 150%; one position better, one equal,
        # one worse.  Big1 at 80% everywhere: every resample gives 80%.
        rows = self.rows({("deep", "1"): [100, 200, 400], ("new", "1"): [50, 200, 800],
                          ("big1", "1"): [80, 160, 320]})
        summary = study.summarise(rows, {"scheme": "deep", "levels": "1"}, resamples=200, seed=3)
        key = lambda scheme: (scheme, "1", "10", "1", "1", "1", "1", "1", "360")
        new, big1, deep = (summary["per_position"][key(x)] for x in ("new", "big1", "deep"))
        self.assertAlmostEqual(summary["relative"][key("new")], 150.0)
        self.assertAlmostEqual(new["geomean"], 100.0)
        self.assertEqual((new["better"], new["equal"], new["worse"]), (1, 1, 1))
        self.assertAlmostEqual(big1["geomean"], 80.0)
        self.assertAlmostEqual(big1["low"], 80.0)
        self.assertAlmostEqual(big1["high"], 80.0)
        self.assertEqual((deep["geomean"], deep["low"], deep["high"], deep["equal"]), (100.0, 100.0, 100.0, 3))
        # The interval lies within the extremes a resample can reach (all
        # three positions at 1/2, or at 2), and is the same for the same seed.
        self.assertTrue(50.0 <= new["low"] < 100.0 < new["high"] <= 200.0, new)
        again = study.summarise(rows, {"scheme": "deep", "levels": "1"}, resamples=200, seed=3)
        self.assertEqual(again["per_position"], summary["per_position"])
        # Median tree of the baseline: 200 nodes for 1024 entries.
        self.assertEqual(summary["medians"], {key("deep"): 200})
        text = study.summary_text(summary, {"scheme": "deep", "levels": "1"})
        self.assertIn("1K                 200           0.2", text)

    def test_interval_of_two_positions(self):
        # Two positions at 1/2 and 2: a resample holds both (mean 100%) with
        # chance 1/2, or one of them twice (50% or 200%) with chance 1/4 each,
        # so the 2.5% and 97.5% points are 50% and 200%.
        rows = self.rows({("deep", "1"): [100, 100], ("new", "1"): [50, 200]})
        summary = study.summarise(rows, {"scheme": "deep", "levels": "1"}, resamples=400, seed=1)
        new = summary["per_position"][("new", "1", "10", "1", "1", "1", "1", "1", "360")]
        self.assertAlmostEqual(new["geomean"], 100.0)
        self.assertAlmostEqual(new["low"], 50.0)
        self.assertAlmostEqual(new["high"], 200.0)

    def test_paired_ratio_and_resamples_by_source_game(self):
        # Positions p0 and p1 come from game g, p2 from game h; X/Y per
        # position is 1, 1 and 1/8.  Over the positions: geometric mean
        # (1 * 1 * 1/8)^(1/3) = 50%, totals 300 / 1000 = 30%.  Resampling the
        # two games gives {g,g}: 100%, {g,h}: 50%, {h,h}: 12.5%, with chances
        # 1/4, 1/2, 1/4, so the 2.5% and 97.5% points are 12.5% and 100%;
        # positions resampled one by one would also give 25% (one h of three).
        rows = self.rows({("deep", "1"): [100, 100, 100], ("new", "1"): [100, 100, 800],
                          ("big1", "1"): [100, 100, 100]})
        # X = big1, Y = new: per position 1, 1, 1/8.
        clusters = {"p0.game": "g", "p1.game": "g", "p2.game": "h"}
        pair = (("big1", "1"), ("new", "1"))
        summary = study.summarise(rows, {"scheme": "deep", "levels": "1"}, resamples=1000, seed=5,
                                  clusters=clusters, pairs=[pair])
        self.assertEqual(summary["clusters"], 2)
        st = summary["paired"][pair + (("10", "1", "1", "1", "1", "1", "360"),)]
        self.assertAlmostEqual(st["geomean"], 50.0)
        self.assertAlmostEqual(st["total"], 30.0)
        self.assertAlmostEqual(st["total_low"], 12.5)
        self.assertAlmostEqual(st["total_high"], 100.0)
        self.assertAlmostEqual(st["low"], 12.5)
        self.assertAlmostEqual(st["high"], 100.0)
        # Totals of big1, new and deep per resample of games: {g,g}: 400,
        # 400, 400; {g,h}: 300, 1000, 300; {h,h}: 200, 1600, 200; so the
        # spread new/big1 - 1 is 0%, 233.3% (as over all positions) or 700%.
        spread = summary["spreads"][("10", "1", "1", "1", "1", "1", "360")]
        self.assertAlmostEqual(spread["spread"], 700.0 / 3)
        self.assertAlmostEqual(spread["low"], 0.0)
        self.assertAlmostEqual(spread["high"], 700.0)
        # Each resample keeps a game's positions together; the values a
        # resample can take are exactly those worked out above.
        order = sorted(("p%d.game" % i, "white", "0") for i in range(3))
        draws = study.position_draws(order, lambda p: clusters[p[0]], 300, 2)
        self.assertTrue(all(w[0] == w[1] for w in draws))
        means = {round(100 * 8 ** (-w[2] / sum(w)), 6) for w in draws}
        self.assertEqual(means, {100.0, 50.0, 12.5})
        alone = study.position_draws(order, lambda p: p[0], 300, 2)
        self.assertIn(25.0, {round(100 * 8 ** (-w[2] / sum(w)), 6) for w in alone})
        # Verdicts come from the paired interval: big1 is better than new
        # only if the whole interval lies below 100%; here it does not.
        self.assertEqual(study.verdict(st, "Big1", "New"), "cannot be told apart")
        self.assertEqual(study.verdict(dict(st, high=99.0), "Big1", "New"), "Big1 better")
        self.assertEqual(study.verdict(dict(st, low=101.0), "Big1", "New"), "New better")
        text = study.summary_text(summary, {"scheme": "deep", "levels": "1"})
        self.assertIn("Paired: Big1 against New", text)
        self.assertIn("50.00 (12.50-100.00)", text)
        self.assertIn("of the 2 source games", text)

    def test_no_resamples_prints_the_summary_without_intervals(self):
        rows = self.rows({("deep", "1"): [100, 200, 400], ("new", "1"): [50, 200, 800]})
        summary = study.summarise(rows, {"scheme": "deep", "levels": "1"}, resamples=0,
                                  pairs=[(("new", "1"), ("deep", "1"))])
        text = study.summary_text(summary, {"scheme": "deep", "levels": "1"})
        self.assertIn("Intervals: none (--resamples 0)", text)
        self.assertIn("no interval", text)
        self.assertIn("no verdicts without intervals", text)
        # No value carries an interval.
        self.assertNotRegex(text, r"\d \(\d")

    def test_percentile(self):
        self.assertEqual(study.percentile([1, 2, 3, 4], 0.5), 2.5)
        self.assertEqual(study.percentile([1, 2, 3, 4], 0.0), 1)
        self.assertEqual(study.percentile([1, 2, 3, 4], 1.0), 4)
        self.assertAlmostEqual(study.percentile([0, 10], 0.975), 9.75)


# A legal position section (Black to move, White may still castle short) and
# files the engine would not load or that hold no legal position.
GOOD_POSITION = "% a comment\nKe1 Rh1 e2\nKe8 Qd8 e7\nBTM ws\n"
BAD_POSITIONS = [
    ("moves instead of a position", "1.e2e4 e7e5\n", "starts with moves"),
    ("too short", "Ke1\nKe8\n", "no position section"),
    ("moves after the position", "Ke1 e2\nKe8\nWTM\ne2e4\n", "moves after its position section"),
    ("no side to move", "Ke1\nKe8\nWhite\n", "no side to move"),
    ("two white kings", "Ke1 Kh1\nKe8\nWTM\n", "not exactly one white king"),
    ("no black king", "Ke1 Qd1\nQd8\nWTM\n", "not exactly one black king"),
    ("pawn on the last rank", "Ke1 a8\nKe8\nBTM\n", "pawn on the first or last rank"),
    ("side not to move in check", "Ke1 Qe2\nKe8\nWTM\n", "side not to move is in check"),
    ("castling without the rook", "Ke1\nKe8\nWTM ws\n", "castling right K"),
    ("unreadable piece", "Ke1 Xe2\nKe8\nWTM\n", "cannot read: 'Xe2'"),
    ("two pieces on a square", "Ke1 Qe1\nKe8\nWTM\n", "two pieces on e1"),
    ("en passant without a passed pawn", "Ke1 e5\nKe8 d7\nWTM d6\n", "en-passant square d6"),
]


class PositionFileTest(unittest.TestCase):
    def test_position_files(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "p.game")
            with open(path, "w") as f:
                f.write(GOOD_POSITION)
            self.assertEqual(study.read_position_file(path), ("black", None))
            for name, text, expected in BAD_POSITIONS:
                with self.subTest(name):
                    with open(path, "w") as f:
                        f.write(text)
                    side, problem = study.read_position_file(path)
                    self.assertIsNone(side)
                    self.assertIn(expected, problem)

    def test_single_search_transcript(self):
        text = ("Test settings\n-------------\n" + "-" * 64 + "\n"
                " 1   0.130     0.00s  31  g1-f3\n====================[ 0.02 ]====================\n"
                "500 nodes (int:100, leaf:400, quies:50), 25000 n/s\n"
                "90 filled ( 8.79%), 480 reads, 20 hits ( 4.17%) 95 writes\nMy move:  g1-f3 \n")
        searches, problems = study.parse_report(text, single=True)
        self.assertEqual(problems, [])
        self.assertEqual(searches, [{"move": 0, "seconds": 0.02, "nodes": 500, "interior": 100,
                                     "leaf": 400, "quies": 50, "filled": 90, "reads": 480,
                                     "hits": 20, "writes": 95}])
        cell = table_cell(from_move="")
        self.assertIsNone(study.judge_run(cell, searches, problems, 0))
        # The engine refusing the colour, and a load that failed.
        for bad, status in (("ERROR: cannot search for 'BTM'\n", 0), ("Game not loaded\n", 1)):
            searches, problems = study.parse_report(bad + text, single=True)
            self.assertIsNotNone(study.judge_run(cell, searches, problems, status))
        self.assertEqual(study.engine_arguments(cell)[:4], ["-file", "g.game", "-color", "white"])
        self.assertNotIn("-test", study.engine_arguments(cell))


class FakeEnginePositionsTest(unittest.TestCase):
    """The positions design's runner against the stand-in engine."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="study-pos-test-")
        self.positions = []
        for name, text in (("w.game", "Ke1 Rh1 e2\nKe8 e7\nWTM ws\n"), ("b.game", GOOD_POSITION)):
            path = os.path.join(self.dir, name)
            with open(path, "w") as f:
                f.write(text)
            self.positions.append(path)
        self.out = os.path.join(self.dir, "out")
        self.csv = os.path.join(self.out, "results.csv")
        self.log = os.path.join(self.dir, "runs.log")
        self.env = dict(os.environ, FAKE_VORNESK_LOG=self.log,
                        FAKE_VORNESK_PIDS=os.path.join(self.dir, "pids"))
        for name in ("FAKE_VORNESK_FAIL", "FAKE_VORNESK_BLOCK", "FAKE_VORNESK_MUTE"):
            self.env.pop(name, None)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_study(self, extra=(), env=None, games=None, preexec=None):
        cmd = [PYTHON, STUDY, "run", "--design", "positions", "--engine", FAKE, "--games"] + (
            games or self.positions) + ["--depth", "3", "--schemes", "deep,big1", "--levels", "1,2",
                                        "--tt-bits", "10,12", "--out", self.out] + list(extra)
        return subprocess.run(cmd, env=env or self.env, capture_output=True, text=True, timeout=300)

    def runs(self):
        with open(self.log) as f:
            return [l for l in f.read().splitlines() if "-file" in l]

    def test_one_search_per_position_for_its_side(self):
        result = self.run_study(["-j", "3"])
        self.assertEqual(result.returncode, 0, result.stderr)
        runs = self.runs()
        self.assertEqual(len(runs), 2 * 8)
        self.assertTrue(all("-test" not in r for r in runs))
        self.assertEqual(sum("-file w.game -color white" in r for r in runs), 8)
        self.assertEqual(sum("-file b.game -color black" in r for r in runs), 8)
        rows = read_rows(self.csv)
        self.assertEqual(len(rows), 16)
        self.assertEqual({(r["from_move"], r["move"], r["run_searches"]) for r in rows}, {("", "0", "1")})

    def test_failing_runs_leave_no_rows(self):
        # Every run with 12 bits ends with an error and exit status 1, as the
        # engine does for a file it cannot load or a value it refuses.
        result = self.run_study(env=dict(self.env, FAKE_VORNESK_FAIL="-ttBits 12"))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.count("FAILED"), 8, result.stderr)
        self.assertIn("exit status 1", result.stderr)
        rows = read_rows(self.csv)
        self.assertEqual({r["tt_bits"] for r in rows}, {"10"})
        complete, incomplete = study.complete_cells(rows)
        self.assertEqual((len(complete), incomplete), (8, 0))

    def test_bad_input_runs_nothing_and_writes_no_results(self):
        illegal = os.path.join(self.dir, "illegal.game")
        with open(illegal, "w") as f:
            f.write("Ke1 Qe2\nKe8\nWTM\n")
        cases = [
            ("missing position file", dict(games=[self.positions[0], os.path.join(self.dir, "gone.game")]),
             "no position file"),
            ("illegal position", dict(games=[self.positions[0], illegal]), "side not to move is in check"),
            ("unknown keep method", dict(extra=["--schemes", "deep,deeper"]), "not 'deeper'"),
            ("colour given to the positions design", dict(extra=["--colors", "white"]), "side to move"),
            ("table too small", dict(extra=["--tt-bits", "7"]), "out of range"),
        ]
        for name, kwargs, expected in cases:
            with self.subTest(name):
                result = self.run_study(**kwargs)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(expected, result.stderr)
                self.assertFalse(os.path.exists(self.csv))
                # Only the handshake that asks the engine for its keep
                # methods (a run without arguments) may have happened.
                runs = open(self.log).read().splitlines() if os.path.exists(self.log) else []
                self.assertFalse([r for r in runs if r.strip()], "an engine ran")

    def test_interrupt_and_resume(self):
        block = "-file b.game -color black -depth 3 -scheme big1 -table 2 -ttBits 12"
        proc = subprocess.Popen(
            [PYTHON, STUDY, "run", "--design", "positions", "--engine", FAKE, "--games"] + self.positions
            + ["--depth", "3", "--schemes", "deep,big1", "--levels", "1,2", "--tt-bits", "10,12",
               "--out", self.out, "-j", "2"],
            env=dict(self.env, FAKE_VORNESK_BLOCK=block), stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True)
        pids_file = os.path.join(self.dir, "pids")
        try:
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline:
                try:
                    if os.path.exists(pids_file) and len(study.complete_cells(read_rows(self.csv))[0]) == 15:
                        break
                except (FileNotFoundError, SystemExit):
                    pass
                time.sleep(0.05)
            else:
                self.fail("the study did not get to the blocked cell")
            proc.send_signal(signal.SIGINT)
            _, err = proc.communicate(timeout=60)
            self.assertEqual(proc.returncode, 130, err)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
            if os.path.exists(pids_file):
                with open(pids_file) as f:
                    for pid in f.read().split():
                        try:
                            os.kill(int(pid), signal.SIGKILL)
                        except ProcessLookupError:
                            pass
        before = read_rows(self.csv)
        self.assertEqual(len(before), 15)
        open(self.log, "w").close()
        result = self.run_study()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(self.runs()), 1)
        self.assertIn(block, self.runs()[0])
        after = read_rows(self.csv)
        self.assertEqual(len(after), 16)
        # The rows from before the interrupt stayed as they were.
        key = lambda r: tuple(r[f] for f in study.CSV_FIELDS)
        self.assertTrue(set(map(key, before)) <= set(map(key, after)))


def layout_row(game, scheme, nodes, **fields):
    row = {f: "" for f in study.CSV_FIELDS}
    row.update(game=game, color="white", move="0", depth="6", scheme=scheme, levels="1", tt_bits="12",
               tt_value="1", tt_move="1", flag="1", time_stamp="1", refs="1", keep_ply="360",
               nodes=str(nodes), reads="100", hits="10", run_searches="1", entries="4096", bytes="81920")
    row.update(fields)
    return row


class LayoutTest(unittest.TestCase):
    """Bucket tables, sizes in MiB and key bits in the matrix, the report
    lines of the newer tables, and the compare and bits commands."""

    def parse(self, *argv):
        parser = study.argparse.ArgumentParser()
        study.add_matrix_options(parser)
        return parser.parse_args(["--games", FAKE] + list(argv))

    def test_layout_axes_and_their_engine_arguments(self):
        args = self.parse("--depth", "3", "--schemes", "deep,depthAge", "--levels", "1,2", "--buckets", "4",
                          "--tt-mib", "1,4", "--check-bits", "8,64", "--colors", "white")
        cells, _ = study.build_cells(args, lambda: study.SCHEMES + ["depthAge"])
        layouts = {(c["scheme"], c["levels"], c["bucket"]) for c in cells}
        # The newer rule has no two-level form: no such cell.
        self.assertEqual(layouts, {("deep", "1", ""), ("deep", "2", ""), ("deep", "1", "4"),
                                   ("depthAge", "1", ""), ("depthAge", "1", "4")})
        self.assertEqual({(c["tt_bits"], c["tt_mib"]) for c in cells}, {("", "1"), ("", "4")})
        self.assertEqual({c["check_bits"] for c in cells}, {"", "8"})
        cell = next(c for c in cells if c["bucket"] and c["check_bits"] and c["tt_mib"] == "4")
        self.assertEqual(study.engine_arguments(cell)[6:], [
            "-depth", "3", "-scheme", cell["scheme"], "-table", "1", "-ttMiB", "4", "-ttValue", "1",
            "-ttMove", "1", "-flag", "1", "-timeStamp", "1", "-keepPly", "360", "-bucket", "4",
            "-checkBits", "8", "-refs", "1"])
        self.assertEqual(study.layout_options(cell), ["--levels", "none", "--buckets", "4", "--tt-mib", "4",
                                                      "--check-bits", "8"])
        for bad in (["--tt-bits", "12", "--tt-mib", "1"], ["--buckets", "9"], ["--levels", "none"],
                    ["--schemes", "depthAgeX"]):
            with self.subTest(bad):
                with self.assertRaises(SystemExit):
                    study.build_cells(self.parse("--depth", "3", *bad), lambda: study.SCHEMES + ["depthAge"])

    def test_report_lines_of_the_newer_tables(self):
        text = TRANSCRIPT_TABLE.replace(
            "Initializing transposition table (65536 entries * 20) --> 1310720 bytes",
            "Initializing transposition table (49152 entries * 20, 3 to a bucket) --> 983040 bytes").replace(
            "2734 writes\n", "2734 writes\n17 false hits ( 1.33% of hits)\n", 1)
        searches, problems = study.parse_report(text, extras=True)
        self.assertEqual(problems, [])
        self.assertEqual(searches[0]["false_hits"], 17)
        self.assertNotIn("false_hits", searches[1])
        self.assertEqual([s["root_move"] for s in searches], ["g1-f3", "0-0-0"])
        self.assertEqual(searches[0]["root_score"], "Mate02")
        rows = study.rows_for_run(table_cell(), searches)
        study.add_table_size(rows, text)
        self.assertEqual({(r["entries"], r["bytes"]) for r in rows}, {("49152", "983040")})

    def test_results_of_older_studies_still_read(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "old.csv")
            old = study.LEGACY_HEADER.split(",")
            with open(path, "w") as f:
                f.write(study.LEGACY_HEADER + "\n")
                f.write(",".join("1" if name == "run_searches" else "x" for name in old) + "\n")
            rows, torn = study.read_csv_blocks(path)
        self.assertFalse(torn)
        self.assertEqual(set(rows[0]), set(study.CSV_FIELDS))
        self.assertEqual([rows[0][f] for f in study.LAYOUT_FIELDS], ["", "", ""])

    def test_a_file_of_the_older_layout_resumes_under_todays_header(self):
        counts = {f: "7" for f in study.COUNT_FIELDS if f != "nodes"}
        old_row = layout_row("001-m-a-b-ply010.game", "deep", 100, **counts)
        appended = layout_row("002-m-c-d-ply020.game", "deep", 200, root_move="e2-e4", **counts)
        later = layout_row("003-e-e-f-ply030.game", "deep", 300, root_move="d2-d4", **counts)
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "results.csv")
            with open(path, "w") as f:
                f.write(study.LEGACY_HEADER + "\n")
                f.write(",".join(old_row[name] for name in study.LEGACY_HEADER.split(",")) + "\n")
            # What an earlier version of the tool did on resuming such a file:
            # today's rows appended under the old header.
            study.write_rows(path, [appended], header=False)
            seen = [(r["game"][:3], r["nodes"], r["entries"], r["root_move"]) for r in study.read_csv_blocks(path)[0]]
            self.assertEqual(seen, [("001", "100", "", ""), ("002", "200", "4096", "e2-e4")])
            self.assertEqual(len(study.load_results(path)), 2)
            with open(path) as f:
                self.assertEqual(f.readline().rstrip("\n"), ",".join(study.CSV_FIELDS))
            study.write_rows(path, [later], header=False)
            seen = [(r["game"][:3], r["nodes"], r["root_move"]) for r in study.read_csv_blocks(path)[0]]
        self.assertEqual(seen, [("001", "100", ""), ("002", "200", "e2-e4"), ("003", "300", "d2-d4")])

    def test_compare_pairs_positions_and_resamples_games(self):
        rows = []
        for i, game in enumerate(["001-m-a-b-ply010.game", "002-m-a-b-ply020.game", "003-e-c-d-ply030.game"]):
            rows.append(layout_row(game, "deep", 100 * (i + 1)))
            rows.append(layout_row(game, "new", 50 * (i + 1)))
            rows.append(layout_row(game, "deep", [100, 400, 100][i], bucket="4", tt_bits="10"))
        table, clusters = study.paired_table(rows, {"scheme": "deep", "bucket": ""}, 200, 1)
        self.assertEqual(clusters, 2)  # games a-b and c-d
        by = {t["label"]: t for t in table}
        self.assertEqual(by["L1 2^12 new"]["geomean"], (50.0, 50.0, 50.0))
        self.assertEqual(by["L1 2^12 new"]["better"], 1.0)
        point, low, high = by["b4 2^10 deep"]["geomean"]
        self.assertAlmostEqual(point, 100.0 * (1 * 2 * (1 / 3)) ** (1 / 3))
        self.assertLess(low, point)
        self.assertGreater(high, point)
        with self.assertRaises(SystemExit):
            study.paired_table(rows, {"scheme": "deep"}, 10, 1)  # two settings match

    def test_bits_against_the_whole_key(self):
        rows = []
        for i in range(4):
            game = "%03d-m-g%d-ply010.game" % (i, i)
            rows.append(layout_row(game, "new", 100, root_move="e2-e4", root_score="0.100"))
            rows.append(layout_row(game, "new", 200 if i == 0 else 100, check_bits="8", false_hits="5", hits="10",
                                   root_move="d2-d4" if i == 0 else "e2-e4",
                                   root_score="0.200" if i < 2 else "0.100"))
        table = study.signature_table(rows, 100, 1)
        self.assertEqual(len(table), 1)
        t = table[0]
        self.assertEqual((t["bits"], t["positions"]), (8, 4))
        self.assertEqual(t["false"][0], 50.0)
        self.assertEqual(t["moved"][0], 25.0)
        self.assertEqual(t["scored"][0], 50.0)
        self.assertAlmostEqual(t["nodes"][0], 100.0 * 2 ** 0.25)


ENGINE = os.environ.get("VORNESK_ENGINE")


@unittest.skipUnless(ENGINE, "VORNESK_ENGINE names no engine")
class EndToEndTest(unittest.TestCase):
    """A tiny study with the real engine: one game, one colour, two cells."""

    def test_two_cell_study(self):
        self.assertTrue(os.access(ENGINE, os.X_OK), ENGINE)
        game = os.path.join(SOURCE_DIR, "tests", "scripts", "data", "e2e.game")
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "out")
            cmd = [PYTHON, STUDY, "run", "--engine", ENGINE, "--games", game, "--colors", "white",
                   "--from", "3", "--depth", "2", "--schemes", "deep,new", "--levels", "2",
                   "--tt-bits", "12", "--out", out, "--keep-logs"]
            result = subprocess.run(cmd, capture_output=True, text=True, timeout=300)
            self.assertEqual(result.returncode, 0, result.stderr)
            rows = read_rows(os.path.join(out, "results.csv"))
            # The game has six moves: White is searched at moves 3, 4, 5 and 6.
            self.assertEqual(sorted((r["scheme"], int(r["move"])) for r in rows),
                             [(s, m) for s in ("deep", "new") for m in (3, 4, 5, 6)])
            for r in rows:
                nodes = int(r["nodes"])
                # Every node is interior or a leaf; the quiescence nodes that
                # expand moves are among the interior ones.
                self.assertEqual(nodes, int(r["interior"]) + int(r["leaf"]), r)
                self.assertLessEqual(int(r["quies"]), int(r["interior"]), r)
                self.assertGreater(nodes, 0)
                self.assertLessEqual(int(r["hits"]), int(r["reads"]))
                self.assertLessEqual(int(r["filled"]), 4096)
            # The searches are deterministic: the transcripts agree with a
            # run of the engine by hand in a fresh folder with the study's keys.
            by_hand = tempfile.mkdtemp(dir=d)
            os.mkdir(os.path.join(by_hand, "games"))
            shutil.copy(game, os.path.join(by_hand, "games", "e2e.game"))
            shutil.copy(os.path.join(out, "random.tab"), by_hand)
            deep = [r for r in rows if r["scheme"] == "deep"]
            hand = subprocess.run([ENGINE] + study.engine_arguments(deep[0]), cwd=by_hand,
                                  capture_output=True, text=True, timeout=120)
            searches, problems = study.parse_report(hand.stdout)
            self.assertEqual(problems, [])
            self.assertEqual([(s["move"], s["nodes"], s["hits"]) for s in searches],
                             [(int(r["move"]), int(r["nodes"]), int(r["hits"]))
                              for r in sorted(deep, key=lambda r: int(r["move"]))])
            summary = subprocess.run([PYTHON, STUDY, "summary", "--csv", os.path.join(out, "results.csv"),
                                      "--out", out, "--baseline", "scheme=deep", "--no-plots"],
                                     capture_output=True, text=True)
            self.assertEqual(summary.returncode, 0, summary.stderr)
            self.assertIn("4 positions searched under every setting", summary.stdout)

    def direct_nodes(self, d, position, keys, args):
        """Nodes of one search by hand in a fresh folder with the given keys."""
        by_hand = tempfile.mkdtemp(dir=d)
        os.mkdir(os.path.join(by_hand, "games"))
        shutil.copy(position, os.path.join(by_hand, "games"))
        shutil.copy(keys, os.path.join(by_hand, "random.tab"))
        hand = subprocess.run([ENGINE, "-file", os.path.basename(position)] + args, cwd=by_hand,
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(hand.returncode, 0, hand.stdout[-2000:])
        searches, problems = study.parse_report(hand.stdout, single=True)
        self.assertEqual((len(searches), problems), (1, []))
        return searches[0]["nodes"], hand.stdout

    def test_several_key_files_and_the_ablations_against_direct_runs(self):
        suite = os.path.join(SOURCE_DIR, "games", "suite200")
        positions = [os.path.join(suite, n) for n in sorted(os.listdir(suite)) if n.startswith(("003-m-", "121-e-"))]
        self.assertEqual(len(positions), 2)
        keys = [os.path.join(SOURCE_DIR, "docs", "study", "keys", k) for k in ("k1.tab", "k2.tab")]
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "out")
            result = subprocess.run(
                [PYTHON, STUDY, "run", "--design", "positions", "--engine", ENGINE, "--games"] + positions +
                ["--depth", "5", "--schemes", "bigAll,bigAllCuts,new,newFirst", "--levels", "2", "--tt-bits", "8",
                 "--random-tabs", ",".join(keys), "--out", out, "-j", "2"],
                capture_output=True, text=True, timeout=600)
            self.assertEqual(result.returncode, 0, result.stderr)
            switches = {"bigAll": ["-scheme", "bigAll"], "bigAllCuts": ["-scheme", "bigAll", "-creditCuts", "1"],
                        "new": ["-scheme", "new"], "newFirst": ["-scheme", "new", "-newFirst", "1"]}
            nodes = {}
            for key in keys:
                rows = read_rows(os.path.join(out, "keys", os.path.basename(key)[:-4], "results.csv"))
                self.assertEqual(len(rows), 2 * 4)
                for r in rows:
                    position = os.path.join(suite, r["game"])
                    hand, _ = self.direct_nodes(d, position, key, ["-color", r["color"], "-depth", "5", "-table", "2",
                                                                   "-ttBits", "8"] + switches[r["scheme"]])
                    self.assertEqual(int(r["nodes"]), hand, r)
                    nodes[(key, r["game"], r["scheme"])] = hand
            games = sorted({g for _, g, _ in nodes})
            # The key files lead to other searches, and each ablation to
            # other searches than the method it changes.
            self.assertTrue(any(nodes[(keys[0], g, s)] != nodes[(keys[1], g, s)] for g in games for s in switches))
            for plain, ablation in (("bigAll", "bigAllCuts"), ("new", "newFirst")):
                self.assertTrue(any(nodes[(k, g, plain)] != nodes[(k, g, ablation)] for k in keys for g in games),
                                ablation)
            # Off by default: switched off explicitly, the transcript is the
            # one without the switch, times and rates masked.
            mask = lambda t: study.re.sub(r"\d+ n/s|\d+\.\d+s|\[ \d+\.\d+ \]", "#", t)
            base = ["-color", "black", "-depth", "5", "-table", "2", "-ttBits", "8", "-scheme"]
            for scheme, switch in (("bigAll", "-creditCuts"), ("new", "-newFirst")):
                _, plain = self.direct_nodes(d, positions[0], keys[0], base + [scheme])
                _, off = self.direct_nodes(d, positions[0], keys[0], base + [scheme, switch, "0"])
                self.assertEqual(mask(off), mask(plain))

    def test_positions_study_against_direct_runs(self):
        suite = os.path.join(SOURCE_DIR, "games", "positions")
        positions = [os.path.join(suite, n) for n in sorted(os.listdir(suite))
                     if n.startswith(("010-m-", "170-e-"))]
        self.assertEqual(len(positions), 2)
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "out")
            matrix = ["--design", "positions", "--engine", ENGINE, "--games"] + positions + [
                "--depth", "4", "--schemes", "deep,big1", "--levels", "2", "--tt-bits", "10"]
            result = subprocess.run([PYTHON, STUDY, "run"] + matrix + ["--out", out, "-j", "2"],
                                    capture_output=True, text=True, timeout=300)
            self.assertEqual(result.returncode, 0, result.stderr)
            rows = read_rows(os.path.join(out, "results.csv"))
            self.assertEqual(len(rows), 4)
            fields = ["nodes", "interior", "leaf", "quies", "filled", "reads", "hits", "writes"]
            for r in rows:
                # The same search by hand: the position file, the study's keys,
                # a fresh folder, the side to move from the file's third line.
                by_hand = tempfile.mkdtemp(dir=d)
                os.mkdir(os.path.join(by_hand, "games"))
                shutil.copy(os.path.join(suite, r["game"]), os.path.join(by_hand, "games"))
                shutil.copy(os.path.join(out, "random.tab"), by_hand)
                with open(os.path.join(suite, r["game"])) as f:
                    third = [l for l in f if not l.startswith("%")][2].split()[0]
                self.assertEqual(r["color"], {"WTM": "white", "BTM": "black"}[third])
                hand = subprocess.run([ENGINE, "-file", r["game"], "-color", r["color"], "-depth", "4",
                                       "-scheme", r["scheme"], "-table", "2", "-ttBits", "10"],
                                      cwd=by_hand, capture_output=True, text=True, timeout=120)
                self.assertEqual(hand.returncode, 0)
                nodes_line = [l for l in hand.stdout.splitlines() if " nodes (int:" in l]
                table_line = [l for l in hand.stdout.splitlines() if " filled (" in l]
                self.assertEqual(len(nodes_line), 1)
                n = [int(x) for x in study.re.findall(r"\d+", nodes_line[0])[:4]]
                t = dict((w, int(x)) for x, w in study.re.findall(r"(\d+) (filled|reads|hits|writes)",
                                                                   table_line[0]))
                self.assertEqual([int(r[f]) for f in fields],
                                 n + [t["filled"], t["reads"], t["hits"], t["writes"]], r)
                self.assertGreater(int(r["nodes"]), 1024)
            # The job list, run elsewhere and merged, gives the same rows.
            other = os.path.join(d, "dist")
            os.makedirs(other)
            shutil.copy(os.path.join(out, "random.tab"), other)
            jobs = subprocess.run([PYTHON, STUDY, "jobs"] + matrix + ["--out", other],
                                  capture_output=True, text=True, timeout=120)
            self.assertEqual(jobs.returncode, 0, jobs.stderr)
            self.assertEqual(len(jobs.stdout.splitlines()), 4)
            returned = os.path.join(d, "returned.csv")
            with open(returned, "w") as f:
                for line in jobs.stdout.splitlines():
                    subprocess.run(line, shell=True, stdout=f, check=True, timeout=120)
            merged = subprocess.run([PYTHON, STUDY, "merge", "--csv", os.path.join(other, "results.csv"),
                                     returned], capture_output=True, text=True)
            self.assertEqual(merged.returncode, 0, merged.stderr)
            canon = lambda path: subprocess.run([PYTHON, STUDY, "canonical", "--csv", path, "--no-times"],
                                                capture_output=True, text=True, check=True).stdout
            self.assertEqual(canon(os.path.join(other, "results.csv")), canon(os.path.join(out, "results.csv")))


EXAMPLE_ENGINE = os.environ.get("VORNESK_EXAMPLE_ENGINE")


@unittest.skipUnless(ENGINE and EXAMPLE_ENGINE, "VORNESK_ENGINE or VORNESK_EXAMPLE_ENGINE names no engine")
class RegistryTest(unittest.TestCase):
    """The runner's keep methods are the engine's: the real engine's newer
    rules, and the rule that docs/adding-a-scheme.md adds, studied in bucket
    tables with nothing else changed."""

    def test_the_engines_rules_are_studied(self):
        self.assertEqual(study.engine_schemes(ENGINE),
                         study.SCHEMES + ["depthAge", "twoTier", "depthAgeBound"])
        self.assertEqual(study.engine_schemes(EXAMPLE_ENGINE)[-1], "upperFirst")
        game = os.path.join(SOURCE_DIR, "tests", "scripts", "data", "e2e.game")
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "out")
            cmd = [PYTHON, STUDY, "run", "--engine", EXAMPLE_ENGINE, "--games", game, "--colors", "white",
                   "--from", "3", "--depth", "3", "--schemes", "upperFirst,depthAge", "--levels", "none",
                   "--buckets", "2", "--tt-mib", "1", "--check-bits", "16,64", "--out", out]
            result = subprocess.run(cmd, capture_output=True, text=True, timeout=300)
            self.assertEqual(result.returncode, 0, result.stderr)
            rows = read_rows(os.path.join(out, "results.csv"))
            self.assertEqual({(r["scheme"], r["bucket"], r["check_bits"]) for r in rows},
                             {(s, "2", b) for s in ("upperFirst", "depthAge") for b in ("", "16")})
            self.assertEqual({(r["entries"], r["bytes"]) for r in rows}, {("32768", "655360")})
            self.assertTrue(all(r["root_move"] and r["root_score"] for r in rows))
            self.assertTrue(all(r["false_hits"] != "" for r in rows if r["check_bits"]))
            compared = subprocess.run([PYTHON, STUDY, "compare", "--csv", os.path.join(out, "results.csv"),
                                       "--baseline", "scheme=depthAge,check_bits="],
                                      capture_output=True, text=True, timeout=300)
            self.assertEqual(compared.returncode, 0, compared.stderr)
            self.assertIn("b2 1MiB upperFirst", compared.stdout)
            bits = subprocess.run([PYTHON, STUDY, "bits", "--csv", os.path.join(out, "results.csv")],
                                  capture_output=True, text=True, timeout=300)
            self.assertEqual(bits.returncode, 0, bits.stderr)
            self.assertIn("b2 1MiB upperFirst", bits.stdout)


if __name__ == "__main__":
    unittest.main()
