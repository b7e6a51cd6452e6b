#!/usr/bin/env bash
# A whole door run on a 3,000-joke database, against `fortune` picking from the same jokes
# (strfile'd): the built GRINV101 in a pseudo-terminal with the final wait ended by a key
# as soon as the status screen is up, and headless (standard output to a file). Also the
# bytes the terminal receives for the door's whole status screen against a naive repaint of
# its 2000 cells (a cursor position per row, a colour change and the glyph per cell).
# Prints table rows. RUNS sets the runs per figure (default 21).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
door=$(realpath "${GRINV101:-$build/GRINV101}")
runs=${RUNS:-21}

# Every figure here is a ratio to fortune; without it (fortune-mod, see bench/README.md)
# the door bench says so and measures nothing. Benchmarks install nothing themselves.
fortune=/usr/games/fortune
[ -x "$fortune" ] || fortune=$(command -v fortune || true)
if ! command -v strfile >/dev/null || [ -z "$fortune" ]; then
  echo "door bench skipped: it needs fortune and strfile (Debian package fortune-mod)" >&2
  exit 0
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/door-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cp demo/GRINSC01.RBO "$dir/"
# 3,000 jokes: the demo jokes over and over, numbered so that no two are the same.
python3 - demo/JOKES.DAT "$dir" <<'PY'
import sys
lines = open(sys.argv[1], "rb").read().split(b"\r\n")[:-1]
pairs = [(lines[i], lines[i + 1]) for i in range(0, len(lines) - 1, 2)]
with open(sys.argv[2] + "/JOKES.DAT", "wb") as db, open(sys.argv[2] + "/jokes", "wb") as fo:
    for k in range(3000):
        q, a = pairs[k % len(pairs)]
        q = q + b" (%d)" % (k + 1)
        db.write(q + b"\r\n" + a + b"\r\n")
        fo.write(q + b"\n" + a + b"\n%\n")
PY
strfile -s "$dir/jokes" >/dev/null
printf 'Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nGRINSC01.RBO\r\n 3000 \r\nLOGON.RBO\r\n' >"$dir/GRINV101.CFG"

python3 - "$door" "$dir" "$fortune" "$runs" <<'PY'
import os, pty, re, select, statistics, subprocess, sys, time

door, board, fortune, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
MARK = b"Picked Joke no."
ENV = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")


def read_some(fd, timeout):
    ready, _, _ = select.select([fd], [], [], timeout)
    if not ready:
        return None
    try:
        return os.read(fd, 65536)
    except OSError:
        return b""  # the door has ended and closed its side


def in_pty(argv, mark=None, drain=False):
    """One run of a program in a pseudo-terminal, read until it ends. With a mark, a key
    goes as soon as the output shows it (the door's status screen); with drain, the output
    is first read until it stops (the whole status frame). Returns (seconds, bytes seen
    before the key, those bytes)."""
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(board)
        os.execve(argv[0], argv, ENV)
    seen = b""
    while mark is not None and mark not in seen:
        chunk = read_some(fd, 10)
        if not chunk:
            raise SystemExit("the door ended before its status screen")
        seen += chunk
    while drain:
        chunk = read_some(fd, 0.3)
        if not chunk:
            break
        seen += chunk
    if mark is not None:
        os.write(fd, b"x")
    while read_some(fd, 10):
        pass
    os.waitpid(pid, 0)
    seconds = time.perf_counter() - start
    os.close(fd)
    return seconds, len(seen), seen


def door_in_pty(drain):
    return in_pty([door], MARK, drain)


def timed(command, **kw):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL, check=True, **kw)
    return time.perf_counter() - start


SGR = re.compile(rb"\x1b\[([0-9;?]*)([@-~])")


def naive_repaint(stream):
    """Follows the stream on an 80x25 grid of (glyph, fg, bg) and prices a repaint of every
    cell: a cursor position per row, then per cell its colours and its glyph."""
    cells = [[(b" ", 37, 40) for _ in range(80)] for _ in range(25)]
    row = col = 1
    fg, bg = 37, 40
    i = 0
    text = stream
    while i < len(text):
        m = SGR.match(text, i)
        if m:
            params, final = m.group(1).decode(), m.group(2)
            nums = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else [0]
            if final == b"H":
                row, col = (nums + [1, 1])[0] or 1, (nums + [1, 1])[1] if len(nums) > 1 else 1
            elif final == b"C":
                col += nums[0] or 1
            elif final == b"m" and not params.startswith("?"):
                for p in nums:
                    if p == 0:
                        fg, bg = 37, 40
                    elif 30 <= p <= 37 or 90 <= p <= 97:
                        fg = p
                    elif 40 <= p <= 47:
                        bg = p
            elif final == b"J":
                cells = [[(b" ", fg, bg) for _ in range(80)] for _ in range(25)]
            i = m.end()
            continue
        b = text[i]
        if b == 13:
            col, i = 1, i + 1
            continue
        n = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
        if 1 <= row <= 25 and 1 <= col <= 80:
            cells[row - 1][col - 1] = (text[i:i + n], fg, bg)
        col, i = col + 1, i + n
    total = 0
    for r in range(25):
        total += len(b"\x1b[%d;1H" % (r + 1))
        for glyph, f, g in cells[r]:
            total += len(b"\x1b[%d;%dm" % (f, g)) + len(glyph)
    return total


door_pty = [door_in_pty(False)[0] for _ in range(runs)]
fortune_pty = [in_pty([fortune, board + "/jokes"])[0] for _ in range(runs)]
# What the harness itself costs: fork, pseudo-terminal, exec of a program that does nothing.
harness = [in_pty(["/bin/true"])[0] for _ in range(runs)]
door_headless = [timed([door], cwd=board) for _ in range(runs)]
fortunes = [timed([fortune, board + "/jokes"]) for _ in range(runs)]
_, frame_bytes, frame = door_in_pty(True)
naive = naive_repaint(frame)

med = statistics.median
print("| figure | measured | anchor | target |")
print("|---|---|---|---|")
print("| door run in a pty, key at the status screen / fortune (medians of %d) "
      "| %.1f ms / %.1f ms = %.2f | fortune | - |" % (runs, med(door_pty) * 1e3,
                                                     med(fortunes) * 1e3,
                                                     med(door_pty) / med(fortunes)))
print("| door run in a pty / fortune in the same pty harness (medians of %d) "
      "| %.1f ms / %.1f ms = %.2f | fortune | <= 0.5 |" % (runs, med(door_pty) * 1e3,
                                                          med(fortune_pty) * 1e3,
                                                          med(door_pty) / med(fortune_pty)))
net_door = med(door_pty) - med(harness)
net_fortune = med(fortune_pty) - med(harness)
print("| the same, less the harness's own %.1f ms (/bin/true in it) "
      "| %.1f ms / %.1f ms = %.2f | fortune | <= 0.5 |" % (med(harness) * 1e3, net_door * 1e3,
                                                          net_fortune * 1e3,
                                                          net_door / net_fortune))
print("| door run headless / fortune (medians of %d) | %.1f ms / %.1f ms = %.2f | fortune | - |"
      % (runs, med(door_headless) * 1e3, med(fortunes) * 1e3,
         med(door_headless) / med(fortunes)))
print("| bytes to the terminal for the whole status screen / naive 2000-cell repaint "
      "| %d / %d = %.2f | naive repaint | < 1 |" % (frame_bytes, naive, frame_bytes / naive))
PY
