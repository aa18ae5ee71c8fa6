// Outlook's object-model lookup: the menu bar of a top-level Outlook window. Command bars
// belong to explorers and inspectors, which name no window; the window's title is marked for
// a moment (one space appended) and the one item whose caption changed with it is the
// window's. The title is back when the lookup returns. Host user-interface thread, with COM
// initialised by the Outlook host.
#pragma once

#include "standins/hosts/office_object_model.h"
#include "standins/winsys/winsys_types.h"

// The window's menu bar (a new reference), or NULL: Outlook not running, no window, no item
// or two items following the title, no active menu bar. COM errors are thrown as
// AdInternetErr 9 after the title was restored.
office::CommandBar* OL_FindCommandBar(winsys::Window window);
office::CommandBar* OL_MatchWindowItem(office::WindowItems* collection, winsys::Window window);
office::CommandBar* OL_SelectMenuBar(office::CommandBars* bars);
