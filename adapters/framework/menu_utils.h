// Utilities on the host's menus: containment, finding a command by its item text, collecting
// and renumbering command identifiers, the free identifier range of a menu bar and the move
// of the product menu's identifiers into it. Counted items are those without a submenu whose
// state has none of MF_SEPARATOR, MF_MENUBREAK and MF_MENUBARBREAK. User-interface thread.
#pragma once
#include <cstdint>

#include "standins/winsys/winsys_types.h"

// Identifiers travel in the 16-bit word of WM_COMMAND: none may go above this.
inline constexpr uint32_t kLargestCommandId = 0xFFFF;
inline constexpr uint32_t kUncountedStates = 0x860;

// 1 when handle is the menu itself or one of its submenus at any depth.
int32_t MENU_Contains(winsys::Menu menu, winsys::Menu handle);
// The identifier of the first item whose text (without '&') equals text, or begins with
// what comes before a final '*'; 0 when none. several: set when more than one matched.
uint32_t MENU_FindItemByText(winsys::Menu menu, const char* text, int32_t* several);
uint32_t MENU_FindCommandByText(winsys::Menu menu, const char* text);
// Removes every '&' in place.
void MENU_StripAmpersands(char* text);
// Appends the identifiers of the counted items (any depth, skipping the menus listed in the
// NULL-terminated skip list) to *ids (grown by 256 entries, freed with delete[]).
void MENU_CollectCommandIds(winsys::Menu menu, const winsys::Menu* skip, uint32_t** ids,
                            uint16_t* count);
// The first identifier of n free ones above and between the menu's identifiers; 0 for a
// menu without identifiers.
uint32_t MENU_FindFreeCommandRange(winsys::Menu menu, const winsys::Menu* skip, uint32_t n);
// Adds delta to the identifier of every counted item at any depth.
void MENU_OffsetCommandIds(winsys::Menu menu, int32_t delta);
// 1 with the smallest and largest identifiers of the non-separator command items; 0 when an
// item cannot be read.
int32_t MENU_GetIdRange(winsys::Menu menu, uint16_t* smallest, uint16_t* largest);
// Moves the product menu's identifiers into a free range of the main window's menu bar and
// updates *base; 1 when moved. 0 (nothing changed) when the range would pass
// kLargestCommandId.
int32_t MENU_PlaceProductCommands(winsys::Menu product, winsys::Window mainWindow, uint32_t* base);
