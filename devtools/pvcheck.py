#!/usr/bin/env python3
"""Searches random endgame positions with the engine and checks that every
"info ... pv" line it sends, and its "bestmove", holds only moves that are
legal in turn from the searched position. Stockfish is the judge of the
rules ("go perft 1" lists the legal moves of a position).

Prints each line that fails (position, depth, line, the first move that is
not legal) and a count at the end; status 1 when any failed.

    python3 devtools/pvcheck.py                       # 200 positions, depths 3 to 8
    python3 devtools/pvcheck.py --count 1000 --seed 7 --engine build/Zandrel
    python3 devtools/pvcheck.py --fresh               # a new engine for every search
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Uci:
    """A UCI process read line by line; each wait is bounded by the process's end."""

    def __init__(self, command, cwd):
        self.proc = subprocess.Popen([command], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1, cwd=cwd)

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def until(self, test):
        lines = []
        for line in self.proc.stdout:
            line = line.rstrip("\n")
            lines.append(line)
            if test(line):
                return lines
        raise RuntimeError("engine ended early: " + " | ".join(lines[-5:]))

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()


class Judge:
    """Stockfish: the legal moves of a position, checkers of the side to move."""

    def __init__(self, command, cwd):
        self.uci = Uci(command, cwd)
        self.uci.send("uci")
        self.uci.until(lambda l: l == "uciok")
        self.cache = {}

    def legal_moves(self, fen, moves):
        key = (fen, tuple(moves))
        if key not in self.cache:
            self.uci.send(f"position fen {fen}" + (" moves " + " ".join(moves) if moves else ""))
            self.uci.send("go perft 1")
            lines = self.uci.until(lambda l: l.startswith("Nodes searched"))
            self.cache[key] = {l.split(":")[0] for l in lines if ":" in l and not l.startswith("Nodes")}
        return self.cache[key]

    def checkers(self, fen):
        self.uci.send(f"position fen {fen}")
        self.uci.send("d")
        lines = self.uci.until(lambda l: l.startswith("Checkers:"))
        return lines[-1].split(":", 1)[1].split()

    def first_illegal(self, fen, line):
        """The index of the first move of line that is not legal in turn, or None."""
        for i, move in enumerate(line):
            if move not in self.legal_moves(fen, line[:i]):
                return i
        return None


PIECES = "QRRBBNNPPPPPPPP"


def random_fen(rng, judge):
    """A playable endgame position: two kings and two to six other men."""
    while True:
        board = [[None] * 8 for _ in range(8)]
        free = [(r, f) for r in range(8) for f in range(8)]
        rng.shuffle(free)
        men = ["K", "k"] + [rng.choice(PIECES) if rng.random() < 0.5 else rng.choice(PIECES).lower()
                            for _ in range(rng.randint(2, 6))]
        ok = True
        for man in men:
            while free:
                r, f = free.pop()
                if man in "Pp" and r in (0, 7):
                    continue
                board[r][f] = man
                break
            else:
                ok = False
        if not ok:
            continue
        rows = []
        for r in range(7, -1, -1):
            row, empty = "", 0
            for f in range(8):
                if board[r][f] is None:
                    empty += 1
                else:
                    row += (str(empty) if empty else "") + board[r][f]
                    empty = 0
            rows.append(row + (str(empty) if empty else ""))
        side = rng.choice("wb")
        fen = "/".join(rows) + f" {side} - - 0 40"
        other = "/".join(rows) + f" {'b' if side == 'w' else 'w'} - - 0 40"
        # The side not to move may not stand in check, the side to move needs a move.
        if judge.checkers(other) or not judge.legal_moves(fen, []):
            continue
        return fen


def search(engine, fen, depth):
    engine.send(f"position fen {fen}")
    engine.send(f"go depth {depth}")
    lines = engine.until(lambda l: l.startswith("bestmove") or l.endswith(" string empty pv"))
    if lines[-1].endswith(" string empty pv"):
        lines += engine.until(lambda l: l.startswith("bestmove"))
    return lines


def pv_of(line):
    words = line.split()
    if words[0] == "bestmove":
        return words[1:2] if words[1] != "0000" else []
    if words[0] != "info" or "pv" not in words:
        return None
    return words[words.index("pv") + 1:]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", default=os.path.join(ROOT, "build", "Zandrel"))
    parser.add_argument("--judge", default="/usr/games/stockfish")
    parser.add_argument("--count", type=int, default=200, help="positions")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--min-depth", type=int, default=3)
    parser.add_argument("--max-depth", type=int, default=8)
    parser.add_argument("--fresh", action="store_true", help="start a new engine for every search")
    parser.add_argument("--fen", action="append", default=[], help="search this position (again and again)")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    with tempfile.TemporaryDirectory() as work:  # the engine's log files go here
        judge = Judge(args.judge, work)
        engine = None
        bad = lines_seen = 0
        for n in range(args.count):
            fen = args.fen[n % len(args.fen)] if args.fen else random_fen(rng, judge)
            depth = rng.randint(args.min_depth, args.max_depth)
            if engine is None or args.fresh:
                if engine is not None:
                    engine.close()
                engine = Uci(os.path.abspath(args.engine), work)
                engine.send("uci")
                engine.until(lambda l: l == "uciok")
            for line in search(engine, fen, depth):
                pv = pv_of(line)
                if pv is None:
                    continue
                lines_seen += 1
                i = judge.first_illegal(fen, pv)
                if i is not None:
                    bad += 1
                    print(f"{fen} | depth {depth} | {line} | not legal: {pv[i]} (move {i + 1})", flush=True)
        if engine is not None:
            engine.close()
        judge.uci.close()
    print(f"{args.count} searches, {lines_seen} lines with moves checked, {bad} with a move not legal in turn")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
