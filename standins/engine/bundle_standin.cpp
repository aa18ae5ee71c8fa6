// BrevoranTuvoBundle.dll stand-in: the engine bundle the stand-alone editor loads. It starts
// after checking the record format and size and the editor's identification, serves the
// editor's requests (menu entries, commands, the engine functions glXR, clXR and alXR, the
// end) and runs its check on the thread that started it, from a hidden window of its own:
// the document's text is read through the editor's callback and the words of the script's
// correction table are replaced. Every call is logged (standin_script.h).
// Script sections:
//   [bundle menu]   "<level>|<text>|<submenu>|<command>|<key>" per entry (numbers as C
//                   literals); without the section a menu "Brevoran" whose entry "Vérifier"
//                   runs the check.
//   [table]         "<wrong> <right>" per line: the words the check corrects.
//   [bundle]        "check <command>" sets the check's command (0x101 by default).
// At its end the bundle posts "unregisterHost" to the menu server "_BrevMenuServer_".
// While it runs it serves the engine endpoint "BrevAppEngine": the menu host's hot keys send
// "HotKeysCommand" with the command as "parameter", which runs on the thread that started
// the bundle (the check on the topmost document for the check's command).
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/editor_bundle.h"
#include "standins/engine/standin_script.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_shell.h"

using namespace editor_bundle;
using engine_standin::LogCall;
using engine_standin::Section;

namespace {

constexpr int32_t kDefaultCheck = 0x101;
constexpr uint32_t kRunCheck = winsys::WM_USER + 30;
constexpr uint32_t kRunHotKey = winsys::WM_USER + 31;
constexpr char kEngineEndpoint[] = "BrevAppEngine";
constexpr int32_t kEngineUnknownRequest = 1;
constexpr char kWorkerClass[] = "BrevBundleWorker";
constexpr int32_t kReadBlock = 4096;

AppHostCallback g_callback = nullptr;
winsys::Window g_worker = 0;
winsys::Window g_current = 0;  // the window the engine works on (glXR 13)
bool g_ended = false;
constexpr int64_t kFromEditorItself =
    static_cast<int64_t>((uint64_t{0xFFFFFFFFu} << 32) | 0xFFFFFFFEu);

int32_t Number(const std::string& text) {
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 0));
}

std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::stringstream s(line);
  std::string part;
  while (std::getline(s, part, sep)) out.push_back(part);
  return out;
}

int32_t CheckCommand() {
  for (const std::string& line : Section("bundle")) {
    auto parts = Split(line, ' ');
    if (parts.size() == 2 && parts[0] == "check") return Number(parts[1]);
  }
  return kDefaultCheck;
}

struct MenuEntry {
  int32_t level = 0;
  std::string text;
  int32_t submenu = 0, command = 0, key = 0;
};

std::vector<MenuEntry> Menu() {
  std::vector<MenuEntry> out;
  for (const std::string& line : Section("bundle menu")) {
    auto p = Split(line, '|');
    if (p.size() != 5) continue;
    out.push_back({Number(p[0]), p[1], Number(p[2]), Number(p[3]), Number(p[4])});
  }
  if (out.empty()) {
    out.push_back({0, "Brevoran", 1, 0, 0});
    out.push_back({1, "V\xE9rifier", 0, CheckCommand(), 0});
  }
  return out;
}

int32_t Ask(AppHostRequest* q) {
  int32_t r = g_callback ? g_callback(q) : kHostFailed;
  LogCall("callback " + std::to_string(q->type) + "/" + std::to_string(q->subCode) + " -> " +
          std::to_string(r));
  return r;
}

std::u16string Widen(const std::string& text1252) {
  std::u16string out;
  for (char c : text1252) out.push_back(static_cast<uint8_t>(c));
  return out;
}

bool WordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7) || c == u'\'';
}

