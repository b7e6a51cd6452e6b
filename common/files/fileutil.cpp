// The file routines that are the same on every system: FileExists and the stop flag.
#include "fileutil.h"

namespace {

const std::atomic<int>* gStopFlag = nullptr;  // set by SetFileStopFlag

}  // namespace

void SetFileStopFlag(const std::atomic<int>* flag) {
  gStopFlag = flag;
}

bool FileWorkStopped() {
  return gStopFlag != nullptr && gStopFlag->load(std::memory_order_relaxed) != 0;
}

bool FileExists(std::string_view name) {
  return ProbeFile(name) == FileState::Readable;
}
