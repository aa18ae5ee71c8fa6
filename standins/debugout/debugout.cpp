#include "standins/debugout/debugout.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "standins/debugout/debugout_test.h"

namespace debugout {
namespace {

std::mutex g_lock;
bool g_capturing = false;
std::vector<std::string>& Kept() {
  static std::vector<std::string> kept;
  return kept;
}

// "12:34:56.789 pid 4242: ", the local time and the process of a line, as a debugger's view of
// the output shows them beside each line; lines of several processes meet in one sink.
std::string Stamp() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03ld pid %ld: ", local.tm_hour,
                local.tm_min, local.tm_sec, now.tv_nsec / 1000000, static_cast<long>(getpid()));
  return stamp;
}

// The text with the stamp before each of its lines; the text itself is left as it was given.
std::string Stamped(const char* text) {
  const std::string stamp = Stamp();
  std::string out;
  for (const char* line = text; *line != '\0';) {
    const char* end = std::strchr(line, '\n');
    const size_t length = end != nullptr ? size_t(end - line) + 1 : std::strlen(line);
    out += stamp;
    out.append(line, length);
    line += length;
  }
  return out;
}

void WriteToSink(const char* text) {
  const char* sink = std::getenv("BREVORAN_DEBUG_OUTPUT");
  if (sink == nullptr || *sink == '\0') return;
  const std::string line = Stamped(text);
  if (std::strcmp(sink, "stderr") == 0) {
    std::fputs(line.c_str(), stderr);
    return;
  }
  if (FILE* f = std::fopen(sink, "a")) {
    std::fputs(line.c_str(), f);
    std::fclose(f);
  }
}

}  // namespace

void Write(const char* text) {
  if (text == nullptr) return;
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_capturing) Kept().emplace_back(text);
  WriteToSink(text);
}

namespace test {

void StartCapture() {
  std::lock_guard<std::mutex> hold(g_lock);
  Kept().clear();
  g_capturing = true;
}

std::vector<std::string> StopCapture() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_capturing = false;
  std::vector<std::string> out;
  out.swap(Kept());
  return out;
}

std::vector<std::string> Captured() {
  std::lock_guard<std::mutex> hold(g_lock);
  return Kept();
}

}  // namespace test
}  // namespace debugout
