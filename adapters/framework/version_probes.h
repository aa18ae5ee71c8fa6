// Version probes of the adapter's start-up: a DLL's version and Internet Explorer's, from
// the registry. The found values are cached per process without locking (they are the same
// for every caller).
#pragma once
#include <cstdint>

// major * 256 + minor: from the DLL's DllGetVersion when it exports one that succeeds, else
// from its file version; 0 when it cannot be loaded. The DLL is unloaded again.
uint16_t ADAPT_GetDllVersion(const char* fileName);
// "Version" of HKEY_LOCAL_MACHINE\Software\Microsoft\Internet Explorer read as a.b.c into
// a << 24 | b << 16 | c; 0 when missing or not of that form.
uint32_t ADAPT_GetIEVersion();
// The system's version, computed once: on NT major << 24 | minor << 16 | service pack
// (*platform 1); on the 9x platform the build number (*platform 0); 0 for other platforms.
// platform may be NULL.
uint32_t ADAPT_GetWindowsVersion(int32_t* platform);
// Forgets the cached answers (tests).
void ADAPT_ResetVersionProbes();
