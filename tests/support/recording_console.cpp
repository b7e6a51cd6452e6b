#include "recording_console.h"

namespace {

constexpr int64_t Second = 1000000;

}  // namespace

// Keeps the presented grid.
void RecordingConsole::Present(const Screen& screen) {
  ScriptedConsole::Present(screen);
  frames.push_back(screen);
}

// Keeps the grid of a wait the user notices, then waits as the scripted console does.
bool RecordingConsole::ReadKeys(std::deque<Key>& keys, int64_t timeoutMicros) {
  if (timeoutMicros < 0 || timeoutMicros >= Second) waits.push_back({timeoutMicros, TheScreen()});
  return ScriptedConsole::ReadKeys(keys, timeoutMicros);
}

// Queues the keys for the given second.
void RecordingConsole::At(int seconds, std::initializer_list<Key> keys) {
  for (const Key& key : keys) KeyAt(seconds * Second, key);
}

// Queues the text's bytes for the given second.
void RecordingConsole::TypeAt(int seconds, const std::string& text) {
  for (const char c : text) KeyAt(seconds * Second, CharKey(static_cast<uint8_t>(c)));
}

// The screens of the key waits or of the timed waits.
std::vector<Screen> RecordingConsole::Select(bool keyWaits) const {
  std::vector<Screen> screens;
  for (const Wait& wait : waits) {
    if ((wait.timeoutMicros < 0) == keyWaits) screens.push_back(wait.screen);
  }
  return screens;
}
