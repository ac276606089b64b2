#!/usr/bin/python3
"""A stand-in for the engine's test mode, for testing vornesk-study's runner.

It prints a test-run transcript in the engine's report formats, with node
counts derived from its arguments, so that every cell gives other numbers.
Its behaviour is steered by environment variables:

  FAKE_VORNESK_LOG       file to which each run appends its argument list
  FAKE_VORNESK_SEARCHES  number of searches of a run (default 3)
  FAKE_VORNESK_FAIL      runs whose arguments contain this text end with an
                         "ERROR: " line and exit status 1
  FAKE_VORNESK_MUTE      runs whose arguments contain this text stop in the
                         middle of their last search (no statistics) and exit 0
  FAKE_VORNESK_BLOCK     runs whose arguments contain this text write their
                         pid to FAKE_VORNESK_PIDS and then sleep (interrupts
                         are ignored, as the engine does)
"""
import hashlib
import os
import signal
import sys
import time


def main():
    args = sys.argv[1:]
    joined = " ".join(args)
    log = os.environ.get("FAKE_VORNESK_LOG")
    if log:
        with open(log, "a") as f:
            f.write(joined + "\n")
    if not os.path.exists("random.tab"):
        with open("random.tab", "wb") as f:
            f.write(hashlib.sha256(str(time.time()).encode()).digest() * 462 + b"\0" * 16)
    else:
        print("\nReading random values from 'random.tab'")
    opts = dict(zip(args[::2], args[1::2]))
    print("\nVornesk chess engine v1.1wb QZ\n------------------------------")
    if "-file" in opts:
        if not os.path.isfile(os.path.join("games", opts["-file"])):
            print("ERROR: cannot open file 'games/%s'" % opts["-file"])
            print("Game not loaded")
            print("ERROR: Starting move '%s' not possible" % opts.get("-test", "1"))
            sys.exit(1)
        print("Game loaded")
    fail = os.environ.get("FAKE_VORNESK_FAIL")
    if fail and fail in joined:
        print("\nERROR: nrTtBits must be at least 7.")
        sys.exit(1)
    block = os.environ.get("FAKE_VORNESK_BLOCK")
    if block and block in joined:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        with open(os.environ["FAKE_VORNESK_PIDS"], "a") as f:
            f.write("%d\n" % os.getpid())
        time.sleep(600)
    mute = os.environ.get("FAKE_VORNESK_MUTE")
    uses_table = opts.get("-transpos") != "0"
    seed = int(hashlib.sha1(joined.encode()).hexdigest()[:8], 16)
    # Without -test: one search in the loaded position, after the rule
    # that ends the test settings, as the engine prints it.
    single = "-test" not in opts
    first = int(opts.get("-test", "1"))
    count = 1 if single else int(os.environ.get("FAKE_VORNESK_SEARCHES", "3"))
    print("\nTest settings\n-------------\nsearch with depth            : %s" % opts.get("-depth", "7"))
    print("-" * 64)
    for i in range(count):
        move = first + i
        nodes = 1000 + (seed + 7919 * i) % 5000
        if not single:
            print("\nCalculating move %d" % move)
        if uses_table:
            print("[%d positions remaining in transposition table]" % (i * 100))
        print("")
        print(" 1   0.100     0.00s  23  e2-e4")
        print("====================[ 0.00 ]====================")
        if mute and mute in joined and i == count - 1:
            sys.exit(0)
        print(" 2   0.050     0.01s  %d  e2-e4  e7-e5" % nodes)
        print("====================[ %.2f ]====================" % (0.01 * (i + 1)))
        print("%d nodes (int:%d, leaf:%d, quies:%d), %d n/s"
              % (nodes, nodes // 4, nodes // 2, nodes - nodes // 4 - nodes // 2, nodes * 100))
        if uses_table:
            reads = nodes - 10
            hits = reads // 3
            print("%d filled (%5.2f%%), %d reads, %d hits (%5.2f%%) %d writes"
                  % (nodes // 2, 1.5, reads, hits, 100.0 * hits / reads, nodes // 2 + 1))
        print("%d moves in %d times (%5.2f)" % (nodes * 3, nodes, 3.0))
        print("My move:  e2-e4 ")
        if not single:
            print("Forward:  d2-d4 ")
            print("Forward:  d7-d5 ")
    print("Allocated move lists: 0")
    print("Allocated path moves: 0")


if __name__ == "__main__":
    main()
