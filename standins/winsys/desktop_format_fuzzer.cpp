// Fuzz target: the desktop registry's readers (peer requests and answers, window and
// hot-key lists) with arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "standins/winsys/desktop_format.h"

// Every reader gets the same raw bytes; __builtin_trap turns a failed round-trip check into a
// crash the fuzzer reports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace winsys::desktop;
  // A request that decodes must encode back into one that decodes again.
  if (auto r = DecodeRequest(data, size)) {
    auto again = EncodeRequest(*r);
    if (!DecodeRequest(again.data(), again.size())) __builtin_trap();
  }
  RequestBodySize(data, size);
  bool handled;
  int64_t result;
  DecodeAnswer(data, size, &handled, &result);
  std::string text(reinterpret_cast<const char*>(data), size);
  // Formatting what was parsed and parsing it again must keep the line count and both flags;
  // hot-key lines must keep their count.
  auto windows = ParseWindowLines(text);
  auto again = ParseWindowLines(FormatWindowLines(windows));
  if (again.size() != windows.size()) __builtin_trap();
  for (size_t i = 0; i < again.size(); ++i)
    if (again[i].minimised != windows[i].minimised || again[i].topmost != windows[i].topmost)
      __builtin_trap();
  auto keys = ParseHotKeyLines(text);
  if (ParseHotKeyLines(FormatHotKeyLines(keys)).size() != keys.size()) __builtin_trap();
  return 0;
}
