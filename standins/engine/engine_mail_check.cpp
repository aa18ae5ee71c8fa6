// The engine stand-in's side of a mail check (engine_mail.h): the menu, the check command,
// veXR, the resource module and its smiley list.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/adapter_find.h"
#include "standins/engine/doc_table.h"
#include "standins/engine/engine_english.h"
#include "standins/engine/engine_framework.h"
#include "standins/engine/engine_mail.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"

using engine_standin::Call;
using engine_standin::LogCall;

extern "C" STANDIN_API uint32_t EngineTest_MakeWindow(int32_t kind, uint32_t parent);
extern "C" STANDIN_API int32_t EngineTest_DestroyWindow(uint32_t window);

namespace {

// The adapter's exports, in the forms it exports them (documents are pointer-sized).
using IfdlFn = int32_t (*)(int16_t selector, intptr_t data, intptr_t out);
using RegisterFn = int32_t (*)(uint32_t window, int32_t code, int32_t flag);
using ScanFn = int16_t (*)(intptr_t document, int32_t mode, int32_t ignored);
using FindFn = int32_t (*)(FindRecord* record);
using SelectFn = int32_t (*)(intptr_t document, int32_t story, int32_t start, int32_t end);
using ReplaceFn = int32_t (*)(intptr_t document, int32_t story, int32_t start, int32_t end,
                              const char* text, int32_t lengthAndValue);

constexpr int16_t kIfdlOpen = 14;
constexpr int16_t kIfdlClose = 15;
constexpr int16_t kIfdlEngineMenu = 65;
constexpr int32_t kIfxrKeyCommand = 43;
constexpr int32_t kIfxrCommandCode = 44;
constexpr int32_t kF7 = 0x76;
constexpr int32_t kRegisterCorrection = 1;
constexpr int32_t kScanEveryStory = 1;
constexpr int32_t kReplaceCorrection = 0x4 << 16;
constexpr int32_t kSystemInfoResources = 11;
constexpr uint32_t kTextType = 0x54455854;  // 'TEXT'
constexpr int32_t kSmileyList = 1;

// The smileys the engine knows, each followed by a tab, in Mac OS Roman: the last one holds
// two bullets (0xA5), which are 0x95 in Windows-1252.
const char kSmileys[] = ":-)\t;-)\t:-(\t(\xA5_\xA5)\t";

// User-interface thread only (one caller at a time).
struct MailSide {
  void* module = nullptr;
  winsys::Menu menu = 0;
} g_side;

template <typename Fn>
Fn Export(const char* name) {
  return g_side.module != nullptr ? reinterpret_cast<Fn>(dlsym(g_side.module, name)) : nullptr;
}

using engine_doc_table::Table;
using engine_doc_table::WordByte;
using engine_doc_table::WordClasses;

std::string Escaped(const char* text, int32_t count) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int32_t i = 0; text != nullptr && i < count; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7E || c == '\\') {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += char(c);
    }
  }
  return out;
}

bool NoSmileys() {
  for (const std::string& line : engine_standin::Section("mail"))
    if (line == "no smileys") return true;
  return false;
}

// The check command, on the adapter's worker: open, register a correction window, scan,
// unregister, close.
intptr_t ServeCheck(int32_t, int32_t, intptr_t) {
  const auto ifdl = Export<IfdlFn>("ifDL");
  const auto reg = Export<RegisterFn>("eReg");
  const auto scan = Export<ScanFn>("eScB");
  if (ifdl == nullptr || reg == nullptr || scan == nullptr) {
    LogCall("mail check no-exports");
    return 0;
  }
  intptr_t document = 0;
  ifdl(kIfdlOpen, reinterpret_cast<intptr_t>(&document), 0);
  if (document == 0) {
    LogCall("mail check no-document");
    return 0;
  }
  const uint32_t window = EngineTest_MakeWindow(kEngineTestFloating, 0);
  reg(window, kRegisterCorrection, 1);
  const int16_t answer = scan(document, kScanEveryStory, 0);
  reg(window, kRegisterCorrection, 0);
  ifdl(kIfdlClose, document, 0);
  if (window != 0) EngineTest_DestroyWindow(window);
  LogCall("mail check " + std::string(document != 0 ? "document" : "0") + " " +
          std::to_string(answer));
  return 0;
}

