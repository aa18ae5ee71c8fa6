// myGetResource, myGetResourceSize and myReleaseResource for the dictionary module: the
// resource (four-character type, id) of the module the reference names, read from that
// module's file. A resource stays in memory while the module is served (its handle points
// at its bytes). Any thread.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "standins/engine/engine_dico_resources.h"
#include "standins/engine/engine_english.h"
#include "standins/engine/engine_mail.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/sibling_args.h"
#include "standins/engine/standin_script.h"
#include "standins/resources/resource_reader.h"

namespace engine_standin {
namespace {

// The resource type of a module string list; ModuleStringItem reads it through ModuleResource with
// the list number as the id.
constexpr char kStringListType[] = "STRL";

// Guards g_file, g_resources and g_loaded. GetResource takes it only after the engine-reference
// check, so engine resources are answered without it.
std::mutex g_lock;
// Empty means no module is served, and both GetResource and ModuleResource then answer nothing.
std::string g_file;
// Opened on the first read and reset whenever the file changes. A failed open leaves it null, so
// the next call tries again.
std::unique_ptr<resources::ResourceFile> g_resources;
// Bytes handed out by GetResource, keyed by (type, id). Callers hold pointers into these vectors,
// and map nodes do not move on later insertions, so an entry must stay until
// SetDictionaryModuleFile clears the map.
std::map<std::pair<uint32_t, int32_t>, std::vector<uint8_t>> g_loaded;

// Most significant byte first: 0x5354524C gives "STRL".
std::string TypeText(uint32_t type) {
  std::string text;
  for (int s = 24; s >= 0; s -= 8) text.push_back(char(type >> s));
  return text;
}

void* GetResource(intptr_t reference, uint32_t type, int32_t id) {
  LogCall("myGetResource " + TypeText(type) + Args({id}));
  if (reference == engine_mail::kEngineResources) return engine_mail::EngineResource(type, id);
  std::lock_guard<std::mutex> hold(g_lock);
  // Only the module reference with a served file is answered. Negative ids are refused before the
  // cast to the reader's unsigned id.
  if (reference != kModuleResources || g_file.empty() || id < 0) return nullptr;
  auto key = std::make_pair(type, id);
  auto it = g_loaded.find(key);
  // A repeated request returns the same pointer, which is what GetResourceSize matches on.
  if (it != g_loaded.end()) return it->second.data();
  if (g_resources == nullptr) {
    auto file = std::make_unique<resources::ResourceFile>();
    if (file->Open(g_file) != resources::Status::kOk) return nullptr;
    g_resources = std::move(file);
  }
  std::vector<uint8_t> bytes;
  if (g_resources->Read(resources::ResType::Named(TypeText(type)), uint32_t(id), &bytes) !=
          resources::Status::kOk ||
      bytes.empty()) {
    // An empty resource is answered as missing and is not cached, so a size of 0 from
    // GetResourceSize always means an unknown pointer.
    return nullptr;
  }
  // The key cannot already be present, because the find above missed under the same lock.
  return g_loaded.emplace(key, std::move(bytes)).first->second.data();
}

// Engine resources are checked first. Otherwise the size is found by pointer identity in g_loaded,
// so a pointer not from GetResource, or one from before the file changed, gives 0.
int32_t GetResourceSize(intptr_t, void* resource) {
  if (const int32_t engine = engine_mail::EngineResourceSize(resource); engine != 0) return engine;
  std::lock_guard<std::mutex> hold(g_lock);
  for (const auto& [key, bytes] : g_loaded) {
    if (bytes.data() == resource) return int32_t(bytes.size());
  }
  return 0;
}

// Nothing is freed here; the bytes stay in g_loaded until SetDictionaryModuleFile clears them.
int32_t ReleaseResource(void*) { return 0; }

const OfferNames kDicoResourceNames{
    {"myGetResource", &GetResource},
    {"myGetResourceSize", &GetResourceSize},
    {"myReleaseResource", &ReleaseResource},
};

}  // namespace

// Drops the reader and every cached resource, so pointers GetResource returned earlier must not be
// used after this call.
void SetDictionaryModuleFile(const std::string& path) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_file = path;
  g_resources.reset();
  g_loaded.clear();
}

// Reads afresh on each call, bypassing g_loaded, and copies into *bytes. Unlike GetResource, an
// empty resource counts as found.
bool ModuleResource(const std::string& type, int32_t id, std::vector<uint8_t>* bytes) {
  if (id < 0 || bytes == nullptr) return false;
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_file.empty()) return false;
  if (g_resources == nullptr) {
    auto file = std::make_unique<resources::ResourceFile>();
    if (file->Open(g_file) != resources::Status::kOk) return false;
    g_resources = std::move(file);
  }
  return g_resources->Read(resources::ResType::Named(type), uint32_t(id), bytes) ==
         resources::Status::kOk;
}

// Worked example: the bytes "Ab\0\0C\0" give item 1 "Ab", item 2 "" and item 3 "C". Item 4 is
// false, because start reaches the end of the bytes.
bool ModuleStringItem(int32_t list, int32_t item, std::string* text) {
  if (list < 0 || item < 1) return false;
  std::vector<uint8_t> bytes;
  if (!ModuleResource(kStringListType, list, &bytes)) return false;
  size_t start = 0;
  for (int32_t i = 1; start < bytes.size(); ++i) {
    size_t end = start;
    while (end < bytes.size() && bytes[end] != 0) ++end;
    if (end == bytes.size()) return false;  // an unterminated last item is not an item
    if (i == item) {
      text->assign(reinterpret_cast<const char*>(bytes.data()) + start, end - start);
      return true;
    }
    // Steps past the zero byte to the next item's first byte.
    start = end + 1;
  }
  return false;
}

}  // namespace engine_standin
