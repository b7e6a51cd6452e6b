# Jokes made against the old unkeyed hash of the repeat search (two lanes of 8-byte words,
# each step a multiplication by one constant, then a fixed mix): "crafted" questions whose
# keys all fall into one partition and one table slot yet differ, which made the old search
# quadratic; "plain" ones of the same shape with random bytes. Usage: COUNT FILE KIND.
import random, sys
M = 2**64
C = 0x9E3779B97F4A7C15
C2 = 0xC2B2AE3D27D4EB4F
F1, F2 = 0xFF51AFD7ED558CCD, 0xC4CEB9FE1A85EC53
S0, S1 = 0x243F6A8885A308D3, 0x13198A2E03707344
inv = lambda x: pow(x, -1, M)
rotl = lambda x, r: ((x << r) | (x >> (64 - r))) % M
def old_hash(line):
    lanes, words, pending, staged = [S0, S1], 0, 0, 0
    for i in range(0, len(line) - len(line) % 8, 8):
        w = int.from_bytes(line[i:i + 8], "little")
        lanes[words & 1] = ((lanes[words & 1] ^ w) * C) % M
        words += 1
    for k, b in enumerate(line[len(line) - len(line) % 8:]):
        pending |= b << (8 * k)
    h = ((lanes[0] ^ pending) + len(line) * C2) % M
    h ^= (rotl(lanes[1], 29) * C) % M
    h ^= h >> 33; h = (h * F1) % M; h ^= h >> 33; h = (h * F2) % M
    return h ^ (h >> 33)
def unmix(h):
    h ^= h >> 33; h = (h * inv(F2)) % M; h ^= h >> 33; h = (h * inv(F1)) % M
    return h ^ (h >> 33)
def questions(count, answer):
    a = old_hash(answer)
    w1 = b"xxxxxxxx"
    r = (rotl(((S1 ^ int.from_bytes(w1, "little")) * C) % M, 29) * C) % M
    out, i = [], 0
    while len(out) < count:
        i += 1
        key = (0x5A << 56) | (i << 32) | 0x13579BDF  # one partition, one slot, other bits apart
        y = key ^ (key >> 29) ^ (key >> 58)
        q = ((y - (a >> 7)) % M) ^ ((a * C) % M)
        lane0 = ((unmix(q) ^ r) - 24 * C2) % M
        w0 = (0x4141414141414141 + i).to_bytes(8, "little")
        w2 = ((lane0 * inv(C)) % M) ^ (((S0 ^ int.from_bytes(w0, "little")) * C) % M)
        line = w0 + w1 + w2.to_bytes(8, "little")
        if not any(b in line for b in b"\0\r\n"):
            assert old_hash(line) == q
            out.append(line)
    return out
count, path, kind = int(sys.argv[1]), sys.argv[2], sys.argv[3]
answer = b"same answer"
if kind == "crafted":
    lines = questions(count, answer)
else:
    rnd = random.Random(25)
    lines, i = [], 0
    while len(lines) < count:
        i += 1
        line = (0x4141414141414141 + i).to_bytes(8, "little") + b"xxxxxxxx" + bytes(rnd.randrange(1, 256) for _ in range(8))
        if not any(b in line for b in b"\0\r\n"):
            lines.append(line)
open(path, "wb").write(b"".join(q + b"\r\n" + answer + b"\r\n" for q in lines))
