// Invalid areas and WM_PAINT, device contexts, bitmaps, BitBlt, module bitmaps and the
// menu-bar surface of owner-drawn items.
#include <dlfcn.h>

#include "standins/winsys/winsys_gdi.h"
#include "standins/winsys/winsys_test_support.h"

using namespace winsys;
using namespace winsys_testing;

namespace {

// Shared by PaintProc and the tests; SetUp and each check drain it with Take, so an expectation
// sees only the entries added since the previous Take.
Log g_paint;

// A rectangle that lives until the next one.
const Rect* At(Rect r) {
  // It is thread_local and overwritten on each call, so the pointer stays valid only until the
  // next At call on the same thread; every caller passes it straight into one call.
  static thread_local Rect kept;
  kept = r;
  return &kept;
}

// It logs the paint rectangle and the erase flag, then fills that rectangle with 0x0000FF.
// BeginPaint and EndPaint are what validate, so the update area ends here and not when WM_PAINT
// leaves the queue. WM_ERASEBKGND is logged and then still handed to DefWindowProc.
LResult PaintProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_PAINT) {
    PaintStruct ps;
    Dc dc = BeginPaint(w, &ps);
    g_paint.Add("paint " + std::to_string(ps.paint.left) + "," + std::to_string(ps.paint.top) +
                "," + std::to_string(ps.paint.right) + "," + std::to_string(ps.paint.bottom) +
                (ps.erase ? " erase" : ""));
    GdiObject brush = CreateSolidBrush(0x0000FF);
    FillRect(dc, &ps.paint, brush);
    DeleteObject(brush);
    EndPaint(w, &ps);
    return 0;
  }
  if (msg == WM_ERASEBKGND) g_paint.Add("erase");
  return DefWindowProc(w, msg, wp, lp);
}

class PaintTest : public WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    WndClass wc;
    wc.proc = PaintProc;
    wc.className = "Painted";
    RegisterClass(wc);
    wc.proc = DefWindowProc;
    wc.className = "Unpainted";
    RegisterClass(wc);
    // This drops anything logged while the classes were set up, so each test starts from an empty
    // log.
    g_paint.Take();
  }
};

