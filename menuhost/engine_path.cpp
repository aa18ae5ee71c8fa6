// The engine's side of the PATH: the suite's "Libs" folder is appended so that the engine
// finds its companion libraries.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "menuhost/ascii_text.h"
#include "menuhost/engine_control.h"
#include "menuhost/integrator.h"
#include "platform/text/text_fold.h"

namespace {

// Deleter that returns buffers with std::free, to match the calloc in ENG_GetSpecialFile; callers
// of that function own its result the same way.
struct CFree {
  void operator()(char* text) const { std::free(text); }
};

// Equal only when folder has exactly len bytes and each pair of bytes agrees after TXT_FoldByte;
// item is not NUL-terminated, so its length comes from the caller.
bool ItemEqualsFolded(const char* item, size_t len, const char* folder) {
  if (std::strlen(folder) != len) return false;
  for (size_t i = 0; i < len; ++i) {
    if (TXT_FoldByte(static_cast<uint8_t>(item[i])) !=
        TXT_FoldByte(static_cast<uint8_t>(folder[i])))
      return false;
  }
  return true;
}

// Walks the ';'-separated items, including the last one; for "C:\a;D:\Libs" the second item runs
// from index 5 to the end. Items are not trimmed, so " D:\Libs" does not equal "D:\Libs".
bool PathHoldsFolder(const std::string& value, const char* folder) {
  size_t start = 0;
  for (;;) {
    size_t end = value.find(';', start);
    size_t len = (end == std::string::npos ? value.size() : end) - start;
    if (ItemEqualsFolded(value.data() + start, len, folder)) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

}  // namespace

char* ENG_GetSpecialFile(int32_t subSelector) {
  // calloc zero-fills the buffer; the unique_ptr frees it on each early return, and release hands
  // it to the caller, who frees it with std::free.
  std::unique_ptr<char, CFree> buffer(static_cast<char*>(std::calloc(1, kSpecialFileBufferSize)));
  if (buffer == nullptr) return nullptr;
  SpecialFileRequest request{kSpecialFileRequestVersion, kCurrentInstallation, subSelector,
                             buffer.get(), kSpecialFileBufferSize};
  if (GetIntegratorData(0, kGetSpecialBrevFile, &request, sizeof request) != kIntegOk)
    return nullptr;
  return buffer.release();
}

// Returns kPathExtended both when folder is appended and when it is already listed; a missing or
// empty PATH is reported and not created.
int32_t ENG_AppendToPath(const char* folder) {
  if (folder == nullptr || folder[0] == '\0') return kPathEmptyFolder;
  const char* current = std::getenv("PATH");
  if (current == nullptr || current[0] == '\0') return kPathNotSet;
  std::string value;
  try {
    value = current;
    if (PathHoldsFolder(value, folder)) return kPathExtended;
    // Trailing spaces go before the separator check, so "C:\a; " becomes "C:\a;D:\Libs" with no
    // doubled ';', and a PATH of only spaces becomes ';' followed by folder.
    while (!value.empty() && menuhost::IsAsciiSpace(static_cast<unsigned char>(value.back())))
      value.pop_back();
    if (value.empty() || value.back() != ';') value += ';';
    value += folder;
  } catch (const std::bad_alloc&) {
    return kPathNoMemory;
  }
  // The extra byte counts the terminating zero.
  if (value.size() + 1 > static_cast<size_t>(kEnvironmentValueSize)) return kPathValueTooLong;
  if (setenv("PATH", value.c_str(), 1) != 0) return kPathNoMemory;
  return kPathExtended;
}

int32_t ENG_AddLibsToPath() {
  // libs is freed after setenv, which copies the value it is given.
  std::unique_ptr<char, CFree> libs(ENG_GetSpecialFile(kSpecialLibsFolder));
  if (libs == nullptr) return kPathNoLibsFolder;
  return ENG_AppendToPath(libs.get());
}
