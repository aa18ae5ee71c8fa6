#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/adapter_find.h"
#include "standins/engine/doc_table.h"
#include "standins/engine/engine_doc.h"
#include "standins/engine/engine_mail.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"

using engine_standin::CallSelector;
using engine_standin::LogCall;

namespace {

// The adapter's exports, in the forms it exports them.
using IfdlFn = int32_t (*)(int16_t selector, intptr_t data, intptr_t out);
using CharCountFn = int32_t (*)(int32_t document, intptr_t ignored);
using ReadRangeFn = int32_t (*)(int32_t document, int32_t story, int32_t start, int32_t end,
                                intptr_t ignored, char** text);
using FindFn = int32_t (*)(FindRecord* record);
using ReplaceFn = int16_t (*)(int32_t document, int32_t story, int32_t start, int32_t end,
                              const char* text, int32_t lengthAndFlags);
using SequenceEndFn = void (*)(int32_t document, int16_t status);

constexpr int16_t kIfdlDocumentSwitch = 14;
constexpr int16_t kIfdlEngineMenu = 65;
constexpr int32_t kIfxrKeyCommand = 43;
constexpr int32_t kIfxrCommandCode = 44;
// The engine codes of the commands: a high word that makes them menu commands and a low byte
// of 0 (commands on the whole document, not on the selection).
constexpr int32_t kCheckCode = 0x00017100;
constexpr int32_t kApplyCode = 0x00017200;
constexpr int32_t kF7 = 0x76;
constexpr int16_t kFindFlags = kFindScan | kFindSelect;
constexpr int32_t kReplaceCorrection = 0x4 << 16;
constexpr int16_t kSequenceDone = 1;

struct Correction {
  int32_t story = 0;
  int32_t position = 0;
  std::string wrong;
  std::string right;
};

// User-interface thread only (one caller at a time).
struct DocSide {
  void* module = nullptr;
  winsys::Menu menu = 0;
  std::vector<Correction> corrections;
} g_side;

template <typename Fn>
Fn Export(const char* name) {
  return g_side.module != nullptr ? reinterpret_cast<Fn>(dlsym(g_side.module, name)) : nullptr;
}

using engine_doc_table::Table;
using engine_doc_table::WordByte;
using engine_doc_table::WordClasses;

void Check(int32_t document) {
  g_side.corrections.clear();
  const auto ifdl = Export<IfdlFn>("ifDL");
  const auto count = Export<CharCountFn>("eCtC");
  const auto read = Export<ReadRangeFn>("egTR");
  if (ifdl == nullptr || count == nullptr || read == nullptr) {
    LogCall("check " + std::to_string(document) + " no-exports");
    return;
  }
  int32_t switched = document;
  ifdl(kIfdlDocumentSwitch, reinterpret_cast<intptr_t>(&switched), 0);
  const int32_t length = count(document, 0);
  char* text = nullptr;
  const int32_t got = length > 0 ? read(document, 0, 0, length, 0, &text) : 0;
  const std::string story = text != nullptr && got > 0 ? std::string(text, size_t(got)) : "";
  std::free(text);
  const auto table = Table();
  for (size_t i = 0; i < story.size();) {
    if (!WordByte(static_cast<unsigned char>(story[i]))) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < story.size() && WordByte(static_cast<unsigned char>(story[j]))) ++j;
    const std::string word = story.substr(i, j - i);
    for (const auto& [wrong, right] : table) {
      if (word == wrong) g_side.corrections.push_back({0, int32_t(i), wrong, right});
    }
    i = j;
  }
  LogCall("check " + std::to_string(document) + " length=" + std::to_string(length) +
          " found=" + std::to_string(g_side.corrections.size()));
}

