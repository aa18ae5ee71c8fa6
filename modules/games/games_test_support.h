// Test helper: an in-test engine for Letterplay. Text buffers and lists behave as the
// engine's (a buffer's used length counts its zero), one resolver answers the engine's names
// and, by module handle, the sibling modules' functions, which the tests script.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "interfaces/engine_services.h"
#include "modules/english/brev_english_bindings/bound_functions.h"
#include "modules/games/game_lexicon.h"
#include "modules/wordlist/word_list.h"

struct EngineList {
  std::string text;
};

namespace gamestest {

constexpr intptr_t kEngineContext = 11;
constexpr intptr_t kOrthModule = 0x5100;
constexpr intptr_t kDiNdModule = 0x5200;

inline int32_t Reserve(TextBuffer* b, size_t more) {
  const size_t used = b->data != nullptr && b->used > 0 ? size_t(b->used) : 1;
  char* data = static_cast<char*>(std::realloc(b->data, used + more + 1));
  if (data == nullptr) return -1;
  if (b->data == nullptr || b->used <= 0) {
    data[0] = 0;
    b->used = 1;
  }
  b->data = data;
  return 0;
}
inline int32_t NwBP(TextBuffer* b) {
  *b = TextBuffer{};
  return Reserve(b, 0);
}
inline int32_t ClBP(TextBuffer* b) {
  if (Reserve(b, 0) != 0) return -1;
  b->used = 1;
  b->data[0] = 0;
  return 0;
}
inline int32_t FrBP(TextBuffer* b) {
  std::free(b->data);
  *b = TextBuffer{};
  return 0;
}
inline int32_t n2BP(TextBuffer* b, const void* bytes, int32_t count) {
  if (count < 0 || Reserve(b, size_t(count)) != 0) return -1;
  std::memcpy(b->data + b->used - 1, bytes, size_t(count));
  b->used += count;
  b->data[b->used - 1] = 0;
  return 0;
}
inline int32_t A2BP(TextBuffer* b, const char* format, intptr_t argument) {
  if (format != nullptr) return -4;
  const char* text = reinterpret_cast<const char*>(argument);
  if (n2BP(b, text, int32_t(std::strlen(text) + 1)) != 0) return -1;
  b->used -= 1;
  return 0;
}
// The text of a buffer up to its zero.
inline std::string Text(const TextBuffer& b) {
  return b.data != nullptr ? std::string(b.data, strnlen(b.data, size_t(b.used))) : "";
}

// A buffer owned by the test.
struct Buffer {
  TextBuffer b{};
  Buffer() { NwBP(&b); }
  ~Buffer() { FrBP(&b); }
  TextBuffer* get() { return &b; }
  std::string text() const { return Text(b); }
};

struct Engine {
  std::string dataFolder;  // RDPp's answer
  std::map<int32_t, intptr_t> siblingsByKind;
  std::map<std::pair<intptr_t, std::string>, void*> exports;
  int listsOpen = 0;
};
inline Engine& E() {
  static Engine e;
  return e;
}

inline EngineList* kNL() {
  ++E().listsOpen;
  return new EngineList;
}
inline int32_t kFL(EngineList* l) {
  --E().listsOpen;
  delete l;
  return 0;
}
inline const char* kGLDP(EngineList* l) { return l->text.c_str(); }
inline intptr_t ifXR(int32_t selector, int32_t kind, int32_t) {
  if (selector != -13) return 0;
  auto it = E().siblingsByKind.find(kind);
  return it != E().siblingsByKind.end() ? it->second : 0;
}
inline int32_t RDPp(char* buffer, int32_t mode) {
  if (mode != 64) return 0;
  std::snprintf(buffer, 4096, "%s", E().dataFolder.c_str());
  return 1;
}
inline void Unused() { ADD_FAILURE() << "an engine function the games never call"; }

// Answers every name of the binder's list: the doubles above, else Unused; null for the
// names in `missing`.
inline std::vector<std::string>& Missing() {
  static std::vector<std::string> m;
  return m;
}
inline void* Resolver(intptr_t context, const char* name) {
  if (context != kEngineContext) {
    auto it = E().exports.find({context, name});
    return it != E().exports.end() ? it->second : nullptr;
  }
  for (const std::string& m : Missing()) {
    if (m == name) return nullptr;
  }
  const std::map<std::string, void*> known = {
      {"NwBP", reinterpret_cast<void*>(&NwBP)}, {"ClBP", reinterpret_cast<void*>(&ClBP)},
      {"FrBP", reinterpret_cast<void*>(&FrBP)}, {"n2BP", reinterpret_cast<void*>(&n2BP)},
      {"A2BP", reinterpret_cast<void*>(&A2BP)}, {"kNL", reinterpret_cast<void*>(&kNL)},
      {"kFL", reinterpret_cast<void*>(&kFL)},   {"kGLDP", reinterpret_cast<void*>(&kGLDP)},
      {"ifXR", reinterpret_cast<void*>(&ifXR)}, {"RDPp", reinterpret_cast<void*>(&RDPp)},
  };
  auto it = known.find(name);
  return it != known.end() ? it->second : reinterpret_cast<void*>(&Unused);
}

// The buffer slots alone, for tests of the algorithms without a module start.
inline void InstallBufferSlots() {
  bound::NwBP = &NwBP;
  bound::ClBP = &ClBP;
  bound::FrBP = &FrBP;
  bound::n2BP = &n2BP;
  bound::A2BP = &A2BP;
  bound::kNL = &kNL;
  bound::kFL = &kFL;
  bound::kGLDP = &kGLDP;
}

// A game lexicon of the words (Windows-1252), freed with the holder.
struct Lexicon {
  WordList* list = nullptr;
  explicit Lexicon(const std::vector<std::string>& words) {
    list = BuildGameLexicon(words, nullptr);
  }
  ~Lexicon() {
    if (list != nullptr) DiFr(list);
  }
};

// The lines of a text after its first (the puzzle word).
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace gamestest