// Corrects the table's words in the scanned text: found again, selected, replaced.
void Correct(intptr_t document, int32_t story, const char* text, int32_t count) {
  const auto find = Export<FindFn>("eFiT");
  const auto select = Export<SelectFn>("eSSP");
  const auto replace = Export<ReplaceFn>("eChT");
  if (find == nullptr || select == nullptr || replace == nullptr) return;
  const auto table = Table();
  int64_t shift = 0;
  for (int32_t i = 0; i < count;) {
    if (!WordByte(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    int32_t j = i;
    while (j < count && WordByte(static_cast<unsigned char>(text[j]))) ++j;
    const std::string word(text + i, size_t(j - i));
    for (const auto& [wrong, right] : table) {
      if (word != wrong) continue;
      int32_t atStory = story;
      int32_t position = int32_t(i + shift);
      FindRecord record{};
      record.document = int32_t(document);
      record.story = &atStory;
      record.position = &position;
      record.text = wrong.c_str();
      record.length = uint16_t(wrong.size());
      record.flags = kFindScan;
      record.classes = WordClasses();
      const int32_t found = find(&record);
      if (found < 0) {
        LogCall("veXR lost " + wrong);
        break;
      }
      const int32_t end = found + int32_t(wrong.size());
      select(document, atStory, found, end);
      if (replace(document, atStory, found, end, right.c_str(),
                  int32_t(right.size()) | kReplaceCorrection) != 0) {
        shift = int64_t(found) - i + int64_t(right.size()) - int64_t(wrong.size());
      }
      break;
    }
    i = j;
  }
}

intptr_t ServeCommandQuery(int32_t selector, int32_t first) {
  if (g_side.menu == 0) return 0;
  if (selector == kIfxrCommandCode && first == kEngineMailCheckCommand) return kEngineMailCheckCode;
  if (selector == kIfxrKeyCommand && int8_t(first) == kF7) return kEngineMailCheckCommand;
  return 0;
}

const engine_standin::OfferSelectors kMailCommands{
    "meXR", {kEngineMailCheckCode & 0xFFFF}, &ServeCheck};

}  // namespace

// The engine's verification of one story: records what it was given, corrects the table's
// words, and answers the script's verdict (1 without one). Without a text it only finishes
// the engine's pending work (adapters' frameworks call it so, with six zero arguments).
extern "C" STANDIN_API ENGINE_TWO_CALL_FORMS int16_t veXR(intptr_t document, int32_t story,
                                                          char* block, char* text, int32_t count,
                                                          intptr_t* handle) {
  (void)block;
  (void)handle;
  if (text == nullptr) {
    LogCall("veXR flush");
    return 0;
  }
  const engine_standin::Answer answer =
      Call("veXR", "veXR " + std::to_string(story) + " " + std::to_string(count) + " " +
                       Escaped(text, count));
  if (count > 0) Correct(document, story, text, count);
  return int16_t(answer.scripted ? answer.value : 1);
}

// The engine closes the check under way (the adapter stops it).
extern "C" STANDIN_API int32_t clXR(intptr_t argument) {
  return Call("clXR", "clXR " + std::string(argument != 0 ? "argument" : "0")).value;
}

// Selector 11: the engine's resource module. The others answer 0 without being recorded:
// adapters' frameworks ask them at every relay.
extern "C" STANDIN_API ENGINE_TWO_CALL_FORMS intptr_t myGetSystemInfo(int32_t selector,
                                                                      int32_t argument) {
  (void)argument;
  if (selector != kSystemInfoResources) return 0;
  LogCall("myGetSystemInfo 11");
  return engine_mail::kEngineResources;
}

namespace {

const engine_standin::OfferNames kMailCheckNames{
    {"veXR", &veXR},
    {"clXR", &clXR},
    {"myGetSystemInfo", &myGetSystemInfo},
};

}  // namespace

namespace engine_mail {

bool ServesCaller(void* callerModule) {
  // The mail adapter is the caller with a mail entry beside its scan export: the menu host
  // program exports an inert eScB of its own, and its ifDL has another call form.
  return callerModule != nullptr && dlsym(callerModule, "eScB") != nullptr &&
         dlsym(callerModule, "IA") != nullptr;
}

void CallerReady(void* callerModule) {
  CallerGone();
  g_side.module = callerModule;
  const auto ifdl = Export<IfdlFn>("ifDL");
  if (ifdl == nullptr) {
    g_side = MailSide();
    return;
  }
  g_side.menu = winsys::CreatePopupMenu();
  winsys::AppendMenu(g_side.menu, winsys::MF_STRING, kEngineMailCheckCommand, "V\xE9rifier");
  const int32_t answer = ifdl(kIfdlEngineMenu, 0, static_cast<intptr_t>(g_side.menu));
  LogCall("ifDL 65 " + std::to_string(answer));
}

void CallerGone() {
  if (g_side.menu != 0 && winsys::IsMenu(g_side.menu)) winsys::DestroyMenu(g_side.menu);
  g_side = MailSide();
}

int32_t CommandQuery(int32_t selector, int32_t first) {
  return int32_t(ServeCommandQuery(selector, first));
}

void* EngineResource(uint32_t type, int32_t id) {
  if (type != kTextType || id != kSmileyList || NoSmileys()) return nullptr;
  return const_cast<char*>(kSmileys);
}

int32_t EngineResourceSize(const void* resource) {
  return resource == kSmileys ? int32_t(sizeof kSmileys - 1) : 0;
}

}  // namespace engine_mail
