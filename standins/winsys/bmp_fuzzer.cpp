// Any bytes as a bitmap resource: read or refused, never read past.
#include <cstddef>
#include <cstdint>

#include "standins/winsys/winsys_gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  winsys::GdiObject bitmap = winsys::BitmapFromBmp(data, size);
  if (bitmap != 0) {
    winsys::test::BitmapPixel(bitmap, 0, 0);
    winsys::DeleteObject(bitmap);
  }
  return 0;
}
