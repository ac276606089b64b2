#!/usr/bin/python3
"""Proves that the game harnesses fail the games they must fail.

fault_engine.py is a relay that misbehaves after a few moves.  Around
fairymax it plays one short game under xboard per fault, and
xboard_games.py must give the right verdict and reason; around the engine
under test (given as the argument) it plays one short scenario of
referee_client.py per fault, with the same demand.  The faithful relay and
a resignation must pass.

Usage: harness_check.py ENGINE
Prints one line per case and a closing "N passed, M failed".
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
HARNESS = os.path.join(HERE, "xboard_games.py")
REFEREE = os.path.join(HERE, "referee_client.py")
FAULT = os.path.join(HERE, "fault_engine.py")
FAIRYMAX = "/usr/games/fairymax"

# mode, moves before the fault, harness must pass?, reason it must give
XBOARD_CASES = [
    ("none", 0, True, r"ok"),
    ("resign", 4, True, r"resign"),
    ("crash", 4, False, r"crash: engine process ended"),
    ("segv", 4, False, r"crash: engine process ended"),
    ("hang", 4, False, r"hang|time loss"),
    ("illegal", 4, False, r"illegal|forfeit"),
    ("unknown", 4, False, r"protocol error: unknown command"),
    ("desync", 4, False, r"desync: engine rejected a GUI move"),
    ("slow", 3, False, r"time loss"),
    ("loose", 4, False, r"move not in coordinate notation"),
]

REFEREE_CASES = [
    ("none", 0, True, r"ok"),
    ("crash", 2, False, r"engine ended"),
    ("hang", 2, False, r"hang: no output"),
    ("illegal", 2, False, r"illegal engine move ' ?a1a5'"),
    ("unknown", 2, False, r"engine error: 'Error \(unknown command\)"),
    ("desync", 2, False, r"engine error: \"ERROR: illegal move"),
    ("loose", 2, False, r"move not in coordinate notation"),
]


def run_xboard_case(case, results, root, engine):
    mode, after, must_pass, reason = case
    relay = "/usr/bin/python3 %s %s %d %s" % (FAULT, mode, after, FAIRYMAX)
    cmd = ["/usr/bin/python3", HARNESS, relay, "--games", "1",
           "--tc", "0:20", "--mps", "40", "--max-moves", "25",
           "--stall", "40", "--no-computer",
           "--keep", os.path.join(root, "xboard-" + mode)]
    judge(("xboard", mode), cmd, must_pass, reason, results)


def run_referee_case(case, results, root, engine):
    mode, after, must_pass, reason = case
    relay = "/usr/bin/python3 %s %s %d %s" % (FAULT, mode, after, engine)
    cmd = ["/usr/bin/python3", REFEREE, relay, "--only", "undo in play",
           "--move-timeout", "30", "--transcript", "0"]
    judge(("referee", mode), cmd, must_pass, reason, results)


def judge(key, cmd, must_pass, reason, results):
    proc = subprocess.run(cmd, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=400)
    out = proc.stdout.decode("latin-1")
    passed = proc.returncode == 0 and re.search(r"^1 passed, 0 failed$",
                                                out, re.M) is not None
    good = passed == must_pass and re.search(reason, out, re.I) is not None
    results[key] = (good, out)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    engine = os.path.abspath(sys.argv[1])
    cases = [("xboard", c, run_xboard_case) for c in XBOARD_CASES] + \
            [("referee", c, run_referee_case) for c in REFEREE_CASES]
    missing = [p for p in (FAIRYMAX, "/usr/games/xboard", "/usr/bin/Xvfb",
                           "/usr/games/stockfish", engine)
               if not os.access(p, os.X_OK)]
    if missing:
        print("missing: %s -- run scripts/install-deps.sh (as root) and "
              "build the engine" % ", ".join(missing))
        print("0 passed, %d failed" % len(cases))
        return 1
    results = {}
    root = tempfile.mkdtemp(prefix="harness-check-")
    # As many cases at once as there are cores: each game is two programs
    # of which one thinks at a time, and a machine with few cores must not
    # make the faithful games lose on time.
    slots = threading.BoundedSemaphore(max(2, os.cpu_count() or 2))

    def bounded(run, case):
        with slots:
            run(case, results, root, engine)

    threads = [threading.Thread(target=bounded, args=(run, c))
               for _, c, run in cases]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    bad = 0
    for harness, (mode, _, must_pass, _), _ in cases:
        good, out = results.get((harness, mode), (False, "no result"))
        expect = "pass" if must_pass else "fail"
        print("%-7s %-8s must %s: %s" % (harness, mode, expect,
                                         "ok" if good else "WRONG"))
        if not good:
            bad += 1
        # The harness's own verdict lines, so that the reason can be read.
        for line in out.splitlines():
            if line.strip() and not line.startswith(("files kept", "    ")):
                print("    " + line)
            elif line.startswith("    ") and not line.startswith("      "):
                print("    " + line)
    if bad:
        print("files kept in %s" % root)
    else:
        shutil.rmtree(root, ignore_errors=True)
    print("%d passed, %d failed" % (len(cases) - bad, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
