// The engine's preference store and file names for language modules: RdPs, WrPs, FrPf keep
// records by (key, index, mode) in one file per user; RDPp names the preference folder,
// gLFl the engine's files by code, AdaptStdDicoNameToDialect a lexicon name for a dialect.
// Any thread; the store file is replaced whole (temporary file and rename) under an
// exclusive lock, so a reader in another process sees the old or the new store, never a mix.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "interfaces/engine_services.h"
#include "interfaces/lock_file.h"
#include "standins/engine/engine_english.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

namespace engine_standin {
namespace {

constexpr int32_t kPrefNotFound = 0;
constexpr int32_t kPrefFound = 1;
constexpr int32_t kPrefNotStored = 0;
constexpr int32_t kPrefStored = 1;
constexpr int32_t kNameBufferSize = 256;
constexpr char kStoreMagic[4] = {'B', 'R', 'P', 'S'};
constexpr int32_t kFolderVariant = 0x20000;
constexpr int32_t kDialectAmerican = 3;
constexpr int32_t kPersonalFolderCode = 39;
constexpr char kStoreName[] = "Preferences.bin";  // in the engine's data folder
constexpr char kStoreLockName[] = "Preferences.bin.lock";
// The longest wait for the store's lock: a writer holds it while it writes a few records.
constexpr int64_t kStoreLockWaitMs = 5000;

using PrefKey = std::tuple<uint32_t, int32_t, int32_t>;  // key, index, mode
using PrefStore = std::map<PrefKey, std::string>;

uint32_t GetBE32(const std::string& in, size_t at) {
  return uint32_t(uint8_t(in[at])) << 24 | uint32_t(uint8_t(in[at + 1])) << 16 |
         uint32_t(uint8_t(in[at + 2])) << 8 | uint32_t(uint8_t(in[at + 3]));
}

std::string StorePath() {
  std::string folder = UserDataFolder();
  return folder.empty() ? "" : folder + "/" + kStoreName;
}

// The stored records; a damaged store reads as the records before the damage. False when the
// store is there but cannot be opened or read: its records are unknown then, which is not the
// same as having none. A missing store holds no records.
bool ReadStore(const std::string& path, PrefStore* store) {
  store->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  std::string bytes;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buffer, size_t(n));
  }
  ::close(fd);
  if (!ok) return false;
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kStoreMagic, 4) != 0) return true;
  uint32_t count = GetBE32(bytes, 4);
  size_t at = 8;
  for (uint32_t i = 0; i < count; ++i) {
    if (bytes.size() - at < 16) break;
    uint32_t key = GetBE32(bytes, at);
    int32_t index = int32_t(GetBE32(bytes, at + 4));
    int32_t mode = int32_t(GetBE32(bytes, at + 8));
    uint32_t length = GetBE32(bytes, at + 12);
    at += 16;
    if (bytes.size() - at < length) break;
    (*store)[{key, index, mode}] = bytes.substr(at, length);
    at += length;
  }
  return true;
}

// For readers: a store that cannot be read has no record to give.
PrefStore ReadStore(const std::string& path) {
  PrefStore store;
  ReadStore(path, &store);
  return store;
}

// Replaces one record of the store (or removes it when bytes is null); false when it could
// not be written or the store there could not be read (the file is then left as it was). The
// lock file keeps two writers from losing each other's records; one that another process holds
// past the wait's bound, or that is not the user's alone, fails the write.
bool UpdateStore(const PrefKey& key, const std::string* bytes) {
  std::string folder;
  const int data = OpenUserDataFolder(&folder);
  if (data < 0) return false;
  lock_file::Refusal refused;
  const int lock =
      lock_file::Take(data, kStoreLockName, lock_file::NowMs() + kStoreLockWaitMs, &refused);
  ::close(data);
  if (lock < 0) return false;
  const std::string path = folder + "/" + kStoreName;
  bool ok = false;
  // A store that cannot be read is left alone: writing what could be read plus the new record
  // over it would lose every record it holds.
  PrefStore store;
  if (ReadStore(path, &store)) {
    if (bytes != nullptr) {
      store[key] = *bytes;
    } else {
      store.erase(key);
    }
    std::string out(kStoreMagic, 4);
    PutBE32(&out, uint32_t(store.size()));
    for (const auto& [k, v] : store) {
      PutBE32(&out, std::get<0>(k));
      PutBE32(&out, uint32_t(std::get<1>(k)));
      PutBE32(&out, uint32_t(std::get<2>(k)));
      PutBE32(&out, uint32_t(v.size()));
      out += v;
    }
    // Never the old store removed first: the new one is renamed over it once on disk.
    const std::string temp = path + ".new";
    int fd = CreateBeside(path, ".new", 0600);
    if (fd >= 0) {
      ok = WriteAll(fd, out) && ::fsync(fd) == 0;
      ok = ::close(fd) == 0 && ok;
      ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
      if (!ok) ::unlink(temp.c_str());
      ok = ok && SyncFolderOf(path);
    }
  }
  ::close(lock);
  return ok;
}

