#!/usr/bin/python3
"""Runs a program and writes how it ended to a file: exit_status.py FILE CMD...

The GUI harnesses start the engine under test through this, so that a crash
is told from a normal end by what the engine did (its exit status, or the
signal that ended it), not by when the GUI got round to noticing. The
program keeps this process's standard input and output; the signals a GUI
sends to end its engine are passed on. FILE is written once the program
has ended (through a temporary name, so it is complete when it appears):
"exit N" or "signal N".
"""

import os
import signal
import subprocess
import sys


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    status_file, command = sys.argv[1], sys.argv[2:]
    child = subprocess.Popen(command)
    for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
        signal.signal(s, lambda number, _frame: child.send_signal(number))
    code = child.wait()
    text = "signal %d" % -code if code < 0 else "exit %d" % code
    with open(status_file + ".tmp", "w") as f:
        f.write(text + "\n")
    os.replace(status_file + ".tmp", status_file)
    return 128 - code if code < 0 else code


if __name__ == "__main__":
    sys.exit(main())
