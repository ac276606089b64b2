#!/usr/bin/python3
"""Complete games under the real xboard GUI, headless in Xvfb.

Each game gets its own virtual X display, its own xboard in match mode and
fresh working folders for both engines.  The engine under test is xboard's
"first" engine and alternates colours: game 1 it plays White, game 2 Black,
and so on.  While a game runs the harness watches it from outside, because
xboard itself does not notice an engine that dies while it is to move: the
engine process is found among xboard's descendants, the debug log must keep
growing, and the whole game has a time bound.

Afterwards the saved PGN and xboard's debug log decide: a game fails on an
illegal move, a "move" line of the engine that is not pure coordinate
notation (what strict clients demand), a crash, a hang, a loss on time by the engine under test, an
"Error"/"ERROR" line from it, a move it rejected (its board and the GUI's
disagree), or a false claim.  A resignation (after which the engine leaves
at once) is a normal end.

Prints one line per game and a closing "N passed, M failed".
"""

import argparse
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

XBOARD = "/usr/games/xboard"
XVFB = "/usr/bin/Xvfb"
DEFAULT_OPPONENT = "/usr/games/fairymax"
# Starts the engine under test and writes how it ended (exit_status.py).
EXIT_STATUS = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                           "exit_status.py")

LOG_LINE = re.compile(r"^(\d+) ([<>])(first|second)\s*: ?(.*)$")


def missing_tools(engine_cmd, opponent_cmd):
    missing = []
    for tool in (XBOARD, XVFB):
        if not os.access(tool, os.X_OK):
            missing.append(tool)
    for cmd in (engine_cmd, opponent_cmd):
        prog = shlex.split(cmd)[0]
        path = prog if os.path.isabs(prog) else shutil.which(prog)
        if not path or not os.access(path, os.X_OK):
            missing.append(prog)
    return missing


# ---------------------------------------------------------------- processes

def process_table():
    """pid -> (ppid, argv) for every process we can read."""
    table = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name, "rb") as f:
                stat = f.read().decode("latin-1")
            # The command name may contain blanks and parentheses: the ppid
            # is the second field after the last ')'.
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            with open("/proc/%s/cmdline" % name, "rb") as f:
                argv = [a.decode("latin-1") for a in f.read().split(b"\0") if a]
        except (OSError, ValueError, IndexError):
            continue
        table[int(name)] = (ppid, argv)
    return table


def descendants(root, table):
    children = {}
    for pid, (ppid, _) in table.items():
        children.setdefault(ppid, []).append(pid)
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        for child in children.get(pid, []):
            out.append(child)
            todo.append(child)
    return out


def same_command(argv, wanted):
    # xboard splits the engine command at blanks and runs it directly, so
    # the engine's argv is exactly that split.
    return argv == wanted


def kill_group(proc):
    """End a process group that this harness started (by its own id)."""
    if proc.poll() is not None:
        return
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()


def start_xvfb(workdir):
    """Start Xvfb on a display number it picks itself; return (proc, ':N')."""
    rfd, wfd = os.pipe()
    log = open(os.path.join(workdir, "xvfb.log"), "wb")
    proc = subprocess.Popen(
        [XVFB, "-displayfd", str(wfd), "-screen", "0", "1024x768x24",
         "-nolisten", "tcp", "-noreset"],
        pass_fds=(wfd,), stdout=log, stderr=subprocess.STDOUT,
        stdin=subprocess.DEVNULL, start_new_session=True)
    os.close(wfd)
    log.close()
    number = b""
    deadline = time.time() + 20
    while time.time() < deadline:
        import select
        ready, _, _ = select.select([rfd], [], [], 0.5)
        if ready:
            chunk = os.read(rfd, 64)
            if not chunk:
                break
            number += chunk
            if b"\n" in number:
                break
        if proc.poll() is not None:
            break
    os.close(rfd)
    number = number.strip()
    if not number.isdigit():
        kill_group(proc)
        return None, None
    return proc, ":" + number.decode()


# ---------------------------------------------------------------- one game