std::string KeyText(uint32_t key) {
  std::string text;
  for (int s = 24; s >= 0; s -= 8) {
    char c = char(key >> s);
    text.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  }
  return text;
}

// Copies text into a 256-byte name buffer; false when it does not fit.
bool PutName(char* buffer, const std::string& text) {
  if (buffer == nullptr) return false;
  if (text.size() >= size_t(kNameBufferSize)) {
    buffer[0] = 0;
    return false;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

// The engine's file names by code: the script's "[files]" section ("<code> <name>") first.
bool FileName(int32_t code, std::string* name) {
  for (const std::string& line : Section("files")) {
    size_t space = line.find(' ');
    if (space != std::string::npos && line.substr(0, space) == std::to_string(code)) {
      *name = line.substr(space + 1);
      return true;
    }
  }
  static const std::map<int32_t, const char*> kNames = {
      {23, "UK Lexique"},
      {24, "UK Listes utilisateur"},
      {26, "UK Listes annexes"},
      {32, "UK Liste utilisateur"},
      {39, "Dictionnaires personnels"},
      {0x4040004D, "Verbomage"},  // the French dictionary's data
  };
  auto it = kNames.find(code);
  if (it == kNames.end()) return false;
  *name = it->second;
  return true;
}

// The folder of a mode from the script's "[folders]" section ("<mode> <folder>", the mode as
// handed to RDPp, variant bit included): an installation keeps its lexicons beside the engine,
// so a relative folder is taken from the engine's own folder.
bool ScriptedFolder(int32_t mode, std::string* folder) {
  const std::string key = std::to_string(mode) + " ";
  for (const std::string& line : Section("folders")) {
    if (line.compare(0, key.size(), key) != 0 || line.size() == key.size()) continue;
    std::string named = line.substr(key.size());
    *folder = named[0] == '/' ? named : EngineFolder() + named;
    if (folder->back() != '/') *folder += '/';
    return true;
  }
  return false;
}

}  // namespace
}  // namespace engine_standin

using engine_standin::Call;
using engine_standin::LogCall;

// Finds the record of (key, index, mode): hands a copy converted to native form (release it
// with FrPf) and answers 1; 0 when there is none. The script's "RdPs" lines may make a found
// record answer another value (2: found in an older form).
extern "C" STANDIN_API int32_t RdPs(uint32_t key, int32_t index, void** data, int32_t* length,
                                    int32_t mode, PrefByteOrderCallback callback,
                                    int32_t /*reserved*/) {
  using namespace engine_standin;
  Answer forced = Call(
      "RdPs", "RdPs " + KeyText(key) + " " + std::to_string(index) + " " + std::to_string(mode));
  if (data == nullptr || length == nullptr) return kPrefNotFound;
  *data = nullptr;
  *length = 0;
  const std::string path = StorePath();
  if (path.empty()) return kPrefNotFound;
  PrefStore store = ReadStore(path);
  auto it = store.find({key, index, mode});
  if (it == store.end()) return kPrefNotFound;
  char* copy = static_cast<char*>(std::malloc(it->second.size() + 1));
  if (copy == nullptr) return kPrefNotFound;
  std::memcpy(copy, it->second.data(), it->second.size());
  copy[it->second.size()] = 0;
  if (callback != nullptr) callback(key, int16_t(index), copy, int32_t(it->second.size()), 0);
  *data = copy;
  *length = int32_t(it->second.size());
  return forced.scripted ? forced.value : kPrefFound;
}

// Stores a record: a copy is converted to stored form and replaces the record of (key,
// index, mode). 1 when stored.
extern "C" STANDIN_API int32_t WrPs(uint32_t key, int32_t index, const void* data, int32_t length,
                                    int32_t mode, PrefByteOrderCallback callback,
                                    int32_t /*reserved*/) {
  using namespace engine_standin;
  LogCall("WrPs " + KeyText(key) + " " + std::to_string(index) + " " + std::to_string(length) +
          " " + std::to_string(mode));
  if (length < 0 || (data == nullptr && length > 0)) return kPrefNotStored;
  std::string copy(static_cast<const char*>(data), size_t(length));
  if (callback != nullptr && length > 0)
    callback(key, int16_t(index), copy.data(), length, kPrefNativeToStored);
  return UpdateStore({key, index, mode}, &copy) ? kPrefStored : kPrefNotStored;
}