// The check: reads the text in blocks, corrects the table's words from the end backwards.
void RunCheck(winsys::Window document) {
  AppHostRequest q{};
  if (document == 0) {
    q.type = kHostTopDocument;
    Ask(&q);
    document = static_cast<winsys::Window>(q.document);
  }
  if (document == 0) return;
  g_current = document;
  q = {};
  q.type = kHostEngineWindow;
  q.subCode = kEngineOperationStart;
  q.document = document;
  Ask(&q);
  q = {};
  q.type = kHostTextLength;
  q.document = document;
  Ask(&q);
  const int32_t length = q.length;
  std::u16string text;
  for (int32_t start = 0; start < length; start += kReadBlock) {
    std::vector<char16_t> buf(kReadBlock);
    AppHostRequest r{};
    r.type = kHostReadRange;
    r.document = document;
    r.start = start;
    r.length = kReadBlock;
    r.buffer = buf.data();
    if (Ask(&r) != kHostDone) break;
    text.append(buf.data(), static_cast<size_t>(r.length));
  }
  struct Fix {
    size_t at, len;
    std::u16string right;
  };
  std::vector<Fix> fixes;
  std::vector<std::pair<std::u16string, std::u16string>> table;
  for (const std::string& line : Section("table")) {
    auto p = Split(line, ' ');
    if (p.size() == 2) table.emplace_back(Widen(p[0]), Widen(p[1]));
  }
  for (size_t i = 0; i < text.size();) {
    if (!WordChar(text[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && WordChar(text[j])) ++j;
    std::u16string word = text.substr(i, j - i);
    for (const auto& [wrong, right] : table)
      if (word == wrong) fixes.push_back({i, j - i, right});
    i = j;
  }
  int32_t changes = 0;
  for (auto it = fixes.rbegin(); it != fixes.rend(); ++it) {
    AppHostRequest r{};
    r.type = kHostReplaceRange;
    r.document = document;
    r.start = static_cast<int32_t>(it->at);
    r.length = static_cast<int32_t>(it->len);
    r.buffer = it->right.data();
    r.value = static_cast<int32_t>(it->right.size());
    if (Ask(&r) == kHostDone) ++changes;
  }
  int32_t record[4] = {0, 0, changes, 0};
  q = {};
  q.type = kHostEngineWindow;
  q.subCode = kEngineOperationEnd;
  q.document = document;
  q.engineRecord = record;
  Ask(&q);
  LogCall("check done changes=" + std::to_string(changes));
}

winsys::LResult WorkerProc(winsys::Window w, uint32_t msg, winsys::WParam wp, winsys::LParam lp) {
  if (msg == kRunCheck) {
    RunCheck(static_cast<winsys::Window>(wp));
    return 0;
  }
  if (msg == kRunHotKey) {
    const int32_t command = static_cast<int32_t>(wp);
    LogCall("hot key command " + std::to_string(command));
    if (command == CheckCommand()) RunCheck(0);
    return 0;
  }
  return winsys::DefWindowProc(w, msg, wp, lp);
}

intptr_t glXR(int32_t index) {
  LogCall("glXR " + std::to_string(index));
  if (index == 19) return g_current != 0 && winsys::IsWindow(g_current) ? 1 : 0;
  if (index == 13) return reinterpret_cast<intptr_t>(&g_current);
  return 0;
}

int32_t clXR(int32_t code) {
  LogCall("clXR " + std::to_string(code));
  g_current = 0;
  return 0;
}

int32_t alXR(int32_t a, int32_t b, int32_t c, int32_t d, const char* text) {
  LogCall("alXR " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
          std::to_string(d) + " " + (text ? text : ""));
  int answer = winsys::MessageBox(0, text ? text : "", "Brevoran", winsys::MB_YESNO);
  return answer == winsys::IDYES ? 1 : 0;
}

// "BrevAppEngine", on an RPC thread: the work goes to the bundle's own thread.
int32_t ServeEngine(const ipc_peer::Record& request, ipc_peer::Record*) {
  if (request.Name() != "HotKeysCommand") return kEngineUnknownRequest;
  const ipc_peer::Value* v = request.Find("parameter");
  const int64_t command = v != nullptr ? v->number : 0;
  return g_worker != 0 &&
                 winsys::PostMessage(g_worker, kRunHotKey, static_cast<winsys::WParam>(command), 0)
             ? 0
             : kEngineUnknownRequest;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int16_t TVBR_Init(int32_t format,
                                                                    int32_t recordSize,
                                                                    int32_t flags, int32_t value,
                                                                    AppHostCallback callback) {
  LogCall("TVBR_Init format=" + std::to_string(format) + " size=" + std::to_string(recordSize) +
          " flags=" + std::to_string(flags) + " value=" + std::to_string(value));
  if (format != kRequestFormat || recordSize != static_cast<int32_t>(sizeof(BundleRequest)) ||
      callback == nullptr)
    return 5;
  int32_t code32 = 0;
  int16_t code16 = 0;
  AppHostRequest q{};
  q.type = kHostIdentify;
  q.subCode = kIdentifyCodes;
  q.document = reinterpret_cast<uintptr_t>(&code32);
  q.window = reinterpret_cast<uintptr_t>(&code16);
  if (callback(&q) != kHostDone || code32 != kEditorId32 || code16 != kEditorId16) return 6;
  g_callback = callback;
  winsys::WndClass wc;
  wc.proc = WorkerProc;
  wc.className = kWorkerClass;
  winsys::RegisterClass(wc);
  g_worker = winsys::CreateWindow(0, kWorkerClass, "", 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
  if (g_worker == 0) return 7;
  ipc_peer::Serve(kEngineEndpoint, ServeEngine);
  return 0;
}

extern "C" __attribute__((visibility("default"))) int16_t TVBR_CallScribane(BundleRequest* r) {
  if (r == nullptr || r->format != kRequestFormat) return 0;
  switch (r->code) {
    case kBundleEnd:
      LogCall("TVBR_CallScribane end");
      g_ended = true;
      // The menu host learns at once that the editor's engine is gone (the editor itself
      // never says so), as its own process: the pair (-2, -1).
      ipc_peer::Post("_BrevMenuServer_", ipc_peer::Record()
                                             .Text("_msgName", "unregisterHost")
                                             .Int64("fromProcess", kFromEditorItself));
      ipc_peer::StopServing(kEngineEndpoint);
      if (g_worker) winsys::DestroyWindow(g_worker);
      g_worker = 0;
      return 1;
    case kBundleMenuEntry: {
      int32_t level = static_cast<int16_t>(r->first >> 16);
      int32_t index = static_cast<int16_t>(r->first & 0xFFFF);
      int32_t seen = 0;
      for (const MenuEntry& e : Menu()) {
        if (e.level != level || ++seen != index) continue;
        std::strncpy(static_cast<char*>(r->text), e.text.c_str(), 255);
        static_cast<char*>(r->text)[255] = '\0';
        if (r->answer1) *r->answer1 = e.submenu;
        if (r->answer2) *r->answer2 = e.command;
        if (r->answer3) *static_cast<int32_t*>(r->answer3) = e.key;
        return 1;
      }
      return 0;
    }
    case kBundleRunCommand:
      LogCall("TVBR_CallScribane run " + std::to_string(r->first) + " " +
              std::to_string(r->second));
      if (r->first == CheckCommand() && g_worker)
        winsys::PostMessage(g_worker, kRunCheck,
                            static_cast<winsys::WParam>(static_cast<uint32_t>(r->second)), 0);
      return 1;
    case kBundleFunction: {
      std::string name(static_cast<const char*>(r->text),
                       strnlen(static_cast<const char*>(r->text), 4));
      void* f = name == "glXR"   ? reinterpret_cast<void*>(glXR)
                : name == "clXR" ? reinterpret_cast<void*>(clXR)
                : name == "alXR" ? reinterpret_cast<void*>(alXR)
                                 : nullptr;
      LogCall("TVBR_CallScribane function " + name + (f ? "" : " missing"));
      r->answer3 = f;
      return f != nullptr ? 1 : 0;
    }
    default: LogCall("TVBR_CallScribane unknown " + std::to_string(r->code)); return 0;
  }
}
