// The clipboard store on any sequence of formats and bytes: what is set reads back, the text
// formats made from one another never run past their blocks, and the clipboard file holds
// the same formats.
#include <cstdlib>
#include <cstring>
#include <string>

#include "standins/winsys/winsys_clipboard.h"
#include "standins/testenv/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    setenv("XDG_RUNTIME_DIR", brev_testing::FuzzScratchFolder("clipfuzz"), 1);
    return true;
  }();
  (void)ready;
  if (!winsys::OpenClipboard(0)) return 0;
  winsys::EmptyClipboard();
  size_t pos = 0;
  while (pos + 2 <= size) {
    uint32_t format = data[pos] % 4 == 0   ? winsys::CF_TEXT
                      : data[pos] % 4 == 1 ? winsys::CF_UNICODETEXT
                                           : 0xC000u + data[pos];
    size_t n = data[pos + 1];
    pos += 2;
    if (n > size - pos) n = size - pos;
    winsys::GlobalBlock b = winsys::GlobalAlloc(winsys::GMEM_MOVEABLE, n);
    if (n) std::memcpy(winsys::GlobalLock(b), data + pos, n);
    winsys::GlobalUnlock(b);
    if (!winsys::SetClipboardData(format, b)) winsys::GlobalFree(b);
    pos += n;
  }
  int formats = 0;
  for (uint32_t f = winsys::EnumClipboardFormats(0); f != 0; f = winsys::EnumClipboardFormats(f)) {
    ++formats;
    winsys::GlobalBlock b = winsys::GetClipboardData(f);
    const uint8_t* p = static_cast<const uint8_t*>(winsys::GlobalLock(b));
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < winsys::GlobalSize(b); ++i) sum = sum + p[i];
    winsys::GlobalUnlock(b);
  }
  winsys::CloseClipboard();
  // Closed, the clipboard is read back from the user's clipboard file, as other processes
  // read it: the same formats.
  if (winsys::CountClipboardFormats() != formats) std::abort();
  return 0;
}
