// A fixture for GRINCONF flows run through the step loop from a freshly drawn main screen,
// each in an empty folder of its own, so a save or its absence can be checked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console.h"
#include "scripted_console.h"
#include "settings.h"
#include "steps.h"
#include "test_files.h"

template <class Console = ScriptedConsole>
class EditorFlowTest : public TempFolderTest {
 protected:
  // The folder's name starts with the prefix; each run starts with the item highlighted.
  EditorFlowTest(std::string prefix, int item) : TempFolderTest(std::move(prefix)), item_(item) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempFolderTest::SetUp());
    Fresh();
  }
  void TearDown() override {
    console_.reset();
    TempFolderTest::TearDown();
  }

  // A new run: a fresh console (traps, keys and clock reset), the default settings and the
  // item highlighted. The old console goes first, so the new one stays attached.
  void Fresh() { Fresh(item_); }
  void Fresh(int item) {
    console_.reset();
    console_ = std::make_unique<Console>();
    at_ = 0;
    state_ = EditorState{};
    state_.settings = DefaultSettings();
    state_.CurrentItem = item;
  }
  // Keys arrive a second apart, each while the program waits for it (keys typed ahead
  // would be taken by a trap or flushed as the screens are drawn).
  void Keys(std::initializer_list<Key> keys) { Keys(std::vector<Key>(keys)); }
  void Keys(const std::vector<Key>& keys) {
    for (const Key& key : keys) {
      at_ = std::max(at_, console_->now()) + 1'000'000;
      console_->KeyAt(at_, key);
    }
  }
  // Each byte of the text as a key of its own, a second apart.
  void Type(const std::string& text) {
    for (const char c : text) Keys({CharKey(static_cast<uint8_t>(c))});
  }

  // Runs GRINCONF from its start-up (the folder's settings file, or the defaults) until it
  // ends or waits for a key the script lacks. The console starts afresh (no traps, nothing
  // pending) while its clock and queued keys run on. True when the program ended.
  bool RunFromStartUp(bool load = true) {
    ConsoleAttach(*console_);
    std::string reason;
    if (load) {
      EXPECT_TRUE(LoadSettings(state_, reason)) << reason;
    }
    PrepareEditorScreen(state_);
    return Run();
  }

  // Runs GRINCONF from the main screen until it ends or waits for a key the script lacks.
  // True when the program ended.
  bool Run() {
    try {
      RunEditor(state_, Step::ShowMainScreen);
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }

  std::unique_ptr<Console> console_;
  EditorState state_;
  int64_t at_ = 0;  // when the last scripted key arrives

 private:
  int item_;
};
