#!/usr/bin/python3
"""An xboard engine that misbehaves on purpose, to prove the GUI harness.

Usage: fault_engine.py MODE N ENGINE [ARGS...]

Runs ENGINE and relays the protocol both ways.  Once ENGINE has sent N
moves, the next time it is to move (a move arrives from the GUI) the relay
does the fault of MODE instead of relaying ENGINE's answer:

  none      relay faithfully (the control case)
  crash     exit at once, code 1, without a word
  segv      die by SIGSEGV
  hang      stay alive and silent
  illegal   send an illegal move
  unknown   answer "Error (unknown command): ping" and go on
  desync    answer "ERROR: illegal move 'e2-e4'" and go on
  resign    send "resign" and exit, as a resigning engine does
  slow      hold every further move back for 30 s (loses on time)
  loose     send every further move in WinBoard's lenient form
            ("move  e2-e4 "), which xboard takes and strict clients refuse
"""

import os
import signal
import subprocess
import sys
import threading
import time

# xboard interrupts its engines with SIGINT before it sends a move (fairymax
# asks for that); a relay must survive it.
signal.signal(signal.SIGINT, signal.SIG_IGN)

MODE = sys.argv[1]
AFTER = int(sys.argv[2])
child = subprocess.Popen(sys.argv[3:], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, bufsize=0)
out_lock = threading.Lock()
state = {"moves": 0, "armed": False, "tripped": False}


def send_gui(text):
    with out_lock:
        os.write(1, text.encode() + b"\n")


def is_move(line):
    # Coordinate moves from the GUI: e2e4, e7e8q.
    return (4 <= len(line) <= 5 and line[0] in "abcdefgh"
            and line[1] in "12345678" and line[2] in "abcdefgh"
            and line[3] in "12345678")


def trip():
    state["tripped"] = True
    if MODE == "crash":
        os._exit(1)
    if MODE == "segv":
        os.kill(os.getpid(), signal.SIGSEGV)
    if MODE == "hang":
        while True:
            time.sleep(60)
    if MODE == "illegal":
        send_gui("move a1a5")
    if MODE == "unknown":
        send_gui("Error (unknown command): ping")
    if MODE == "desync":
        send_gui("ERROR: illegal move 'e2-e4'")
    if MODE == "resign":
        send_gui("resign")
        os._exit(0)


def from_engine():
    buf = b""
    while True:
        chunk = child.stdout.read1(4096) if hasattr(child.stdout, "read1") \
            else os.read(child.stdout.fileno(), 4096)
        if not chunk:
            os._exit(0)
        buf += chunk
        while b"\n" in buf:
            raw, buf = buf.split(b"\n", 1)
            line = raw.decode("latin-1")
            if line.startswith("move "):
                if state["armed"] and MODE == "slow":
                    time.sleep(30)
                if state["armed"] and MODE == "illegal":
                    continue  # the illegal move replaced this one
                if state["armed"] and MODE == "loose":
                    m = line[5:].strip()
                    line = "move  %s-%s%s" % (m[:2], m[2:4], m[4:] or " ")
                state["moves"] += 1
            send_gui(line)


def from_gui():
    while True:
        raw = sys.stdin.buffer.readline()
        if not raw:
            break
        line = raw.decode("latin-1").strip()
        if (is_move(line) and state["moves"] >= AFTER and MODE != "none"
                and not state["tripped"]):
            state["armed"] = True
            child.stdin.write(raw)
            trip()
            continue
        try:
            child.stdin.write(raw)
        except BrokenPipeError:
            break
        if line == "quit":
            break
    try:
        child.stdin.close()
    except BrokenPipeError:
        pass
    child.wait()
    os._exit(0)


threading.Thread(target=from_engine, daemon=True).start()
from_gui()
