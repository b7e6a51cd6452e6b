#!/usr/bin/env python3
"""Drives the built GRINCONF in a pseudo-terminal for the count benchmark.

  ptydrive.py count GRINCONF DIR LINES   Enter on item 6 until row 20 shows LINES; prints
                                         "<seconds> <peak RSS KiB>"
  ptydrive.py f10 GRINCONF DIR LINES     F10 while the running count shows; prints
                                         "<seconds from F10 to exit> <1 if mid-count else 0>"
  ptydrive.py wc FILE                    prints the seconds `wc -l FILE` takes

DIR holds a GRINV101.CFG naming the database. The screen is followed by a small model of
the terminal that knows the cursor moves, erases and colour changes the editor sends.
"""

import os
import pty
import re
import select
import struct
import subprocess
import sys
import termios
import fcntl
import time

ROWS, COLS = 25, 80
UP = b"\x1b[A"
ENTER = b"\r"
F10 = b"\x1b[21~"
CSI = re.compile(rb"\x1b\[([0-9;?]*)([@-~])")


class Screen:
    """The characters of an 80x25 terminal, fed the bytes the program writes."""

    def __init__(self):
        self.cells = [bytearray(b" " * COLS) for _ in range(ROWS)]
        self.row, self.col = 1, 1
        self.pending = b""

    def feed(self, data):
        data = self.pending + data
        self.pending = b""
        i, n = 0, len(data)
        while i < n:
            b = data[i]
            if b == 0x1B:
                m = CSI.match(data, i)
                if m is None:
                    if n - i < 16:  # an escape cut by the read: wait for the rest
                        self.pending = data[i:]
                        return
                    i += 1
                    continue
                self.control(m.group(1), m.group(2))
                i = m.end()
            elif b == 0x0D:
                self.col = 1
                i += 1
            elif b == 0x0A:
                self.row = min(self.row + 1, ROWS)
                i += 1
            elif b < 0x20:
                i += 1
            else:
                if 1 <= self.row <= ROWS and 1 <= self.col <= COLS:
                    self.cells[self.row - 1][self.col - 1] = b
                self.col = min(self.col + 1, COLS)
                i += 1

    def control(self, params, final):
        nums = [int(p) for p in params.split(b";") if p.isdigit()]
        if final == b"H":
            self.row = nums[0] if nums else 1
            self.col = nums[1] if len(nums) > 1 else 1
        elif final == b"C":
            self.col = min(self.col + (nums[0] if nums else 1), COLS)
        elif final == b"J" and nums == [2]:
            for row in self.cells:
                row[:] = b" " * COLS

    def text(self, row, col, length):
        return bytes(self.cells[row - 1][col - 1 : col - 1 + length]).decode("latin-1")


class Editor:
    """GRINCONF running in a pseudo-terminal of 80x25 in DIR."""

    def __init__(self, program, folder):
        self.screen = Screen()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
            os.chdir(folder)
            env = {"TERM": "xterm", "LANG": "C", "LC_ALL": "C", "PATH": "/usr/bin:/bin"}
            os.execve(program, [program], env)
        self.closed = False

    def pump(self, timeout):
        """Reads what the program wrote within the timeout; False once it has closed."""
        if self.closed:
            return False
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if ready:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                data = b""
            if not data:
                self.closed = True
                return False
            self.screen.feed(data)
        return True

    def wait_for(self, condition, limit=30.0):
        deadline = time.monotonic() + limit
        while not condition():
            if time.monotonic() > deadline or not self.pump(0.05):
                raise SystemExit("ptydrive: the screen never showed what was waited for")

    def send(self, keys):
        os.write(self.fd, keys)

    def peak_memory(self):
        """The program's peak resident memory so far, in KiB (the forked driver's own memory
        before the exec is not in it, unlike the rusage of the child)."""
        with open("/proc/%d/status" % self.pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        raise SystemExit("ptydrive: no VmHWM for the editor")

    def finish(self):
        """Reads until the program has gone."""
        while self.pump(1.0):
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)

    def row_starts(self, row, text):
        return self.screen.text(row, 1, len(text)) == text

    def open_item_6(self):
        self.wait_for(lambda: self.row_starts(24, "HELP: Define"))
        self.send(UP)
        self.wait_for(lambda: self.row_starts(24, "HELP: Select this after"))

    def count_shown(self):
        """The running count on row 20 from column 18, or None."""
        field = self.screen.text(20, 18, 15).strip()
        return int(field) if field.isdigit() else None


def measure_count(program, folder, lines):
    editor = Editor(program, folder)
    editor.open_item_6()
    target = " %d " % lines
    start = time.monotonic()
    editor.send(ENTER)
    editor.wait_for(lambda: editor.screen.text(20, 18, len(target)) == target, 600)
    seconds = time.monotonic() - start
    peak = editor.peak_memory()
    editor.send(F10)
    editor.finish()
    return seconds, peak


def measure_f10(program, folder, lines):
    editor = Editor(program, folder)
    editor.open_item_6()
    before = editor.count_shown()
    editor.send(ENTER)
    editor.wait_for(lambda: editor.count_shown() not in (None, before), 600)
    mid_count = editor.count_shown() < lines
    start = time.monotonic()
    editor.send(F10)
    while editor.pump(1.0):
        pass
    seconds = time.monotonic() - start
    editor.finish()
    return seconds, 1 if mid_count else 0


def measure_wc(path):
    start = time.monotonic()
    subprocess.run(["wc", "-l", path], check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def main(argv):
    if len(argv) == 3 and argv[1] == "wc":
        print("%.6f" % measure_wc(argv[2]))
    elif len(argv) == 5 and argv[1] in ("count", "f10"):
        measure = measure_count if argv[1] == "count" else measure_f10
        first, second = measure(argv[2], argv[3], int(argv[4]))
        print("%.6f %d" % (first, second))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
