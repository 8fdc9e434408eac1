#!/usr/bin/env python3
"""Nodes per second of the engine beside another UCI engine, in one run.

For each signature position (read from tests/support/Signature.h) each engine
gets "position fen ...", "go infinite", and after a fixed time "stop"; the
nodes and time of its last "info" line that carries both give its speed. The
engines take turns position by position, one process at a time, so that both
see the same machine. Prints one line per position and the overall ratio.

    python3 bench/enginespeed.py                      # build/Zandrel vs ethereal-chess, 5 s each
    python3 bench/enginespeed.py --seconds 10 --other /usr/games/stockfish
"""

import argparse
import os
import re
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
POSITION_ROW = re.compile(r'\{"([^"]+)",\s*"([^"]+)",\s*\d+\}')


def signature_positions():
    with open(os.path.join(ROOT, "tests", "support", "Signature.h"), encoding="utf-8") as f:
        return POSITION_ROW.findall(f.read())


class Engine:
    """One engine process; a thread keeps its output read."""

    def __init__(self, command, options):
        self.proc = subprocess.Popen([command], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1,
                                     cwd=os.environ.get("TMPDIR", "/tmp"))
        self.lines = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        self.send("uci")
        self.wait_for("uciok", 30)
        for name, value in options:
            self.send(f"setoption name {name} value {value}")
        self.send("isready")
        self.wait_for("readyok", 30)

    def _read(self):
        for line in self.proc.stdout:
            with self.cond:
                self.lines.append(line.strip())
                self.cond.notify_all()
        with self.cond:
            self.lines.append(None)
            self.cond.notify_all()

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def wait_for(self, prefix, timeout, first=0):
        """Index of the first output line from `first` on that starts with prefix."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for i in range(first, len(self.lines)):
                    if self.lines[i] is None:
                        raise RuntimeError("engine ended before " + prefix)
                    if self.lines[i].startswith(prefix):
                        return i
                first = len(self.lines)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError("no " + prefix + " in time")
                self.cond.wait(left)

    def search(self, fen, seconds):
        """Nodes and milliseconds of the last info line of one timed search."""
        self.send("ucinewgame")
        self.send("isready")
        self.wait_for("readyok", 30)
        with self.cond:
            first = len(self.lines)
        self.send("position fen " + fen)
        self.send("go infinite")
        time.sleep(seconds)
        self.send("stop")
        last = self.wait_for("bestmove", 60, first)
        nodes = ms = None
        for line in self.lines[first:last]:
            words = line.split()
            if words[:1] == ["info"] and "nodes" in words and "time" in words:
                nodes = int(words[words.index("nodes") + 1])
                ms = int(words[words.index("time") + 1])
        return nodes, ms

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(10)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--engine", default=os.path.join(ROOT, "build", "Zandrel"))
    ap.add_argument("--other", default="/usr/games/ethereal-chess")
    ap.add_argument("--seconds", type=float, default=5.0, help="search time per position and engine")
    ap.add_argument("--other-hash", type=int, default=8,
                    help="the other engine's Hash in MB (8 matches the engine's default table)")
    args = ap.parse_args()

    positions = signature_positions()
    if len(positions) < 8:
        sys.exit("enginespeed: fewer than eight positions found in tests/support/Signature.h")
    ours = Engine(args.engine, [])
    theirs = Engine(args.other, [("Threads", 1), ("Hash", args.other_hash)])
    name_a, name_b = os.path.basename(args.engine), os.path.basename(args.other)
    print(f"{'position':15} {name_a + ' nodes':>14} {'ms':>6} {'nps':>9}   {name_b + ' nodes':>20} {'ms':>6} {'nps':>9}   ratio")
    totals = [0, 0, 0, 0]
    product, counted = 1.0, 0
    try:
        for name, fen in positions:
            na, ta = ours.search(fen, args.seconds)
            nb, tb = theirs.search(fen, args.seconds)
            if not (na and ta and nb and tb):
                print(f"{name:15} no usable info line ({na}, {ta}, {nb}, {tb})")
                continue
            ra, rb = na * 1000 // ta, nb * 1000 // tb
            print(f"{name:15} {na:14} {ta:6} {ra:9}   {nb:20} {tb:6} {rb:9}   {ra / rb:5.2f}")
            totals = [totals[0] + na, totals[1] + ta, totals[2] + nb, totals[3] + tb]
            product *= ra / rb
            counted += 1
    finally:
        ours.close()
        theirs.close()
    if counted:
        ra, rb = totals[0] * 1000 // totals[1], totals[2] * 1000 // totals[3]
        print(f"{'all':15} {totals[0]:14} {totals[1]:6} {ra:9}   {totals[2]:20} {totals[3]:6} {rb:9}   {ra / rb:5.2f}")
        print(f"geometric mean of the ratios over {counted} positions: {product ** (1 / counted):.2f}")


if __name__ == "__main__":
    main()
