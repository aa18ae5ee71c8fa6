// Windows-1252, the single-byte code page of the window system's callers, to and from UTF-16.
// Shared by the clipboard (text formats made from one another) and the rich edit controls.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "standins/standin_export.h"

namespace winsys {

// Every byte has a character (the five holes of the code page map to the C1 controls of the
// same value, as the platform does).
STANDIN_API char16_t Cp1252ToUnicode(uint8_t byte);
// The byte for a UTF-16 unit; -1 when the code page has none.
STANDIN_API int UnicodeToCp1252(char16_t unit);
// Whole texts; units without a byte become '?'.
STANDIN_API std::u16string Cp1252ToUtf16(std::string_view text);
STANDIN_API std::string Utf16ToCp1252(std::u16string_view text);

}  // namespace winsys
