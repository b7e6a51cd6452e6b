// Counting LF bytes at the speed of the memory. The widest vectors the processor has are
// chosen once at run time, so one static program uses AVX-512 or AVX2 where they exist and
// still runs on the first x86-64; arm64 uses NEON; every other target the compiler's own
// 16-byte vectors.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "linereader.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GRINBOX_X86_VECTORS 1
// The C library has asked the processor already; asking again through the compiler's
// run-time would cost every start of the door a round of CPUID, slow under a hypervisor.
// The header is written for C: GCC's C++ takes its _Bool, clang's does not.
#if defined(__GLIBC__) && __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#define GRINBOX_FEATURE(glibcName, gccName) CPU_FEATURE_ACTIVE(glibcName)
#else
#define GRINBOX_FEATURE(glibcName, gccName) (__builtin_cpu_init(), __builtin_cpu_supports(gccName))
#endif
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace {

// A lane's byte counter holds at most 255 matches before it is summed.
constexpr size_t RoundsPerSum = 255;

size_t CountBytes(const char* bytes, size_t size) {
  size_t count = 0;
  for (size_t at = 0; at < size; ++at) count += bytes[at] == '\n';
  return count;
}

// Sixteen byte lanes in the compiler's own vectors, which map onto SSE2, NEON or plain
// registers; two sets of counters keep two compares in flight.
size_t CountGeneric(const char* bytes, size_t size) {
  typedef unsigned char Lanes __attribute__((vector_size(16)));
  typedef signed char Matches __attribute__((vector_size(16)));  // a compare's type
  constexpr size_t Width = sizeof(Lanes);
  constexpr size_t Step = 2 * Width;
  Lanes newline;
  for (size_t lane = 0; lane < Width; ++lane) newline[lane] = '\n';
  size_t count = 0;
  size_t at = 0;
  while (size - at >= Step) {
    Lanes sumsA{}, sumsB{};
    const size_t rounds = std::min(RoundsPerSum, (size - at) / Step);
    for (size_t round = 0; round < rounds; ++round, at += Step) {
      Lanes chunkA, chunkB;
      std::memcpy(&chunkA, bytes + at, Width);
      std::memcpy(&chunkB, bytes + at + Width, Width);
      // A match is all ones; unsigned lanes wrap, so subtracting it adds one.
      const Matches matchA = chunkA == newline, matchB = chunkB == newline;
      sumsA -= (Lanes)matchA;
      sumsB -= (Lanes)matchB;
    }
    for (size_t lane = 0; lane < Width; ++lane) count += sumsA[lane] + sumsB[lane];
  }
  return count + CountBytes(bytes + at, size - at);
}

#ifdef GRINBOX_X86_VECTORS
// 128 bytes a round in four 32-byte counters, summed by SAD against zero.
__attribute__((target("avx2"))) size_t CountAvx2(const char* bytes, size_t size) {
  constexpr size_t Step = 128;
  const __m256i newline = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_setzero_si256();
  size_t count = 0;
  size_t at = 0;
  while (size - at >= Step) {
    __m256i sums[4] = {zero, zero, zero, zero};
    const size_t rounds = std::min(RoundsPerSum, (size - at) / Step);
    for (size_t round = 0; round < rounds; ++round, at += Step) {
      for (int part = 0; part < 4; ++part) {
        const __m256i chunk =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + 32 * part));
        sums[part] = _mm256_sub_epi8(sums[part], _mm256_cmpeq_epi8(chunk, newline));
      }
    }
    __m256i total = zero;
    for (const __m256i& sum : sums) total = _mm256_add_epi64(total, _mm256_sad_epu8(sum, zero));
    // Through memory: a 32-bit build has no 64-bit lane extract.
    uint64_t lanes[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), total);
    count += static_cast<size_t>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
  }
  return count + CountBytes(bytes + at, size - at);
}