extern "C" STANDIN_API int32_t FrPf(void* data) {
  LogCall("FrPf");
  std::free(data);
  return 0;
}

// The preference folder of a module mode (its low 16 bits, signed), a shared variant with
// 0x20000, or the script's folder for that mode; made when missing, with the personal
// dictionaries' folder (gLFl 39) inside.
// Non-zero when written.
extern "C" STANDIN_API int32_t RDPp(char* buffer, int32_t mode) {
  using namespace engine_standin;
  LogCall("RDPp " + std::to_string(mode));
  std::string folder;
  if (!ScriptedFolder(mode, &folder)) {
    std::string base = UserDataFolder();
    if (base.empty()) return 0;
    folder = base + "/Preferences/" + std::to_string(int16_t(mode & 0xFFFF)) + "/";
    if (mode & kFolderVariant) folder += "Commun/";
  }
  // The module appends its names with backslashes: a name holding one would be read as two
  // and lead elsewhere. No folder then.
  if (folder.find('\\') != std::string::npos) return 0;
  if (!MakeFolders(folder.substr(0, folder.size() - 1))) return 0;
  // The engine keeps the personal dictionaries' folder ready in each preference folder.
  std::string personal;
  if (FileName(kPersonalFolderCode, &personal) && personal.find('/') == std::string::npos &&
      personal != "." && personal != "..")
    MakeFolders(folder + personal);
  return PutName(buffer, folder) ? 1 : 0;
}

// The engine's name for file code `code` (23 lexicon, 24 and 26 user lists, 32 user list
// file, 39 personal dictionaries' folder) in a 256-byte buffer; 0 for an unknown code.
extern "C" STANDIN_API int32_t gLFl(int32_t code, char* buffer) {
  using namespace engine_standin;
  LogCall("gLFl " + std::to_string(code));
  std::string name;
  if (!FileName(code, &name)) {
    if (buffer != nullptr) buffer[0] = 0;
    return 0;
  }
  return PutName(buffer, name) ? 1 : 0;
}

// A standard lexicon name for a dialect: "UK ..." becomes "US ..." for the American dialect
// (code 3). 1 when the name changed.
extern "C" STANDIN_API int32_t AdaptStdDicoNameToDialect(char* name, int32_t dialect) {
  using namespace engine_standin;
  LogCall("AdaptStdDicoNameToDialect " + std::to_string(dialect));
  if (name == nullptr || dialect != kDialectAmerican || std::strncmp(name, "UK ", 3) != 0) return 0;
  name[1] = 'S';
  return 1;
}

// Test API: plants the stored bytes of a record (no conversion), or removes it (bytes null).
extern "C" STANDIN_API int32_t EngineTest_PlantPreference(uint32_t key, int32_t index, int32_t mode,
                                                          const void* bytes, int32_t length) {
  if (bytes == nullptr) return engine_standin::UpdateStore({key, index, mode}, nullptr) ? 1 : 0;
  if (length < 0) return 0;
  std::string copy(static_cast<const char*>(bytes), size_t(length));
  return engine_standin::UpdateStore({key, index, mode}, &copy) ? 1 : 0;
}

// Test API: copies the stored bytes of a record into buffer; their length, or -1 without one.
extern "C" STANDIN_API int32_t EngineTest_StoredPreference(uint32_t key, int32_t index,
                                                           int32_t mode, void* buffer,
                                                           int32_t size) {
  using namespace engine_standin;
  const std::string path = StorePath();
  if (path.empty()) return -1;
  PrefStore store = ReadStore(path);
  auto it = store.find({key, index, mode});
  if (it == store.end()) return -1;
  if (buffer != nullptr && size > 0)
    std::memcpy(buffer, it->second.data(), std::min(it->second.size(), size_t(size)));
  return int32_t(it->second.size());
}

namespace {

const engine_standin::OfferNames kEnglishPrefNames{
    {"RdPs", &RdPs}, {"WrPs", &WrPs}, {"FrPf", &FrPf},
    {"RDPp", &RDPp}, {"gLFl", &gLFl}, {"AdaptStdDicoNameToDialect", &AdaptStdDicoNameToDialect},
};

}  // namespace
