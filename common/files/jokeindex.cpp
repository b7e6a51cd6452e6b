// The joke database's sparse index: its name, its file, the door's look-up, and the
// writers' build and extension.
#include "jokeindex.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "crew.h"
#include "doserror.h"
#include "filenames.h"
#include "fileutil.h"
#include "linereader.h"
#include "replacement.h"
#include "sysfile.h"

namespace {

constexpr char Magic[8] = {'G', 'R', 'I', 'N', 'I', 'D', 'X', 26};
constexpr uint32_t Version = 1;
constexpr size_t HeaderBytes = 104;  // the checksum included
constexpr size_t EntryBytes = 16;
constexpr size_t TrailerBytes = 8;
// About this much of the database lies between two entries: the door reads it at most.
constexpr uint64_t BytesPerEntry = 128 * 1024;
// The bytes about an entry's offset that its check covers: the line end before it, and
// the start of its line.
constexpr size_t CheckedBytes = 16;
constexpr uint64_t PageBytes = 4096;
constexpr size_t SampledPages = 4;
// An index larger than this is no index of ours (that many entries stand for 2 PiB).
constexpr uint64_t LargestIndex = 128u << 20;

// Eight bytes as a number, the first byte lowest, on any processor.
uint64_t Little(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// A hash of bytes, eight at a time; only ever compared with one made the same way.
uint64_t HashBytes(uint64_t seed, const char* bytes, size_t size) {
  uint64_t hash = seed ^ (size * 0x9E3779B97F4A7C15ULL);
  auto mix = [&hash](uint64_t word) {
    hash = (hash ^ word) * 0xD6E8FEB86659FD93ULL;
    hash ^= hash >> 32;
  };
  for (; size >= 8; bytes += 8, size -= 8) mix(Little(bytes));
  char tail[8] = {};
  std::memcpy(tail, bytes, size);
  mix(Little(tail));
  return hash;
}

void Put(std::string& out, uint64_t value, int bytes) {
  char little[8];
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  std::memcpy(little, &value, 8);
  out.append(little, static_cast<size_t>(bytes));
}
uint64_t Get(const char* in, int bytes) {
  char little[8] = {};
  std::memcpy(little, in, static_cast<size_t>(bytes));
  return Little(little);
}

// Reads size bytes at offset whole; false on a short read or an error.
bool ReadExactly(int file, char* into, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    const int64_t got =
        SysReadAt(file, into + done, size - done, static_cast<int64_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

bool StampOf(int file, DatabaseStamp& stamp) {
  bool regular = false;
  int64_t size = 0;
  if (!SysFileInfo(file, regular, size) || !regular) return false;
  stamp.size = static_cast<uint64_t>(size);
  return SysFileChanged(file, stamp.changedSeconds, stamp.changedNanoseconds) &&
         SysFileModified(file, stamp.modifiedSeconds, stamp.modifiedNanoseconds) &&
         SysFileIdentity(file, stamp.device, stamp.inode);
}

// The hash of a few pages of the database: its first, its last and two between.
bool PagesHash(int file, uint64_t size, uint64_t& hash) {
  hash = size;
  char page[PageBytes];
  for (size_t sample = 0; sample < SampledPages && size > 0; ++sample) {
    const uint64_t at = (size - 1) / (SampledPages - 1) * sample / PageBytes * PageBytes;
    const auto bytes = static_cast<size_t>(std::min<uint64_t>(PageBytes, size - at));
    if (!ReadExactly(file, page, bytes, at)) return false;
    hash = HashBytes(hash, page, bytes);
  }
  return true;
}

// The check of entry i: its offset and the bytes about it in the database.
bool EntryCheck(int file, uint64_t size, uint64_t entry, uint64_t offset, uint64_t& check) {
  if (offset > size || (offset == size && size > 0)) return false;
  const uint64_t from = offset == 0 ? 0 : offset - 1;
  const auto bytes = static_cast<size_t>(std::min<uint64_t>(CheckedBytes, size - from));
  char about[CheckedBytes];
  if (!ReadExactly(file, about, bytes, from)) return false;
  // A line starts at the offset only after a line end.
  if (offset > 0 && about[0] != '\n') return false;
  check = HashBytes(entry * 0x100000001B3ULL ^ offset, about, bytes);
  return true;
}

uint64_t EntriesAt(const char* header) {
  return Get(header + 80, 8);
}

// The header's fields, checked; false when they are not an index of this version.
bool ParseHeader(const char* header, JokeIndex& index) {
  if (std::memcmp(header, Magic, sizeof Magic) != 0 || Get(header + 8, 4) != Version) return false;
  if (HashBytes(0, header, HeaderBytes - 8) != Get(header + HeaderBytes - 8, 8)) return false;
  index.stride = static_cast<uint32_t>(Get(header + 12, 4));
  DatabaseStamp& stamp = index.stamp;
  stamp.size = Get(header + 16, 8);
  stamp.changedSeconds = static_cast<int64_t>(Get(header + 24, 8));
  stamp.changedNanoseconds = static_cast<int64_t>(Get(header + 32, 8));
  stamp.modifiedSeconds = static_cast<int64_t>(Get(header + 40, 8));
  stamp.modifiedNanoseconds = static_cast<int64_t>(Get(header + 48, 8));
  stamp.device = Get(header + 56, 8);
  stamp.inode = Get(header + 64, 8);
  index.lines = Get(header + 72, 8);
  index.pages = Get(header + 88, 8);
  return index.stride > 0;
}

std::string IndexBytes(const JokeIndex& index) {
  std::string out(Magic, sizeof Magic);
  out.reserve(HeaderBytes + EntryBytes * index.offsets.size() + TrailerBytes);
  Put(out, Version, 4);
  Put(out, index.stride, 4);
  const DatabaseStamp& stamp = index.stamp;
  for (const uint64_t value :
       {stamp.size, static_cast<uint64_t>(stamp.changedSeconds),
        static_cast<uint64_t>(stamp.changedNanoseconds),
        static_cast<uint64_t>(stamp.modifiedSeconds),
        static_cast<uint64_t>(stamp.modifiedNanoseconds), stamp.device, stamp.inode, index.lines,
        uint64_t{index.offsets.size()}, index.pages})
    Put(out, value, 8);
  Put(out, HashBytes(0, out.data(), out.size()), 8);
  for (size_t entry = 0; entry < index.offsets.size(); ++entry) {
    Put(out, index.offsets[entry], 8);
    Put(out, index.checks[entry], 8);
  }
  Put(out, HashBytes(1, out.data() + HeaderBytes, out.size() - HeaderBytes), 8);
  return out;
}

// An open file closed at the end of the scope.
class OpenFile {
 public:
  explicit OpenFile(const std::string& name) : file_(name.empty() ? -1 : SysOpenRead(name)) {}
  ~OpenFile() {
    if (file_ >= 0) SysClose(file_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int get() const { return file_; }

 private:
  int file_;
};

// The index file's header and its number of entries, checked against the file's size.
bool ReadHeader(int file, JokeIndex& index, uint64_t& entries) {
  bool regular = false;
  int64_t size = 0;
  char header[HeaderBytes];
  if (!SysFileInfo(file, regular, size) || !regular || !ReadExactly(file, header, HeaderBytes, 0) ||
      !ParseHeader(header, index))
    return false;
  entries = EntriesAt(header);
  return entries < LargestIndex / EntryBytes &&
         static_cast<uint64_t>(size) == HeaderBytes + entries * EntryBytes + TrailerBytes;
}

// True when the database open as file is the one the index was made for, as far as its
// stamp and sampled pages tell.
bool SameDatabase(int file, const JokeIndex& index) {
  DatabaseStamp now;
  uint64_t pages = 0;
  return StampOf(file, now) && now == index.stamp && PagesHash(file, now.size, pages) &&
         pages == index.pages;
}

// The lines of the database's file, counted by a crew of threads in segments, and the
// offsets of the lines that start every `every` lines (none when every is 0).
class SegmentLines {
 public:
  static constexpr size_t SegmentBytes = 1u << 20;

  SegmentLines(int file, uint64_t size)
      : file_(file), size_(size), segments_((size + SegmentBytes - 1) / SegmentBytes) {}

  // The newlines of each segment; false when a read failed.
  bool Count() {
    newlines_.assign(static_cast<size_t>(segments_), 0);
    return Share([this](size_t segment, const char* bytes, size_t size) {
      newlines_[segment] = CountNewlines(bytes, size);
      if (segment + 1 == segments_) last_ = bytes[size - 1];
    });
  }
  uint64_t Lines() const {
    uint64_t newlines = 0;
    for (const uint64_t count : newlines_) newlines += count;
    return newlines + (size_ > 0 && last_ != '\n' ? 1 : 0);
  }
  // The offsets of lines 0, every, 2 * every... below lines.
  bool Find(uint64_t every, uint64_t lines, std::vector<uint64_t>& offsets) {
    std::vector<uint64_t> before(newlines_.size() + 1, 0);
    for (size_t segment = 0; segment < newlines_.size(); ++segment)
      before[segment + 1] = before[segment] + newlines_[segment];
    std::vector<std::vector<uint64_t>> found(newlines_.size());
    const bool read = Share([&](size_t segment, const char* bytes, size_t size) {
      // Line L starts after the L-th line end (counted from 1).
      uint64_t line = before[segment];
      const uint64_t start = uint64_t{segment} * SegmentBytes;
      for (const char* at = bytes; (at = static_cast<const char*>(
                                        std::memchr(at, '\n', size - (at - bytes)))) != nullptr;) {
        ++at, ++line;
        if (line % every == 0 && line < lines) found[segment].push_back(start + (at - bytes));
      }
    });
    offsets.assign(1, 0);
    for (const std::vector<uint64_t>& some : found)
      offsets.insert(offsets.end(), some.begin(), some.end());
    return read;
  }

 private:
  template <typename Take>
  bool Share(const Take& take) {
    std::atomic<bool> failed{false};
    struct Scratch {
      std::unique_ptr<char[]> block{new char[SegmentBytes]};
    };
    ShareItems<Scratch>(
        std::min(UsableProcessors(), 16u), static_cast<size_t>(segments_),
        [&](size_t segment, Scratch& scratch) {
          const uint64_t at = uint64_t{segment} * SegmentBytes;
          const auto size = static_cast<size_t>(std::min<uint64_t>(SegmentBytes, size_ - at));
          if (failed || FileWorkStopped() || !ReadExactly(file_, scratch.block.get(), size, at)) {
            failed = true;
            return;
          }
          take(segment, scratch.block.get(), size);
        });
    return !failed;
  }

  const int file_;
  const uint64_t size_, segments_;
  std::vector<uint64_t> newlines_;
  char last_ = '\n';
};

// The checks of the entries that have none yet, made by a crew of threads; false when a
// read failed.
bool MakeChecks(int file, JokeIndex& index) {
  const size_t from = index.checks.size();
  index.checks.resize(index.offsets.size(), 0);
  std::atomic<bool> failed{false};
  constexpr size_t Group = 256;
  const size_t groups = (index.offsets.size() - from + Group - 1) / Group;
  ShareItems(std::min(UsableProcessors(), 16u), groups, [&](size_t group) {
    const size_t first = from + group * Group;
    for (size_t entry = first; entry < std::min(index.offsets.size(), first + Group); ++entry)
      if (!EntryCheck(file, index.stamp.size, entry, index.offsets[entry], index.checks[entry]))
        failed = true;
  });
  return !failed;
}

// Writes the index for the database as it is (its stamp and pages taken now); a database
// that changed meanwhile gets none.
void WriteIndex(const std::string& name, int file, JokeIndex& index) {
  DatabaseStamp now;
  if (!StampOf(file, now) || !(now == index.stamp) || !PagesHash(file, now.size, index.pages) ||
      !MakeChecks(file, index))
    return;
  WriteFileAtomically(name, IndexBytes(index), Durability::RenameOnly);
}

}  // namespace

std::string JokeIndexName(std::string_view database) {
  const std::string name = FileRoutineName(database);
  if (name.empty()) return "";
  const std::string base = SysBaseName(name);
  const size_t dot = base.rfind('.');
  if (base.empty() || base == "." || base == "..") return "";
  if (dot == std::string::npos || dot == 0) return name + ".IDX";
  std::string extension = base.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (extension == "IDX") return "";
  return name.substr(0, name.size() - (base.size() - dot)) + ".IDX";
}

bool IndexedJokeStart(std::string_view database, int file, uint64_t n, uint64_t& offset,
                      uint64_t& linesBefore) {
  const OpenFile indexFile(JokeIndexName(database));
  JokeIndex index;
  uint64_t entries = 0;
  if (n < 1 || indexFile.get() < 0 || !ReadHeader(indexFile.get(), index, entries)) return false;
  const uint64_t entry = (n - 1) / index.stride;
  if (entry == 0 || entry >= entries || !SameDatabase(file, index)) return false;
  char stored[EntryBytes];
  uint64_t check = 0;
  if (!ReadExactly(indexFile.get(), stored, EntryBytes, HeaderBytes + entry * EntryBytes))
    return false;
  offset = Get(stored, 8);
  if (!EntryCheck(file, index.stamp.size, entry, offset, check) || check != Get(stored + 8, 8))
    return false;
  linesBefore = 2 * (n - 1 - entry * index.stride);
  return true;
}

IndexState ReadJokeIndex(std::string_view database, JokeIndex& index, bool everyEntry) {
  const std::string name = JokeIndexName(database);
  if (ProbeFile(name) == FileState::Missing) return IndexState::Missing;
  const OpenFile indexFile(name);
  const OpenFile databaseFile(FileRoutineName(database));
  uint64_t entries = 0;
  if (indexFile.get() < 0 || databaseFile.get() < 0 ||
      !ReadHeader(indexFile.get(), index, entries) || !SameDatabase(databaseFile.get(), index))
    return IndexState::Stale;
  std::string bytes(static_cast<size_t>(entries * EntryBytes + TrailerBytes), '\0');
  if (!ReadExactly(indexFile.get(), bytes.data(), bytes.size(), HeaderBytes) ||
      HashBytes(1, bytes.data(), bytes.size() - TrailerBytes) !=
          Get(bytes.data() + bytes.size() - TrailerBytes, 8))
    return IndexState::Stale;
  index.offsets.resize(static_cast<size_t>(entries));
  index.checks.resize(static_cast<size_t>(entries));
  for (size_t entry = 0; entry < entries; ++entry) {
    index.offsets[entry] = Get(bytes.data() + entry * EntryBytes, 8);
    index.checks[entry] = Get(bytes.data() + entry * EntryBytes + 8, 8);
    uint64_t check = 0;
    if ((entry > 0 && index.offsets[entry] <= index.offsets[entry - 1]) ||
        (everyEntry &&
         (!EntryCheck(databaseFile.get(), index.stamp.size, entry, index.offsets[entry], check) ||
          check != index.checks[entry])))
      return IndexState::Stale;
  }
  return IndexState::Fits;
}

int IndexJokeDatabase(std::string_view database, uint64_t& lines) {
  lines = 0;
  const std::string name = FileRoutineName(database);
  const OpenFile file(name);
  JokeIndex index;
  if (file.get() < 0) return name.empty() ? DosFileNotFound : OpenError(name, errno);
  if (!StampOf(file.get(), index.stamp)) return DosAccessDenied;
  SegmentLines scan(file.get(), index.stamp.size);
  if (!scan.Count()) return DosGeneralFailure;
  lines = scan.Lines();
  const std::string indexName = JokeIndexName(name);
  if (indexName.empty()) return DosOk;
  if (index.stamp.size < JokeIndexFromBytes) {
    // A database that shrank keeps no index that would never fit again.
    if (ProbeFile(indexName) != FileState::Missing) std::remove(indexName.c_str());
    return DosOk;
  }
  const uint64_t jokes = lines / 2;
  index.lines = lines;
  index.stride = static_cast<uint32_t>(
      std::clamp<uint64_t>(jokes * BytesPerEntry / index.stamp.size, 1, UINT32_MAX));
  if (scan.Find(2 * uint64_t{index.stride}, lines, index.offsets))
    WriteIndex(indexName, file.get(), index);
  return DosOk;
}

bool ExtendJokeIndex(std::string_view database, JokeIndex& index, const JokeList& jokes,
                     uint64_t& lines) {
  const std::string name = FileRoutineName(database);
  const OpenFile file(name);
  DatabaseStamp now;
  if (file.get() < 0 || !StampOf(file.get(), now) || now.device != index.stamp.device ||
      now.inode != index.stamp.inode || index.stamp.size == 0)
    return false;
  // What the append wrote: a line end first when the last line had none (an LF alone after
  // a lone CR), then the jokes.
  char last = '\n';
  if (!ReadExactly(file.get(), &last, 1, index.stamp.size - 1)) return false;
  uint64_t at = index.stamp.size + (last == '\r' ? 1 : last != '\n' ? 2 : 0);
  uint64_t line = index.lines;
  const uint64_t every = 2 * uint64_t{index.stride};
  for (const auto& [question, answer] : jokes) {
    for (const std::string* part : {&question, &answer}) {
      if (line % every == 0) index.offsets.push_back(at);
      at += part->size() + 2;
      ++line;
    }
  }
  if (now.size != at) return false;
  lines = line;
  index.lines = line;
  index.stamp = now;
  WriteIndex(JokeIndexName(name), file.get(), index);
  return true;
}
