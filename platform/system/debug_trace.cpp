#include "platform/system/debug_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "standins/debugout/debugout.h"

void DBG_Print(const char* format, ...) {
  // 254 characters, the line feed and the terminator fill the 256-byte line.
  char line[256] = "";
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, 255, format, args);
    va_end(args);
    if (n < 0) line[0] = '\0';
  }
  size_t len = std::strlen(line);
  line[len] = '\n';
  line[len + 1] = '\0';
  debugout::Write(line);
}
