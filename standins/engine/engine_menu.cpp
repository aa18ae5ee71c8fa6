// The engine's menu for the menu host. The script's "[menu]" section lists the items, one a
// line: "<menu id> <submenu> <command> <label>" (numbers decimal or 0x hexadecimal; the label
// is the rest of the line, Windows-1252), in the order of each menu. Without the section the
// engine offers one popup with a command carrying a hot-key suffix, a disabled "(" item, a
// separator and an editor item. The "[hotkeys]" section lists "<key word> <owner value>" pairs
// for "dictionnaryHotKeyList"; without it, one pair.
#include "standins/engine/engine_menu.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/engine_menu.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/standin_export.h"

namespace engine_standin {
namespace {

constexpr char kMenuEngineEndpoint[] = "BrevMenuEngine";

struct MenuItem {
  int32_t menu = 0;
  int32_t submenu = 0;
  int32_t command = 0;
  std::string label;
};

const std::vector<MenuItem>& DefaultMenu() {
  static const std::vector<MenuItem> items = {
      {0, 1, 0, "Brevoran"},
      {1, 0, 0x00010000, "Correcteur/6000056"},  // Ctrl+Shift+V
      {1, 0, 0x00020000, "(Brevoran 1.0"},
      {1, 0, 0, "-"},
      {1, 0, 0x00030001, "Analyse du presse-papiers"},
  };
  return items;
}

bool Number(const std::string& text, int32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (end == nullptr || *end != '\0') return false;
  *out = static_cast<int32_t>(v);
  return true;
}

std::vector<MenuItem> ScriptMenu() {
  std::vector<std::string> lines = Section("menu");
  if (lines.empty()) return DefaultMenu();
  std::vector<MenuItem> items;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string menu, submenu, command;
    MenuItem item;
    if (!(in >> menu >> submenu >> command) || !Number(menu, &item.menu) ||
        !Number(submenu, &item.submenu) || !Number(command, &item.command))
      continue;
    std::getline(in >> std::ws, item.label);
    items.push_back(item);
  }
  return items;
}

std::string LittleEndian(uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(v >> (8 * i));
  return out;
}

std::string HotKeyPairs() {
  std::vector<std::string> lines = Section("hotkeys");
  if (lines.empty()) lines.push_back("0x6000044 0x00040000");  // Ctrl+Shift+D
  std::string out;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string key, owner;
    int32_t k = 0, o = 0;
    if (!(in >> key >> owner) || !Number(key, &k) || !Number(owner, &o)) continue;
    out += LittleEndian(static_cast<uint32_t>(k)) + LittleEndian(static_cast<uint32_t>(o));
  }
  return out;
}

int32_t HandleMenuEngine(const ipc_peer::Record& request, ipc_peer::Record* reply) {
  std::string name = request.Name();
  if (name == kEngineHotKeyListMessage) {
    reply->Bytes("hotKeyList", HotKeyPairs());
    return 0;
  }
  if (name == "HotKeysCommand") {
    const ipc_peer::Value* v = request.Find("parameter");
    LogCall("BrevMenuEngine HotKeysCommand " + std::to_string(v ? v->number : 0));
    return 0;
  }
  return 1;
}

std::mutex gServing;
bool gServed = false;

}  // namespace

void MenuSessionOpened() {
  // Only the menu host's program carries the marker; elsewhere the engine serves no endpoint
  // of the menu host.
  if (dlsym(RTLD_DEFAULT, kMenuHostMarker) == nullptr) return;
  std::lock_guard<std::mutex> hold(gServing);
  if (gServed) return;
  gServed = ipc_peer::Serve(kMenuEngineEndpoint, HandleMenuEngine);
}

void MenuSessionClosed() {
  std::lock_guard<std::mutex> hold(gServing);
  if (!gServed) return;
  ipc_peer::StopServing(kMenuEngineEndpoint);
  gServed = false;
}

}  // namespace engine_standin

extern "C" STANDIN_API int32_t emXR(int32_t menuId, int32_t item, char* label, int32_t* submenu,
                                    int32_t* command) {
  if (label != nullptr) label[0] = '\0';
  if (submenu != nullptr) *submenu = 0;
  if (command != nullptr) *command = 0;
  if (item < 1) return 0;
  int32_t seen = 0;
  for (const auto& it : engine_standin::ScriptMenu()) {
    if (it.menu != menuId || ++seen != item) continue;
    if (label != nullptr) {
      size_t n = std::min(it.label.size(), static_cast<size_t>(kEngineMenuLabelSize - 1));
      std::memcpy(label, it.label.data(), n);
      label[n] = '\0';
    }
    if (submenu != nullptr) *submenu = it.submenu;
    if (command != nullptr) *command = it.command;
    return 1;
  }
  return 0;
}

extern "C" STANDIN_API int32_t meXR(int32_t document, int32_t high, int32_t low) {
  // Commands a feature of the engine runs itself are offered by their low word.
  if (auto serve = engine_standin::FindSelector("meXR", low)) {
    engine_standin::LogCall("meXR " + std::to_string(document) + " " + std::to_string(high) + " " +
                            std::to_string(low));
    return int32_t(serve(low, document, high));
  }
  return engine_standin::Call("meXR", "meXR " + std::to_string(document) + " " +
                                          std::to_string(high) + " " + std::to_string(low))
      .value;
}

namespace {
const engine_standin::OfferNames kMenuNames{{"emXR", &emXR}, {"meXR", &meXR}};
}  // namespace
