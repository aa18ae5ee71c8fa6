// Font objects inside the window system: the GDI calls that take any object (DeleteObject,
// GetObject) hand fonts to the font table. Font handles have their own range.
#pragma once
#include "standins/winsys/winsys_gdi.h"

namespace winsys::detail {

inline constexpr GdiObject kFontHandleBase = 0x40000000;
bool IsFontObject(GdiObject object);
bool DeleteFontObject(GdiObject object);
// Copies the font's LogFont (the size needed when out is null); 0 when unknown or too small.
int GetFontObject(GdiObject object, int size, void* out);

}  // namespace winsys::detail
