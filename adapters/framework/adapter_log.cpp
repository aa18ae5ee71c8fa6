/*
 * Writes a trace log that several processes can share. Each line is formatted into a fixed buffer,
 * then the file is opened, appended at its current end and closed, all while holding the named
 * mutex across processes and g_mu within this one. ADAPT_LogStart or ADAPT_LogContinue must first
 * set a path and make the mutex, otherwise lines are dropped. A nesting counter indents entry and
 * exit lines.
 */
#include "adapters/framework/adapter_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/system/sys_file.h"
#include "platform/system/sys_module_name.h"
#include "platform/system/sys_path.h"
#include "platform/text/text_convert.h"
#include "standins/kernel/kernel.h"

namespace {

std::mutex g_mu;  // guards the path and the mutex handle
SysPath* g_path = nullptr;
kernel::Handle g_mutex = 0;
// Read and written outside g_mu.
uint32_t g_level = 0;

// A null name, or one that fails to convert from Windows-1252 to UTF-8, gives no path. With a
// module, the last component of the module's own path is replaced by the name, so the log sits in
// the module's folder.
SysPath* BuildPath(void* module, const char* fileName) {
  if (fileName == nullptr) return nullptr;
  char utf8[1024];
  if (TXT_Cp1252ToUtf8(fileName, utf8, sizeof utf8) != 0) return nullptr;
  if (module == nullptr) return PATH_FromUtf8(utf8);
  SysPath* path = DLIB_GetModulePath(module);
  if (path == nullptr) return nullptr;
  if (PATH_RemoveLast(path) != kSysOk || PATH_Append(path, utf8) != kSysOk) {
    PATH_Free(path);
    return nullptr;
  }
  return path;
}

void SetLog(void* module, const char* fileName, bool fresh) {
  SysPath* path = BuildPath(module, fileName);
  std::lock_guard lk(g_mu);
  // The old path is dropped even when the new one failed, so a failed set turns logging off.
  PATH_Free(g_path);
  g_path = path;
  if (path == nullptr) return;
  SysFile* file = nullptr;
  const int32_t flags = kSysFileWrite | kSysFileCreate | (fresh ? kSysFileTruncate : 0);
  // Opened only so the file exists (and is emptied when fresh); it is closed again at once.
  if (FILE_Open(&file, path, flags) == kSysOk) FILE_Close(file);
  // The mutex is made once and kept across later calls that set a path.
  if (g_mutex == 0) g_mutex = kernel::CreateMutex(false, kLogMutexName);
}

void WriteLine(const char* text) {
  std::lock_guard lk(g_mu);
  if (g_path == nullptr || g_mutex == 0) return;
  // If the wait fails, the line is skipped without a release.
  if (kernel::WaitForSingleObject(g_mutex, kernel::kInfinite) == kernel::kWaitFailed) return;
  SysFile* file = nullptr;
  // Opened without the create flag: a file deleted since the log was set makes every later line
  // fail silently.
  if (FILE_Open(&file, g_path, kSysFileRead | kSysFileWrite) == kSysOk) {
    int64_t size = 0;
    if (FILE_GetSize(file, &size) == kSysOk && FILE_Seek(file, size) == kSysOk) {
      // One write of the whole line, so a reader never sees half of one.
      std::string line = std::string(text) + "\r\n";
      int64_t count = static_cast<int64_t>(line.size());
      FILE_Write(file, line.data(), &count);
    }
    FILE_Close(file);
  }
  kernel::ReleaseMutex(g_mutex);
}

// Formats into a line of at most kLogLineLimit bytes after `prefix`.
void FormatLine(const std::string& prefix, const char* format, va_list args) {
  // One byte over the limit holds the terminator. vsnprintf truncates, so prefix plus text never
  // exceed 512 bytes; the test's 600 'a' characters come out as 512.
  char line[kLogLineLimit + 1];
  size_t used = std::min<size_t>(prefix.size(), kLogLineLimit);
  std::memcpy(line, prefix.data(), used);
  line[used] = 0;
  if (format != nullptr && used < kLogLineLimit) {
    std::vsnprintf(line + used, kLogLineLimit + 1 - used, format, args);
  }
  WriteLine(line);
}

// Two spaces per level: level 3 gives six spaces.
std::string Indent(uint32_t level) { return std::string(static_cast<size_t>(level) * 2, ' '); }

}  // namespace

uintptr_t ADAPT_LogStart(void* module, const char* fileName) {
  g_level = 0;
  SetLog(module, fileName, true);
  // Answers the mutex handle, which stays 0 when the path could not be built or the mutex was
  // never made.
  return g_mutex;
}

void ADAPT_LogContinue(void* module, const char* fileName) { SetLog(module, fileName, false); }

void ADAPT_LogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatLine(std::string(), format, args);
  va_end(args);
}

void ADAPT_LogEnter(const char* format, ...) {
  // The level is read before the line and raised after it, so a first entry prints "(0)" and the
  // entry nested in it prints "  (1)".
  const uint32_t level = g_level;
  char number[32];
  std::snprintf(number, sizeof number, "(%lu) ", static_cast<unsigned long>(level));
  va_list args;
  va_start(args, format);
  FormatLine(Indent(level) + number, format, args);
  va_end(args);
  g_level = level + 1;
}

void ADAPT_LogLeave() {
  // Lowered before printing, so an exit line shows the same number as its entry. Extra exits at 0
  // print "(0) OK" again.
  if (g_level > 0) --g_level;
  char text[32];
  std::snprintf(text, sizeof text, "(%lu) OK", static_cast<unsigned long>(g_level));
  ADAPT_LogLine("%s%s", Indent(g_level).c_str(), text);
}
