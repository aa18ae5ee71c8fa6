// Test support of the finds: a French-ish class table, find records, and an engine double for
// the line validation (vaXR) that records each line it is shown. Tests only; one test at a
// time per process (the double is process-global, as the engine's slots are).
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "adapters/framework/find_support.h"

namespace find_testing {

// Letters, digits and the Windows-1252 letters above 0xC0 are word characters; apostrophes,
// blanks, punctuation and control bytes separate (class 0 or below).
inline const int8_t* Classes() {
  static const auto* table = [] {
    static int8_t t[256];
    for (int c = 0; c < 256; ++c) {
      const bool word =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0xC0;
      t[c] = word ? 1 : (c < 0x20 ? -1 : 0);
    }
    return t;
  }();
  return table;
}

inline FindRecord Record(const char* text, int16_t flags) {
  FindRecord record{};
  record.text = text;
  record.length = static_cast<uint16_t>(std::strlen(text));
  record.flags = flags;
  record.classes = Classes();
  return record;
}

// Puts a function into one of the find slots, keeping the others.
inline void SetSlot(void** FindEngineSlots::*member, void** slot) {
  FindEngineSlots slots = ADAPT_FindEngineSlots();
  slots.*member = slot;
  ADAPT_SetFindEngineSlots(slots);
}

// vaXR: answers `answer` and records the line (up to the zero put at its end), the match and
// the position field.
struct Validator {
  int32_t answer = 1;
  std::vector<std::string> lines;
  std::vector<std::string> matches;
  std::vector<int32_t> positions;

  static Validator*& Current() {
    static Validator* current = nullptr;
    return current;
  }
  static int32_t Validate(FindRecord* record) {
    Validator* v = Current();
    v->lines.emplace_back(record->lineStart);
    v->matches.emplace_back(record->match);
    v->positions.push_back(record->position != nullptr ? *record->position : -1);
    return v->answer;
  }
  void Install() {
    static void* function = nullptr;
    function = reinterpret_cast<void*>(&Validate);
    Current() = this;
    SetSlot(&FindEngineSlots::vaXR, &function);
  }
  static void Uninstall() {
    Current() = nullptr;
    SetSlot(&FindEngineSlots::vaXR, nullptr);
  }
};

}  // namespace find_testing
