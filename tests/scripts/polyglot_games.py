#!/usr/bin/python3
"""Complete games under the real xboard with Vornesk in UCI mode behind polyglot.

Debian's polyglot presents a UCI engine to xboard as an xboard engine:
xboard -> polyglot (xboard protocol) -> Vornesk (UCI).  The games, their
set-up and their verdicts are those of xboard_games.py (crash, hang,
illegal move, loss on time, error lines, unfinished game); this script
only puts polyglot in front of the engine and reads polyglot's own log as
well: every line Vornesk sent through it must be one a UCI client can use,
so an "info string" that reports an error, a refused command or an
illegal move fails the game, and so does a game in which Vornesk never
answered a "go" with a legal "bestmove".

    polyglot_games.py PATH/TO/vornesk [xboard_games.py options]
"""

import os
import re
import shlex
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xboard_games  # noqa: E402

POLYGLOT = "/usr/games/polyglot"

# polyglot's log: "<seconds> Engine->Adapter: <line>".
FROM_ENGINE = re.compile(r"^\s*[\d.]+\s+Engine->Adapter:\s?(.*)$")
BAD_INFO = re.compile(r"^info string .*(ERROR|[Ii]llegal|unknown|refused|bad FEN|needs|not understood|left out)")
BESTMOVE = re.compile(r"^bestmove [a-h][1-8][a-h][1-8][qrbn]?( ponder [a-h][1-8][a-h][1-8][qrbn]?)?$")


def check_polyglot_log(game):
    path = os.path.join(game.workdir, "engine", "polyglot.log")
    try:
        with open(path, encoding="latin-1") as f:
            lines = f.read().splitlines()
    except OSError:
        game.failures.append("no polyglot log at %s" % path)
        return
    moves = 0
    for line in lines:
        m = FROM_ENGINE.match(line)
        if not m:
            continue
        text = m.group(1).rstrip("\r")
        if BAD_INFO.search(text):
            game.failures.append("engine error through polyglot: %r" % text)
        elif text.startswith("bestmove"):
            if BESTMOVE.match(text):
                moves += 1
            else:
                game.failures.append("bad bestmove through polyglot: %r" % text)
    if moves == 0:
        game.failures.append("engine never answered go with a bestmove")


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    engine = os.path.abspath(sys.argv[1])
    # The engine runs in its game's working folder (polyglot's own), where
    # polyglot also writes its log.
    command = " ".join(shlex.quote(a) for a in [
        POLYGLOT, "-noini", "-ec", engine, "-ed", ".", "-log", "true",
        "-lf", "polyglot.log", "-uci", "Hash=16"])
    plain_play = xboard_games.play_game

    def play_game(args, game):
        plain_play(args, game)
        check_polyglot_log(game)

    xboard_games.play_game = play_game
    sys.argv = [sys.argv[0], command] + sys.argv[2:]
    return xboard_games.main()


if __name__ == "__main__":
    sys.exit(main())
