// The mail clients' integration component: the published block, the match, the load, IA.
#include "standins/hosts/mailsim/mail_integration.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "interfaces/integration_layout.h"
#include "interfaces/integrator_requests.h"
#include "interfaces/shared_memory_name.h"
#include "standins/resources/resource_reader.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_codepage.h"

namespace mailsim {
namespace {

using namespace integ_layout;
using IaEntry = int16_t (*)(EngineRecord*);

// Reads four bytes as a little-endian value whatever the machine's byte order; for example, the
// bytes 01 02 00 00 give 0x201, which is 513.
uint32_t Load32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
// The same bits read as signed, so a count stored as 0xFFFFFFFF comes out as -1 and Read refuses
// it.
int32_t LoadI32(const uint8_t* at) { return static_cast<int32_t>(Load32(at)); }

// A text field: up to its first zero, never past the field.
std::string Field(const uint8_t* at, size_t size) {
  // The search never goes past size, so a field with no zero byte yields all of its size bytes.
  const void* end = std::memchr(at, 0, size);
  const size_t length = end != nullptr ? size_t(static_cast<const uint8_t*>(end) - at) : size;
  return std::string(reinterpret_cast<const char*>(at), length);
}

// Folds only ASCII A to Z; every other byte, including non-ASCII, compares as it is.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Each '*' tries every remaining tail of text, the empty tail included, against the rest of the
// pattern. For example, "thunder*.exe" tried on "Thunderbird.exe" with ignoreCase matches
// "thunder", then tries "bird.exe", "ird.exe" and so on until ".exe" is left.
bool WildcardAt(const char* text, const char* pattern, bool ignoreCase) {
  for (; *pattern != '\0'; ++pattern, ++text) {
    if (*pattern == '*') {
      while (pattern[1] == '*') ++pattern;
      for (const char* rest = text;; ++rest) {
        if (WildcardAt(rest, pattern + 1, ignoreCase)) return true;
        // The empty tail at the text's end has been tried, so no shorter split remains.
        if (*rest == '\0') return false;
      }
    }
    // Pattern characters remain but the text has ended.
    if (*text == '\0') return false;
    if (ignoreCase ? Lower(*text) != Lower(*pattern) : *text != *pattern) return false;
  }
  // Without a final '*', the pattern must use up the whole text.
  return *text == '\0';
}

std::string FileNameOf(const std::string& path) {
  // Either separator counts, so both POSIX and Windows-model paths work; a path ending in a
  // separator gives an empty name.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder as the integrator hands it: Windows-1252 with a final backslash.
bool FolderText(const std::string& utf8, std::string* out) {
  if (!Utf8ToCp1252(utf8, out)) return false;
  // An empty result still gets its backslash, so "" becomes "\".
  if (out->empty() || out->back() != '\\') out->push_back('\\');
  return true;
}

}  // namespace

// Clears out first so nothing from an earlier description remains. Only an unreadable file gives
// false; a missing or partial version block still gives true, with version 0 or an empty identity.
bool DescribeProgram(const std::string& path, ProgramDescription* out) {
  *out = ProgramDescription{};
  out->path = path;
  if (access(path.c_str(), R_OK) != 0) return false;
  const uint32_t size = resources::GetFileVersionInfoSize(path);
  if (size == 0) return true;
  std::vector<uint8_t> block(size);
  if (!resources::GetFileVersionInfo(path, size, block.data())) return true;
  const void* value = nullptr;
  uint32_t length = 0;
  // The root value is the fixed file information. The length check keeps offset 8 to 11 in range,
  // and that 32-bit word holds the high half of the file version, major << 16 | minor.
  if (resources::QueryVersionValue(block.data(), "\\", &value, &length) && length >= 16)
    out->version = Load32(static_cast<const uint8_t*>(value) + 8);
  if (!resources::QueryVersionValue(block.data(), "\\VarFileInfo\\Translation", &value, &length) ||
      length < 4)
    return true;
  const auto* pair = static_cast<const uint8_t*>(value);
  char key[64];
  // The first translation is two little-endian 16-bit values; for example, the bytes 09 04 B0 04
  // give the key "\StringFileInfo\040904B0\".
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%04X%04X\\", pair[0] | pair[1] << 8,
                pair[2] | pair[3] << 8);
  for (const char* name : {"InternalName", "ProductName"}) {
    if (resources::QueryVersionValue(block.data(), (std::string(key) + name).c_str(), &value,
                                     &length) &&
        length > 1) {
      out->identity = Field(static_cast<const uint8_t*>(value), length);
      break;
    }
  }
  return true;
}

bool IntegrationBlock::Read(const uint8_t* b, size_t size) {
  *this = IntegrationBlock{};
  if (b == nullptr || size < kHeaderSize) return false;
  const int32_t installs = LoadI32(b + kInstallCount);
  const int32_t selected = LoadI32(b + kSelectedInstall);
  const int32_t adapters = LoadI32(b + kAdapterCount);
  const int32_t adapterCapacity = LoadI32(b + kAdapterCapacity);
  const int32_t hosts = LoadI32(b + kHostCount);
  const int32_t hostCapacity = LoadI32(b + kHostCapacity);
  // The counts must be non-negative and within their capacities, which makes both capacities
  // non-negative too. Both entry sizes must equal this layout's sizes, so a block of another
  // layout is refused. The selected index is not checked here; StartWith checks it.
  if (installs < 0 || installs > kMaxInstallations || adapters < 0 || hosts < 0 ||
      adapters > adapterCapacity || hosts > hostCapacity ||
      LoadI32(b + kAdapterEntrySizeField) != int32_t(kAdapterEntrySize) ||
      LoadI32(b + kHostEntrySizeField) != int32_t(kHostEntrySize))
    return false;
  // The host array begins after the adapter array's full capacity, not after its used count; with
  // a capacity of 4, hosts start at kHeaderSize + 4 * kAdapterEntrySize.
  const size_t hostArray = kHeaderSize + size_t(adapterCapacity) * kAdapterEntrySize;
  // Dividing the remaining bytes avoids the overflow that multiplying hostCapacity by the entry
  // size could cause.
  if (hostArray > size || (size - hostArray) / kHostEntrySize < size_t(hostCapacity)) return false;
  // Built apart and moved in only once everything has been read.
  IntegrationBlock read;
  read.selected_ = selected;
  for (int32_t i = 0; i < installs; ++i) {
    const uint8_t* e = b + kInstallations + size_t(i) * kInstallationEntrySize;
    read.installations_.push_back(BlockInstallation{
        LoadI32(e + kInstKind), LoadI32(e + kInstVersion), Field(e + kInstFolder, kInstFolderSize),
        Field(e + kInstEngineFile, kInstEngineFileSize),
        Field(e + kInstAdaptersFolder, kInstAdaptersFolderSize),
        Field(e + kInstProductName, kInstProductNameSize)});
  }
  for (int32_t i = 0; i < adapters; ++i) {
    const uint8_t* e = b + kHeaderSize + size_t(i) * kAdapterEntrySize;
    read.adapters_.push_back(AdapterChoice{Field(e + kAdapterFileName, kAdapterFileNameSize),
                                           Load32(e + kAdapterFlags),
                                           Load32(e + kAdapterHostFlags)});
  }
  for (int32_t i = 0; i < hosts; ++i) {
    const uint8_t* e = b + hostArray + size_t(i) * kHostEntrySize;
    read.hosts_.push_back(Host{LoadI32(e + kHostAdapterIndex), Load32(e + kHostLowest),
                               Load32(e + kHostHighest), Load32(e + kHostFlags),
                               Field(e + kHostPattern, kHostPatternSize),
                               Field(e + kHostQualifier, kHostQualifierSize)});
  }
  *this = std::move(read);
  return true;
}

bool IntegrationBlock::Match(const ProgramDescription& program, AdapterChoice* out) const {
  const std::string fileName = FileNameOf(program.path);
  const Host* chosen = nullptr;
  for (const Host& h : hosts_) {
    // A host entry naming an adapter index outside the adapter list is passed over.
    if (h.adapter < 0 || size_t(h.adapter) >= adapters_.size()) continue;
    if (!h.pattern.empty()) {
      if (!MatchWildcard(fileName, h.pattern, true)) continue;
    } else if (program.identity.empty()) {
      continue;
    }
    // The qualifier is compared with case, and only when both it and the identity are present, so
    // a program without an identity passes any qualifier.
    if (!program.identity.empty() && !h.qualifier.empty() &&
        !MatchWildcard(program.identity, h.qualifier, false))
      continue;
    if (program.version < h.lowest || program.version > h.highest) continue;
    // A later entry replaces the chosen one when either bound is tighter, and ties keep the first.
    // For example, a chosen [0x10000, 0x50000] gives way to [0x20000, 0x90000] because its lowest
    // bound is higher.
    if (chosen == nullptr || h.lowest > chosen->lowest || h.highest < chosen->highest) chosen = &h;
  }
  if (chosen == nullptr) return false;
  *out = adapters_[size_t(chosen->adapter)];
  // The host kind comes from the matched host entry, not from the adapter entry.
  out->hostFlags = chosen->flags;
  return true;
}

bool MatchWildcard(const std::string& text, const std::string& pattern, bool ignoreCase) {
  return WildcardAt(text.c_str(), pattern.c_str(), ignoreCase);
}

std::string PosixPath(const std::string& windowsPath) {
  std::string rest = windowsPath;
  // Only the drive "Z:" is dropped, in either case; "Z:\a\b" becomes "/a/b", and a bare "Z:"
  // becomes "/".
  if (rest.size() >= 2 && Lower(rest[0]) == 'z' && rest[1] == ':') rest = rest.substr(2);
  for (char& c : rest)
    if (c == '\\') c = '/';
  if (rest.empty()) rest = "/";
  return rest;
}

bool Utf8ToCp1252(const std::string& utf8, std::string* out) {
  out->clear();
  // Takes sequences of one to three bytes; a four-byte sequence, or one cut short at the end,
  // gives false, and out may then hold part of the text. For example, C3 A9 gives (0x03 << 6) |
  // 0x29 = 0xE9, which is then looked up in the code page.
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    uint32_t code = 0;
    size_t length = 1;
    if (c < 0x80) {
      code = c;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      code = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      length = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
      code = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6 |
             (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      length = 3;
    } else {
      return false;
    }
    i += length;
    // The C1 controls stand for no character of the code page here, though the window
    // system maps its holes to them.
    const int byte = (code >= 0x80 && code < 0xA0) ? -1 : winsys::UnicodeToCp1252(char16_t(code));
    // A negative value means the code page has no byte for this character.
    if (byte < 0) return false;
    out->push_back(static_cast<char>(byte));
  }
  return true;
}

bool ReadPublishedBlock(IntegrationBlock* out) {
  std::string name;
  if (!shared_memory_name::FilePath(kIntegDataSharedName, &name)) return false;
  // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps open from waiting on a FIFO; the stat
  // checks then require a non-empty regular file owned by this user with no group or other
  // permission bits.
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0 || st.st_size <= 0) {
    close(fd);
    return false;
  }
  const auto size = static_cast<size_t>(st.st_size);
  void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  // The mapping stays valid once the descriptor is closed.
  close(fd);
  if (view == MAP_FAILED) return false;
  const bool read = out->Read(static_cast<const uint8_t*>(view), size);
  // Read copies every field into strings, so the block outlives the mapping.
  munmap(view, size);
  return read;
}

