#include "scripted_console.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Stands in once a test's ScriptedConsole is gone, so a stray console call after it fails
// loudly instead of touching a destroyed device.
class DetachedDevice : public ConsoleDevice {
 public:
  void Present(const Screen&) override {}
  bool ReadKeys(std::deque<Key>&, int64_t) override {
    throw std::logic_error("console used after its ScriptedConsole ended");
  }
  int64_t NowMicros() override { return 0; }
  double SecondsSinceMidnight() override { return 0; }
};

}  // namespace

// Attaches itself and starts from a clear screen and a clock at 0.
ScriptedConsole::ScriptedConsole() {
  TheScreen() = Screen{};
  ConsoleAttach(*this);
}

// Leaves a device behind that refuses to be used.
ScriptedConsole::~ScriptedConsole() {
  static DetachedDevice detached;
  ConsoleAttach(detached);
}

// Keys that are due now, after every key queued before them for now or earlier.
void ScriptedConsole::Keys(std::initializer_list<Key> keys) {
  for (const Key& key : keys) KeyAt(now_, key);
}

// Each byte of the text as a key due now.
void ScriptedConsole::Type(std::string_view text) {
  for (const char c : text) KeyAt(now_, CharKey(static_cast<uint8_t>(c)));
}

// A key due at a given time, kept in arrival order (equal times in the order given).
void ScriptedConsole::KeyAt(int64_t atMicros, Key key) {
  const auto later = std::upper_bound(
      script_.begin(), script_.end(), atMicros,
      [](int64_t at, const std::pair<int64_t, Key>& entry) { return at < entry.first; });
  script_.insert(later, {atMicros, key});
}

// Counts the presents.
void ScriptedConsole::Present(const Screen&) {
  ++presents_;
}

// Delivers the due keys, moving the virtual clock on as a real wait would take.
bool ScriptedConsole::ReadKeys(std::deque<Key>& keys, int64_t timeoutMicros) {
  const auto deliverDue = [&] {
    bool any = false;
    while (!script_.empty() && script_.front().first <= now_) {
      keys.push_back(script_.front().second);
      script_.pop_front();
      any = true;
    }
    return any;
  };
  if (deliverDue()) return true;
  if (timeoutMicros > 0) {
    int64_t until = now_ + timeoutMicros;
    if (!script_.empty()) until = std::min(until, script_.front().first);
    if (signalAt_ > now_) until = std::min(until, signalAt_);
    now_ = until;
    if (deliverDue()) return true;
  } else if (timeoutMicros < 0) {
    if (script_.empty()) {
      if (closed_) return false;
      throw ScriptExhausted();
    }
    now_ = script_.front().first;
    deliverDue();
    return true;
  }
  return !(closed_ && script_.empty());
}
