// A small engine bundle for the editor's tests: a fixed menu, the three engine functions,
// and a log of every request. The start checks the record format and size and asks the
// editor to identify itself.
#include <cstring>
#include <string>
#include <vector>

#include "interfaces/editor_bundle.h"

using namespace editor_bundle;

namespace {

// Kept only after TVBR_Init succeeds; TestBundle_Callback hands it back.
AppHostCallback g_callback = nullptr;
// Each bundle function appends one line; tests read it through TestBundle_Log.
std::vector<std::string> g_log;
int32_t g_current = 0;  // window glXR(13) points to
// While false, the level-2 entry that names level 2 as its own submenu is skipped.
bool g_loopingMenu = false;

// level is the menu the entry belongs to; submenu is the level it opens, 0 for none.
struct Entry {
  int level;
  const char* text;
  int32_t submenu;
  int32_t command;
  int32_t key;
};
const Entry kMenu[] = {
    {0, "V\xE9rifier", 0, 0x101, 0x4000000 | 0x2000000 | 0x100 | 'v'},
    {0, "(Gris\xE9", 0, 0x102, 0},
    {0, "-", 0, 0, 0},
    {0, "", 0, 0x103, 0},
    {0, "Outils", 2, 0, 0},
    {2, "Sous", 0, 0x201, 0x1000000 | 0x74},
    {2, "Encore", 2, 0, 0},  // names its own level: only followed when looping is asked
};

// Index 19 answers whether g_current is non-zero; index 13 answers its address, so the engine
// reads and writes it in place; other indexes answer 0.
intptr_t glXR(int32_t index) {
  g_log.push_back("glXR " + std::to_string(index));
  if (index == 19) return g_current != 0;
  if (index == 13) return reinterpret_cast<intptr_t>(&g_current);
  return 0;
}
int32_t clXR(int32_t code) {
  g_log.push_back("clXR " + std::to_string(code));
  return 0;
}
// Logs the text, an empty string for null, and always answers 1.
int32_t alXR(int32_t, int32_t, int32_t, int32_t, const char* text) {
  g_log.push_back(std::string("alXR ") + (text ? text : ""));
  return 1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int16_t TVBR_Init(int32_t format,
                                                                    int32_t recordSize,
                                                                    int32_t flags, int32_t value,
                                                                    AppHostCallback callback) {
  // Logged before the checks, so rejected starts appear in the log too.
  g_log.push_back("init " + std::to_string(flags) + " " + std::to_string(value));
  if (format != kRequestFormat || recordSize != static_cast<int32_t>(sizeof(BundleRequest)) ||
      callback == nullptr)
    return 5;
  int32_t code32 = 0;
  int16_t code16 = 0;
  AppHostRequest q{};
  q.type = kHostIdentify;
  q.subCode = kIdentifyCodes;
  // The identify request carries the addresses of a 32-bit and a 16-bit slot for the editor to
  // fill; a failing callback or a wrong code in either slot gives 6.
  q.document = reinterpret_cast<uintptr_t>(&code32);
  q.window = reinterpret_cast<uintptr_t>(&code16);
  if (callback(&q) != 0 || code32 != kEditorId32 || code16 != kEditorId16) return 6;
  g_callback = callback;
  return 0;
}

extern "C" __attribute__((visibility("default"))) int16_t TVBR_CallScribane(BundleRequest* r) {
  switch (r->code) {
    case kBundleEnd: g_log.push_back("end"); return 1;
    case kBundleMenuEntry: {
      // The high 16 bits carry the level and the low 16 bits a 1-based index: for example,
      // 0x00020001 is level 2, index 1, which is "Sous".
      int level = static_cast<int16_t>(r->first >> 16);
      int index = static_cast<int16_t>(r->first & 0xFFFF);
      int seen = 0;
      for (const Entry& e : kMenu) {
        if (e.level != level) continue;
        // With looping off, level 2 holds only "Sous", so index 2 there finds nothing.
        if (!g_loopingMenu && e.level == 2 && e.submenu == 2) continue;
        if (++seen != index) continue;
        std::strncpy(static_cast<char*>(r->text), e.text, 255);
        *r->answer1 = e.submenu;
        *r->answer2 = e.command;
        *static_cast<int32_t*>(r->answer3) = e.key;
        return 1;
      }
      // Reached when the index is past the last visible entry of that level.
      return 0;
    }
    case kBundleRunCommand:
      g_log.push_back("run " + std::to_string(r->first) + " " + std::to_string(r->second));
      return 1;
    case kBundleFunction: {
      // Only the first four bytes of the text are compared; an unknown name answers nullptr and
      // returns 0.
      std::string name(static_cast<const char*>(r->text), 4);
      void* f = name == "glXR"   ? reinterpret_cast<void*>(glXR)
                : name == "clXR" ? reinterpret_cast<void*>(clXR)
                : name == "alXR" ? reinterpret_cast<void*>(alXR)
                                 : nullptr;
      r->answer3 = f;
      return f != nullptr;
    }
    default: return 0;
  }
}

// What the tests read and set.
extern "C" __attribute__((visibility("default"))) std::vector<std::string>* TestBundle_Log() {
  return &g_log;
}
extern "C" __attribute__((visibility("default"))) void TestBundle_SetCurrent(int32_t w) {
  g_current = w;
}
extern "C" __attribute__((visibility("default"))) void TestBundle_LoopMenu(bool on) {
  g_loopingMenu = on;
}
extern "C" __attribute__((visibility("default"))) AppHostCallback TestBundle_Callback() {
  return g_callback;
}
