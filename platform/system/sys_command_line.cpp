#include "platform/system/sys_command_line.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "platform/system/sys_process.h"
#include "platform/system/sys_spawn.h"
#include "platform/text/text_convert.h"

extern char** environ;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

char** SYS_SplitCommandLine(char* text, int32_t* count) {
  if (count != nullptr) *count = 0;
  if (text == nullptr || count == nullptr) return nullptr;
  const size_t length = std::strlen(text);
  // No more arguments than characters: each one takes at least one character.
  char** array = static_cast<char**>(std::malloc((length > 0 ? length : 1) * sizeof(char*)));
  if (array == nullptr) return nullptr;
  int32_t n = 0;
  char* r = text;  // read position
  char* w = text;  // write position, never past r
  for (;;) {
    while (IsBlank(*r)) ++r;
    if (*r == '\0') break;
    array[n++] = w;
    bool quoted = false;
    bool atEnd = false;
    for (;;) {
      char c = *r;
      if (c == '\0') {
        atEnd = true;
        break;
      }
      if (c == '\\') {
        size_t run = 0;
        while (r[run] == '\\') ++run;
        if (r[run] != '"') {
          for (size_t i = 0; i < run; ++i) *w++ = '\\';
          r += run;
          continue;
        }
        for (size_t i = 0; i < run / 2; ++i) *w++ = '\\';
        r += run;
        if (run % 2 == 1) {
          *w++ = '"';
          ++r;
          continue;
        }
        c = '"';  // an even run: the quote follows the quote rules
      }
      if (c == '"') {
        if (!quoted) {
          quoted = true;
          ++r;
          if (*r == '\0') {
            atEnd = true;
            break;
          }
          continue;
        }
        if (r[1] == '\0') {
          ++r;
          atEnd = true;
          break;
        }
        if (r[1] == '"') {
          r += 2;
          continue;
        }
        quoted = false;
        ++r;
        continue;
      }
      if (IsBlank(c) && !quoted) break;
      *w++ = c;
      ++r;
    }
    *w++ = '\0';
    if (atEnd) break;
    ++r;  // the blank that ended the argument (it may just have been overwritten)
  }
  char** shrunk = static_cast<char**>(std::realloc(array, (n + 1) * sizeof(char*)));
  if (shrunk == nullptr) {
    std::free(array);
    return nullptr;
  }
  shrunk[n] = nullptr;
  *count = n;
  return shrunk;
}

void SYS_AppendArgument(std::string* line, const std::string& argument) {
  if (line == nullptr) return;
  if (!line->empty()) line->push_back(' ');
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
    // Backslashes not followed by a quote are copied unchanged by the splitter.
    line->append(argument);
    return;
  }
  line->push_back('"');
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Backslashes before a quote are halved, and an odd run makes the quote literal.
      line->append(backslashes * 2 + 1, '\\');
      line->push_back('"');
    } else {
      line->append(backslashes, '\\');
      line->push_back(c);
    }
    backslashes = 0;
  }
  // The closing quote follows: these backslashes are halved too.
  line->append(backslashes * 2, '\\');
  line->push_back('"');
}

namespace {

int32_t StartErrorFromErrno(int e) {
  switch (e) {
    case ENOENT: return kSysStartFileNotFound;
    case ENOTDIR: return kSysStartPathNotFound;
    case EACCES:
    case EPERM: return kSysStartAccessDenied;
    case ENOMEM: return kSysStartNoMemory;
    case ENOEXEC: return kSysStartBadFormat;
    default: return kSysStartInvalidParameter;
  }
}

// Windows-1252 argument to UTF-8; false when it cannot be converted.
bool ToUtf8(const char* ansi, std::string* out) {
  std::string buffer(std::strlen(ansi) * 3 + 1, '\0');
  if (TXT_Cp1252ToUtf8(ansi, buffer.data(), static_cast<int32_t>(buffer.size())) != 0) {
    return false;
  }
  out->assign(buffer.c_str());
  return true;
}

}  // namespace

int32_t PROC_StartCommandLine(const char* commandLine, SysProcess** process) {
  if (process != nullptr) *process = nullptr;
  if (commandLine == nullptr) return kSysStartInvalidParameter;
  std::string copy(commandLine);
  int32_t count = 0;
  char** parts = SYS_SplitCommandLine(copy.data(), &count);
  if (parts == nullptr) return kSysStartNoMemory;
  if (count == 0) {
    std::free(parts);
    return kSysStartInvalidParameter;
  }
  std::vector<std::string> args;
  bool ok = true;
  for (int32_t i = 0; i < count && ok; ++i) {
    std::string utf8;
    ok = ToUtf8(parts[i], &utf8);
    args.push_back(utf8);
  }
  std::free(parts);
  if (!ok) return kSysStartInvalidParameter;
  // The program: a POSIX path as it is, else the Windows path at the OS boundary.
  std::string program = args[0];
  if (program.empty() || program[0] != '/') {
    std::string native;
    if (PATH_NativeFromUtf8(program.c_str(), &native) != 0) return kSysStartPathNotFound;
    program = native;
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Nothing is inherited: every descriptor past the standard three is closed in the child.
  int e = sys_spawn::Spawn(program, argv.data(), std::string(), true, process);
  return e == 0 ? kSysStartOk : StartErrorFromErrno(e);
}
