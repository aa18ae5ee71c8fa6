// Names of keys on the window system's keyboard layout (a US layout), as menus show them.
#pragma once
#include <cstdint>

#include "standins/standin_export.h"

namespace winsys {

// The name of a virtual key ("A", "F5", "Del", "Num 3", ...): its length, 0 (empty buffer)
// when the layout has no name for it. The name is cut to size - 1.
STANDIN_API int GetVirtualKeyName(uint32_t vk, char* buffer, int size);

}  // namespace winsys