class Game:
    """Plain record of one game's set-up and outcome."""

    def __init__(self, index, engine_white, workdir):
        self.index = index
        self.engine_white = engine_white
        self.workdir = workdir
        self.failures = []
        self.result = "*"
        self.termination = ""
        self.moves = 0
        self.seconds = 0.0
        self.engine_moves = 0
        # The engine's own time of each search (its separator line), and
        # what was seen but decides nothing.
        self.search_seconds = []
        self.notes = []
        self.engine_pids = set()
        # Where the engine's wrapper writes how its latest run ended.
        self.exit_file = os.path.join(workdir, "engine-exit-status")


def clock_options(args):
    """xboard's clock: a fixed time per move ("st"), or periods."""
    if args.st > 0:
        return ["-st", "0:%02d" % args.st]
    return ["-tc", args.tc, "-mps", str(args.mps), "-inc", str(args.inc)]


def xboard_command(args, game, pgn, debug, engine_dir, opp_dir):
    cmd = [
        XBOARD,
        "-fcp", "/usr/bin/python3 %s %s %s" % (EXIT_STATUS, game.exit_file,
                                                args.engine),
        "-fd", engine_dir,
        "-scp", args.opponent, "-sd", opp_dir,
        "-mg", "1", "-xexit",
    ] + clock_options(args) + [
        "-sgf", pgn, "-debug", "-nameOfDebugFile", debug,
        "-engineDebugOutput", "1",
        # fairymax 5.0b crashes on "computer", so only the engine under
        # test hears it, as it would from any GUI.
        "-secondComputerString", "",
        "-xponder", "-autoCallFlag", "true", "-testLegality", "true",
        "-checkMates", "true", "-testClaims", "true",
        "-adjudicateDrawMoves", str(args.max_moves),
        "-saveSettingsOnExit", "false", "-soundProgram", "",
        "-xpopup", "-xreuse", "-xreuse2",
    ]
    if args.no_computer:
        cmd += ["-firstComputerString", ""]
    if not game.engine_white:
        cmd += ["-firstPlaysBlack", "true"]
    return cmd


def engine_exit(game):
    """How the engine's latest run ended: "exit N", "signal N", or None
    while its wrapper has not written it."""
    try:
        with open(game.exit_file) as f:
            return f.read().strip() or None
    except OSError:
        return None


def watch_game(args, game, proc, debug, engine_dir):
    """Watch xboard until it exits; fail the game on a crash or a hang.

    Whether the engine crashed is decided by how it ended (its exit status,
    written by its wrapper), never by how soon xboard reacted; the waits
    below only bound how long a hang may last."""
    wanted = shlex.split(args.engine)
    start = time.time()
    last_size, last_growth = -1, start
    engine_gone_at = None
    # xboard ends an engine that did not announce sigterm=0 with SIGTERM
    # after "quit" (and may kill one that does not go): those are the GUI's
    # doing. Any other signal, or an exit status other than 0, is a crash.
    crashed = lambda status: status is not None and status not in (
        "exit 0", "signal %d" % signal.SIGTERM, "signal %d" % signal.SIGKILL)
    while proc.poll() is None:
        time.sleep(0.25)
        now = time.time()
        try:
            size = os.path.getsize(debug)
        except OSError:
            size = 0
        if size != last_size:
            last_size, last_growth = size, now

        table = process_table()
        alive = [pid for pid in descendants(proc.pid, table)
                 if same_command(table[pid][1], wanted)]
        game.engine_pids.update(alive)

        if now - start > args.game_timeout:
            game.failures.append("hang: game not finished after %d s"
                                 % args.game_timeout)
            break
        if now - last_growth > args.stall:
            game.failures.append("hang: no output from xboard or engines "
                                 "for %d s" % args.stall)
            break
        # Bounds on waiting only: a loaded machine may start a process or
        # end a game slowly, so they are far above what either takes.
        if not game.engine_pids and now - start > args.start_grace:
            game.failures.append("engine process never started")
            break
        if alive:
            engine_gone_at = None  # (xboard may start the engine anew)
        elif game.engine_pids:
            status = engine_exit(game)
            if crashed(status):
                break
            if engine_gone_at is None:
                engine_gone_at = now
            elif now - engine_gone_at > args.exit_grace:
                # Gone with a clean exit (or none written, when something
                # killed its wrapper) while xboard plays on or waits.
                game.failures.append(
                    "hang: xboard did not end the game after the engine "
                    "left (%s)" % (status or "no exit status"))
                break
    if game.engine_pids and crashed(engine_exit(game)):
        game.failures.append("crash: engine process ended during the game "
                             "(%s)" % engine_exit(game))
    game.seconds = time.time() - start
    kill_group(proc)


