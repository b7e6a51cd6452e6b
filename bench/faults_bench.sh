#!/usr/bin/env bash
# How the programs end when the world misbehaves: the time from SIGTERM to exit while the
# terminal has stopped reading (a stalled link: the pseudo-terminal is full before the
# program starts and its master is never read), against the same program at rest (the
# editor in its menu, the door in its final wait); and the door's peak memory and time on a
# 2 GB database of one line (a sparse file in TMPDIR, deleted afterwards) against the
# demo database. Prints table rows. RUNS sets the runs per figure (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
door=$(realpath "${GRINV101:-$build/GRINV101}")
editor=$(realpath "${GRINCONF:-$build/GRINCONF}")
runs=${RUNS:-5}

dir=$(mktemp -d "${TMPDIR:-/tmp}/faults-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cp demo/* "$dir/"

python3 - "$editor" "$door" "$dir" "$runs" <<'PY'
import fcntl, os, pty, select, signal, statistics, struct, sys, termios, time

editor, door, folder, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def spawn(program, stalled):
    """The program on a new pseudo-terminal of 80x25 (already full when stalled); the parent
    keeps both ends."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    if stalled:
        fill(slave)
    pid = os.fork()
    if pid == 0:
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.chdir(folder)
        os.environ["TERM"] = "xterm-256color"
        os.environ["LC_ALL"] = "C.UTF-8"
        os.execv(program, [program])
    return pid, master, slave

def queued(master):
    return struct.unpack("i", fcntl.ioctl(master, termios.FIONREAD, b"\0\0\0\0"))[0]

def drain(master, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if select.select([master], [], [], 0.05)[0]:
            try:
                os.read(master, 65536)
            except OSError:
                return

def fill(slave):
    """Fills the terminal's output until it takes no more, as a link that stopped reading."""
    flags = fcntl.fcntl(slave, fcntl.F_GETFL)
    fcntl.fcntl(slave, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    try:
        while True:
            os.write(slave, b"x" * 4096)
    except BlockingIOError:
        pass
    fcntl.fcntl(slave, fcntl.F_SETFL, flags)

def end_time(pid, slave):
    """Seconds from SIGTERM to exit, the exit status and whether the modes came back."""
    start = time.monotonic()
    os.kill(pid, signal.SIGTERM)
    deadline = start + 20
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            took = time.monotonic() - start
            break
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            return float("inf"), -1, False
        time.sleep(0.001)
    modes = termios.tcgetattr(slave)
    os.close(slave)
    cooked = bool(modes[3] & termios.ICANON) and bool(modes[3] & termios.ECHO)
    return took, os.waitstatus_to_exitcode(status), cooked

def measure(program, stalled):
    times, statuses, restored = [], set(), True
    for _ in range(runs):
        pid, master, slave = spawn(program, stalled)
        if stalled:
            time.sleep(0.5)  # the program is blocked on its first frame by now
        else:
            drain(master, 1.0)
        took, status, cooked = end_time(pid, slave)
        os.close(master)
        times.append(took)
        statuses.add(status)
        restored = restored and cooked
    return statistics.median(times), max(times), sorted(statuses), restored

print("| figure (SIGTERM, medians of %d) | stalled terminal | at rest | ratio | exit status | modes restored |" % runs)
for name, program in (("GRINCONF", editor), ("GRINV101 (in its final wait at rest)", door)):
    s_med, s_max, s_status, s_ok = measure(program, True)
    r_med, r_max, r_status, r_ok = measure(program, False)
    rest = "%.3f s" % r_med
    ratio = "%.1f x" % (s_med / r_med) if r_med > 0 else "-"
    print("| %s | %.3f s (max %.3f s) | %s | %s | %s | %s |" % (
        name, s_med, s_max, rest, ratio, ",".join(map(str, s_status)), "yes" if s_ok and r_ok else "NO"))
PY

# The door on a 2 GB database of one line: constant memory, the first 4096 bytes kept.
big="$dir/BIG.DAT"
truncate -s 2G "$big"
printf '\r\nthe answer\r\n' >>"$big"
printf 'Bench BBS\r\nBIG.DAT\r\nBench Sysop\r\nGRINSC01.RBO\r\n 1 \r\nLOGON.RBO\r\n' >"$dir/GRINV101.CFG"
peak_of() { (cd "$dir" && /usr/bin/time -f '%M %e' "$door" </dev/null >/dev/null 2>"$dir/time.out"); tail -1 "$dir/time.out"; }
read -r big_kib big_s < <(peak_of)
question=$(sed -n 5p "$dir/LOGON.TXT" | tr -d '\r\n' | wc -c)
answer=$(sed -n 6p "$dir/LOGON.TXT" | tr -d '\r')
rm -f "$big"
printf 'Bench BBS\r\nJOKES.DAT\r\nBench Sysop\r\nGRINSC01.RBO\r\n 1 \r\nLOGON.RBO\r\n' >"$dir/GRINV101.CFG"
read -r small_kib small_s < <(peak_of)
echo "| figure (headless door, /usr/bin/time) | 2 GB one-line database | demo database | ratio |"
awk -v b="$big_kib" -v s="$small_kib" 'BEGIN { printf "| peak memory | %.2f MiB | %.2f MiB | %.2f x |\n", b / 1024, s / 1024, b / s }'
awk -v b="$big_s" -v s="$small_s" 'BEGIN { printf "| time | %.2f s | %.2f s | - |\n", b, s }'
echo "| companion question kept | $question bytes | | answer \"$answer\" |"
