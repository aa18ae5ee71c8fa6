// The process's single count of XML layer users. libxml2 and libxslt keep process-wide
// state, while the XML layer is compiled into each module that uses it: the count lives in
// this small shared library, loaded once per process, so that only the last user's cleanup
// releases the libraries.
#pragma once
#include <cstdint>

#include "platform/system/export.h"

// Sets the libraries up for the first user; counts the others.
BREV_EXPORT void XMLSHARE_Acquire();
// Releases the libraries when the last user leaves; a release without a user does nothing.
BREV_EXPORT void XMLSHARE_Release();
// The number of users, for tests.
BREV_EXPORT int32_t XMLSHARE_Users();
