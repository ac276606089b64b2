#!/usr/bin/python3
"""Plays scripted and chosen games against the engine over pipes, with
stockfish as an independent referee of every move.

The client speaks the xboard protocol to the engine the way a GUI does and
plays the other side.  Its moves are picked to reach what GUI games seldom
show: underpromotions (and later moves that only the promoted piece can
make, so that the engine must have the right piece), castling on both wings
by both colours, en passant, checks, mates given and received, draw offers
and "undo".  Every "move" line of the engine is converted to coordinates
and must be among the legal moves that stockfish lists for the game so far
("position startpos moves ...", "go perft 1"); so must every move of the
principal variations the engine prints while it thinks.  Any "ERROR",
"Error" or "Illegal move" line from the engine fails its scenario, except
where a scenario sends a bad move on purpose.

Each scenario runs a fresh engine process in a fresh temporary folder.
Prints one line per scenario and a closing "N passed, M failed".
"""

import argparse
import os
import queue
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

# How long a reply that comes at once may take before the engine counts as
# hung: only a bound on waiting, far above any reply on a loaded machine.
HANG_GUARD = 60

STOCKFISH = "/usr/games/stockfish"
FILES = "abcdefgh"


class Failure(Exception):
    pass


# ---------------------------------------------------------------- referee

