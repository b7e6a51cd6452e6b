#!/usr/bin/env python3
"""Runs a writer and kills it (SIGKILL) once FILE has grown to a size drawn at random
between LOW and HIGH bytes: a writer cut off in the middle of its write, as the
out-of-memory killer or a power cut would leave it. With --victim PID another process is
killed instead (a file system's client), and the writer is waited for.

usage: killer.py FILE LOW HIGH [--victim PID] COMMAND...
prints "killed at N bytes" or "finished before N bytes"."""
import os
import random
import signal
import subprocess
import sys
import time


def main():
    path, low, high = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    command = sys.argv[4:]
    victim = None
    if command[:1] == ["--victim"]:
        victim, command = int(command[1]), command[2:]
    target = random.randint(low, max(low, high))
    writer = subprocess.Popen(command)
    deadline = time.monotonic() + 300
    while writer.poll() is None and time.monotonic() < deadline:
        try:
            size = os.stat(path).st_size
        except OSError:
            size = 0
        if size >= target:
            os.kill(victim or writer.pid, signal.SIGKILL)
            writer.wait()
            print(f"{path}: killed at {size} bytes (target {target})")
            return
    if writer.poll() is None:
        writer.kill()
    writer.wait()
    print(f"{path}: finished before {target} bytes")


if __name__ == "__main__":
    main()
