/* The floor under a count of a large file on one processor: a static program that reads the
   file in page-aligned 1 MiB blocks with pread, as the programs read a large file, and
   counts its LF bytes with AVX2 where the processor has it. Prints the count. What it takes
   is the kernel's copy from the page cache and a count at the speed of the core's cache. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>

__attribute__((target("avx2"))) static size_t count_avx2(const char* bytes, size_t size) {
  const __m256i newline = _mm256_set1_epi8('\n');
  size_t count = 0, at = 0;
  while (size - at >= 128) {
    __m256i sums[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                       _mm256_setzero_si256()};
    size_t rounds = (size - at) / 128;
    if (rounds > 255) rounds = 255;
    for (size_t round = 0; round < rounds; ++round, at += 128)
      for (int part = 0; part < 4; ++part)
        sums[part] = _mm256_sub_epi8(
            sums[part], _mm256_cmpeq_epi8(
                            _mm256_loadu_si256((const __m256i*)(bytes + at + 32 * part)), newline));
    __m256i total = _mm256_setzero_si256();
    for (int part = 0; part < 4; ++part)
      total = _mm256_add_epi64(total, _mm256_sad_epu8(sums[part], _mm256_setzero_si256()));
    uint64_t lanes[4];
    _mm256_storeu_si256((__m256i*)lanes, total);
    count += lanes[0] + lanes[1] + lanes[2] + lanes[3];
  }
  for (; at < size; ++at) count += bytes[at] == '\n';
  return count;
}
#endif

static size_t count_bytes(const char* bytes, size_t size) {
  size_t count = 0;
  for (size_t at = 0; at < size; ++at) count += bytes[at] == '\n';
  return count;
}

int main(int argc, char** argv) {
  enum { Block = 1024 * 1024 };
  if (argc != 2) return 2;
  const int fd = open(argv[1], O_RDONLY);
  char* block = aligned_alloc(4096, Block);
  if (fd < 0 || block == NULL) return 1;
  size_t (*count)(const char*, size_t) = count_bytes;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) count = count_avx2;
#endif
  size_t lines = 0;
  off_t offset = 0;
  for (ssize_t got; (got = pread(fd, block, Block, offset)) > 0; offset += got)
    lines += count(block, (size_t)got);
  printf("%zu\n", lines);
  return 0;
}
