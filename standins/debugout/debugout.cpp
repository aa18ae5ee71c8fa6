#include "standins/debugout/debugout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "standins/debugout/debugout_test.h"

namespace debugout {
namespace {

std::mutex g_lock;
bool g_capturing = false;
std::vector<std::string>& Kept() {
  static std::vector<std::string> kept;
  return kept;
}

void WriteToSink(const char* text) {
  const char* sink = std::getenv("BREVORAN_DEBUG_OUTPUT");
  if (sink == nullptr || *sink == '\0') return;
  if (std::strcmp(sink, "stderr") == 0) {
    std::fputs(text, stderr);
    return;
  }
  if (FILE* f = std::fopen(sink, "a")) {
    std::fputs(text, f);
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
