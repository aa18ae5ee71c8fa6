// Finding and keeping the dictionary store for the sibling stand-ins (sibling_store.h).
#include "standins/engine/sibling_store.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <mutex>

#include "standins/engine/standin_script.h"

namespace dind_store {
namespace {

std::mutex g_lock;
// The last store read, kept while its file stays the same, so that every session does not
// read it again.
struct CachedStore {
  std::string path;
  struct timespec modified {};
  off_t size = 0;
  std::shared_ptr<const Store> store;
} g_cache;

std::string FolderOf(const void* anchor) {
  Dl_info info{};
  if (::dladdr(anchor, &info) == 0 || info.dli_fname == nullptr) return "./";
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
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
  if (g_cache.store && g_cache.path == path && g_cache.size == st.st_size &&
      g_cache.modified.tv_sec == st.st_mtim.tv_sec &&
      g_cache.modified.tv_nsec == st.st_mtim.tv_nsec)
    return g_cache.store;
  auto store = std::make_shared<Store>();
  if (!store->Load(path, error)) return nullptr;
  g_cache = CachedStore{path, st.st_mtim, st.st_size, store};
  return store;
}

}  // namespace dind_store
