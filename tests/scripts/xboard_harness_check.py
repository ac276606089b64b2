#!/usr/bin/python3
"""Proves that xboard_games.py fails the games it must fail.

Plays one short game under xboard per fault of fault_engine.py (a relay
around fairymax that misbehaves after a few moves) and checks the harness's
verdict and its reason.  The control relay and a resignation must pass.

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
FAULT = os.path.join(HERE, "fault_engine.py")
FAIRYMAX = "/usr/games/fairymax"

# mode, moves before the fault, harness must pass?, reason it must give
CASES = [
    ("none", 0, True, r"ok"),
    ("resign", 4, True, r"resign"),
    ("crash", 4, False, r"crash: engine process ended"),
    ("segv", 4, False, r"crash: engine process ended"),
    ("hang", 4, False, r"hang|time loss"),
    ("illegal", 4, False, r"illegal|forfeit"),
    ("unknown", 4, False, r"protocol error: unknown command"),
    ("desync", 4, False, r"desync: engine rejected a GUI move"),
    ("slow", 3, False, r"time loss"),
]


def run_case(case, results, root):
    mode, after, must_pass, reason = case
    engine = "/usr/bin/python3 %s %s %d %s" % (FAULT, mode, after, FAIRYMAX)
    cmd = ["/usr/bin/python3", HARNESS, engine, "--games", "1",
           "--tc", "0:20", "--mps", "40", "--max-moves", "25",
           "--stall", "40", "--keep", os.path.join(root, mode)]
    proc = subprocess.run(cmd, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=400)
    out = proc.stdout.decode("latin-1")
    passed = proc.returncode == 0 and "1 passed, 0 failed" in out
    good = passed == must_pass and re.search(reason, out, re.I) is not None
    results[mode] = (good, out)


def main():
    if not (os.access(FAIRYMAX, os.X_OK) and os.access("/usr/games/xboard",
                                                       os.X_OK)):
        print("missing xboard or fairymax -- run scripts/install-deps.sh")
        print("0 passed, %d failed" % len(CASES))
        return 1
    results = {}
    root = tempfile.mkdtemp(prefix="xboard-harness-check-")
    threads = [threading.Thread(target=run_case, args=(c, results, root))
               for c in CASES]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    bad = 0
    for mode, _, must_pass, _ in CASES:
        good, out = results.get(mode, (False, "no result"))
        expect = "pass" if must_pass else "fail"
        print("%-8s harness must %s: %s" % (mode, expect,
                                            "ok" if good else "WRONG"))
        if not good:
            bad += 1
        # The harness's own verdict lines, so that the reason can be read.
        for line in out.splitlines():
            if not line.startswith("files kept"):
                print("    " + line)
    if bad:
        print("files kept in %s" % root)
    else:
        shutil.rmtree(root, ignore_errors=True)
    print("%d passed, %d failed" % (len(CASES) - bad, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
