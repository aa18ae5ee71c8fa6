// Test helpers of the proper-name module: engine text-buffer doubles installed in the bound
// slots, a spelling module whose word-list look-ups answer fixture lines by key, and a builder
// of a phrase's word records over a writable text. Tests only.
#pragma once
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

// FAWs of the spelling module: the association lines of code 1 for a word, and each call.
struct FawsCall {
  int16_t index;
  std::string word;
  int16_t version;
  int32_t options;
  bool buffers;  // the forms and both association buffers were given
};
struct Associations {
  std::map<std::string, std::string> code1;  // word -> lines "prefix|surname_value\n"
  std::vector<FawsCall> calls;
};
inline Associations& A() {
  static Associations a;
  return a;
}
inline int16_t FakeFAWs(int16_t index, const char* word, FormsRequest* request, int32_t,
                        int32_t options) {
  A().calls.push_back({index, word, request->version, options,
                       request->forms != nullptr && request->association0 != nullptr &&
                           request->association1 != nullptr});
  auto it = A().code1.find(word);
  if (it != A().code1.end() && request->association1 != nullptr)
    AppendBytes(request->association1, it->second.data(), int32_t(it->second.size()));
  return 0;
}

// One word of a phrase: its text, its analysis entries (4 bytes each), its record flags and
// whether a separator (0xFF) follows its entries.
struct WordShape {
  std::string text;
  std::vector<std::array<uint8_t, 4>> entries;
  uint16_t flags = 0;
  bool separatorAfter = false;
};
// A capitalised word that can be a first name (a single empty analysis).
inline WordShape First(const char* text) { return {text, {{0, 0, 0, 0}}, kWordCapitalFirst}; }
// A capitalised word analysed as a proper name (code 5, bit 0x40).
inline WordShape Surname(const char* text) { return {text, {{5, 0, 0x40, 0}}, kWordCapitalFirst}; }
// A small word (code 0x20, no capital).
inline WordShape Small(const char* text) { return {text, {{0x20, 0, 0, 0}}, 0}; }

// The phrase text (words separated by spaces, writable), the analysis blocks and the records.
class Phrase {
 public:
  explicit Phrase(std::vector<WordShape> words) : shapes_(std::move(words)) {
    std::vector<size_t> starts, blocks;
    for (const WordShape& w : shapes_) {
      if (!text_.empty()) text_ += ' ';
      starts.push_back(text_.size());
      text_ += w.text;
      blocks.push_back(analysis_.size());
      analysis_.push_back(uint8_t(w.entries.size()));
      for (const auto& e : w.entries) analysis_.insert(analysis_.end(), e.begin(), e.end());
      analysis_.push_back(w.separatorAfter ? 0xFF : 0x00);
      analysis_.push_back(' ');
    }
    records_.resize(shapes_.size());
    for (size_t i = 0; i < shapes_.size(); ++i) {
      GrammarWordRecord& r = records_[i];
      r = GrammarWordRecord{};
      r.word.analysis = analysis_.data() + blocks[i];
      r.word.start = text_.data() + starts[i];
      r.word.end = r.word.start + shapes_[i].text.size();
      r.word.flags = shapes_[i].flags;
    }
  }
  GrammarWordRecord* records() { return records_.data(); }
  int16_t count() const { return int16_t(records_.size()); }
  const std::string& text() const { return text_; }

 private:
  std::vector<WordShape> shapes_;
  std::string text_;
  std::vector<uint8_t> analysis_;
  std::vector<GrammarWordRecord> records_;
};

// The lines of a fixture file without its comment lines.
inline std::string FixtureLines(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string line, all;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') all += line + "\n";
  return all;
}
// The press list of a fixture: each line answered under its key ("surname_").
inline void LoadNameFixture(const char* path) {
  const std::string all = FixtureLines(path);
  size_t at = 0;
  while (at < all.size()) {
    const size_t end = all.find('\n', at);
    const std::string line = all.substr(at, end - at + 1);
    at = end + 1;
    const size_t bar = line.find('_');
    if (bar != std::string::npos) L().lines[line.substr(0, bar + 1)] += line;
  }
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
  A() = Associations{};
  s.spelling.FAWs = FakeFAWs;
  s.enabled = 1;
  s.lists.one = 1;
  s.lists.index = 3;
  s.lists.list0x4 = &NameList();
}

}  // namespace pntest
