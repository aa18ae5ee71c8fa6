// The editor's RTF stream-in on any bytes, cut into blocks of any sizes: the non-breaking
// space filter gives the same bytes however the stream is cut, and the control streamed in
// small blocks holds the text it holds when streamed in one.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/document_files.h"
#include "standins/richedit/richedit.h"
#include "standins/richedit/richedit_test.h"
#include "standins/winsys/winsys.h"

namespace {

winsys::Window Control() {
  static winsys::Window w = [] {
    static char dir[] = "/tmp/streamfuzz-XXXXXX";
    if (mkdtemp(dir)) {
      setenv("XDG_RUNTIME_DIR", dir, 1);
      std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
      });
    }
    richedit::RegisterRichEditClasses();
    winsys::Window e = winsys::CreateWindow(0, richedit::kClassW, "", richedit::ES_MULTILINE, 0, 0,
                                            100, 100, 0, 0, nullptr, nullptr);
    winsys::SendMessage(e, richedit::EM_EXLIMITTEXT, 0, static_cast<winsys::LParam>(0xFFFFFFFFu));
    return e;
  }();
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 16) return 0;
  // The first two bytes choose the cuts; the rest is the stream.
  const uint8_t seed = data[0];
  const int32_t block = 1 + data[1] % 64;
  const std::string in(reinterpret_cast<const char*>(data + 2), size - 2);

  NbspFilter whole;
  const std::string once = whole.Block(in) + whole.Finish();
  NbspFilter cut;
  std::string pieces;
  for (size_t at = 0, step = 1 + seed % 7; at < in.size();
       at += step, step = 1 + (step * 5 + seed) % 13)
    pieces += cut.Block(in.substr(at, step));
  pieces += cut.Finish();
  if (pieces != once) std::abort();

  winsys::Window w = Control();
  if (w == 0) return 0;
  // Streamed in one block, then in small ones (the filter cut there too): the same text.
  auto streamed = [&](int32_t bytes) {
    richedit::test::SetStreamBlockSize(bytes);
    ED_StreamInRtfMemory(w, in, false);
    return richedit::test::Text(w);
  };
  const std::u16string inOne = streamed(1 << 17);
  if (streamed(block) != inOne) std::abort();
  return 0;
}
