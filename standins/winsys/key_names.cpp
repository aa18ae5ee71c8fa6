// Key names of the US layout (see winsys_keys.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_keys.h"

namespace winsys {
namespace {

// The US-layout name of one virtual key, or empty when it has none; digits and letters use their
// own character codes as names.
std::string Name(uint32_t vk) {
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
    return std::string(1, static_cast<char>(vk));
  // The F-key codes are taken as one run: VK_F1 + 4 gives "F5".
  if (vk >= VK_F1 && vk <= VK_F24) return "F" + std::to_string(vk - VK_F1 + 1);
  // The keypad digits are taken as one run: VK_NUMPAD0 + 7 gives "Num 7".
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return "Num " + std::to_string(vk - VK_NUMPAD0);
  switch (vk) {
    case VK_BACK: return "Backspace";
    case VK_TAB: return "Tab";
    case VK_RETURN: return "Enter";
    case VK_SHIFT: return "Shift";
    case VK_CONTROL: return "Ctrl";
    case VK_MENU: return "Alt";
    case VK_PAUSE: return "Pause";
    case VK_CAPITAL: return "Caps Lock";
    case VK_ESCAPE: return "Esc";
    case VK_SPACE: return "Space";
    case VK_PRIOR: return "Page Up";
    case VK_NEXT: return "Page Down";
    case VK_END: return "End";
    case VK_HOME: return "Home";
    case VK_LEFT: return "Left";
    case VK_UP: return "Up";
    case VK_RIGHT: return "Right";
    case VK_DOWN: return "Down";
    case VK_INSERT: return "Insert";
    case VK_DELETE: return "Delete";
    case VK_MULTIPLY: return "Num *";
    case VK_ADD: return "Num +";
    case VK_SUBTRACT: return "Num -";
    case VK_DECIMAL: return "Num Del";
    case VK_DIVIDE: return "Num /";
    case VK_NUMLOCK: return "Num Lock";
    case VK_SCROLL: return "Scroll Lock";
    case VK_OEM_1: return ";";
    case VK_OEM_PLUS: return "=";
    case VK_OEM_COMMA: return ",";
    case VK_OEM_MINUS: return "-";
    case VK_OEM_PERIOD: return ".";
    case VK_OEM_2: return "/";
    case VK_OEM_3: return "`";
    case VK_OEM_4: return "[";
    case VK_OEM_5: return "\\";
    case VK_OEM_6: return "]";
    case VK_OEM_7: return "'";
    default: return "";
  }
}

}  // namespace

int GetVirtualKeyName(uint32_t vk, char* buffer, int size) {
  // Without room for even the terminating zero, nothing is written and 0 is returned.
  if (buffer == nullptr || size <= 0) return 0;
  // Only the low byte is named, so bits above it never change the name.
  std::string n = Name(vk & 0xFF);
  // At most size - 1 bytes are copied and the buffer always ends in a zero: size 4 with
  // "Backspace" writes "Bac" and returns 3.
  int len = static_cast<int>(n.size()) < size - 1 ? static_cast<int>(n.size()) : size - 1;
  std::memcpy(buffer, n.data(), static_cast<size_t>(len));
  buffer[len] = '\0';
  return len;
}

}  // namespace winsys
