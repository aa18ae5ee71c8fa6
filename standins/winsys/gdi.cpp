// Device contexts, bitmaps and brushes. The drawing tables have their own lock (taken
// after the window system's, never before it); window surfaces live until their window is
// gone and its next DC is asked.
#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "standins/resources/resource_format.h"
#include "standins/resources/resource_reader.h"
#include "standins/winsys/font_objects.h"
#include "standins/winsys/module_resources.h"
#include "standins/winsys/paint_internal.h"
#include "standins/winsys/winsys.h"

namespace winsys {
namespace {

// The menu bar surface is always this many pixels high, whatever the window's height; its width
// comes from the window rectangle.
constexpr int32_t kMenuBarHeight = 20;
// Neither side of a bitmap may exceed this; it bounds the pixel vector to 16384 × 16384 entries
// and keeps width × height within size_t.
constexpr int32_t kMaxBitmapSide = 16384;
constexpr uint32_t kWhite = 0xFFFFFF;

struct Bitmap {
  int32_t width = 0, height = 0;
  // Only 1 and 32 reach here: CreateBitmap rejects other depths, and BitmapFromBmp stores 24- and
  // 32-bit images as 32.
  uint16_t bits = 32;            // 1 or 32
  std::vector<uint32_t> pixels;  // colours, or 0/1 for a monochrome bitmap (1 = white)
  // The DC this bitmap is selected into, or 0 when it is free; SelectObject and DeleteObject use
  // it to keep a bitmap in one DC and to refuse deleting it while selected.
  Dc selectedIn = 0;
};

struct Brush {
  uint32_t color = 0;
};

enum class DcKind { kWindow, kMenuBar, kMemory };

// Memory DCs draw on `bitmap`; window and menu bar DCs draw on the surface kept for `window`. The
// colours are 24-bit values, masked by the setters.
struct DcObj {
  DcKind kind = DcKind::kMemory;
  Window window = 0;
  GdiObject bitmap = 0;  // memory DC: the selected bitmap
  GdiObject brush = 0;
  uint32_t bkColor = kWhite;
  uint32_t textColor = 0;
};

// Bitmaps and brushes take handles from the one counter `nextObject`, so a handle names either a
// bitmap or a brush, never both. Both counters start at 0x100, so 0 is free to mean failure.
struct Gdi {
  std::mutex mu;
  std::map<GdiObject, std::shared_ptr<Bitmap>> bitmaps;
  std::map<GdiObject, Brush> brushes;
  std::map<Dc, DcObj> dcs;
  std::map<Window, std::shared_ptr<Bitmap>> windowSurfaces, menuBarSurfaces;
  GdiObject nextObject = 0x100;
  Dc nextDc = 0x100;
};

Gdi& G() {
  // Allocated once and never deleted, so the tables stay usable even while static objects are
  // being destroyed.
  static auto* gdi = new Gdi;
  return *gdi;
}

// Returns null for a zero, negative or oversized side; callers treat null as failure. Pixels start
// at 0, which is black, or a cleared bit in a monochrome bitmap.
std::shared_ptr<Bitmap> NewBitmap(int32_t width, int32_t height, uint16_t bits) {
  if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) {
    return nullptr;
  }
  auto b = std::make_shared<Bitmap>();
  b->width = width;
  b->height = height;
  b->bits = bits;
  b->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  return b;
}

GdiObject AddBitmap(std::shared_ptr<Bitmap> b) {
  if (!b) return 0;
  Gdi& g = G();
  std::lock_guard lk(g.mu);
  GdiObject h = g.nextObject++;
  g.bitmaps[h] = std::move(b);
  return h;
}

// A surface that follows the window's size (what was drawn stays where it fits).
std::shared_ptr<Bitmap> Surface(std::map<Window, std::shared_ptr<Bitmap>>& table, Window w,
                                int32_t width, int32_t height) {
  // A zero or negative client size still gets a 1×1 surface.
  width = std::max(width, 1);
  height = std::max(height, 1);
  auto& s = table[w];
  if (s && s->width == width && s->height == height) return s;
  auto fresh = NewBitmap(width, height, 32);
  // When the size is too large to allocate, the old surface (possibly null) is kept as it is.
  if (!fresh) return s;
  if (s) {
    // Only the overlap is copied: going from 100×50 to 120×40 keeps the top-left 100×40 block, and
    // the new strip starts black.
    for (int32_t y = 0; y < std::min(height, s->height); ++y) {
      for (int32_t x = 0; x < std::min(width, s->width); ++x) {
        fresh->pixels[size_t(y) * width + x] = s->pixels[size_t(y) * s->width + x];
      }
    }
  }
  s = fresh;
  return s;
}

// The bitmap a DC draws on. Under the drawing lock.
std::shared_ptr<Bitmap> Target(const DcObj& d) {
  Gdi& g = G();
  if (d.kind == DcKind::kMemory) {
    auto it = g.bitmaps.find(d.bitmap);
    return it != g.bitmaps.end() ? it->second : nullptr;
  }
  auto& table = d.kind == DcKind::kWindow ? g.windowSurfaces : g.menuBarSurfaces;
  auto it = table.find(d.window);
  return it != table.end() ? it->second : nullptr;
}

// Each call resizes the window's surface to the current client or window rectangle before handing
// out a new DC, so drawing always lands on a surface of the current size.
Dc NewWindowDc(Window w, DcKind kind) {
  Rect r;
  const bool ok = kind == DcKind::kWindow ? GetClientRect(w, &r) : GetWindowRect(w, &r);
  if (!ok) return 0;
  const int32_t width = r.right - r.left;
  const int32_t height = kind == DcKind::kWindow ? r.bottom - r.top : kMenuBarHeight;
  Gdi& g = G();
  std::lock_guard lk(g.mu);
  Surface(kind == DcKind::kWindow ? g.windowSurfaces : g.menuBarSurfaces, w, width, height);
  Dc dc = g.nextDc++;
  DcObj d;
  d.kind = kind;
  d.window = w;
  g.dcs[dc] = d;
  return dc;
}

uint32_t PixelOf(const Bitmap& b, int32_t x, int32_t y) {
  return b.pixels[size_t(y) * b.width + x];
}

uint32_t ColorOf(const Bitmap& b, int32_t x, int32_t y) {
  const uint32_t p = PixelOf(b, x, y);
  // A monochrome pixel reads as white (0xFFFFFF) when set and black when clear.
  return b.bits == 1 ? (p != 0 ? kWhite : 0) : p;
}

// The mask keeps a result in range where a bitwise NOT or XOR could set extra bits: NOTSRCCOPY on
// monochrome with s = 1 gives ~1 & 1 = 0. An unknown rop leaves the destination unchanged.
uint32_t ApplyRop(uint32_t rop, uint32_t d, uint32_t s, uint32_t mask) {
  switch (rop) {
    case SRCCOPY: return s;
    case SRCAND: return d & s;
    case SRCPAINT: return d | s;
    case SRCINVERT: return (d ^ s) & mask;
    case NOTSRCCOPY: return ~s & mask;
    default: return d;
  }
}

// Little-endian read of n bytes: bytes 0x34, 0x12 with n = 2 give 0x1234.
uint32_t ReadLe(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

}  // namespace

Dc GetDC(Window w) { return NewWindowDc(w, DcKind::kWindow); }

// Only window and menu bar DCs are released here; a memory DC fails, since it belongs to DeleteDC.
// The window argument is not checked.
int ReleaseDC(Window, Dc dc) {
  Gdi& g = G();
  std::lock_guard lk(g.mu);
  auto it = g.dcs.find(dc);
  if (it == g.dcs.end() || it->second.kind == DcKind::kMemory) return 0;
  g.dcs.erase(it);
  return 1;
}

// Each memory DC starts with its own 1×1 monochrome bitmap selected, so Target finds a bitmap for
// it from the start. The DC argument is ignored.
Dc CreateCompatibleDC(Dc) {
  auto stock = NewBitmap(1, 1, 1);
  GdiObject bitmap = AddBitmap(stock);
  Gdi& g = G();
  std::lock_guard lk(g.mu);
  Dc dc = g.nextDc++;
  DcObj d;
  d.bitmap = bitmap;
  stock->selectedIn = dc;
  g.dcs[dc] = d;
  return dc;
}

bool DeleteDC(Dc dc) {
  Gdi& g = G();
  std::lock_guard lk(g.mu);
  auto it = g.dcs.find(dc);
  if (it == g.dcs.end()) return false;
  // Only a memory DC's bitmap is freed for reselection or deletion; window surfaces are not
  // tracked by DC.
  if (auto b = Target(it->second); b && it->second.kind == DcKind::kMemory) b->selectedIn = 0;
  g.dcs.erase(it);
  return true;
}

uint32_t SetBkColor(Dc dc, uint32_t color) {
  Gdi& g = G();
  std::lock_guard lk(g.mu);
  auto it = g.dcs.find(dc);
  if (it == g.dcs.end()) return CLR_INVALID;
  // Returns the previous colour; the new one is cut to its low 24 bits.
  return std::exchange(it->second.bkColor, color & kWhite);
}

uint32_t SetTextColor(Dc dc, uint32_t color) {
  Gdi& g = G();
  std::lock_guard lk(g.mu);
  auto it = g.dcs.find(dc);
  if (it == g.dcs.end()) return CLR_INVALID;
  return std::exchange(it->second.textColor, color & kWhite);
}

uint32_t GetPixel(Dc dc, int32_t x, int32_t y) {
  Gdi& g = G();
  std::lock_guard lk(g.mu);
  auto it = g.dcs.find(dc);
  if (it == g.dcs.end()) return CLR_INVALID;
  auto b = Target(it->second);
  if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height) return CLR_INVALID;
  return ColorOf(*b, x, y);
}

