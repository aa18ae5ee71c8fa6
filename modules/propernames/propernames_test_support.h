// Test helpers of the proper-name module: engine text-buffer doubles installed in the bound
// slots, a spelling module whose word-list look-ups answer fixture lines by key, and a builder
// of a phrase's word records over a writable text. Tests only.
#pragma once
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "interfaces/propernames_module.h"
#include "modules/propernames/brev_propernames_bindings/bound_functions.h"
#include "modules/propernames/typopress_state.h"

namespace pntest {

inline int32_t NewBuffer(TextBuffer* b) {
  b->data = static_cast<char*>(std::calloc(1, 1));
  b->used = 1;
  b->engineWord = 1;
  return 0;
}
inline int32_t ClearBuffer(TextBuffer* b) {
  if (b->data != nullptr) b->data[0] = 0;
  b->used = 1;
  return 0;
}
inline int32_t FreeBuffer(TextBuffer* b) {
  std::free(b->data);
  *b = TextBuffer{};
  return 0;
}
inline int32_t AppendBytes(TextBuffer* b, const void* bytes, int32_t count) {
  const int32_t text = b->used > 0 ? b->used - 1 : 0;
  char* grown = static_cast<char*>(std::realloc(b->data, size_t(text + count + 1)));
  if (grown == nullptr) return -1;
  b->data = grown;
  std::memcpy(b->data + text, bytes, size_t(count));
  b->used = text + count + 1;
  b->data[b->used - 1] = 0;
  return 0;
}
// Only "%s" and plain texts are formatted; the module uses no other.
inline int32_t AppendFormat(TextBuffer* b, const char* format, intptr_t argument) {
  std::string out;
  for (const char* p = format; p != nullptr && *p != 0; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += reinterpret_cast<const char*>(argument);
      ++p;
    } else {
      out += *p;
    }
  }
  if (format == nullptr) out = reinterpret_cast<const char*>(argument);
  return AppendBytes(b, out.data(), int32_t(out.size()));
}
inline std::string Text(const TextBuffer* b) { return b->data != nullptr ? b->data : ""; }

inline void InstallBuffers() {
  bound::NwBP = NewBuffer;
  bound::ClBP = ClearBuffer;
  bound::FrBP = FreeBuffer;
  bound::n2BP = AppendBytes;
  bound::A2BP = AppendFormat;
}

// The word-list look-ups of the spelling module: RdLi answers the fixture lines of its key,
// appended to the listing InWLS was given, and counts them as hits.
struct Lists {
  std::map<std::string, std::string> lines;  // key ("durand_") -> result lines
  std::vector<std::string> queries;          // every InWLS query, in order
  std::vector<std::string> keys;             // every RdLi key, in order
  const WordList* lastList = nullptr;
  void* listing = nullptr;
  int open = 0;
};
inline Lists& L() {
  static Lists l;
  return l;
}
inline WordQuery* FakeInWLS(const char* query, const uint8_t*, const char*, const uint8_t*,
                            void* listing) {
  static WordQuery q{};
  L().queries.push_back(query);
  L().listing = listing;
  ++L().open;
  return &q;
}
inline void FakeRdLi(WordQuery*, const WordList* list, const WordList*, char* word, int32_t* hits,
                     WordQueryCallback, int16_t) {
  L().keys.push_back(word);
  L().lastList = list;
  auto it = L().lines.find(word);
  int32_t n = 0;
  if (it != L().lines.end()) {
    for (char c : it->second) n += c == '\n';
    if (L().listing != nullptr)
      AppendBytes(static_cast<TextBuffer*>(L().listing), it->second.data(),
                  int32_t(it->second.size()));
  }
  if (hits != nullptr) *hits = n;
}
inline void FakeEnWLS(WordQuery*) { --L().open; }

// A word list object only compared by address (and its header read by CsmAAL).
inline WordList& NameList() {
  static WordList list{};
  return list;
}

// A fresh module state: buffers bound, the fake look-ups as the spelling module's, the name
// list announced and the check enabled.
inline void SetUpModule() {
  PN_ResetState();
  InstallBuffers();
  L() = Lists{};
  TypopressState& s = PN_State();
  s.spelling.InWLS = FakeInWLS;
  s.spelling.RdLi = FakeRdLi;
  s.spelling.EnWLS = FakeEnWLS;
  s.enabled = 1;
  s.lists.one = 1;
  s.lists.index = 3;
  s.lists.list0x4 = &NameList();
}

}  // namespace pntest
