/*
 * Maps a module handle to the file it was loaded from, and reads string, icon, accelerator and
 * menu resources from that file with the resources reader. ModuleFilePath first compares the
 * handle with the dynamic loader's link-map records. If none matches, it treats the handle as an
 * address and searches the loaded segments for it. The program itself is always reported under the
 * self-executable path. FileOf opens each path once and keeps the result in a process-wide map
 * guarded by its mutex. The four loaders are bundled into kFileProvider, which
 * FileResourceProvider returns.
 */
#include "standins/winsys/module_resources.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "standins/resources/resource_reader.h"

namespace winsys {
namespace {

// The program is reported under this path, because the loader gives it an empty name.
constexpr const char* kProgramFile = "/proc/self/exe";

// Input and result of one dl_iterate_phdr walk: the address sought, and the path once a loaded
// segment contains it. first is true only until the first callback, which is for the main program.
struct AddressSearch {
  uintptr_t address;
  std::string path;
  bool found = false;
  bool first = true;
};

// Returns 1 to stop the walk at the first PT_LOAD segment that contains the address, and 0 to go
// on to the next object. The first object visited, or one with a null or empty name, is reported
// as kProgramFile.
int FindAddress(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<AddressSearch*>(data);
  const bool program = search->first || info->dlpi_name == nullptr || *info->dlpi_name == '\0';
  search->first = false;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    // Segment bounds are the load bias plus p_vaddr, and the range is half-open. For example, bias
    // 0x400000, p_vaddr 0x1000 and p_memsz 0x2000 cover 0x401000 up to but not including 0x403000.
    const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    if (search->address >= start && search->address < start + ph.p_memsz) {
      search->path = program ? kProgramFile : info->dlpi_name;
      search->found = true;
      return 1;
    }
  }
  return 0;
}

// Opened files by path, read once: modules do not change while they are loaded.
struct Cache {
  std::mutex mu;
  std::map<std::string, std::unique_ptr<resources::ResourceFile>> files;
};
Cache& Files() {
  static Cache* cache = new Cache;  // outlives late calls at process exit
  return *cache;
}

// Returns null when the handle names no loaded module or its file failed to open. The lock is held
// across Open, so two threads asking for a new path at once open it only one time. Nothing here
// removes entries, so a returned pointer stays valid.
const resources::ResourceFile* FileOf(Instance module) {
  const std::string path = ModuleFilePath(module);
  if (path.empty()) return nullptr;
  Cache& c = Files();
  std::lock_guard<std::mutex> hold(c.mu);
  auto it = c.files.find(path);
  if (it == c.files.end()) {
    auto file = std::make_unique<resources::ResourceFile>();
    // A failed Open still stores a null entry, so later lookups of that path return null without
    // trying again.
    if (file->Open(path) != resources::Status::kOk) file.reset();
    it = c.files.emplace(path, std::move(file)).first;
  }
  return it->second.get();
}

bool LoadText(Instance module, uint32_t id, std::string* out) {
  const resources::ResourceFile* file = FileOf(module);
  if (file == nullptr) return false;
  // The string entry's bytes are copied into out exactly as stored, with no terminator added and
  // no decoding.
  const resources::ResEntry* e = file->Find(resources::ResType::Number(resources::kTypeString), id);
  if (e == nullptr) return false;
  auto bytes = file->Data(*e);
  out->assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return true;
}

bool HasIcon(Instance module, uint32_t id) {
  const resources::ResourceFile* file = FileOf(module);
  return file != nullptr &&
         file->Find(resources::ResType::Number(resources::kTypeIcon), id) != nullptr;
}

// A resource named so, or numbered "#<id>".
const resources::ResEntry* FindByName(const resources::ResourceFile* file, uint32_t type,
                                      const char* name) {
  // A name starting with '#' is read as a decimal id, so "#12" finds id 12. strtoul stops at the
  // first non-digit, so "#12x" also finds 12 and "#" finds 0.
  if (file == nullptr || name == nullptr) return nullptr;
  const resources::ResType t = resources::ResType::Number(type);
  if (name[0] == '#')
    return file->Find(t, static_cast<uint32_t>(std::strtoul(name + 1, nullptr, 10)));
  return file->FindNamed(t, name);
}

bool LoadAcceleratorData(Instance module, const char* name, std::vector<uint32_t>* out) {
  const resources::ResourceFile* file = FileOf(module);
  // file may be null here; FindByName then returns null, so one check covers both failures.
  const resources::ResEntry* e = FindByName(file, resources::kTypeAccelerator, name);
  if (e == nullptr) return false;
  auto bytes = file->Data(*e);
  // The data must be a nonzero whole number of kAcceleratorSize records; otherwise the call fails
  // and out is left as it was.
  if (bytes.empty() || bytes.size() % resources::kAcceleratorSize != 0) return false;
  for (size_t i = 0; i < bytes.size(); i += resources::kAcceleratorSize) {
    // Each record appends three values to out, which is not cleared first: its first byte, and the
    // little-endian 16-bit values at offsets 2 and 4.
    out->push_back(bytes[i]);
    out->push_back(resources::ReadLe16(bytes.data() + i + 2));
    out->push_back(resources::ReadLe16(bytes.data() + i + 4));
  }
  return true;
}

bool LoadMenuData(Instance module, const char* name, std::vector<uint8_t>* out) {
  const resources::ResourceFile* file = FileOf(module);
  const resources::ResEntry* e = FindByName(file, resources::kTypeMenu, name);
  if (e == nullptr) return false;
  auto bytes = file->Data(*e);
  out->assign(bytes.begin(), bytes.end());
  return true;
}

// The aggregate initializers must follow the member order of ResourceProvider, which is
// loadString, hasIcon and then the two data loaders.
const ResourceProvider kFileProvider{LoadText, HasIcon, LoadAcceleratorData, LoadMenuData};

}  // namespace

std::string ModuleFilePath(Instance module) {
  if (module == nullptr) return kProgramFile;
  // A loader handle is one of the link-map records of the process's objects.
  void* self = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
  // With a null name and RTLD_NOLOAD, dlopen returns the program's handle without loading
  // anything, and dlinfo gives the head of the link-map list.
  link_map* map = nullptr;
  if (self != nullptr && dlinfo(self, RTLD_DI_LINKMAP, &map) == 0) {
    for (link_map* m = map; m != nullptr; m = m->l_next) {
      if (static_cast<void*>(m) == module) {
        dlclose(self);
        // The head record, or any record with an empty name, is the program.
        return m == map || m->l_name == nullptr || *m->l_name == '\0' ? kProgramFile : m->l_name;
      }
    }
  }
  if (self != nullptr) dlclose(self);
  // Otherwise an address inside one of the loaded objects.
  AddressSearch search{reinterpret_cast<uintptr_t>(module), {}};
  // Returns an empty string when no loaded segment contains the address.
  dl_iterate_phdr(FindAddress, &search);
  return search.found ? search.path : std::string();
}

const ResourceProvider* FileResourceProvider() { return &kFileProvider; }

}  // namespace winsys