uint32_t SetPixel(Dc dc, int32_t x, int32_t y, uint32_t color) {
  Gdi& g = G();
  std::lock_guard lk(g.mu);
  auto it = g.dcs.find(dc);
  if (it == g.dcs.end()) return CLR_INVALID;
  auto b = Target(it->second);
  if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height) return CLR_INVALID;
  // On a monochrome bitmap only pure white sets the bit. The return value is the colour actually
  // stored, so setting 0x808080 there returns 0.
  b->pixels[size_t(y) * b->width + x] =
      b->bits == 1 ? ((color & kWhite) == kWhite) : color & kWhite;
  return ColorOf(*b, x, y);
}

// Always 32 bits per pixel, whatever the DC's bitmap depth.
GdiObject CreateCompatibleBitmap(Dc, int32_t width, int32_t height) {
  return AddBitmap(NewBitmap(width, height, 32));
}

GdiObject CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitsPerPixel,
                       const void* bits) {
  if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) return 0;
  auto b = NewBitmap(width, height, static_cast<uint16_t>(bitsPerPixel));
  if (!b) return 0;
  if (bits != nullptr) {
    const auto* p = static_cast<const uint8_t*>(bits);
    if (bitsPerPixel == 1) {
      // Monochrome input rows are padded to 16-bit words: a width of 10 takes 2 bytes per row and
      // a width of 17 takes 4. Bit 7 of each byte is the leftmost pixel.
      const size_t stride = (static_cast<size_t>(width) + 15) / 16 * 2;
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          b->pixels[size_t(y) * width + x] = (p[y * stride + x / 8] >> (7 - x % 8)) & 1;
        }
      }
    } else {
      for (size_t i = 0; i < b->pixels.size(); ++i) {
        // Example: the word 0x00112233 is stored as 0x00332211.
        const uint32_t rgb = ReadLe(p + i * 4, 4);
        // 0x00RRGGBB words become colours 0x00BBGGRR.
        b->pixels[i] = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
      }
    }
  }
  return AddBitmap(b);
}

