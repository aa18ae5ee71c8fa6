// Outlook's application events: the Outlook host listens to the running application object's
// Quit, which ends the adapter (the teardown destroys the host, and the host disconnects).
// Host user-interface thread, with COM initialised by the Outlook host.
#pragma once
#include <cstdint>

#include "standins/hosts/office_object_model.h"
#include "standins/objects/object_events.h"

// Outlook.Application and its event interface ApplicationEvents.
inline constexpr objects::Guid kClassOutlookApplication = office::kClassOutlookApplication;
inline constexpr objects::Guid kIidApplicationEvents = office::kIidApplicationEvents;
inline constexpr int32_t kDispatchQuit = office::kDispatchQuit;

class AppEventsSink;

// Connected to the running application's events; AdInternetErr 13 when Outlook's application
// object is not running, 9 (with the HRESULT) when the connection fails.
AppEventsSink* OL_ConnectAppEvents();
// Disconnects (when the application can still be found) and frees the sink; NULL is ignored.
void OL_DisconnectAppEvents(AppEventsSink* sink);
// Quit: the adapter's teardown.
void OL_OnOutlookQuit();
