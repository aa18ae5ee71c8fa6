// The clipboard fingerprint and the probe check on blocks of exactly the input's size, with
// or without a terminating zero: reads stay inside each block, and the sums are those of the
// text up to its first zero.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adapters/outlook/clipboard_transfer.h"
#include "adapters/outlook/mail_masking.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_clipboard.h"

namespace {

void Put(uint32_t format, const uint8_t* data, size_t size) {
  winsys::GlobalBlock block = winsys::GlobalAlloc(winsys::GMEM_MOVEABLE, size);
  if (size > 0) std::memcpy(winsys::GlobalLock(block), data, size);
  winsys::GlobalUnlock(block);
  winsys::SetClipboardData(format, block);
}

uint32_t SumToZero(const uint8_t* data, size_t size) {
  const void* zero = std::memchr(data, 0, size);
  const size_t length =
      zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size;
  return OL_ComputeCrc(data, static_cast<uint32_t>(length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const uint32_t html = winsys::RegisterClipboardFormat("HTML Format");
  // The first byte splits the rest between the text and the HTML block.
  const size_t split = size > 1 ? 1 + data[0] % size : 1;
  const uint8_t* text = data + 1;
  const size_t textSize = split - 1;
  const uint8_t* markup = data + split;
  const size_t markupSize = size - split;
  if (!winsys::OpenClipboard(0)) std::abort();
  winsys::EmptyClipboard();
  Put(winsys::CF_TEXT, text, textSize);
  Put(html, markup, markupSize);
  winsys::CloseClipboard();

  const ClipboardFingerprint print = OL_TakeFingerprint(true);
  bool sawText = false, sawHtml = false;
  for (const auto& [format, sum] : print) {
    if (format == winsys::CF_TEXT) {
      sawText = true;
      if (sum != SumToZero(text, textSize)) std::abort();
    } else if (format == html) {
      sawHtml = true;
      if (sum != SumToZero(markup, markupSize)) std::abort();
    } else {
      std::abort();
    }
  }
  if (!sawText || !sawHtml || !OL_SameFingerprint(print, print)) std::abort();
  // The probe check reads the same text block within its size.
  OL_ClipboardChangedSinceProbe();
  return 0;
}