GdiObject CreateSolidBrush(uint32_t color) {
  Gdi& g = G();
  std::lock_guard lk(g.mu);
  GdiObject h = g.nextObject++;
  g.brushes[h] = Brush{color & kWhite};
  return h;
}

GdiObject SelectObject(Dc dc, GdiObject object) {
  Gdi& g = G();
  std::lock_guard lk(g.mu);
  auto d = g.dcs.find(dc);
  if (d == g.dcs.end()) return 0;
  // A brush can be selected into any kind of DC; the call returns the DC's previous brush.
  if (g.brushes.count(object) != 0) return std::exchange(d->second.brush, object);
  auto b = g.bitmaps.find(object);
  if (b == g.bitmaps.end() || d->second.kind != DcKind::kMemory) return 0;
  // A bitmap is selected into one DC at a time.
  if (b->second->selectedIn != 0 && b->second->selectedIn != dc) return 0;
  GdiObject previous = d->second.bitmap;
  if (auto old = g.bitmaps.find(previous); old != g.bitmaps.end()) old->second->selectedIn = 0;
  b->second->selectedIn = dc;
  d->second.bitmap = object;
  return previous;
}

bool DeleteObject(GdiObject object) {
  // Font handles are checked first and go to the font table; the drawing lock is not taken for
  // them.
  if (detail::IsFontObject(object)) return detail::DeleteFontObject(object);
  Gdi& g = G();
  std::lock_guard lk(g.mu);
  // A brush is erased even if a DC still names it as its brush.
  if (g.brushes.erase(object) == 1) return true;
  auto b = g.bitmaps.find(object);
  // A bitmap still selected into a DC cannot be deleted; DeleteDC or selecting another bitmap must
  // free it first.
  if (b == g.bitmaps.end() || b->second->selectedIn != 0) return false;
  g.bitmaps.erase(b);
  return true;
}

