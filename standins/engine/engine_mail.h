// The engine stand-in's side of a mail check, for an in-process adapter that checks by story
// scan (it exports eScB). Once the adapter's pDLL ran, the engine hands it its menu with one
// command, "Vérifier", through ifDL 65; ifXR 44 maps that command to the engine code 0x17101
// (a check command on the whole message) and ifXR 43 maps F7 to it. meXR runs it: ifDL 14
// opens the adapter's document, eReg(w, 1, 1) registers a correction window of the adapter's
// engine window class, eScB scans, eReg(w, 1, 0) unregisters it and ifDL 15 closes the
// document. veXR records the text it is given and corrects each word of the script's
// "[doc table]" in it with eFiT, eSSP and eChT.
//
// The engine's resource module (myGetSystemInfo 11) serves the string lists of the
// installed "BrevMoteur.str" and the smiley list, resource "TEXT" 1, in Mac OS Roman. The
// engine's context (what glXR 8 points at, from the script's "glXR.8" line) is
// kEngineContext: myGetProcAddress finds the engine's own functions through it.
//
// Script (standin_script.h): section "[mail]" takes the free line "no smileys" (the
// resource is missing). "veXR <n>" lines answer veXR (default 1, the story accepted); a
// veXR without text ("veXR flush" in the log) answers 0.
// The log gets "mail check <document> <eScB answer>" after each check, "mail check
// no-document" when the open gave none, and "veXR <story> <count> <text>" with the bytes
// below 0x20 or above 0x7E written \xHH. One caller at a time, on its user-interface thread.
#pragma once
#include <cstdint>

namespace engine_mail {

// Whether the caller is the mail adapter, which checks by story scan (then the mail side
// serves it).
bool ServesCaller(void* callerModule);
// From the session open, after the caller's pDLL: hands the caller its menu.
void CallerReady(void* callerModule);
// From FTPC: forgets the caller and destroys the menu.
void CallerGone();
// ifXR 43 and 44 while the mail menu is given: the answer, or 0 when not the mail side's.
int32_t CommandQuery(int32_t selector, int32_t first);

// The engine's resource module, and its resources (myGetResource and myGetResourceSize
// for that module): null and 0 for any other.
inline constexpr intptr_t kEngineResources = 0x52534330;  // 'RSC0'
void* EngineResource(uint32_t type, int32_t id);
int32_t EngineResourceSize(const void* resource);

}  // namespace engine_mail

// The menu item of "Vérifier" and its engine code.
inline constexpr int kEngineMailCheckCommand = 0x7111;
inline constexpr int kEngineMailCheckCode = 0x00017101;
