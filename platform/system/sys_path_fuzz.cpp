// Paths come from configuration files, command lines and the environment: every text must
// give a well-formed path or a refusal, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/system/sys_library.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"

namespace {

// Aborts, so the fuzzer reports a crash, unless length leaves room for the terminating zero, that
// zero sits at length, and rootLength lies within 0..length.
void CheckShape(const SysPath* p) {
  if (p->length < 0 || p->length > kSysPathUnits - 1 || p->path[p->length] != 0) std::abort();
  if (p->rootLength < 0 || p->rootLength > p->length) std::abort();
}

void Exercise(SysPath* p) {
  CheckShape(p);
  char buffer[2048];
  // Only text that fit the buffer is parsed again: a path's own text must give a path.
  if (PATH_ToUtf8(p, buffer, sizeof buffer) == 0) {
    SysPath* again = PATH_FromUtf8(buffer);
    if (again == nullptr) std::abort();  // a path's own text is always a path
    PATH_Free(again);
  }
  PATH_GetLastComponent(p, buffer, sizeof buffer);
  SysPath* base = PATH_FromUtf8("C:\\base\\dir");
  SysPath* combined = PATH_Combine(p, base);
  if (combined != nullptr) CheckShape(combined);
  PATH_Free(combined);
  // Both orders, so p serves as base and as appended part.
  combined = PATH_Combine(base, p);
  if (combined != nullptr) CheckShape(combined);
  PATH_Free(combined);
  PATH_Free(base);
  SysPath* copy = PATH_Clone(p);
  // Appending a name and then removing components until that fails checks the shape of every
  // prefix.
  PATH_Append(copy, "x");
  CheckShape(copy);
  while (PATH_RemoveLast(copy) == 0) CheckShape(copy);
  PATH_Free(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // C-string parsers get the text up to its first zero byte; the drive-map and user-dirs parsers
  // get it whole.
  std::string cut = text.substr(0, text.find('\0'));
  if (SysPath* p = PATH_FromUtf8(cut.c_str())) {
    Exercise(p);
    PATH_Free(p);
  }
  if (SysPath* p = PATH_FromNative(cut.c_str())) {
    Exercise(p);
    PATH_Free(p);
  }
  std::string folder;
  sys_path_detail::ParseUserDirsLine(text, "XDG_DOCUMENTS_DIR", "/home/u", &folder);
  // A drive and a network root exercise both key forms LookUpDriveMap normalizes.
  sys_path_detail::LookUpDriveMap(text, "C:", &folder);
  sys_path_detail::LookUpDriveMap(text, "\\\\s\\sh", &folder);
  char plain[256];
  DLIB_UndecorateName(cut.c_str(), plain, sizeof plain);
  PATH_CompareNames(cut.c_str(), "abc");
  return 0;
}
