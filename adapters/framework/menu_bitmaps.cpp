// The product menu's title bitmaps: loading (engine resources first, then the engine DLL),
// the cache of four, the menu colours, and drawing a bitmap with a transparent colour or a
// mask over a background colour.
#include <algorithm>

#include "adapters/framework/framework_state.h"
#include "adapters/framework/product_menu.h"
#include "platform/system/sys_library.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_gdi.h"

using namespace winsys;

namespace {

// Resource ids of the bitmaps by index: normal, selected, inactive, mask.
constexpr uint32_t kBitmapIds[4] = {1, 3, 4, 2};
// Used as the transparent colour of the title bitmaps, and as the all-ones colour in the mask
// raster operations below.
constexpr uint32_t kWhite = 0xFFFFFF;

// Looks in the resource module first and falls back to the engine library; answers 0 when neither
// is set or neither holds the id.
GdiObject LoadById(uint32_t id) {
  GdiObject bitmap = 0;
  if (PM().resourceModule != nullptr) bitmap = LoadBitmap(PM().resourceModule, id);
  if (bitmap == 0 && FW().engine != nullptr) bitmap = LoadBitmap(DLIB_GetHandle(FW().engine), id);
  return bitmap;
}

// True only when GetObject filled the whole BitmapInfo and both sides are positive, so callers can
// use width and height directly as blit sizes.
bool SizeOf(GdiObject bitmap, BitmapInfo* info) {
  return GetObject(bitmap, sizeof *info, info) == static_cast<int>(sizeof *info) &&
         info->width > 0 && info->height > 0;
}

// A DC holding the bitmap (0 on failure).
Dc Holding(Dc like, GdiObject bitmap) {
  Dc dc = CreateCompatibleDC(like);
  // A DC that could not take the bitmap is deleted here, so callers only test for 0.
  if (dc != 0 && SelectObject(dc, bitmap) == 0) {
    DeleteDC(dc);
    return 0;
  }
  return dc;
}

}  // namespace

// After this every index loads afresh on its next request, as needed after a system colour change.
void ADAPT_FreeMenuBitmaps() {
  for (int i = 0; i < 4; ++i) {
    if (PM().bitmaps[i] != 0) DeleteObject(PM().bitmaps[i]);
    PM().bitmaps[i] = 0;
    PM().cached[i] = false;
  }
}

GdiObject ADAPT_LoadMenuBitmap(int32_t code) {
  // Bits 4 to 7 pick the kind; kind 0 is a request to empty the cache, not to load.
  const int32_t kind = (code >> 4) & 0xF;
  if (kind == 0) {
    ADAPT_FreeMenuBitmaps();
    return 0;
  }
  const int32_t index = code & kBitmapIndexMask;
  if (index > kBitmapMask) return 0;
  // An uncached load is returned without being stored, so ADAPT_FreeMenuBitmaps never deletes it.
  const bool uncached = kind == (kBitmapUncached >> 4);
  if (!uncached && PM().cached[index]) return PM().bitmaps[index];
  GdiObject bitmap = LoadById(kBitmapIds[index]);
  // Selected and inactive looks fall back to the normal bitmap's resource.
  if (bitmap == 0 && (index == kBitmapSelected || index == kBitmapInactive)) {
    bitmap = LoadById(kBitmapIds[kBitmapNormal]);
  }
  if (bitmap == 0) return 0;
  // Transparency is baked into the loaded bitmap over this index's menu colour, using the cached
  // mask. The mask itself is never processed, which also ends the recursive call.
  if ((code & kBitmapTransparent) != 0 && index != kBitmapMask) {
    ADAPT_MakeBitmapTransparent(bitmap, ADAPT_LoadMenuBitmap(kBitmapMask | kBitmapCached), kWhite,
                                ADAPT_MenuColor(index));
  }
  if (uncached) return bitmap;
  PM().bitmaps[index] = bitmap;
  PM().cached[index] = true;
  return bitmap;
}

uint32_t ADAPT_MenuColor(int32_t index) {
  uint32_t flat = 0;
  // Flat menus use the menu bar and menu highlight colours; otherwise the classic menu and
  // highlight colours.
  const bool flatMenus = SystemParametersInfo(SPI_GETFLATMENU, 0, &flat, 0) && flat != 0;
  if (index == kBitmapSelected) return GetSysColor(flatMenus ? COLOR_MENUHILIGHT : COLOR_HIGHLIGHT);
  return GetSysColor(flatMenus ? COLOR_MENUBAR : COLOR_MENU);
}

