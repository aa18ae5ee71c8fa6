// Locale-free number parsing with the C library's conventions (leading white space, an
// optional sign, base 0 prefixes), for 32-bit values: out-of-range values saturate.
#pragma once
#include <cstdint>

namespace menuhost {

// Like strtol(text, end, 10) with a 32-bit long.
int32_t ParseDecimal(const char* text, const char** end);
// Like strtoul(text, end, 0) with a 32-bit unsigned long.
uint32_t ParseUnsignedAnyBase(const char* text, const char** end);

}  // namespace menuhost