int GetObject(GdiObject object, int size, void* out) {
  if (detail::IsFontObject(object)) return detail::GetFontObject(object, size, out);
  Gdi& g = G();
  std::lock_guard lk(g.mu);
  auto b = g.bitmaps.find(object);
  if (b == g.bitmaps.end() || out == nullptr || size < static_cast<int>(sizeof(BitmapInfo))) {
    return 0;
  }
  BitmapInfo info;
  info.type = 0;
  info.width = b->second->width;
  info.height = b->second->height;
  info.planes = 1;
  info.bitsPixel = b->second->bits;
  // Matches the row padding CreateBitmap reads: monochrome rows round up to 16-bit words, and
  // 32-bit rows take 4 bytes per pixel.
  info.widthBytes = b->second->bits == 1 ? (info.width + 15) / 16 * 2 : info.width * 4;
  std::memcpy(out, &info, sizeof info);
  return sizeof info;
}

bool BitBlt(Dc dst, int32_t x, int32_t y, int32_t cx, int32_t cy, Dc src, int32_t sx, int32_t sy,
            uint32_t rop) {
  Gdi& g = G();
  std::lock_guard lk(g.mu);
  auto d = g.dcs.find(dst);
  auto s = g.dcs.find(src);
  if (d == g.dcs.end() || s == g.dcs.end()) return false;
  auto to = Target(d->second);
  auto from = Target(s->second);
  if (!to || !from) return false;
  // Between depths, a monochrome source maps set bits to the destination DC's background colour
  // and clear bits to its text colour. A colour source gives 1 only where a pixel equals the
  // source DC's background colour.
  const bool monoTo = to->bits == 1, monoFrom = from->bits == 1;
  const uint32_t mask = monoTo ? 1 : kWhite;
  // Read the source first: source and destination may be one bitmap.
  std::vector<uint32_t> values;
  std::vector<std::pair<int32_t, int32_t>> places;
  // Each pixel is clipped against both bitmaps on its own, so parts of the rectangle outside
  // either bitmap are skipped. A zero or negative cx or cy copies nothing, yet still returns true.
  for (int32_t j = 0; j < cy; ++j) {
    for (int32_t i = 0; i < cx; ++i) {
      const int32_t fx = sx + i, fy = sy + j, tx = x + i, ty = y + j;
      if (fx < 0 || fy < 0 || fx >= from->width || fy >= from->height) continue;
      if (tx < 0 || ty < 0 || tx >= to->width || ty >= to->height) continue;
      uint32_t v = PixelOf(*from, fx, fy);
      if (monoFrom && !monoTo) {
        v = v != 0 ? d->second.bkColor : d->second.textColor;
      } else if (!monoFrom && monoTo) {
        v = v == s->second.bkColor ? 1 : 0;
      }
      values.push_back(v);
      places.emplace_back(tx, ty);
    }
  }
  for (size_t k = 0; k < values.size(); ++k) {
    uint32_t& p = to->pixels[size_t(places[k].second) * to->width + places[k].first];
    p = ApplyRop(rop, p, values[k], mask);
  }
  return true;
}