TEST_F(PaintTest, PaintWaitsForEverythingElseAndStaysUntilValidated) {
  Window w =
      CreateWindow(0, "Painted", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, 0, 0, nullptr, nullptr);
  // Pump drains the messages of creation, so the peek below finds the queue empty.
  Pump();
  Msg m;
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
  InvalidateRect(w, At(Rect{2, 3, 10, 12}), false);
  Rect r;
  ASSERT_TRUE(GetUpdateRect(w, &r, false));
  EXPECT_EQ(r.right, 10);
  // The invalidation comes before this post, yet the post is taken first, because WM_PAINT only
  // comes up when no posted message is waiting.
  PostMessage(w, WM_USER, 0, 0);
  // Posted first; the paint is seen by a peek that leaves it, and by a WM_PAINT filter.
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<uint32_t>(WM_USER));
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<uint32_t>(WM_PAINT));
  PostMessage(w, WM_USER + 1, 0, 0);
  // The WM_PAINT..WM_PAINT filter skips WM_USER+1, which is still queued.
  ASSERT_TRUE(PeekMessage(&m, 0, WM_PAINT, WM_PAINT, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<uint32_t>(WM_PAINT));
  // Removing it does not end it: only validation does.
  ASSERT_TRUE(PeekMessage(&m, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  // Dispatching runs PaintProc, whose BeginPaint/EndPaint ends the update area, so the next peek
  // finds no WM_PAINT.
  DispatchMessage(&m);
  EXPECT_EQ(g_paint.Take(), (std::vector<std::string>{"paint 2,3,10,12"}));
  EXPECT_FALSE(PeekMessage(&m, 0, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  // 5,5 lies inside 2..10 × 3..12 and was filled; 20,20 lies outside it and stays 0.
  EXPECT_EQ(test::WindowPixel(w, 5, 5), 0x0000FFu);
  EXPECT_EQ(test::WindowPixel(w, 20, 20), 0u);
  // This clears the WM_USER+1 still in the queue.
  Pump();

  // Areas join; erasing is asked once; UpdateWindow paints at once.
  InvalidateRect(w, At(Rect{0, 0, 5, 5}), false);
  // The union of 0,0,5,5 and 30,20,90,90, clipped to the 40×30 client area, spans 0,0,40,30; one
  // true erase flag is enough to log a single erase.
  InvalidateRect(w, At(Rect{30, 20, 90, 90}), true);
  // UpdateWindow delivers the paint at once rather than leaving it for the queue.
  UpdateWindow(w);
  EXPECT_EQ(g_paint.Take(), (std::vector<std::string>{"erase", "paint 0,0,40,30 erase"}));
  EXPECT_FALSE(GetUpdateRect(w, nullptr, false));
  // There is no update area now, so nothing is sent.
  UpdateWindow(w);
  EXPECT_TRUE(g_paint.Take().empty());
  // Validating part of the area keeps it whole; covering it ends it.
  InvalidateRect(w, nullptr, false);
  ValidateRect(w, At(Rect{0, 0, 10, 10}));
  EXPECT_TRUE(GetUpdateRect(w, nullptr, false));
  ValidateRect(w, nullptr);
  EXPECT_FALSE(GetUpdateRect(w, nullptr, false));
  // A hidden window gets no paint.
  ShowWindow(w, SW_HIDE);
  InvalidateRect(w, nullptr, false);
  EXPECT_FALSE(PeekMessage(&m, 0, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  DestroyWindow(w);
  EXPECT_FALSE(InvalidateRect(w, nullptr, false));
}

TEST_F(PaintTest, DefaultProcedureValidatesAndAnotherThreadWakesTheWait) {
  Window w = 0;
  std::promise<void> painted;
  // The window belongs to the UiThread's thread, whose loop dispatches its messages; this test
  // thread only invalidates the window and then watches it.
  UiThread ui([&] {
    w = CreateWindow(0, "Unpainted", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, nullptr,
                     nullptr);
  });
  InvalidateRect(w, nullptr, false);
  // The owner's loop hands WM_PAINT to DefWindowProc, which validates.
  for (int i = 0; i < 500 && GetUpdateRect(w, nullptr, false); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(GetUpdateRect(w, nullptr, false));
  ui.Stop();
}

TEST_F(PaintTest, MemoryBitmapsAndRasterOperations) {
  Dc screen = GetDC(0);
  // Here the screen DC is handle 0.
  EXPECT_EQ(screen, 0u);
  Dc colorDc = CreateCompatibleDC(0);
  Dc monoDc = CreateCompatibleDC(0);
  GdiObject color = CreateCompatibleBitmap(colorDc, 4, 1);
  // Mask rows are padded to 16 bits: 1010 0000.
  const uint8_t maskBits[] = {0xA0, 0x00};
  // The bitmap is 4×1 at 1 bit per pixel; the padding to 16 bits makes widthBytes 2.
  GdiObject mask = CreateBitmap(4, 1, 1, 1, maskBits);
  BitmapInfo info;
  ASSERT_EQ(GetObject(mask, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bitsPixel, 1);
  EXPECT_EQ(info.widthBytes, 2);
  // The stock bitmap it returns is put back later so that color can be deleted.
  GdiObject stock = SelectObject(colorDc, color);
  EXPECT_NE(stock, 0u);
  SelectObject(monoDc, mask);
  // A selected bitmap cannot be deleted or selected elsewhere.
  EXPECT_FALSE(DeleteObject(color));
  Dc other = CreateCompatibleDC(0);
  EXPECT_EQ(SelectObject(other, color), 0u);

  // Monochrome to colour: 1 bits take the background colour, 0 bits the text colour.
  SetBkColor(colorDc, 0x00FF00);
  SetTextColor(colorDc, 0x0000FF);
  // The mask bits 1010 make pixel 0 (bit 1) take the background 0x00FF00 and pixel 1 (bit 0) take
  // the text colour 0x0000FF.
  ASSERT_TRUE(BitBlt(colorDc, 0, 0, 4, 1, monoDc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(colorDc, 0, 0), 0x00FF00u);
  EXPECT_EQ(GetPixel(colorDc, 1, 0), 0x0000FFu);
  // The raster operations on colours.
  struct Case {
    const char* label;
    uint32_t rop;
    uint32_t dst, src, expected;
  } cases[] = {
      {"copy", SRCCOPY, 0x123456, 0x00FF00, 0x00FF00},
      {"and", SRCAND, 0x123456, 0x00FF00, 0x003400},
      {"paint", SRCPAINT, 0x123456, 0x00FF00, 0x12FF56},
      {"invert", SRCINVERT, 0x123456, 0x00FF00, 0x12CB56},
      {"not copy", NOTSRCCOPY, 0x123456, 0x00FF00, 0xFF00FF},
  };
  // Each case writes destination pixel 3 and the 1×1 source before blitting. For example, and
  // gives 0x123456 & 0x00FF00 = 0x003400, invert gives 34^FF = CB, and not copy gives ~0x00FF00
  // within 24 bits = 0xFF00FF.
  Dc srcDc = CreateCompatibleDC(0);
  GdiObject src = CreateCompatibleBitmap(srcDc, 1, 1);
  SelectObject(srcDc, src);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetPixel(colorDc, 3, 0, c.dst);
    SetPixel(srcDc, 0, 0, c.src);
    BitBlt(colorDc, 3, 0, 1, 1, srcDc, 0, 0, c.rop);
    EXPECT_EQ(GetPixel(colorDc, 3, 0), c.expected);
  }
  // Colour to monochrome: the source's background colour gives 1.
  SetPixel(colorDc, 0, 0, 0xABCDEF);
  SetPixel(colorDc, 1, 0, 0x111111);
  SetBkColor(colorDc, 0xABCDEF);
  // Pixel 0 equals the source's background colour, so it becomes 1 and reads as 0xFFFFFF; pixel 1
  // does not, so it becomes 0.
  BitBlt(monoDc, 0, 0, 2, 1, colorDc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(monoDc, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(monoDc, 1, 0), 0u);
  // Clipped at the edges; bad DCs fail.
  EXPECT_TRUE(BitBlt(colorDc, 2, 0, 10, 10, srcDc, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(colorDc, 0, 0, 1, 1, 0xDEAD, 0, 0, SRCCOPY));
  // x 9 lies outside the 4-pixel bitmap.
  EXPECT_EQ(GetPixel(colorDc, 9, 0), CLR_INVALID);

  // With color no longer selected, DeleteObject can succeed.
  EXPECT_EQ(SelectObject(colorDc, stock), color);
  EXPECT_TRUE(DeleteObject(color));
  DeleteDC(colorDc);
  DeleteDC(monoDc);
  DeleteDC(srcDc);
  DeleteDC(other);
  EXPECT_TRUE(DeleteObject(mask));
  EXPECT_TRUE(DeleteObject(src));
}

TEST_F(PaintTest, ModuleBitmaps) {
  // The bitmaps are loaded by number from the loaded module: 7 and 8 are colour bitmaps, 9 is a
  // mask, and 10 and 11 must fail.
  void* module = dlopen(WINSYS_BITMAP_FIXTURE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr);
  GdiObject colors = LoadBitmap(module, 7);
  ASSERT_NE(colors, 0u);
  BitmapInfo info;
  GetObject(colors, sizeof info, &info);
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 2);
  EXPECT_EQ(info.bitsPixel, 32);
  // Rows are stored bottom-up in the file; colours read as 0x00BBGGRR.
  EXPECT_EQ(test::BitmapPixel(colors, 0, 0), 0x0000FFu);
  EXPECT_EQ(test::BitmapPixel(colors, 2, 0), 0xFF0000u);
  EXPECT_EQ(test::BitmapPixel(colors, 0, 1), 0xFFFFFFu);
  GdiObject colors32 = LoadBitmap(module, 8);
  ASSERT_NE(colors32, 0u);
  EXPECT_EQ(test::BitmapPixel(colors32, 1, 0), 0x00FF00u);
  GdiObject mask = LoadBitmap(module, 9);
  ASSERT_NE(mask, 0u);
  GetObject(mask, sizeof info, &info);
  EXPECT_EQ(info.bitsPixel, 1);
  EXPECT_EQ(test::BitmapPixel(mask, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(test::BitmapPixel(mask, 1, 0), 0u);
  // The mask is at least 9 pixels wide, so this pixel lies past the first byte of its row.
  EXPECT_EQ(test::BitmapPixel(mask, 8, 1), 0xFFFFFFu);
  EXPECT_EQ(LoadBitmap(module, 10), 0u);  // compressed
  EXPECT_EQ(LoadBitmap(module, 11), 0u);  // absent
  // Four bytes are too few to hold a header, so no bitmap is made.
  const uint8_t shortBmp[] = {'B', 'M', 0, 0};
  EXPECT_EQ(BitmapFromBmp(shortBmp, sizeof shortBmp), 0u);
  for (GdiObject b : {colors, colors32, mask}) DeleteObject(b);
  dlclose(module);
}

// Each owner-drawn item measures 8×10; item 2 is filled with 0x00FF00 and any other item with
// 0xFF0000, over its own rcItem on the DC it is given.
LResult OwnerDrawProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_MEASUREITEM) {
    auto* mi = reinterpret_cast<MeasureItem*>(lp);
    mi->itemWidth = 8;
    mi->itemHeight = 10;
    return 1;
  }
  if (msg == WM_DRAWITEM) {
    auto* di = reinterpret_cast<DrawItem*>(lp);
    GdiObject brush = CreateSolidBrush(di->itemId == 2 ? 0x00FF00 : 0xFF0000);
    FillRect(static_cast<Dc>(di->dc), &di->rcItem, brush);
    DeleteObject(brush);
    return 1;
  }
  return DefWindowProc(w, msg, wp, lp);
}

TEST_F(PaintTest, OwnerDrawnMenuBarItemsDrawOnTheBarSurface) {
  WndClass wc;
  wc.proc = OwnerDrawProc;
  wc.className = "OwnerBar";
  RegisterClass(wc);
  Window w = CreateWindow(0, "OwnerBar", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 50, 0, 0,
                          nullptr, nullptr);
  Menu bar = CreateMenu();
  AppendMenu(bar, MF_OWNERDRAW, 1, nullptr);
  AppendMenu(bar, MF_OWNERDRAW, 2, nullptr);
  SetMenu(w, bar);
  DrawMenuBar(w);
  // Pump lets the pending messages run before the bar's pixels are read.
  Pump();
  // With widths of 8, item 1 covers x 0–7 and item 2 covers x 8–15, so x 20 lies past both items
  // and reads 0.
  EXPECT_EQ(test::MenuBarPixel(w, 3, 3), 0xFF0000u);
  EXPECT_EQ(test::MenuBarPixel(w, 11, 3), 0x00FF00u);
  EXPECT_EQ(test::MenuBarPixel(w, 20, 3), 0u);
  DestroyWindow(w);
}

}  // namespace
