// The scripted version lives in the file "os_version" of the state folder ("major minor
// build"); a missing or unreadable file means the default.
#include "standins/kernel/os_version.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "standins/kernel/kernel.h"
#include "standins/kernel/state_folder.h"

namespace kernel {
namespace {

std::string VersionFile() {
  const std::string folder = detail::StateFolder();
  return folder.empty() ? std::string() : folder + "/os_version";
}

}  // namespace

bool GetVersionEx(OsVersionInfo* info) {
  if (info == nullptr ||
      (info->size != sizeof(OsVersionInfo) && info->size != sizeof(OsVersionInfoEx))) {
    detail::SetError(kErrInvalidParameter);
    return false;
  }
  if (info->size == sizeof(OsVersionInfoEx)) {
    // No service pack here.
    auto* extended = reinterpret_cast<OsVersionInfoEx*>(info);
    extended->servicePackMajor = 0;
    extended->servicePackMinor = 0;
  }
  info->major = kDefaultOsMajor;
  info->minor = kDefaultOsMinor;
  info->build = kDefaultOsBuild;
  info->platform = kPlatformNt;
  std::memset(info->servicePack, 0, sizeof info->servicePack);
  const std::string file = VersionFile();
  if (!file.empty()) {
    std::ifstream in(file);
    uint32_t major = 0, minor = 0, build = 0;
    if (in >> major >> minor >> build) {
      info->major = major;
      info->minor = minor;
      info->build = build;
    }
  }
  detail::SetError(kErrSuccess);
  return true;
}

namespace test {

bool SetOsVersion(uint32_t major, uint32_t minor, uint32_t build) {
  const std::string file = VersionFile();
  if (file.empty()) return false;
  // Written aside and renamed, so a reader never sees half a record.
  const std::string part = file + ".part";
  {
    std::ofstream out(part, std::ios::trunc);
    out << major << ' ' << minor << ' ' << build << '\n';
    if (!out) return false;
  }
  return std::rename(part.c_str(), file.c_str()) == 0;
}

void ResetOsVersion() {
  const std::string file = VersionFile();
  if (!file.empty()) unlink(file.c_str());
}

}  // namespace test
}  // namespace kernel