int FillRect(Dc dc, const Rect* rect, GdiObject brush) {
  Gdi& g = G();
  std::lock_guard lk(g.mu);
  auto d = g.dcs.find(dc);
  auto b = g.brushes.find(brush);
  if (d == g.dcs.end() || b == g.brushes.end() || rect == nullptr) return 0;
  auto to = Target(d->second);
  if (!to) return 0;
  // On a monochrome target only a pure white brush sets bits. Right and bottom edges are
  // exclusive, and the rectangle is clipped to the bitmap.
  const uint32_t value = to->bits == 1 ? (b->second.color == kWhite) : b->second.color;
  for (int32_t y = std::max(rect->top, 0); y < std::min(rect->bottom, to->height); ++y) {
    for (int32_t x = std::max(rect->left, 0); x < std::min(rect->right, to->width); ++x) {
      to->pixels[size_t(y) * to->width + x] = value;
    }
  }
  return 1;
}

GdiObject BitmapFromBmp(const uint8_t* data, size_t size) {
  if (data == nullptr) return 0;
  // A file keeps a 14-byte header in front of the information header.
  if (size >= 14 && data[0] == 'B' && data[1] == 'M') {
    data += 14;
    size -= 14;
  }
  // The information header must be at least 40 bytes; larger headers are allowed, and the palette
  // starts right after the header.
  if (size < 40 || ReadLe(data, 4) < 40) return 0;
  const uint32_t headerSize = ReadLe(data, 4);
  const int32_t width = static_cast<int32_t>(ReadLe(data + 4, 4));
  const int32_t rawHeight = static_cast<int32_t>(ReadLe(data + 8, 4));
  const uint32_t planes = ReadLe(data + 12, 2), bpp = ReadLe(data + 14, 2);
  const uint32_t compression = ReadLe(data + 16, 4), colorsUsed = ReadLe(data + 32, 4);
  if (planes != 1 || compression != 0 || (bpp != 1 && bpp != 24 && bpp != 32)) return 0;
  // INT32_MIN is rejected because negating it below would overflow.
  if (rawHeight == INT32_MIN || width <= 0 || width > kMaxBitmapSide || rawHeight == 0) return 0;
  const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  if (height > kMaxBitmapSide || headerSize > size) return 0;
  const uint32_t paletteCount = bpp == 1 ? (colorsUsed == 0 ? 2 : colorsUsed) : 0;
  // Only two-colour palettes are accepted, because the stored pixel is a single bit.
  if (paletteCount > 2) return 0;
  const size_t paletteAt = headerSize;
  const size_t pixelsAt = paletteAt + size_t(paletteCount) * 4;
  // Rows are padded to 32 bits: width 3 at 24 bpp takes 72 bits, which rounds up to 12 bytes.
  const size_t stride = (size_t(width) * bpp + 31) / 32 * 4;
  // pixelsAt is checked against size first, so size - pixelsAt cannot wrap around.
  if (pixelsAt > size || stride * size_t(height) > size - pixelsAt) return 0;
  uint32_t palette[2] = {0, kWhite};
  for (uint32_t i = 0; i < paletteCount; ++i) {
    const uint8_t* q = data + paletteAt + i * 4;
    // Palette entries are stored blue, green, red, and become 0x00BBGGRR colours.
    palette[i] = uint32_t(q[2]) | uint32_t(q[1]) << 8 | uint32_t(q[0]) << 16;
  }
  auto b = NewBitmap(width, height, bpp == 1 ? 1 : 32);
  if (!b) return 0;
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* line = data + pixelsAt + stride * size_t(row);
    // A positive height means rows are stored bottom-up, so row 0 lands on y = height - 1. A
    // negative height means top-down.
    const int32_t y = rawHeight > 0 ? height - 1 - row : row;
    for (int32_t x = 0; x < width; ++x) {
      uint32_t v;
      if (bpp == 1) {
        const uint32_t index = (line[x / 8] >> (7 - x % 8)) & 1;
        // A pixel is set only if its palette colour is exactly white. An index beyond a one-entry
        // palette falls back to entry 0.
        v = palette[index < paletteCount ? index : 0] == kWhite ? 1 : 0;
      } else {
        const uint8_t* q = line + size_t(x) * (bpp / 8);
        v = uint32_t(q[2]) | uint32_t(q[1]) << 8 | uint32_t(q[0]) << 16;
      }
      b->pixels[size_t(y) * width + x] = v;
    }
  }
  return AddBitmap(b);
}

