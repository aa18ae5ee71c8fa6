// Painting and drawing of the window system. Painting: each window keeps an invalid area
// (a rectangle; validating part of it keeps the whole until it is covered); the message
// wait makes WM_PAINT for a visible window of the thread with an invalid area only when no
// sent, posted, input or quit message waits (a PM_NOREMOVE peek and a WM_PAINT filter see
// it too); the paint stays until the area is validated (BeginPaint, ValidateRect, or
// DefWindowProc's WM_PAINT). Windows are invalidated only by InvalidateRect.
// Drawing: device contexts on a window's client surface, on its menu-bar surface (what
// WM_DRAWITEM gets for owner-drawn menu-bar items) or in memory; 32-bit colour and 1-bit
// bitmaps, solid brushes, BitBlt with the common raster operations, module bitmaps. Colours
// are 0x00BBGGRR. Surfaces keep what was drawn; the test API reads their pixels. Any thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "standins/standin_export.h"
#include "standins/winsys/winsys_types.h"

namespace winsys {

using Dc = uint32_t;         // 0: none
using GdiObject = uint32_t;  // bitmap or brush; 0: none

inline constexpr uint32_t CLR_INVALID = 0xFFFFFFFF;
inline constexpr uint32_t SRCCOPY = 0x00CC0020, SRCAND = 0x008800C6, SRCPAINT = 0x00EE0086,
                          SRCINVERT = 0x00660046, NOTSRCCOPY = 0x00330008;
inline constexpr int OBJ_BITMAP = 7;

struct PaintStruct {
  Dc dc = 0;
  bool erase = false;  // the background still needs erasing
  Rect paint;
};

// GetObject's record of a bitmap.
struct BitmapInfo {
  int32_t type = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t widthBytes = 0;
  uint16_t planes = 0;
  uint16_t bitsPixel = 0;
  void* bits = nullptr;
};

// ---- painting ----
// rect NULL: the whole client area.
STANDIN_API bool InvalidateRect(Window w, const Rect* rect, bool erase);
STANDIN_API bool ValidateRect(Window w, const Rect* rect);
// Whether the window has an invalid area (its bounds through out when given).
STANDIN_API bool GetUpdateRect(Window w, Rect* out, bool erase);
// Sends WM_PAINT at once when the window has an invalid area.
STANDIN_API bool UpdateWindow(Window w);
// Validates the invalid area and gives a DC on the window (WM_ERASEBKGND sent first when
// erasing was asked).
STANDIN_API Dc BeginPaint(Window w, PaintStruct* ps);
STANDIN_API bool EndPaint(Window w, const PaintStruct* ps);

// ---- device contexts ----
STANDIN_API Dc GetDC(Window w);
STANDIN_API int ReleaseDC(Window w, Dc dc);
// A memory DC (a 1x1 monochrome bitmap selected until another is).
STANDIN_API Dc CreateCompatibleDC(Dc dc);
STANDIN_API bool DeleteDC(Dc dc);
STANDIN_API uint32_t SetBkColor(Dc dc, uint32_t color);
STANDIN_API uint32_t SetTextColor(Dc dc, uint32_t color);
STANDIN_API uint32_t GetPixel(Dc dc, int32_t x, int32_t y);
STANDIN_API uint32_t SetPixel(Dc dc, int32_t x, int32_t y, uint32_t color);

// ---- objects ----
// A 32-bit colour bitmap (cleared to black).
STANDIN_API GdiObject CreateCompatibleBitmap(Dc dc, int32_t width, int32_t height);
// bitsPerPixel 1 (rows of bits, most significant first, each row padded to 16 bits) or 32
// (0x00RRGGBB words); bits may be NULL (cleared).
STANDIN_API GdiObject CreateBitmap(int32_t width, int32_t height, uint32_t planes,
                                   uint32_t bitsPerPixel, const void* bits);
STANDIN_API GdiObject CreateSolidBrush(uint32_t color);
// Answers the object it replaces (a bitmap in a memory DC, the brush); 0 on failure.
STANDIN_API GdiObject SelectObject(Dc dc, GdiObject object);
// Fails for a bitmap selected into a DC.
STANDIN_API bool DeleteObject(GdiObject object);
// A bitmap's BitmapInfo (bits NULL); answers the bytes written, 0 on failure.
STANDIN_API int GetObject(GdiObject object, int size, void* out);
// Copies with a raster operation. A monochrome source on a colour destination: its 0 bits
// take the destination's text colour, its 1 bits its background colour; a colour source on
// a monochrome destination: pixels of the source's background colour give 1, others 0.
STANDIN_API bool BitBlt(Dc dst, int32_t x, int32_t y, int32_t cx, int32_t cy, Dc src, int32_t sx,
                        int32_t sy, uint32_t rop);
STANDIN_API int FillRect(Dc dc, const Rect* rect, GdiObject brush);
// The module's bitmap resource `id`: an uncompressed BMP of 1, 24 or 32 bits (with or
// without its 14-byte file header); 0 for anything else.
STANDIN_API GdiObject LoadBitmap(Instance module, uint32_t id);
// The same reader on bytes (for tests and fuzzing).
STANDIN_API GdiObject BitmapFromBmp(const uint8_t* data, size_t size);

namespace test {
// Pixels of a window's client surface, of its menu-bar surface, and of a bitmap;
// CLR_INVALID outside them.
STANDIN_API uint32_t WindowPixel(Window w, int32_t x, int32_t y);
STANDIN_API uint32_t MenuBarPixel(Window w, int32_t x, int32_t y);
STANDIN_API uint32_t BitmapPixel(GdiObject bitmap, int32_t x, int32_t y);
}  // namespace test

}  // namespace winsys
