// The dictionary's companion word-games module ("Verbomage-Letterplay.dll"), which lies
// outside the system: four game functions over scripted results. iDLL answers the script's
// "Letterplay.iDLL" lines (else 0). InGS hands out slots 0 to 3 (-3 when all are taken), or
// the script's "Letterplay.InGS" answer. Fcws and Fwgs answer the script's lines of their
// names (else 0); a game that starts reports at once through the callback: the lines of the
// script's "[letterplay]" section as results (none: a game without result), the game's text
// from "[letterplay text]", title base 0 for Fcws and 1 for Fwgs, and the slot in the high 16
// bits of the word. EnGS frees a slot. Every call is recorded in the engine's call log.
#include <cstring>
#include <mutex>
#include <string>

#include "interfaces/dictionary_module.h"
#include "standins/engine/sibling_args.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

using engine_standin::Args;
using engine_standin::Call;

namespace {

constexpr int16_t kSlots = 4;
constexpr int16_t kNoFreeSlot = -3;
constexpr int16_t kBadSlot = -1;

std::mutex g_lock;
bool g_used[kSlots] = {};

using GamesCallbackFn = int16_t (*)(uint32_t window, const void* result, int32_t word);

int16_t Play(const char* name, int16_t slot, intptr_t window, GamesCallbackFn callback,
             int32_t flags, int32_t titleBase) {
  const engine_standin::Answer a =
      Call(name, std::string(name) + Args({slot, flags, callback != nullptr}));
  if (a.value != 0) return int16_t(a.value);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (slot < 0 || slot >= kSlots || !g_used[slot]) return kBadSlot;
  }
  std::string lines;
  int32_t count = 0;
  for (const std::string& l : engine_standin::Section("letterplay")) {
    lines += l + "\n";
    ++count;
  }
  GameResult result{};
  const std::vector<std::string> text = engine_standin::Section("letterplay text");
  if (!text.empty()) std::strncpy(result.text, text[0].c_str(), sizeof result.text - 1);
  result.titleBase = titleBase;
  result.count = count;
  char* data = lines.data();
  result.results = &data;
  if (callback != nullptr) callback(uint32_t(window), &result, int32_t(uint32_t(slot) << 16));
  return 0;
}

}  // namespace

extern "C" STANDIN_API int16_t iDLL(int32_t a, int32_t b, int32_t c, int32_t d) {
  return int16_t(Call("Letterplay.iDLL", "Letterplay.iDLL" + Args({a, b, c, d})).value);
}

extern "C" STANDIN_API int16_t InGS(GameRequest* request) {
  const engine_standin::Answer a = Call(
      "Letterplay.InGS",
      "Letterplay.InGS" + (request != nullptr ? Args({request->three, request->kind, request->one,
                                                      request->session, request->tail})
                                              : std::string(" null")));
  if (a.scripted) return int16_t(a.value);
  if (request == nullptr) return kBadSlot;
  std::lock_guard<std::mutex> hold(g_lock);
  for (int16_t s = 0; s < kSlots; ++s) {
    if (!g_used[s]) {
      g_used[s] = true;
      return s;
    }
  }
  return kNoFreeSlot;
}

extern "C" STANDIN_API int16_t EnGS(int16_t slot) {
  engine_standin::LogCall("Letterplay.EnGS" + Args({slot}));
  std::lock_guard<std::mutex> hold(g_lock);
  if (slot < 0 || slot >= kSlots || !g_used[slot]) return kBadSlot;
  g_used[slot] = false;
  return 0;
}

extern "C" STANDIN_API int16_t Fcws(int16_t slot, intptr_t window, GamesCallbackFn callback,
                                    int32_t flags) {
  return Play("Letterplay.Fcws", slot, window, callback, flags, 0);
}

extern "C" STANDIN_API int16_t Fwgs(int16_t slot, intptr_t window, GamesCallbackFn callback,
                                    int32_t flags) {
  return Play("Letterplay.Fwgs", slot, window, callback, flags, 1);
}
