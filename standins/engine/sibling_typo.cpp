// The typography module stand-in ('Typo'), a sibling that the engine announces to language
// modules: the exports a language module binds of it, each recorded in the engine's call
// log ("Typo.<export> ..."). TyCh's probe (count -1) answers -2 (usable) unless the script's
// "Typo.TyCh.probe" lines say otherwise; its other calls answer "Typo.TyCh" lines, else 1.
// ifDL answers "Typo.ifDL.<code>" lines, else 0.
// TyVe changes the text as the script's "[typo edits]" section says, one edit a line, for the
// n-th TyIn call of this process (offsets from the text origin TyIn was given):
//   <n> insert <offset> <hex bytes>   the text behind moves up (the caller's buffer has room)
//   <n> delete <offset> <count>       the text behind moves down; the bytes freed at the old end
//                                     keep what they held
// An edit is made by the TyVe call whose stretch (from its position to the end of the next
// word) holds its offset, and logged ("Typo.edit <line> -> <change>").
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "interfaces/english_check.h"
#include "standins/engine/sibling_args.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

using engine_standin::Args;

namespace {

constexpr int32_t kProbeCount = -1;
constexpr int32_t kProbeUsable = -2;
constexpr int32_t kDefaultCount = 1;

}  // namespace

extern "C" STANDIN_API intptr_t ifDL(int16_t code, int32_t argument, intptr_t third) {
  return engine_standin::CallSelector("Typo.ifDL", code,
                                      "Typo.ifDL" + Args({code, argument, third != 0}))
      .value;
}

// The text of the check in progress (TyIn's): its origin, and its end, which bounds TyVe's
// reading and moves with its edits.
static const char* g_origin = nullptr;
static const char* g_textEnd = nullptr;
static int g_starts = 0;  // TyIn calls of this process
struct TypoEdit {
  std::string line;
  bool insert = false;
  long offset = 0;
  std::string bytes;  // inserted
  long count = 0;     // deleted
  bool done = false;
};
static std::vector<TypoEdit> g_edits;  // those of the check in progress

