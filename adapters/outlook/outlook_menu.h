// The product's popup in the menu bar of Outlook's explorers and inspectors: a temporary
// command-bar popup tagged "BrevXRMenu" whose controls mirror the product menu; each command
// control has its own MenuClickSink connected to its Click event, found again through the
// address in the control's Parameter ("<id in hex>/<sink address in hex>"). Parameters can be
// changed or copied by other add-ins and by the user's customisation, so clearing frees a
// sink only when the address is one of the live sinks and the sink is connected to that very
// control; anything else is left alone until the host's end, when every sink still connected
// is disconnected through the connection point it keeps. The Outlook host builds, refreshes
// and removes the popup. Host user-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "adapters/outlook/oe_toolbar.h"
#include "standins/hosts/office_object_model.h"

// A failed call into the object model: its HRESULT, the interface asked and the description.
struct OL_ComError {
  objects::HResult result;
  objects::Guid iid;
  std::u16string description;
};

inline constexpr char kProductMenuTag[] = "BrevXRMenu";
inline constexpr char kMenuLineTagPrefix[] = "BrevXRMenuLine";

class MenuClickSink;

// Makes sure the bar has a filled product popup (refresh: fill it again from the given
// menu). Throws OL_ComError after removing what it added: E_NOINTERFACE when the object is
// no command bar, E_INVALIDARG when the menu asks for neither image nor caption.
bool OL_BuildProductMenu(objects::Unknown* bar, const ProductMenuSpec& spec, bool refresh);
// Removes the first popup tagged "BrevXRMenu" with its controls and their sinks.
void OL_RemoveProductMenu(office::CommandBar* bar);
// Adds a control per item of the menu (nested popups for submenus); answers the number of
// positions. On failure the collection is emptied and the error thrown again.
int32_t OL_FillMenuControls(office::CommandBarControls* controls, winsys::Menu menu,
                            const std::string& tagPrefix);
// Deletes every control of the collection, freeing the live sinks connected to them.
void OL_ClearMenuControls(office::CommandBarControls* controls);
// The Click handler: hands the command id of the control's Parameter and whether Shift alone
// is held to the dispatcher; any failure ends in a warning beep. The cancel flag stays.
void OL_OnMenuClick(MenuClickSink* sink, objects::Unknown* control, objects::Variant* cancel);

// Where clicks go: OL_DispatchMenuCommand unless replaced (null restores it).
using MenuCommandDispatcher = void (*)(uint32_t command, bool shiftAlone);
void OL_SetMenuCommandDispatcher(MenuCommandDispatcher dispatcher);
// The sinks alive now (made by filling, not yet freed by clearing).
size_t OL_LiveMenuSinks();
// Disconnects and frees the sinks still alive, whose controls can no longer be found through
// their Parameters (changed by someone else, moved by the user's customisation, or in a
// window that has gone): after it, no control of the mail client holds a sink of this module,
// so a click once the adapter is unloaded reaches none. The Outlook host's end calls it.
void OL_FreeMenuSinks();
// The process-wide build counter (incremented before each filling of a popup).
uint32_t OL_MenuBuildCounter();
