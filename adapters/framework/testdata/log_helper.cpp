// Writes lines to an adapter log from a second process.
// Usage: framework_log_helper <log file (Windows path)> <tag> <count>
#include <cstdlib>

#include "adapters/framework/adapter_log.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  ADAPT_LogContinue(nullptr, argv[1]);
  const int count = std::atoi(argv[3]);
  for (int i = 0; i < count; ++i) {
    ADAPT_LogLine("%s %04d %s", argv[2], i, "0123456789abcdefghijklmnopqrstuvwxyz");
  }
  return 0;
}
