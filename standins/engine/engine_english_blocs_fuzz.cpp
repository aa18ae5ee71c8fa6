// Fuzz target: any bytes as an engine block file and as a file with an engine header, read
// as a module reads them (every block converted by the callback, then looked up).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "interfaces/engine_services.h"
#include "interfaces/sys_path_record.h"

extern "C" int32_t BF_LockBlocFile(const SysPath*, BlocCallback, int32_t, int32_t, BlocFile**,
                                   int32_t*);
extern "C" int32_t BF_FreeBlocFile(BlocFile*);
extern "C" void* BF_GetBlocAddress(BlocFile*, uint32_t, int32_t, int32_t*);
extern "C" int32_t HdRd(const SysPath*);

namespace {

// Every byte of every block is read and written, as a converting callback does.
void Touch(uint32_t, int32_t, int32_t length, void* data, int32_t) {
  auto* p = static_cast<uint8_t*>(data);
  for (int32_t i = 0; i < length; ++i) p[i] ^= 0x80;
}

struct Folder {
  std::string path;
  Folder() {
    std::string tmpl = std::filesystem::temp_directory_path() / "brevbf.XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    path = tmpl;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

SysPath PathOf(const std::string& posix) {
  SysPath p{};
  p.version = 0x10000;
  std::string text = "Z:" + posix;
  for (size_t i = 0; i < text.size() && i + 1 < size_t(kSysPathUnits); ++i)
    p.path[i] = char16_t(uint8_t(text[i] == '/' ? '\\' : text[i]));
  p.length = int32_t(std::min(text.size(), size_t(kSysPathUnits - 1)));
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  const std::string file = folder.path + "/fuzz.ofp";
  {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  SysPath path = PathOf(file);
  BlocFile* f = nullptr;
  int32_t second = 0;
  if (BF_LockBlocFile(&path, Touch, 0, kBlocLockRead, &f, &second) != 0) {
    uint32_t type = size >= 16 ? uint32_t(data[12]) << 24 | uint32_t(data[13]) << 16 |
                                     uint32_t(data[14]) << 8 | data[15]
                               : 0;
    for (int32_t n = -1; n < 8; ++n) {
      int32_t length = 0;
      auto* p = static_cast<volatile uint8_t*>(BF_GetBlocAddress(f, type, n, &length));
      if (p != nullptr && length > 0) (void)p[length - 1];
    }
    BF_FreeBlocFile(f);
  }
  (void)HdRd(&path);
  return 0;
}
