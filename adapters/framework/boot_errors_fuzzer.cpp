// Any bytes as BootErrors.INI, any message number and arguments: every text stays within
// its buffer and nothing of the arguments is read as a format.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "adapters/framework/boot_errors.h"
#include "interfaces/engine_records.h"

namespace {

std::string g_path;

int32_t Integrator(int32_t, int32_t, void* buffer, int32_t size) {
  if (static_cast<int32_t>(g_path.size()) >= size) return -1;
  std::memcpy(buffer, g_path.c_str(), g_path.size() + 1);
  return 0;
}

}  // namespace

// The file the texts are read from lives in a folder of its own, removed at exit: libFuzzer
// ends the run by exit(), which never reaches code after the last input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char folder[] = "/tmp/boot-errors-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  g_path = std::string("Z:") + folder + "/BootErrors.INI";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialised = false;
  if (!initialised) {
    initialised = true;
    for (char& c : g_path) c = c == '/' ? '\\' : c;
    setenv("LANG", "fr_FR", 1);
    static IntegratorRecord integrator{};
    integrator.request = Integrator;
    static char product[] = "Produit";
    static InstallationInfo info{};
    info.productName = product;
    static EngineRecord record{};
    record.version = kEngineRecordVersion;
    record.integrator = &integrator;
    record.installations = &info;
    record.installCount = 1;
    ADAPT_InitErrorMessages(&record);
  }
  if (size < 2) return 0;
  const int32_t number = data[0] % 20;
  std::string posix = g_path.substr(2);
  for (char& c : posix) c = c == '\\' ? '/' : c;
  FILE* f = std::fopen(posix.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  char text[kBootTextLimit];
  ADAPT_GetErrorText(number, text, sizeof text);
  const std::string arg(reinterpret_cast<const char*>(data), size);
  const BootErrorArg args[] = {{BootErrorArg::kText, arg.c_str(), 0},
                               {BootErrorArg::kSigned, nullptr, static_cast<int64_t>(size)}};
  char formatted[kBootTextLimit];
  ADAPT_FormatBootText(text, args, 2, formatted, sizeof formatted);
  ADAPT_FormatBootText(arg.c_str(), args, 1, formatted, 17);
  return 0;
}
