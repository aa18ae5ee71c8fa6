// The engine's document service (HmlDsr, interfaces/topics_module.h): a collection is a
// folder, a topic one file of it read as bytes. Names are keys, never paths: a name that is
// empty, holds '/', '\' or is "." or ".." reads nothing. Registrations are counted: each
// register needs its release, and a collection found by name stays while it is registered.
// Any thread (one lock).
#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>

#include "interfaces/topics_module.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

namespace engine_standin {
namespace {

struct Collection {
  std::string folder;  // POSIX, ending with '/'
  std::string name;
  int registrations = 0;
};

std::mutex g_docs_lock;
std::map<intptr_t, Collection> g_collections;
intptr_t g_next_collection = 1;

// A folder path as the callers give it: POSIX, or the Windows model on the root drive.
std::string PosixFolder(const char* path) {
  std::string p = path;
  if (p.size() >= 2 && (p[0] == 'Z' || p[0] == 'z') && p[1] == ':') p.erase(0, 2);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  if (p.empty() || p[0] != '/') return {};
  if (p.back() != '/') p += '/';
  return p;
}

bool IsKey(const char* name) {
  if (name == nullptr || *name == 0) return false;
  const std::string n = name;
  return n.find_first_of("/\\") == std::string::npos && n != "." && n != "..";
}

intptr_t Register(const DocCollectionSpec* spec) {
  if (spec == nullptr || spec->path == nullptr) return kDocNone;
  const std::string folder = PosixFolder(spec->path);
  if (folder.empty()) return kDocNone;
  std::lock_guard<std::mutex> hold(g_docs_lock);
  for (auto& [handle, c] : g_collections) {
    if (c.folder == folder) {
      ++c.registrations;
      return handle;
    }
  }
  const intptr_t handle = g_next_collection++;
  g_collections[handle] = Collection{folder, {}, 1};
  return handle;
}

char* ReadTopic(intptr_t handle, const char* name) {
  std::string folder;
  {
    std::lock_guard<std::mutex> hold(g_docs_lock);
    auto it = g_collections.find(handle);
    if (it == g_collections.end()) return nullptr;
    folder = it->second.folder;
  }
  if (!IsKey(name)) return nullptr;
  std::ifstream in(folder + name, std::ios::binary);
  if (!in) return nullptr;
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  char* out = new char[text.size() + 1];
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return out;
}

}  // namespace
}  // namespace engine_standin

extern "C" STANDIN_API intptr_t HmlDsr(int32_t selector, intptr_t handle, const void* argument,
                                       int32_t flags) {
  using namespace engine_standin;
  LogCall("HmlDsr " + std::to_string(selector) + " " + std::to_string(handle));
  (void)flags;
  switch (selector) {
    case kDocRegister: return Register(static_cast<const DocCollectionSpec*>(argument));
    case kDocName: {
      std::lock_guard<std::mutex> hold(g_docs_lock);
      auto it = g_collections.find(handle);
      if (it == g_collections.end() || argument == nullptr) return kDocNone;
      it->second.name = static_cast<const char*>(argument);
      return 0;
    }
    case kDocFind: {
      if (argument == nullptr) return kDocNone;
      std::lock_guard<std::mutex> hold(g_docs_lock);
      for (auto& [h, c] : g_collections) {
        if (c.name == static_cast<const char*>(argument)) {
          ++c.registrations;  // the finder releases what it found
          return h;
        }
      }
      return kDocNone;
    }
    case kDocRelease: {
      std::lock_guard<std::mutex> hold(g_docs_lock);
      auto it = g_collections.find(handle);
      if (it == g_collections.end()) return kDocNone;
      if (--it->second.registrations <= 0) g_collections.erase(it);
      return 0;
    }
    case kDocReadTopic:
      return reinterpret_cast<intptr_t>(ReadTopic(handle, static_cast<const char*>(argument)));
    case kDocFreeText: delete[] static_cast<const char*>(argument); return 0;
    default: return kDocNone;
  }
}

static_assert(std::is_same_v<decltype(&HmlDsr), DocServiceFunction>);

namespace {
const engine_standin::OfferNames kTopicsDocNames{{"HmlDsr", &HmlDsr}};
}  // namespace