void Apply(int32_t document) {
  const auto find = Export<FindFn>("eFiT");
  const auto replace = Export<ReplaceFn>("eChT");
  const auto end = Export<SequenceEndFn>("eCaT");
  if (find == nullptr || replace == nullptr || end == nullptr) {
    LogCall("apply " + std::to_string(document) + " no-exports");
    return;
  }
  int32_t replaced = 0;
  int64_t shift = 0;  // what earlier replacements and the user's edits moved the text by
  for (const Correction& c : g_side.corrections) {
    int32_t story = c.story;
    int32_t position = int32_t(c.position + shift);
    FindRecord record{};
    record.document = document;
    record.story = &story;
    record.position = &position;
    record.text = c.wrong.c_str();
    record.length = uint16_t(c.wrong.size());
    record.flags = kFindFlags;
    record.classes = WordClasses();
    const int32_t found = find(&record);
    if (found < 0) {
      LogCall("apply lost " + c.wrong);
      continue;
    }
    const int32_t size = int32_t(c.right.size());
    if (replace(document, story, found, found + int32_t(c.wrong.size()), c.right.c_str(),
                size | kReplaceCorrection) != 0) {
      ++replaced;
      shift = int64_t(found) - c.position + size - int64_t(c.wrong.size());
    }
  }
  end(document, kSequenceDone);
  g_side.corrections.clear();
  LogCall("apply " + std::to_string(document) + " replaced=" + std::to_string(replaced));
}

// The commands' codes (44) and the key of "Vérifier" (43) while the engine gave its menu;
// otherwise answered as any selector.
intptr_t ServeCommandQuery(int32_t selector, int32_t first, intptr_t argument) {
  if (const int32_t mail = engine_mail::CommandQuery(selector, first); mail != 0) return mail;
  if (g_side.menu != 0) {
    if (selector == kIfxrCommandCode && first == kEngineDocCheckCommand) return kCheckCode;
    if (selector == kIfxrCommandCode && first == kEngineDocApplyCommand) return kApplyCode;
    if (selector == kIfxrKeyCommand && int8_t(first) == kF7) return kEngineDocCheckCommand;
  }
  return CallSelector("ifXR", selector,
                      "ifXR " + std::to_string(selector) + " " + std::to_string(first) + " " +
                          std::to_string(int32_t(argument)))
      .value;
}

intptr_t ServeCommand(int32_t low, int32_t document, intptr_t) {
  if (low == (kCheckCode & 0xFFFF)) {
    Check(document);
  } else {
    Apply(document);
  }
  return 0;
}

const engine_standin::OfferSelectors kDocQueries{
    "ifXR", {kIfxrKeyCommand, kIfxrCommandCode}, &ServeCommandQuery};
const engine_standin::OfferSelectors kDocCommands{
    "meXR", {kCheckCode & 0xFFFF, kApplyCode & 0xFFFF}, &ServeCommand};

}  // namespace

namespace engine_doc {

void CallerReady(void* callerModule) {
  CallerGone();
  // A caller that checks by story scan gets the mail side's menu instead.
  if (engine_mail::ServesCaller(callerModule)) {
    engine_mail::CallerReady(callerModule);
    return;
  }
  if (engine_standin::Section("doc table").empty()) return;
  g_side.module = callerModule;
  const auto ifdl = Export<IfdlFn>("ifDL");
  // Only a caller that serves documents gets the document menu: the menu host program also
  // starts the engine, with entries of other forms.
  if (ifdl == nullptr || Export<ReadRangeFn>("egTR") == nullptr) {
    g_side = DocSide();
    return;
  }
  g_side.menu = winsys::CreatePopupMenu();
  winsys::AppendMenu(g_side.menu, winsys::MF_STRING, kEngineDocCheckCommand, "V\xE9rifier");
  winsys::AppendMenu(g_side.menu, winsys::MF_STRING, kEngineDocApplyCommand, "Appliquer");
  const int32_t answer = ifdl(kIfdlEngineMenu, 0, static_cast<intptr_t>(g_side.menu));
  LogCall("ifDL 65 " + std::to_string(answer));
}

void CallerGone() {
  engine_mail::CallerGone();
  if (g_side.menu != 0 && winsys::IsMenu(g_side.menu)) winsys::DestroyMenu(g_side.menu);
  g_side = DocSide();
}

}  // namespace engine_doc