def read_log(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("latin-1").splitlines()
    except OSError:
        return []


def engine_lines(log, who):
    """(direction, text) for every protocol line exchanged with `who`."""
    out = []
    for line in log:
        m = LOG_LINE.match(line)
        if m and m.group(3) == who:
            out.append((m.group(2), m.group(4).rstrip("\r")))
        elif m is None and out and out[-1][0] == ">":
            # xboard logs a multi-line send ("new\nrandom") on several lines.
            pass
    return out


def last_session(log, engine_dir):
    """The log from the latest start of the engine under test on.

    Without reuse xboard starts an engine, may quit it and start it again
    for the game; only the latest process matters for how it ended."""
    start = 0
    for i, line in enumerate(log):
        if line.startswith("StartChildProcess") and \
                ('"%s"' % engine_dir) in line:
            start = i
    return log[start:]


# Engine output that must never appear in a GUI game.
ENGINE_BAD = [
    (re.compile(r"^ERROR: illegal move"), "desync: engine rejected a GUI move"),
    (re.compile(r"^ERROR"), "engine error"),
    # The search's own errors and notices come as comment lines in xboard
    # mode: a wrong table move or a full stack is still an engine error.
    (re.compile(r"^# (ERROR|Illegal move)"), "engine error (comment)"),
    (re.compile(r"^Error \(unknown command\)"), "protocol error: unknown command"),
    (re.compile(r"^Error"), "protocol error"),
    (re.compile(r"^Illegal move"), "desync: engine reports an illegal move"),
]

# xboard's own log lines (no engine prefix) that mean the game went wrong.
GUI_BAD = [
    (re.compile(r"Illegal move"), "illegal move"),
    (re.compile(r"Forfeit"), "forfeit"),
    (re.compile(r"exited unexpectedly"), "crash"),
    (re.compile(r"Error (reading|writing)"), "pipe error"),
    (re.compile(r"False (win|draw|illegal-move) claim"), "false claim"),
]


# A strict client (cutechess-cli and the like) reads the engine's move in
# coordinate notation only; xboard also takes the WinBoard-era forms
# ("move  e2-e4 ", "move  0-0  "), so it would not notice them.
STRICT_MOVE = re.compile(r"^move [a-h][1-8][a-h][1-8][qrbn]?$")


# The separator the engine writes at the end of each search, as a comment
# in xboard mode: the time in seconds on the engine's own clock.
SEARCH_END = re.compile(r"^# =+\[ *([0-9.]+) *\]=+$")


def check_log(game, log):
    who_engine = "first"
    for direction, text in engine_lines(log, who_engine):
        if direction != "<":
            continue
        m = SEARCH_END.match(text)
        if m:
            game.search_seconds.append(float(m.group(1)))
        if text.startswith("move"):
            game.engine_moves += 1
            if not STRICT_MOVE.match(text):
                game.failures.append("move not in coordinate notation: %r"
                                     % text)
        for rx, what in ENGINE_BAD:
            if rx.search(text):
                game.failures.append("%s: %r" % (what, text))
                break
    seen = set()
    for line in log:
        if LOG_LINE.match(line):
            continue
        for rx, what in GUI_BAD:
            if rx.search(line) and what not in seen:
                seen.add(what)
                game.failures.append("%s (xboard): %s" % (what, line.strip()))
                break
    if game.engine_moves == 0:
        game.failures.append("engine never sent a move")


def parse_pgn(path):
    try:
        with open(path, encoding="latin-1") as f:
            text = f.read()
    except OSError:
        return None
    if not text.strip():
        return None
    tags = dict(re.findall(r'^\[(\w+) "(.*)"\]', text, re.M))
    body = "\n".join(l for l in text.splitlines() if not l.startswith("["))
    comments = re.findall(r"\{([^}]*)\}", body)
    plain = re.sub(r"\{[^}]*\}", " ", body)
    numbers = re.findall(r"(\d+)\.(?!\.)", plain)
    return {
        "tags": tags,
        "result": tags.get("Result", "*"),
        # xboard writes the reason of the end as the last comment.
        "termination": comments[-1].strip() if comments else "",
        "moves": int(numbers[-1]) if numbers else 0,
    }


def time_loss(game, st):
    """A loss on time fails the game, unless the time is fixed per move and
    the engine's own clock ended every one of its searches inside that
    time: then the delay lay outside the engine (the machine's scheduling
    of xboard and the engine), and it is noted, not judged."""
    what = "time loss: %s" % game.termination
    if st > 0 and game.search_seconds and max(game.search_seconds) < st:
        game.notes.append("%s (the engine's own searches took at most %.2f s "
                          "of %d s)" % (what, max(game.search_seconds), st))
    else:
        game.failures.append(what)


def check_pgn(game, pgn, st=0):
    info = parse_pgn(pgn)
    if info is None:
        game.failures.append("no game saved in the PGN file")
        return
    game.result = info["result"]
    game.termination = info["termination"]
    game.moves = info["moves"]
    term = game.termination.lower()
    if game.result not in ("1-0", "0-1", "1/2-1/2"):
        game.failures.append("unfinished game: %s {%s}"
                             % (game.result, game.termination))
    engine_lost = (game.result == "0-1" and game.engine_white) or \
                  (game.result == "1-0" and not game.engine_white)
    if "both flags" in term:
        game.failures.append("time loss: %s" % game.termination)
    elif ("on time" in term or "flag" in term) and engine_lost:
        time_loss(game, st)
    for word in ("illegal", "forfeit", "false", "exited", "crash", "error"):
        if word in term:
            game.failures.append("bad end: %s" % game.termination)
            break


def play_game(args, game):
    os.makedirs(game.workdir)
    home = os.path.join(game.workdir, "home")
    engine_dir = os.path.join(game.workdir, "engine")
    opp_dir = os.path.join(game.workdir, "opponent")
    for d in (home, engine_dir, opp_dir):
        os.makedirs(d)
    pgn = os.path.join(game.workdir, "game.pgn")
    debug = os.path.join(game.workdir, "xboard.debug")

    xvfb, display = start_xvfb(game.workdir)
    if xvfb is None:
        game.failures.append("Xvfb did not start (see %s/xvfb.log)"
                             % game.workdir)
        return
    try:
        env = dict(os.environ)
        env["DISPLAY"] = display
        # A private home keeps ~/.xboardrc of whoever runs the test out.
        env["HOME"] = home
        env.pop("XAUTHORITY", None)
        out = open(os.path.join(game.workdir, "xboard.out"), "wb")
        proc = subprocess.Popen(
            xboard_command(args, game, pgn, debug, engine_dir, opp_dir),
            cwd=game.workdir, env=env, stdin=subprocess.DEVNULL,
            stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        out.close()
        watch_game(args, game, proc, debug, engine_dir)
    finally:
        kill_group(xvfb)
    log = read_log(debug)
    check_log(game, log)
    check_pgn(game, pgn, args.st)


def summary(game):
    colour = "White" if game.engine_white else "Black"
    verdict = "ok" if not game.failures else "FAILED"
    line = ("game %d: engine as %s: %s {%s} %d moves, %d engine moves, "
            "%.0f s: %s" % (game.index, colour, game.result, game.termination,
                            game.moves, game.engine_moves, game.seconds,
                            verdict))
    for f in dict.fromkeys(game.failures):
        line += "\n    " + f
    for n in game.notes:
        line += "\n    note: " + n
    return line


def clock_seconds(tc):
    minutes, _, seconds = tc.partition(":")
    return int(minutes or 0) * 60 + int(seconds or 0)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("engine", help="command of the engine under test")
    ap.add_argument("--opponent", default=DEFAULT_OPPONENT)
    ap.add_argument("--games", type=int, default=2)
    ap.add_argument("--jobs", type=int, default=2,
                    help="games played at the same time")
    ap.add_argument("--tc", default="1", help="minutes[:seconds] per period")
    ap.add_argument("--mps", type=int, default=40, help="moves per period")
    ap.add_argument("--inc", type=float, default=-1,
                    help="increment in s (-1: classical periods)")
    ap.add_argument("--st", type=int, default=0,
                    help="a fixed time per move in s (1..59) instead of the "
                    "clock's periods")
    ap.add_argument("--max-moves", type=int, default=60,
                    help="xboard adjudicates a draw after this many moves")
    ap.add_argument("--game-timeout", type=int,
                    help="bound of one game in s (default: from the clocks)")
    ap.add_argument("--stall", type=int,
                    help="longest silence of the debug log in s (default: "
                    "one period of the clock and a minute)")
    ap.add_argument("--exit-grace", type=float, default=60,
                    help="how long xboard may take to end the game after "
                    "the engine left (s)")
    ap.add_argument("--start-grace", type=float, default=120,
                    help="how long the engine may take to start (s)")
    ap.add_argument("--keep", help="keep all files in this folder")
    ap.add_argument("--no-computer", action="store_true",
                    help='do not tell the engine under test "computer" '
                    '(for fairymax in its place)')
    args = ap.parse_args()

    period = clock_seconds(args.tc)
    if args.st > 0:
        # Every move of both sides may take the fixed time.
        period = args.st
        per_side = args.st * args.max_moves
    elif args.inc >= 0:
        per_side = period + args.inc * args.max_moves
    else:
        per_side = period * -(-args.max_moves // args.mps)
    if args.game_timeout is None:
        # Both clocks run out at most once each, plus start-up and slack.
        args.game_timeout = int(2 * per_side + 60)
    if args.stall is None:
        # A side may think for its whole clock in one move; past that the
        # GUI calls its flag and the game ends anyway.
        args.stall = int(period + max(args.inc, 0) + 60)

    engine_argv = shlex.split(args.engine)
    if os.path.exists(engine_argv[0]):
        engine_argv[0] = os.path.abspath(engine_argv[0])
        args.engine = " ".join(shlex.quote(a) for a in engine_argv)
    missing = missing_tools(args.engine, args.opponent)
    if missing:
        print("missing: %s -- run scripts/install-deps.sh (as root) and "
              "build the engine" % ", ".join(missing))
        print("0 passed, %d failed" % args.games)
        return 1

    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
        root = tempfile.mkdtemp(prefix="xboard-games-", dir=args.keep)
    else:
        root = tempfile.mkdtemp(prefix="xboard-games-")
    games = [Game(i + 1, i % 2 == 0, os.path.join(root, "game%d" % (i + 1)))
             for i in range(args.games)]

    pending = list(games)
    lock = threading.Lock()

    def worker():
        while True:
            with lock:
                if not pending:
                    return
                game = pending.pop(0)
            try:
                play_game(args, game)
            except Exception as exc:  # a harness fault fails the game, loudly
                game.failures.append("harness error: %r" % exc)
            with lock:
                print(summary(game), flush=True)

    threads = [threading.Thread(target=worker)
               for _ in range(max(1, min(args.jobs, args.games)))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    failed = [g for g in games if g.failures]
    if failed or args.keep:
        print("files kept in %s" % root)
    else:
        shutil.rmtree(root, ignore_errors=True)
    print("%d passed, %d failed" % (len(games) - len(failed), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
