#!/usr/bin/env python3
"""A terminal of our own for the end-to-end tests: runs a program in a pseudo-terminal,
answers (or ignores) its cursor position request as a UTF-8 or a single-byte terminal
would, plays a script of keys with exact pauses, and keeps every byte the program wrote.

  fake_terminal.py --answer utf8|single|none --out FILE [--env NAME=VALUE]... \
      [--unset NAME]... [--answer-delay MS] [--answer-times N] [--answer-split MS] \
      [--signal-at-probe NUMBER] [--step ACTION]... -- PROGRAM [ARG...]

The answer goes out MS milliseconds after the request (--answer-delay), N times
(--answer-times), or a byte at a time MS milliseconds apart (--answer-split), as a slow
or a strange terminal would; --signal-at-probe sends the program a signal as soon as it
asks.

ACTION is one of
  wait:TEXT    wait (up to 5 s) until the output holds TEXT (UTF-8 or raw bytes alike)
  next:BYTES   wait (up to 5 s) until what the program wrote since the last send holds
               BYTES, escapes as for send (a cursor shown or hidden: \\x1b[?25h)
  send:BYTES   type BYTES; Python escapes are understood (\\x1b, \\r, \\x82)
  sleep:MS     let MS milliseconds pass, reading all the while (a key's bytes pulled apart)
  quiet:MS     read until the program has written nothing for MS milliseconds (up to 5 s)
  mark:        note how many bytes have come so far

FILE gets every byte the program wrote; FILE.flat the same with cursor-forward moves
turned into blanks and every other control sequence left out, so that a text the
presenter drew with skipped cells or colour changes in it reads as one string.
Prints "exit STATUS" (or "exit timeout"), "first-frame-ms N": the milliseconds from the
start to the first frame (the screen clear that starts it), "shown-ms N": from the
first frame to the program's end, and after a mark "since-mark N": the bytes written after it.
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

ANSWERS = {"utf8": b"\x1b[2;2R", "single": b"\x1b[2;3R", "none": None}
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

    def __init__(self, argv, env, answer, delay=0.0, times=1, split=0.0, signal_at_probe=0):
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
        self.delay, self.times, self.split = delay, times, split
        self.signal_at_probe = signal_at_probe
        self.due = []  # (when, bytes) of the answer still to type
        self.output = b""
        self.sent_at = 0  # the length of the output when the last key was typed
        self.first_frame_ms = None
        self.ended_ms = None

    def asked(self):
        """The request came: the answer is scheduled as the options say."""
        if self.signal_at_probe:
            os.kill(self.proc.pid, self.signal_at_probe)
        if not self.answer:
            return
        when = time.monotonic() + self.delay
        for _ in range(self.times):
            if self.split:
                for byte in self.answer:
                    self.due.append((when, bytes([byte])))
                    when += self.split
            else:
                self.due.append((when, self.answer))

    def type_due(self):
        while self.due and self.due[0][0] <= time.monotonic():
            try:
                os.write(self.master, self.due.pop(0)[1])
            except OSError:
                self.due = []

    def pump(self, seconds):
        """Reads what the program writes for up to `seconds`, answering the request."""
        end = time.monotonic() + seconds
        while True:
            self.type_due()
            left = end - time.monotonic()
            if left <= 0:
                return
            wait = min(left, max(0.0, self.due[0][0] - time.monotonic())) if self.due else left
            ready, _, _ = select.select([self.master], [], [], wait)
            if not ready:
                continue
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
            if not self.answered and REQUEST in self.output:
                self.answered = True
                self.asked()

    def wait_for(self, text, seconds=5.0):
        end = time.monotonic() + seconds
        while text not in flat(self.output) and time.monotonic() < end:
            self.pump(0.02)
        return text in flat(self.output)

    def wait_next(self, data, seconds=5.0):
        end = time.monotonic() + seconds
        while data not in self.output[self.sent_at:] and time.monotonic() < end:
            self.pump(0.02)
        return data in self.output[self.sent_at:]

    def quiet(self, seconds, most=5.0):
        end = time.monotonic() + most
        while time.monotonic() < end:
            before = len(self.output)
            self.pump(seconds)
            if len(self.output) == before:
                return

    def finish(self, seconds=10.0):
        end = time.monotonic() + seconds
        while self.proc.poll() is None and time.monotonic() < end:
            self.pump(0.02)
        if self.proc.poll() is not None and self.first_frame_ms is not None:
            self.ended_ms = (time.monotonic() - self.started) * 1000 - self.first_frame_ms
        self.pump(0.05)
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
            return None
        return self.proc.returncode


def escaped(value):
    """The bytes a step names, with Python escapes (\\x1b, \\r) understood."""
    return value.encode("latin-1").decode("unicode_escape").encode("latin-1")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--answer", choices=sorted(ANSWERS), required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--unset", action="append", default=[])
    parser.add_argument("--step", action="append", default=[])
    parser.add_argument("--answer-delay", type=int, default=0)
    parser.add_argument("--answer-times", type=int, default=1)
    parser.add_argument("--answer-split", type=int, default=0)
    parser.add_argument("--signal-at-probe", type=int, default=0)
    parser.add_argument("argv", nargs="+")
    args = parser.parse_args()

    env = dict(os.environ)
    for name in args.unset:
        env.pop(name, None)
    for pair in args.env:
        name, _, value = pair.partition("=")
        env[name] = value

    session = Session(args.argv, env, ANSWERS[args.answer], args.answer_delay / 1000.0,
                      args.answer_times, args.answer_split / 1000.0, args.signal_at_probe)
    ok = True
    mark = None
    for step in args.step:
        action, _, value = step.partition(":")
        if action == "wait":
            if not session.wait_for(value.encode("utf-8")) and not session.wait_for(
                    value.encode("latin-1", "replace"), 0):
                print("did not show: " + value)
                ok = False
                break
        elif action == "next":
            if not session.wait_next(escaped(value)):
                print("did not write: " + value)
                ok = False
                break
        elif action == "send":
            data = escaped(value)
            session.sent_at = len(session.output)
            try:
                os.write(session.master, data)
            except OSError:
                pass  # the program has ended and closed its terminal
        elif action == "sleep":
            session.pump(int(value) / 1000.0)
        elif action == "quiet":
            session.quiet(int(value) / 1000.0)
        elif action == "mark":
            mark = len(session.output)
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
    if session.ended_ms is not None:
        print("shown-ms %d" % session.ended_ms)
    if mark is not None:
        print("since-mark %d" % (len(session.output) - mark))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