int32_t ADAPT_DrawTransparentBitmap(Dc dc, const Rect* rect, GdiObject bitmap, GdiObject mask,
                                    uint32_t transparent, uint32_t background) {
  BitmapInfo info;
  if (dc == 0 || bitmap == 0 || !SizeOf(bitmap, &info)) return 0;
  const int32_t w = info.width, h = info.height;
  int32_t x = 0, y = 0;
  if (rect != nullptr) {
    // Centred in the rectangle, never left of it: a 30-wide rect at left 10 with a 20-wide bitmap
    // gives x = 15; a 10-wide rect gives offset max(0, -5) = 0.
    x = rect->left + std::max(0, (rect->right - rect->left - w) / 2);
    y = rect->top + std::max(0, (rect->bottom - rect->top - h) / 2);
  }
  Dc source = Holding(dc, bitmap);
  // A one-bit mask: 1 where the background shows through.
  GdiObject monoMask = CreateBitmap(w, h, 1, 1, nullptr);
  Dc maskDc = Holding(dc, monoMask);
  GdiObject work = CreateCompatibleBitmap(dc, w, h);
  Dc workDc = Holding(dc, work);
  GdiObject part = CreateCompatibleBitmap(dc, w, h);
  Dc partDc = Holding(dc, part);
  GdiObject brush = CreateSolidBrush(background);
  // If any object failed, nothing is drawn and 0 is answered, but everything that was created is
  // still freed below.
  const bool ready = source != 0 && maskDc != 0 && workDc != 0 && partDc != 0 && brush != 0;
  if (ready) {
    BitmapInfo maskInfo;
    if (mask != 0 && SizeOf(mask, &maskInfo)) {
      Dc given = Holding(dc, mask);
      // Copying a colour DC into a one-bit bitmap turns pixels of the background colour into 1, so
      // white in the given mask marks transparency.
      SetBkColor(given, kWhite);  // a colour mask: white is transparent
      BitBlt(maskDc, 0, 0, w, h, given, 0, 0, SRCCOPY);
      DeleteDC(given);
    } else {
      // Without a usable mask, pixels of the transparent colour become the 1 bits.
      SetBkColor(source, transparent);
      BitBlt(maskDc, 0, 0, w, h, source, 0, 0, SRCCOPY);
    }
    // Background where the mask is set, the bitmap elsewhere.
    const Rect all{0, 0, w, h};
    FillRect(workDc, &all, brush);
    SetTextColor(workDc, 0);
    SetBkColor(workDc, kWhite);
    // Mask bits 1 map to white and 0 to black, so ANDing keeps the background fill only where the
    // mask is set.
    BitBlt(workDc, 0, 0, w, h, maskDc, 0, 0, SRCAND);
    BitBlt(partDc, 0, 0, w, h, source, 0, 0, SRCCOPY);
    SetTextColor(partDc, kWhite);
    SetBkColor(partDc, 0);
    // With the colours swapped, the AND keeps the bitmap's pixels only where the mask is clear.
    BitBlt(partDc, 0, 0, w, h, maskDc, 0, 0, SRCAND);
    // ORing the two disjoint halves gives the finished image, which is copied to the target in one
    // blit.
    BitBlt(workDc, 0, 0, w, h, partDc, 0, 0, SRCPAINT);
    BitBlt(dc, x, y, w, h, workDc, 0, 0, SRCCOPY);
  }
  // DCs are deleted before the objects, so no bitmap is still selected when it is deleted.
  for (Dc d : {source, maskDc, workDc, partDc}) {
    if (d != 0) DeleteDC(d);
  }
  for (GdiObject o : {monoMask, work, part, brush}) {
    if (o != 0) DeleteObject(o);
  }
  return ready ? 1 : 0;
}

int32_t ADAPT_MakeBitmapTransparent(GdiObject bitmap, GdiObject mask, uint32_t transparent,
                                    uint32_t background) {
  BitmapInfo info;
  if (bitmap == 0 || !SizeOf(bitmap, &info)) return 0;
  // The main window's DC supplies a compatible format for the working copy.
  Dc screen = GetDC(FW().mainWindow);
  if (screen == 0) return 0;
  // Drawn from a copy, since the bitmap itself is the target.
  GdiObject copy = CreateCompatibleBitmap(screen, info.width, info.height);
  Dc copyDc = Holding(screen, copy);
  Dc source = Holding(screen, bitmap);
  int32_t drawn = 0;
  if (copyDc != 0 && source != 0) {
    BitBlt(copyDc, 0, 0, info.width, info.height, source, 0, 0, SRCCOPY);
    // The copy's DC is deleted first so the copy is free to be selected into the drawing's source
    // DC. The drawing then writes the result into the DC that holds the original bitmap.
    DeleteDC(copyDc);
    copyDc = 0;
    drawn = ADAPT_DrawTransparentBitmap(source, nullptr, copy, mask, transparent, background);
  }
  if (copyDc != 0) DeleteDC(copyDc);
  if (source != 0) DeleteDC(source);
  if (copy != 0) DeleteObject(copy);
  ReleaseDC(FW().mainWindow, screen);
  return drawn;
}