static void ReadEdits() {
  g_edits.clear();
  for (const std::string& line : engine_standin::Section("typo edits")) {
    std::istringstream in(line);
    int n = 0;
    std::string kind;
    TypoEdit e;
    if (!(in >> n >> kind >> e.offset) || n != g_starts) continue;
    e.line = line.substr(line.find(' ') + 1);
    e.insert = kind == "insert";
    if (e.insert) {
      std::string hex;
      in >> hex;
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        e.bytes += char(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    } else if (kind == "delete") {
      in >> e.count;
    } else {
      continue;
    }
    g_edits.push_back(e);
  }
}

// Makes the edits whose offsets lie in [from, to] of the text; answers the length change.
static int16_t MakeEdits(char* from, char* to) {
  int change = 0;
  for (TypoEdit& e : g_edits) {
    if (e.done || g_origin == nullptr) continue;
    char* at = const_cast<char*>(g_origin) + e.offset;
    if (at < from || at > to + change || at > g_textEnd) continue;
    char* end = const_cast<char*>(g_textEnd);
    int d = 0;
    if (e.insert) {
      d = int(e.bytes.size());
      std::memmove(at + d, at, size_t(end - at));
      std::memcpy(at, e.bytes.data(), e.bytes.size());
    } else {
      d = -int(std::min<long>(e.count, end - at));
      std::memmove(at, at - d, size_t(end - at + d));
    }
    g_textEnd += d;
    change += d;
    e.done = true;
    engine_standin::LogCall("Typo.edit " + e.line + " -> " + std::to_string(d));
  }
  return int16_t(change);
}

// TyIn(record, check from, address of the text origin, text end, out cell, oDLL's answer).
extern "C" STANDIN_API int32_t TyIn(CheckRecord* record, const char* checkFrom, const char** origin,
                                    const char* textEnd, int32_t* out, int32_t opened) {
  if (out != nullptr) *out = 0;
  g_origin = origin != nullptr ? *origin : nullptr;
  g_textEnd = textEnd;
  ++g_starts;
  ReadEdits();
  return engine_standin::Call("Typo.TyIn",
                              "Typo.TyIn" + Args({record != nullptr, checkFrom != nullptr,
                                                  origin != nullptr, textEnd != nullptr, opened}))
      .value;
}

// TyEn(&a, &b, &c): the three counts of "Typo.TyEn.a", ".b", ".c" lines, else 0.
extern "C" STANDIN_API int32_t TyEn(int16_t* a, int16_t* b, int16_t* c) {
  const bool counts = a != nullptr;
  if (a != nullptr) *a = int16_t(engine_standin::Call("Typo.TyEn.a", "Typo.TyEn.a").value);
  if (b != nullptr) *b = int16_t(engine_standin::Call("Typo.TyEn.b", "Typo.TyEn.b").value);
  if (c != nullptr) *c = int16_t(engine_standin::Call("Typo.TyEn.c", "Typo.TyEn.c").value);
  return engine_standin::Call("Typo.TyEn", "Typo.TyEn" + Args({counts})).value;
}

extern "C" STANDIN_API int32_t oDLL(int16_t type, int16_t flags) {
  return engine_standin::Call("Typo.oDLL", "Typo.oDLL" + Args({type, flags})).value;
}

// The end of the next word from p: spaces, then anything else (never past the text end).
static char* StretchEnd(char* p) {
  while (p < g_textEnd && *p == ' ') ++p;
  while (p < g_textEnd && *p != ' ') ++p;
  return p;
}

// TyVe(anchor, address of the position, address of the length change): the edits of the
// stretch are made, then the position moves to the end of the text's next word (never past
// TyIn's text end); the answer is the script's (2 = nothing, below 1 stops).
extern "C" STANDIN_API int32_t TyVe(char* anchor, char** position, int16_t* change) {
  if (change != nullptr) *change = 0;
  engine_standin::Answer a = engine_standin::Call("Typo.TyVe", "Typo.TyVe");
  (void)anchor;
  if (position != nullptr && *position != nullptr && g_textEnd != nullptr) {
    char* p = *position;
    const int16_t d = MakeEdits(p, StretchEnd(p));
    if (change != nullptr) *change = d;
    *position = StretchEnd(p);
  }
  return a.scripted ? a.value : 2;
}

// VaEr(text origin, text end, word, word end, 0, 0): logs the word; > 0 accepts it.
extern "C" STANDIN_API int32_t VaEr(const char* origin, const char* textEnd, const char* word,
                                    const char* wordEnd, int32_t, int32_t) {
  (void)origin;
  (void)textEnd;
  std::string text = word != nullptr && wordEnd != nullptr && wordEnd >= word
                         ? std::string(word, wordEnd)
                         : std::string();
  return engine_standin::Call("Typo.VaEr", "Typo.VaEr " + text).value;
}

// (resource reference, language code, text or null, count): the probe (0, 0, null, -1) and
// the count query.
extern "C" STANDIN_API int32_t TyCh(intptr_t reference, int32_t language, const char* text,
                                    int32_t count) {
  const std::string line = Args({reference, language, text != nullptr, count});
  if (count == kProbeCount) {
    engine_standin::Answer a = engine_standin::Call("Typo.TyCh.probe", "Typo.TyCh.probe" + line);
    return a.scripted ? a.value : kProbeUsable;
  }
  engine_standin::Answer a = engine_standin::Call("Typo.TyCh", "Typo.TyCh" + line);
  return a.scripted ? a.value : kDefaultCount;
}

// The check calls these through its own call forms: the types must be the same.
static_assert(std::is_same_v<decltype(&TyIn), TypoStartFunction>);
static_assert(std::is_same_v<decltype(&TyVe), TypoCheckSpanFunction>);
static_assert(std::is_same_v<decltype(&TyEn), TypoEndFunction>);
static_assert(std::is_same_v<decltype(&VaEr), TypoValidateFunction>);
static_assert(std::is_same_v<decltype(&oDLL), TypoOpenFunction>);
