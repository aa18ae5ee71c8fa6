// The engine's menu entries as the menu host calls them: the enumeration of the engine's
// menu items and the command that runs one, and the engine-side endpoint message that lists
// the engine's hot keys. Owned by the engine; the menu host and the engine stand-in share it.
#pragma once
#include <cstdint>

// emXR(menu id, item number from 1, 256-byte label buffer, out submenu, out command): a
// 16-bit answer, 0 after the last item. A non-zero low byte of the submenu value is the menu
// id of the item's popup; a non-zero low byte of the command value marks an editor item.
using emXREntry = int32_t (*)(int32_t menuId, int32_t item, char* label, int32_t* submenu,
                              int32_t* command);
// meXR(document, command's high 16 bits, command's low 16 bits).
using meXREntry = int32_t (*)(int32_t document, int32_t high, int32_t low);

inline constexpr char kEntryemXR[] = "emXR";
inline constexpr char kEntrymeXR[] = "meXR";
inline constexpr int32_t kEngineMenuLabelSize = 256;

// The engine's endpoint in the menu host's process answers this message with "hotKeyList",
// a byte block of 8-byte pairs (int32 key word, int32 owner value, little-endian).
inline constexpr char kEngineHotKeyListMessage[] = "dictionnaryHotKeyList";
// The marker export of the menu host's program file.
inline constexpr char kMenuHostMarker[] = "IAmBM";