class Referee:
    """Stockfish as the judge of legal moves and of check."""

    def __init__(self):
        self.proc = subprocess.Popen(
            [STOCKFISH], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.cache = {}
        self._send("uci")
        self._until(lambda l: l == "uciok")

    def _send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def _until(self, done):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise Failure("stockfish ended unexpectedly")
            line = line.strip()
            lines.append(line)
            if done(line):
                return lines

    def _position(self, moves):
        self._send("position startpos" +
                   (" moves " + " ".join(moves) if moves else ""))

    def legal(self, moves):
        key = tuple(moves)
        if key not in self.cache:
            self._position(moves)
            self._send("go perft 1")
            lines = self._until(lambda l: l.startswith("Nodes searched"))
            self.cache[key] = {l.split(":")[0] for l in lines
                               if re.match(r"^[a-h][1-8][a-h][1-8][qrbn]?: 1$",
                                           l)}
        return self.cache[key]

    def in_check(self, moves):
        self._position(moves)
        self._send("d")
        lines = self._until(lambda l: l.startswith("Checkers:"))
        return lines[-1].split(":", 1)[1].strip() != ""

    def best(self, moves, depth):
        self._position(moves)
        self._send("go depth %d" % depth)
        line = self._until(lambda l: l.startswith("bestmove"))[-1]
        return line.split()[1]

    def close(self):
        try:
            self._send("quit")
            self.proc.wait(timeout=5)
        except Exception:
            self.proc.kill()


# ---------------------------------------------------------------- engine

class Engine:
    """The engine under test on pipes, read by a thread line by line."""

    def __init__(self, argv, workdir, transcript):
        self.transcript = transcript
        self.proc = subprocess.Popen(
            argv, cwd=workdir, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, bufsize=0)
        self.lines = queue.Queue()
        self.eof = False
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        buf = b""
        while True:
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                break
            buf += chunk
            while b"\n" in buf:
                raw, buf = buf.split(b"\n", 1)
                self.lines.put(raw.decode("latin-1"))
        if buf:
            self.lines.put(buf.decode("latin-1"))
        self.lines.put(None)

    def send(self, text):
        self.transcript.append(">> " + text)
        try:
            self.proc.stdin.write(text.encode() + b"\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            # It may have resigned and left; what it said last is still to
            # be read, and reading decides.
            self.transcript.append("   [engine gone, not sent]")

    def line(self, timeout):
        """Next line (without its newline) or None at end of output."""
        if self.eof:
            return None
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise Failure("hang: no output for %.0f s" % timeout)
        if line is None:
            self.eof = True
            self.transcript.append("<< [end of output]")
            return None
        self.transcript.append("<< " + repr(line)[1:-1])
        return line

    def finish(self):
        """Send quit and check that the process ends cleanly."""
        if self.proc.poll() is None and not self.eof:
            try:
                self.send("quit")
            except Failure:
                pass
        try:
            code = self.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Failure("engine did not end after quit")
        if code != 0:
            raise Failure("engine ended with exit status %d" % code)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


# ---------------------------------------------------------------- move text

# What strict clients accept as the engine's move line.
STRICT_MOVE = re.compile(r"^move [a-h][1-8][a-h][1-8][qrbn]?$")
MOVE_TEXT = re.compile(r"^([a-h][1-8])-?([a-h][1-8])([qrbnQRBN]?)$")


def side_to_move(moves):
    return "w" if len(moves) % 2 == 0 else "b"


def text_to_uci(text, moves, legal):
    """The engine's move text (" e2-e4 ", "  0-0  ", " e7-e8q") as a
    coordinate move, or None when it names no legal move."""
    t = text.strip()
    rank = "1" if side_to_move(moves) == "w" else "8"
    if t in ("0-0", "O-O"):
        uci = "e%sg%s" % (rank, rank)
    elif t in ("0-0-0", "O-O-O"):
        uci = "e%sc%s" % (rank, rank)
    else:
        m = MOVE_TEXT.match(t)
        if not m:
            return None
        uci = m.group(1) + m.group(2) + m.group(3).lower()
    return uci if uci in legal else None


class Board:
    """Just enough of a board to name what a legal move does."""

    def __init__(self):
        self.sq = {}
        for i, piece in enumerate("RNBQKBNR"):
            f = FILES[i]
            self.sq[f + "1"], self.sq[f + "2"] = piece, "P"
            self.sq[f + "8"], self.sq[f + "7"] = piece.lower(), "p"

    def is_en_passant(self, uci):
        """For a legal move: a pawn's diagonal step onto an empty square."""
        return self.sq.get(uci[:2]) in ("P", "p") and uci[0] != uci[2] \
            and uci[2:4] not in self.sq

    def play(self, uci):
        """Play a legal move; return the names of its special kinds."""
        frm, to, promo = uci[:2], uci[2:4], uci[4:]
        en_passant = self.is_en_passant(uci)
        piece = self.sq.pop(frm)
        white = piece.isupper()
        side = "White" if white else "Black"
        kinds = []
        if piece in "Kk" and frm[0] == "e" and to[0] in "gc" and \
                frm[1] == to[1]:
            rook_from, rook_to = ("h", "f") if to[0] == "g" else ("a", "d")
            self.sq[rook_to + to[1]] = self.sq.pop(rook_from + to[1])
            kinds.append("%s %s" % (side, "O-O" if to[0] == "g" else "O-O-O"))
        if en_passant:
            del self.sq[to[0] + frm[1]]
            kinds.append("%s e.p." % side)
        if promo:
            kinds.append("%s =%s" % (side, promo.upper()))
            piece = promo.upper() if white else promo
        self.sq[to] = piece
        return kinds


PV_START = re.compile(
    r"^\s*\d+\s+(?:-?Mate-?\d+|-?\d+\.\d+)\s+\d+\.\d+s\s+\d+\s+(.*)$")
# After "xboard": "ply score time nodes pv", the line in coordinate moves.
CLIENT_PV = re.compile(
    r"^\d+ -?\d+ \d+ \d+((?: [a-h][1-8][a-h][1-8][qrbn]?)*)$")
# In xboard mode the search's notices are comment lines.
COMMENT = "# "


class Session:
    """One engine process with the game as the referee sees it."""

    def __init__(self, args, name):
        self.args = args
        self.name = name
        self.transcript = []
        self.workdir = tempfile.mkdtemp(prefix="vornesk-referee-")
        self.engine = Engine(args.engine, self.workdir, self.transcript)
        self.ref = Referee()
        self.moves = []          # the game so far, in coordinates
        self.engine_colour = None  # "w"/"b" outside force mode
        self.forced = False
        self.resigned = False
        self.announced = None    # "mate" / "stalemate" after no move
        self.pending_pv = None   # a thinking line still being continued
        self.pv_root = None
        self.stats = {"engine moves": 0, "pv moves checked": 0}
        self.board = Board()
        self.boards = []         # boards before each move, for undo
        self.seen = set()        # what the game showed, by whom

    # -- reading

    def _handle(self, line, allow_error=False):
        """Common checks of one line; returns the line."""
        text = line.rstrip("\r")
        # What a GUI sees: text up to the newline, progress parts included.
        if "\r" in text and re.search(r"\r(move |resign|offer draw)", text):
            raise Failure("protocol line after a carriage return: %r" % text)
        last = text.split("\r")[-1]
        if re.match(r"^(# )?(ERROR|Error|Illegal move)", last) and \
                not allow_error:
            raise Failure("engine error: %r" % last)
        # A client reads every line that starts with a digit as thinking.
        if re.match(r"^\d", last) and not CLIENT_PV.match(last):
            raise Failure("a line that starts with a digit is no thinking "
                          "line: %r" % last)
        self._pv_line(last)
        return last

    def _pv_line(self, text):
        if self.pv_root is None:
            return
        m = PV_START.match(text) or CLIENT_PV.match(text)
        if m:
            self._flush_pv()
            self.pending_pv = m.group(1)
        elif self.pending_pv is not None and text.startswith(" " * 21):
            self.pending_pv += " " + text.strip()
        else:
            self._flush_pv()

    def _flush_pv(self):
        if self.pending_pv is None:
            return
        # A "." before a move marks where the quiescence search took over.
        tokens = [t.lstrip(".") for t in self.pending_pv.split()]
        tokens = [t for t in tokens if t]
        self.pending_pv = None
        if tokens and tokens[-1].isdigit():
            count = int(tokens.pop())
            if count != len(tokens):
                raise Failure("thinking line shows %d moves but counts %d: %r"
                              % (len(tokens), count, " ".join(tokens)))
        line = list(self.pv_root)
        for tok in tokens:
            legal = self.ref.legal(line)
            uci = text_to_uci(tok, line, legal)
            if uci is None:
                promos = [u for u in legal if len(u) == 5 and
                          u[:4] == tok.replace("-", "")[:4]]
                if promos:
                    break  # a promotion without its piece: stop here
                raise Failure("principal variation has an illegal move %r "
                              "after %s: %r" % (tok, " ".join(line) or
                                                "the start", " ".join(tokens)))
            line.append(uci)
            self.stats["pv moves checked"] += 1

    def wait_for(self, pattern, timeout, allow_error=False,
                 allow_resign=False):
        """Read until a line matches; fail on a move, resign or EOF.

        With allow_resign a resignation ends the wait (result None)."""
        rx = re.compile(pattern)
        end = time.time() + timeout
        while True:
            line = self.engine.line(max(0.1, end - time.time()))
            if line is None:
                raise Failure("engine ended while waiting for %r" % pattern)
            last = self._handle(line, allow_error)
            if rx.search(last):
                return last
            if last == "resign" and allow_resign:
                self.resigned = True
                return None
            if last.startswith("move ") or last == "resign":
                raise Failure("unexpected %r while waiting for %r"
                              % (last, pattern))

    def barrier(self):
        """Make sure every earlier line was taken without complaint.

        The engine answers any variant but "normal" with one line and does
        nothing else, so that line marks the point the engine has reached."""
        self.engine.send("variant referee-sync")
        self.wait_for(r"^unknown variant", HANG_GUARD)

    # -- the game

    def legal_now(self):
        return self.ref.legal(self.moves)

    def record(self, uci, who):
        """Append a checked legal move to the game and note what it was."""
        self.boards.append(dict(self.board.sq))
        kinds = self.board.play(uci)
        self.moves.append(uci)
        if self.ref.in_check(self.moves):
            kinds.append("check" if self.legal_now() else "mate")
        for kind in kinds:
            self.seen.add("%s: %s" % (who, kind))

    def pop(self):
        self.board.sq = self.boards.pop()
        return self.moves.pop()

    def send_move(self, uci):
        if uci not in self.legal_now():
            raise Failure("scenario bug: %s is not legal after %s"
                          % (uci, " ".join(self.moves)))
        self.engine.send(uci)
        self.record(uci, "force mode" if self.forced else "opponent")

    def force(self, *movetexts):
        self.engine.send("force")
        self.forced = True
        self.engine_colour = None
        for text in movetexts:
            for uci in text.split():
                self.send_move(uci)
        self.barrier()

    def engine_move(self, timeout=None):
        """Wait for the engine's move, check it and play it."""
        timeout = timeout or self.args.move_timeout
        self.pv_root = list(self.moves)
        end = time.time() + timeout
        try:
            while True:
                line = self.engine.line(max(0.1, end - time.time()))
                if line is None:
                    raise Failure("engine ended without a move")
                last = self._handle(line)
                if last.startswith("move "):
                    break
                if last == "resign":
                    self.resigned = True
                    return None
                if last in (COMMENT + "computer mates",
                            COMMENT + "game is a draw"):
                    self.announced = last[len(COMMENT):]
                    return None
        finally:
            self._flush_pv()
            self.pv_root = None
        if not STRICT_MOVE.match(last):
            raise Failure("move not in coordinate notation: %r" % last)
        text = last[5:]
        legal = self.legal_now()
        uci = text_to_uci(text, self.moves, legal)
        if uci is None:
            raise Failure("illegal engine move %r after %s" %
                          (text, " ".join(self.moves) or "the start"))
        if len(uci) == 5 and not re.search(r"[qrbn]$", text.strip()):
            raise Failure("promotion %r names no piece" % text)
        self.record(uci, "engine")
        self.stats["engine moves"] += 1
        return uci

    def go(self):
        self.engine.send("go")
        self.forced = False
        self.engine_colour = side_to_move(self.moves)
        return self.engine_move()

    def play(self, uci):
        """Our move outside force mode; returns the engine's answer."""
        self.send_move(uci)
        if self.forced or self.engine_colour != side_to_move(self.moves):
            return None
        return self.engine_move()

    def undo(self, n=None):
        """Take back n moves (one by default) and check what was said."""
        self.engine.send("undo" if n is None else "undo %d" % n)
        count = 1 if n is None else min(n, len(self.moves))
        for _ in range(count):
            line = self.wait_for(r"^Undoing move", HANG_GUARD)
            uci = self.pop()
            k = len(self.moves)
            m = re.match(r"^Undoing move (\d+)\.(\.\.)?(.*)$", line)
            number, black = int(m.group(1)), m.group(2) is not None
            if number != k // 2 + 1 or black != (k % 2 == 1):
                raise Failure("%r for the move %s (ply %d)" % (line, uci, k))
            shown = m.group(3).strip()
            squares = shown.replace("-", "")
            castle = {"0-0": "g", "0-0-0": "c"}.get(shown)
            if castle:
                if uci[0] != "e" or uci[2] != castle:
                    raise Failure("%r for the move %s" % (line, uci))
            elif squares[:4] != uci[:4]:
                raise Failure("%r for the move %s" % (line, uci))
        self.barrier()

    def reset(self):
        """Back to the start position, in force mode."""
        self.force()
        if self.moves:
            self.undo(len(self.moves))

    def expect_mated_by_go(self):
        self.engine.send("go")
        self.forced = False
        self.engine_colour = side_to_move(self.moves)
        self.expect_mated()

    def expect_error(self, text):
        """A bad move must be refused, and nothing else may change."""
        self.engine.send(text)
        self.wait_for(r"^ERROR: illegal move", HANG_GUARD, allow_error=True)
        self.barrier()

    def draw(self, accept):
        self.engine.send("draw")
        if accept:
            self.wait_for(r"^offer draw$", HANG_GUARD)
        else:
            self.wait_for(r"^draw offer declined!$", HANG_GUARD)
            self.wait_for(r"^Vornesk is still optimistic", HANG_GUARD)
            self.wait_for(r"^to win!$", HANG_GUARD)
        self.barrier()

    def expect_mated(self):
        """The engine is to move and has none: it must say so, not move."""
        if self.legal_now():
            raise Failure("scenario bug: the engine still has moves")
        if self.ref.in_check(self.moves):
            self.wait_for(r"^# \[Vornesk\] Mate$", self.args.move_timeout)
            self.wait_for(r"^# computer mates$", HANG_GUARD)
        else:
            self.wait_for(r"^# \[Vornesk\] Stalemate$",
                          self.args.move_timeout)
            self.wait_for(r"^# game is a draw$", HANG_GUARD)
        # A lost engine that had seen the mate coming resigns now as well
        # and leaves; otherwise it must wait quietly.
        self.engine.send("variant referee-sync")
        self.wait_for(r"^unknown variant", HANG_GUARD, allow_resign=True)

    def check_mate_given(self):
        if self.legal_now() or not self.ref.in_check(self.moves):
            raise Failure("engine move %s does not mate" % self.moves[-1])

    def close(self):
        self.ref.close()
        try:
            if not self.resigned:
                self.engine.finish()
            else:
                code = self.engine.proc.wait(timeout=60)
                if code != 0:
                    raise Failure("engine ended with status %d after "
                                  "resigning" % code)
        finally:
            self.engine.kill()
            shutil.rmtree(self.workdir, ignore_errors=True)


def start(s, depth=3):
    s.engine.send("xboard")
    s.engine.send("protover 2")
    s.wait_for(r"^feature done=1", 20)
    s.engine.send("new")
    s.engine.send("sd %d" % depth)
    s.wait_for(r"^depth set to %d" % depth, 20)
    s.engine_colour = "b"


# ---------------------------------------------------------------- scenarios
# Each takes a fresh Session that start() has set up: engine Black, White
# to move, shallow fixed-depth searches.

def castling_force_mode(s):
    """Both colours castle on both wings in force mode; the rooks must
    stand on their new squares, also after castling is taken back."""
    s.force("e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 g8f6")
    s.force("f1e1 e8g8 e1e2 f8e8")      # rooks from f1 / f8 move on
    s.go()                               # engine as White
    s.force()
    s.undo()                             # its move
    s.undo(4)                            # both rook moves and O-O ...
    s.force("f1e1 e8g8 e1f1 f8e8")       # ... and again
    s.go()
    s.reset()
    s.force("d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1 e8c8")
    s.force("d1e1 d8e8 e1d1")            # the rooks from d1 / d8 move
    s.go()                               # engine as Black


def moves_from_e8(s):
    """In force mode Black's rook and queen move from e8 to g8 and c8,
    the squares of castling; they are no castling, with the king on h8."""
    s.force("e2e4 e7e5 g1f3 g8f6 f1c4 f8e7 e1g1 e8g8 d2d3 f8e8 c2c3 g8h8",
            "h2h3 e8g8")                 # the rook, e8 to g8
    s.force("d1e2 d8e8 e2d1 d7d6 d1e2 c8d7 e2d1",
            "e8c8")                      # the queen, e8 to c8
    s.go()                               # engine White plays on


def castling_in_play(s):
    """Outside force mode the opponent castles on both wings as White
    (engine Black) and as Black (engine White); the rooks then move."""
    s.force("e2e4 e7e5 g1f3 b8c6 f1c4")
    s.go()                                   # engine Black
    play_castling(s, "e1g1", "f1e1")
    s.reset()
    s.force("d2d4 d7d5 c1f4 c8f5 b1c3 b8c6 d1d2 d8d7")
    s.go()                                   # engine White
    play_castling(s, "e8c8", "d8e8")
    s.reset()
    s.force("d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2")
    s.go()                                   # engine Black
    play_castling(s, "e1c1", "d1e1")
    s.reset()
    s.force("e2e4 e7e5 g1f3 g8f6 f1c4 f8c5")
    s.go()                                   # engine White
    play_castling(s, "e8g8", "f8e8")


def play_castling(s, castle, rook_move):
    for uci in (castle, rook_move):
        if uci not in s.legal_now():
            raise Failure("the engine's reply %s leaves no %s"
                          % (s.moves[-1], uci))
        if s.play(uci) is None:
            raise Failure("the engine gave no move after %s" % uci)


def en_passant(s):
    """En passant by both colours; the taken pawn must be gone, and back
    after undo."""
    # White takes d5 on d6; the bishop then runs through d5 and e6.
    s.force("e2e4 a7a6 e4e5 d7d5 e5d6 e7d6 f1c4 g8f6 c4f7")
    s.go()                                  # engine Black, in check
    s.force()
    s.undo(6)                               # back to before exd6 e.p.
    s.force("e5d6 c7d6 f1c4 g8f6 c4f7")     # the same with ...cxd6
    s.go()
    s.reset()
    # Black takes d4 on d3; the queen then lands on the emptied d4.
    s.force("a2a3 e7e5 a3a4 e5e4 d2d4 e4d3 d1d3 g8f6 d3d4")
    s.go()
    # And the engine itself: White's c-pawn steps past its pawn on d4.
    s.reset()
    s.force("e2e3 d7d5 e3e4 d5d4 c2c4")
    ep = "d4c3"
    if ep not in s.legal_now():
        raise Failure("scenario bug: no en passant")
    answer = s.go()
    s.force()
    if answer != ep:
        # Its choice; but the capture must be playable for it.
        s.undo()
        s.force(ep)
    s.force("b2c3 d8d2")                    # only with c3 empty is ...
    s.go()                                  # ... Qd2 check possible


def underpromotion(s):
    """Knight, rook and bishop promotions by the opponent, each followed by
    a move only that piece can make; the engine then plays on."""
    # White takes on a8 and becomes a knight, which then gives check.
    s.force("e2e4 d7d5 e4d5 c7c6 d5c6 g8f6 c6b7 b8d7 b7a8n e7e6 a8c7")
    s.go()                                  # engine Black, must evade
    s.force()
    s.undo(4)                               # back to before the promotion
    s.force("b7a8r e7e6 a8b8")              # now a rook, sliding to b8
    s.go()
    s.reset()
    # Black's pawn takes on g1 and becomes a bishop, which then takes f2.
    s.force("a2a3 g7g5 a3a4 g5g4 a4a5 g4g3 a5a6 g3h2 a6b7 h2g1b")
    s.go()                                  # engine White plays on
    s.force()
    s.undo()
    s.force("b1c3 g1f2")
    s.go()                                  # in check from the bishop
    # The engine promotes itself: Black's pawn takes on g1 again.
    s.reset()
    s.force("a2a3 g7g5 a3a4 g5g4 a4a5 g4g3 a5a6 g3h2 b2b3")
    answer = s.go()                         # engine Black
    if len(answer) != 5:
        raise Failure("engine did not promote: %s" % answer)
    s.play(s.ref.best(s.moves, 2))          # and answers our move
    # Outside force mode: the engine (Black) cannot stop the b-pawn, which
    # becomes a knight that then jumps.
    s.reset()
    s.force("e2e4 d7d5 e4d5 c7c6 d5c6 c8f5 c6b7")
    s.go()
    promos = sorted(m for m in s.legal_now()
                    if m.startswith("b7") and m.endswith("n"))
    if not promos:
        raise Failure("scenario bug: the pawn on b7 cannot promote")
    # Where the engine cannot take the knight at once, if there is a square
    # like that; otherwise its jump has to be left out.
    safe = [m for m in promos
            if not any(r[2:4] == m[2:4] for r in s.ref.legal(s.moves + [m]))]
    pick = (safe or promos)[0]
    s.play(pick)
    square = pick[2:4]
    if s.board.sq.get(square) == "N":
        jumps = sorted(m for m in s.legal_now() if m.startswith(square))
        if jumps:
            s.play(jumps[0])


def checks_and_mates(s):
    """The engine mates in one, is mated, and answers checks."""
    s.force("f2f3 e7e5 g2g4")
    s.go()                                  # engine Black: Qh4 mates
    s.check_mate_given()
    s.force()
    s.undo()
    s.force("d8h4")
    s.expect_mated_by_go()                  # engine White is mated
    s.reset()
    # Scholar's mate, given to the engine.
    s.force("e2e4 e7e5 d1h5 b8c6 f1c4 g8f6 h5f7")
    s.expect_mated_by_go()


def draw_offers(s):
    """A draw offer is declined in a level game and accepted when the
    engine stands a queen down; neither offer makes it move."""
    s.play("e2e4")
    s.draw(accept=False)
    s.play(s.ref.best(s.moves, 2))
    s.reset()
    s.force("e2e4 e7e5 g1f3 d8h4 f3h4")
    s.go()                                  # engine Black, a queen down
    s.draw(accept=True)


def undo_in_play(s):
    """"undo 2" in play takes back a move pair; the engine then answers
    the new move from the shortened game."""
    s.play("e2e4")
    s.play("g1f3")
    s.undo(2)
    s.play("d2d4")
    s.play("c2c4")
    s.expect_error("e2e5")                  # refused, nothing changes
    s.play(s.ref.best(s.moves, 2))


def free_game(s, engine_white, seed_plan):
    """A whole game against stockfish that reaches for underpromotion, en
    passant and castling whenever they are legal."""
    cycle = ["n", "r", "b"]
    if engine_white:
        s.force()
        s.go()
    plies = 0
    while plies < s.args.max_plies:
        legal = s.legal_now()
        if not legal:
            return
        pick = None
        promos = sorted(m for m in legal if len(m) == 5 and m[4] != "q")
        if promos:
            want = cycle[plies % 3]
            pick = next((m for m in promos if m[4] == want), promos[0])
        for m in seed_plan:
            if pick is None and m in legal:
                pick = m
        if pick is None:
            eps = [m for m in legal if s.board.is_en_passant(m)]
            pick = eps[0] if eps else s.ref.best(s.moves, 6)
        s.send_move(pick)
        plies += 1
        if not s.legal_now():
            s.expect_mated()
            return
        answer = s.engine_move()
        if answer is None:
            if s.resigned:
                return
            raise Failure("engine announced %r with moves left"
                          % s.announced)
        plies += 1


SCENARIOS = [
    ("castling in force mode", castling_force_mode),
    ("castling in play", castling_in_play),
    ("moves from e8 in force mode", moves_from_e8),
    ("en passant", en_passant),
    ("underpromotion", underpromotion),
    ("checks and mates", checks_and_mates),
    ("draw offers", draw_offers),
    ("undo in play", undo_in_play),
    ("free game, engine Black", lambda s: free_game(
        s, False, ["b1c3", "d2d4", "c1f4", "d1d2", "e1c1"])),
    ("free game, engine White", lambda s: free_game(
        s, True, ["g8f6", "g7g6", "f8g7", "e8g8"])),
]


def run(args, name, body):
    s = Session(args, name)
    t0 = time.time()
    error = None
    try:
        start(s, args.depth)
        body(s)
    except Failure as exc:
        error = str(exc)
    except Exception as exc:  # a client fault fails its scenario, loudly
        error = "client error: %r" % exc
    try:
        s.close()
    except Failure as exc:
        error = error or str(exc)
    info = "%d plies, %d engine moves, %d PV moves checked, %.1f s" % (
        len(s.moves), s.stats["engine moves"], s.stats["pv moves checked"],
        time.time() - t0)
    if s.resigned:
        info += ", engine resigned"
    return error, info, s.transcript, s.seen


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("engine", help="engine command (a path, maybe with "
                    "arguments)")
    ap.add_argument("--depth", type=int, default=4)
    ap.add_argument("--move-timeout", type=float, default=60)
    ap.add_argument("--max-plies", type=int, default=160)
    ap.add_argument("--only", help="run the scenarios whose name has this")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--transcript", type=int, default=40,
                    help="lines of the exchange shown for a failure")
    args = ap.parse_args()
    args.engine = shlex.split(args.engine)
    if os.path.exists(args.engine[0]):
        args.engine[0] = os.path.abspath(args.engine[0])

    missing = [p for p in (args.engine[0], STOCKFISH)
               if not os.access(p, os.X_OK)]
    chosen = [(n, b) for n, b in SCENARIOS
              if not args.only or args.only in n]
    if missing:
        print("missing: %s -- run scripts/install-deps.sh (as root) and "
              "build the engine" % ", ".join(missing))
        print("0 passed, %d failed" % len(chosen))
        return 1

    results = {}
    todo = list(chosen)
    lock = threading.Lock()

    def worker():
        while True:
            with lock:
                if not todo:
                    return
                name, body = todo.pop(0)
            results[name] = run(args, name, body)

    threads = [threading.Thread(target=worker)
               for _ in range(max(1, min(args.jobs, len(chosen))))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    failed = 0
    seen = set()
    for name, _ in chosen:
        error, info, transcript, shown = results[name]
        seen |= shown
        print("%-28s %s (%s)" % (name, "ok" if error is None else "FAILED",
                                 info))
        if error is not None:
            failed += 1
            print("    " + error)
            for line in (transcript[-args.transcript:]
                         if args.transcript > 0 else []):
                print("      " + line)
    # What the games went through, for whoever changes the scenarios.
    for who in ("opponent", "force mode", "engine"):
        kinds = sorted(k.split(": ", 1)[1] for k in seen
                       if k.startswith(who + ":"))
        print("%s moves: %s" % (who, ", ".join(kinds) or "-"))
    print("%d passed, %d failed" % (len(chosen) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