GdiObject LoadBitmap(Instance module, uint32_t id) {
  const std::string path = ModuleFilePath(module);
  if (path.empty()) return 0;
  resources::ResourceFile file;
  if (file.Open(path) != resources::Status::kOk) return 0;
  // The bitmap is looked up by numeric resource type and id in the module's file; its bytes go to
  // BitmapFromBmp, which accepts data with or without the 'BM' file header.
  const resources::ResEntry* e = file.Find(resources::ResType::Number(resources::kTypeBitmap), id);
  if (e == nullptr) return 0;
  auto bytes = file.Data(*e);
  return BitmapFromBmp(bytes.data(), bytes.size());
}

namespace detail {
// The menu bar DC draws on a separate 20-pixel-high surface, as wide as the whole window
// rectangle.
Dc MenuBarDc(Window w) { return NewWindowDc(w, DcKind::kMenuBar); }
}  // namespace detail

namespace test {
namespace {
// Reads under the drawing lock and converts the pixel to a colour the way GetPixel does, returning
// CLR_INVALID for an unknown window or a point outside the surface.
uint32_t SurfacePixel(std::map<Window, std::shared_ptr<Bitmap>>& table, Window w, int32_t x,
                      int32_t y) {
  std::lock_guard lk(G().mu);
  auto it = table.find(w);
  if (it == table.end() || x < 0 || y < 0 || x >= it->second->width || y >= it->second->height) {
    return CLR_INVALID;
  }
  return ColorOf(*it->second, x, y);
}
}  // namespace

uint32_t WindowPixel(Window w, int32_t x, int32_t y) {
  return SurfacePixel(G().windowSurfaces, w, x, y);
}
uint32_t MenuBarPixel(Window w, int32_t x, int32_t y) {
  return SurfacePixel(G().menuBarSurfaces, w, x, y);
}
// Reads a bitmap by handle, with no DC needed; monochrome pixels come back as black or white.
uint32_t BitmapPixel(GdiObject bitmap, int32_t x, int32_t y) {
  std::lock_guard lk(G().mu);
  auto it = G().bitmaps.find(bitmap);
  if (it == G().bitmaps.end() || x < 0 || y < 0 || x >= it->second->width ||
      y >= it->second->height) {
    return CLR_INVALID;
  }
  return ColorOf(*it->second, x, y);
}
}  // namespace test

}  // namespace winsys
