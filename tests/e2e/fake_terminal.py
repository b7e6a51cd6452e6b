#!/usr/bin/env python3
"""A terminal of our own for the end-to-end tests: runs a program in a pseudo-terminal,
answers (or ignores) its cursor position request as a UTF-8 or a single-byte terminal
would, plays a script of keys with exact pauses, and keeps every byte the program wrote.

  fake_terminal.py --answer utf8|single|none --out FILE [--env NAME=VALUE]... \
      [--unset NAME]... [--step ACTION]... -- PROGRAM [ARG...]

ACTION is one of
  wait:TEXT    wait (up to 5 s) until the output holds TEXT (UTF-8 or raw bytes alike)
  send:BYTES   type BYTES; Python escapes are understood (\\x1b, \\r, \\x82)
  sleep:MS     let MS milliseconds pass, reading all the while

FILE gets every byte the program wrote; FILE.flat the same with cursor-forward moves
turned into blanks and every other control sequence left out, so that a text the
presenter drew with skipped cells or colour changes in it reads as one string.
Prints "exit STATUS" (or "exit timeout") and "first-frame-ms N": the milliseconds from
the start to the first frame (the screen clear that starts it).
"""

import argparse
import fcntl
import os
import re
import select
import struct
import subprocess
import sys
import termios
import time

ANSWERS = {"utf8": b"\x1b[7;2R", "single": b"\x1b[7;3R", "none": None}
REQUEST = b"\x1b[6n"
FIRST_FRAME = b"\x1b[2J"
FORWARD = re.compile(rb"\x1b\[([0-9]*)C")
SEQUENCE = re.compile(rb"\x1b(\[[0-9;?]*[ -/]*[@-~]|[78])")


def flat(output):
    """The output as text: cursor-forward as blanks, other sequences dropped."""
    spaced = FORWARD.sub(lambda m: b" " * int(m.group(1) or b"1"), output)
    return SEQUENCE.sub(b"", spaced)


class Session:
    """The program on the slave side of a pty; the master is our terminal."""

    def __init__(self, argv, env, answer):
        self.master, slave = os.openpty()
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.started = time.monotonic()
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env,
                                     preexec_fn=controlling_terminal, close_fds=True)
        os.close(slave)
        self.answer = answer
        self.answered = False
        self.output = b""
        self.first_frame_ms = None

    def pump(self, seconds):
        """Reads what the program writes for up to `seconds`, answering the request."""
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.master], [], [], left)
            if not ready:
                return
            try:
                data = os.read(self.master, 65536)
            except OSError:
                data = b""
            if not data:
                time.sleep(min(left, 0.01))  # the program has ended; nothing more comes
                return
            self.output += data
            if self.first_frame_ms is None and FIRST_FRAME in self.output:
                self.first_frame_ms = (time.monotonic() - self.started) * 1000
            if self.answer and not self.answered and REQUEST in self.output:
                os.write(self.master, self.answer)
                self.answered = True

    def wait_for(self, text, seconds=5.0):
        end = time.monotonic() + seconds
        while text not in flat(self.output) and time.monotonic() < end:
            self.pump(0.02)
        return text in flat(self.output)

    def finish(self, seconds=10.0):
        end = time.monotonic() + seconds
        while self.proc.poll() is None and time.monotonic() < end:
            self.pump(0.02)
        self.pump(0.05)
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
            return None
        return self.proc.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--answer", choices=sorted(ANSWERS), required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--unset", action="append", default=[])
    parser.add_argument("--step", action="append", default=[])
    parser.add_argument("argv", nargs="+")
    args = parser.parse_args()

    env = dict(os.environ)
    for name in args.unset:
        env.pop(name, None)
    for pair in args.env:
        name, _, value = pair.partition("=")
        env[name] = value

    session = Session(args.argv, env, ANSWERS[args.answer])
    ok = True
    for step in args.step:
        action, _, value = step.partition(":")
        if action == "wait":
            if not session.wait_for(value.encode("utf-8")) and not session.wait_for(
                    value.encode("latin-1", "replace"), 0):
                print("did not show: " + value)
                ok = False
                break
        elif action == "send":
            data = value.encode("latin-1").decode("unicode_escape").encode("latin-1")
            try:
                os.write(session.master, data)
            except OSError:
                pass  # the program has ended and closed its terminal
        elif action == "sleep":
            session.pump(int(value) / 1000.0)
        else:
            sys.exit("unknown step: " + step)
    status = session.finish()
    with open(args.out, "wb") as out:
        out.write(session.output)
    with open(args.out + ".flat", "wb") as out:
        out.write(flat(session.output))
    print("exit " + ("timeout" if status is None else str(status)))
    if session.first_frame_ms is not None:
        print("first-frame-ms %d" % session.first_frame_ms)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