const char* IntegrationResultName(int32_t result) {
  switch (result) {
    case kIntegrated: return "integrated";
    case kNoPublishedBlock: return "no-block";
    case kNoAdapterMatch: return "no-match";
    case kNoInstallation: return "no-installation";
    case kAdapterNotLoaded: return "not-loaded";
    case kNoIaEntry: return "no-ia";
    default: return "unknown";
  }
}

Integration::~Integration() { Unload(); }

// Can be called more than once: module_ is reset after the close.
void Integration::Unload() {
  if (module_ != nullptr) dlclose(module_);
  module_ = nullptr;
}

IntegrationResult Integration::Start(const ProgramDescription& program, winsys::Window hostWindow) {
  IntegrationBlock block;
  // Every Start reads the published block anew.
  if (!ReadPublishedBlock(&block)) return kNoPublishedBlock;
  return StartWith(block, program, hostWindow);
}

IntegrationResult Integration::StartWith(const IntegrationBlock& block,
                                         const ProgramDescription& program,
                                         winsys::Window hostWindow) {
  AdapterChoice choice;
  if (!block.Match(program, &choice)) return kNoAdapterMatch;
  const auto& installs = block.installations();
  const int32_t selected = block.selected();
  // Read leaves the selected index unchecked, so it is bounded here.
  if (selected < 0 || size_t(selected) >= installs.size() ||
      installs[size_t(selected)].adaptersFolder.empty())
    return kNoInstallation;
  const BlockInstallation& chosen = installs[size_t(selected)];
  // For example, a folder "Z:\Brev" with adapters folder "Adapters" gives "Z:\Brev\Adapters".
  const std::string adaptersFolder = chosen.folder + "\\" + chosen.adaptersFolder;

  // The installation table as the integrator hands it.
  texts_.clear();
  installations_.assign(installs.size(), InstallationInfo{});
  for (size_t i = 0; i < installs.size(); ++i) {
    std::string folder, adapters, product;
    const bool hasAdapters = !installs[i].adaptersFolder.empty();
    if (!FolderText(installs[i].folder, &folder) ||
        !(hasAdapters
              ? FolderText(installs[i].folder + "\\" + installs[i].adaptersFolder, &adapters)
              : (adapters = "\\", true)) ||
        !Utf8ToCp1252(installs[i].productName, &product))
      return kNoInstallation;
    InstallationInfo& info = installations_[i];
    info.kind = installs[i].kind;
    info.folder = texts_.emplace_back(std::move(folder)).data();
    info.adaptersFolder = texts_.emplace_back(std::move(adapters)).data();
    // Copied rather than moved, because the same text is stored again for productName2.
    info.productName = texts_.emplace_back(product).data();
    info.productName2 = texts_.emplace_back(std::move(product)).data();
  }
  std::string adaptersText;
  // The text must leave room for at least one terminating zero; the memset zero-fills the rest of
  // the buffer.
  if (!FolderText(adaptersFolder, &adaptersText) || adaptersText.size() >= sizeof adaptersBuffer_)
    return kNoInstallation;
  std::memset(adaptersBuffer_, 0, sizeof adaptersBuffer_);
  std::memcpy(adaptersBuffer_, adaptersText.data(), adaptersText.size());

  // An earlier adapter is unloaded only after every earlier step has succeeded.
  Unload();
  adapterPath_ = PosixPath(adaptersFolder) + "/" + choice.fileName;
  // With RTLD_NOW, an unresolved symbol fails here as kAdapterNotLoaded rather than during IA.
  module_ = dlopen(adapterPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module_ == nullptr) return kAdapterNotLoaded;
  auto ia = reinterpret_cast<IaEntry>(dlsym(module_, "IA"));
  if (ia == nullptr) {
    Unload();
    return kNoIaEntry;
  }

  integrator_ = IntegratorRecord{};
  integrator_.version = kIntegratorRecordVersion;
  integrator_.flags = kIntegratorFlags;
  integrator_.integratorWindow =
      static_cast<uint32_t>(winsys::FindWindow(kMenuInvisibleWindowClass, nullptr));
  // The records are members, so the pointers IA receives stay valid while this Integration lives.
  record_ = EngineRecord{};
  record_.version = kEngineRecordVersion;
  record_.integrator = &integrator_;
  record_.hostVersion = program.version;
  record_.ownerModule = module_;
  record_.hostWindow = static_cast<uint32_t>(hostWindow);
  record_.adaptersFolder = adaptersBuffer_;
  record_.selectedKind = chosen.kind;
  record_.installations = installations_.data();
  record_.installCount = static_cast<uint16_t>(installations_.size());
  record_.selectedIndex = static_cast<uint16_t>(selected);
  record_.hostKind = static_cast<uint16_t>(choice.hostFlags);
  // kIntegrated is returned whatever IA answers; its answer is kept for iaAnswer().
  iaAnswer_ = ia(&record_);
  return kIntegrated;
}

}  // namespace mailsim
