// Finding and keeping the dictionary store for the sibling stand-ins (sibling_store.h).
#include "standins/engine/sibling_store.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

#include "standins/engine/standin_script.h"

namespace dind_store {
namespace {

// Stores kept, by path, while their file stays the same (same size and modification time),
// so that the stand-ins and their sessions share one mapping of each.
constexpr size_t kKeptStores = 4;

struct KeptStore {
  struct timespec modified {};
  off_t size = 0;
  std::shared_ptr<const Store> store;
};

std::mutex g_lock;
std::map<std::string, KeptStore> g_kept;

std::string FolderOf(const void* anchor) {
  Dl_info info{};
  if (::dladdr(anchor, &info) == 0 || info.dli_fname == nullptr) return "./";
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// Forgets stores no caller holds any more, when more than a few are kept.
void ForgetUnused() {
  for (auto it = g_kept.begin(); g_kept.size() > kKeptStores && it != g_kept.end();) {
    if (it->second.store.use_count() == 1) {
      it = g_kept.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

std::string SiblingStorePath(const void* anchor) {
  for (const std::string& line : engine_standin::Section(kScriptSection)) {
    const std::string word = std::string(kScriptStoreWord) + " ";
    if (line.compare(0, word.size(), word) == 0) return line.substr(word.size());
  }
  return FolderOf(anchor) + kStoreFolder + "/" + kStoreFileName;
}

std::shared_ptr<const Store> OpenSiblingStore(const std::string& path, std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "no store at " + path;
    return nullptr;
  }
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = g_kept.find(path);
  if (it != g_kept.end() && it->second.size == st.st_size &&
      it->second.modified.tv_sec == st.st_mtim.tv_sec &&
      it->second.modified.tv_nsec == st.st_mtim.tv_nsec)
    return it->second.store;
  auto store = std::make_shared<Store>();
  if (!store->Load(path, error)) return nullptr;
  g_kept[path] = KeptStore{st.st_mtim, st.st_size, store};
  ForgetUnused();
  return store;
}

}  // namespace dind_store
