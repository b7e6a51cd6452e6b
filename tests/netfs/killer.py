#!/usr/bin/env python3
"""Runs a writer and kills it (SIGKILL) once FILE has grown to a size drawn at random
between LOW and HIGH bytes: a writer cut off in the middle of its write, as the
out-of-memory killer or a power cut would leave it.

usage: killer.py FILE LOW HIGH COMMAND...   prints "killed at N bytes" or "finished"."""
import os
import random
import signal
import subprocess
import sys
import time


def main():
    path, low, high = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    target = random.randint(low, max(low, high))
    writer = subprocess.Popen(sys.argv[4:])
    deadline = time.monotonic() + 300
    while writer.poll() is None and time.monotonic() < deadline:
        try:
            size = os.stat(path).st_size
        except OSError:
            size = 0
        if size >= target:
            os.kill(writer.pid, signal.SIGKILL)
            writer.wait()
            print(f"{path}: killed at {size} bytes (target {target})")
            return
    if writer.poll() is None:
        writer.kill()
    writer.wait()
    print(f"{path}: finished before {target} bytes")


if __name__ == "__main__":
    main()