// 256 bytes a round as four 64-bit match masks; the tail through one masked load, which
// touches no byte past the end.
__attribute__((target("avx512bw,popcnt"))) size_t CountAvx512(const char* bytes, size_t size) {
  constexpr size_t Step = 256;
  const __m512i newline = _mm512_set1_epi8('\n');
  size_t count = 0;
  size_t at = 0;
  for (; size - at >= Step; at += Step) {
    for (int part = 0; part < 4; ++part) {
      const __m512i chunk = _mm512_loadu_si512(bytes + at + 64 * part);
      count += static_cast<size_t>(__builtin_popcountll(_mm512_cmpeq_epi8_mask(chunk, newline)));
    }
  }
  for (; at < size; at += 64) {
    const size_t left = std::min<size_t>(64, size - at);
    const __mmask64 lanes = left == 64 ? ~0ULL : (1ULL << left) - 1;
    const __m512i chunk = _mm512_maskz_loadu_epi8(lanes, bytes + at);
    count += static_cast<size_t>(
        __builtin_popcountll(_mm512_mask_cmpeq_epi8_mask(lanes, chunk, newline)));
  }
  return count;
}
#endif

#ifdef __aarch64__
// 64 bytes a round in four NEON counters.
size_t CountNeon(const char* bytes, size_t size) {
  constexpr size_t Step = 64;
  const uint8x16_t newline = vdupq_n_u8('\n');
  const auto* data = reinterpret_cast<const uint8_t*>(bytes);
  size_t count = 0;
  size_t at = 0;
  while (size - at >= Step) {
    uint8x16_t sums[4] = {vdupq_n_u8(0), vdupq_n_u8(0), vdupq_n_u8(0), vdupq_n_u8(0)};
    const size_t rounds = std::min(RoundsPerSum, (size - at) / Step);
    for (size_t round = 0; round < rounds; ++round, at += Step) {
      for (int part = 0; part < 4; ++part) {
        const uint8x16_t chunk = vld1q_u8(data + at + 16 * part);
        sums[part] = vsubq_u8(sums[part], vceqq_u8(chunk, newline));
      }
    }
    for (const uint8x16_t& sum : sums) count += vaddlvq_u8(sum);
  }
  return count + CountBytes(bytes + at, size - at);
}
#endif

// Eight bytes at a time in a plain 64-bit word, for processors without vector units (32-bit
// ARM without NEON, where the compiler's vectors fall apart into byte code with spills).
// A byte of x is 0 exactly where the byte was LF; each zero byte leaves 1 in its lane.
size_t CountWords(const char* bytes, size_t size) {
  constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t Ones = 0x0101010101010101ull;
  size_t count = 0;
  size_t at = 0;
  while (size - at >= 8) {
    uint64_t lanes = 0;  // eight byte counters, each at most RoundsPerSum
    const size_t rounds = std::min(RoundsPerSum, (size - at) / 8);
    for (size_t round = 0; round < rounds; ++round, at += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + at, 8);
      const uint64_t x = word ^ (Ones * '\n');
      lanes += (~(((x & Low7) + Low7) | x) >> 7) & Ones;
    }
    for (int lane = 0; lane < 8; ++lane) count += (lanes >> (8 * lane)) & 0xFF;
  }
  return count + CountBytes(bytes + at, size - at);
}

using Counter = size_t (*)(const char*, size_t);

// The widest counter this processor runs.
Counter WidestCounter() {
  return NewlineCountersHere().front().count;
}

}  // namespace

std::vector<NewlineCounter> NewlineCountersHere() {
  std::vector<NewlineCounter> counters;
#ifdef GRINBOX_X86_VECTORS
  if (GRINBOX_FEATURE(AVX512BW, "avx512bw") && GRINBOX_FEATURE(POPCNT, "popcnt"))
    counters.push_back({"AVX-512", CountAvx512});
  if (GRINBOX_FEATURE(AVX2, "avx2")) counters.push_back({"AVX2", CountAvx2});
#endif
#ifdef __aarch64__
  counters.push_back({"NEON", CountNeon});
#endif
#if defined(__arm__) && !defined(__ARM_NEON)
  counters.push_back({"8-byte words", CountWords});
#endif
  counters.push_back({"16-byte vectors", CountGeneric});
#if !defined(__arm__) || defined(__ARM_NEON)
  counters.push_back({"8-byte words", CountWords});
#endif
  counters.push_back({"bytes", CountBytes});
  return counters;
}

size_t CountNewlines(const char* bytes, size_t size) {
  static const Counter counter = WidestCounter();
  return counter(bytes, size);
}
