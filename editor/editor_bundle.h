// The editor's link to the engine bundle: loading and starting it, the requests the editor
// makes (menu entries, commands, engine functions, the end), and the document callback
// through which the bundle reads and changes the editor's documents.
// Process-global state; the UI thread only (the callback runs on it too).
#pragma once
#include <cstdint>
#include <string>

#include "interfaces/editor_bundle.h"
#include "standins/winsys/winsys_types.h"

// Results of ED_InitEngineBundle (besides TVBR_Init's own non-zero codes).
enum BundleStartResult : int16_t {
  kBundleReady = 0,
  kBundleNotFound = 7,
  kBundleNoIntegrator = 8,
  kBundleEntryMissing = 14,
};
inline constexpr int32_t kBundleStartFlags = 0x12000002;
inline constexpr int32_t kBundleAddedFlags = 0x1040;

int16_t ED_InitEngineBundle(int32_t format, int32_t recordSize, int32_t flags, int32_t value,
                            editor_bundle::AppHostCallback callback);
// The integrator-free part: loads the bundle from a path and starts it.
int16_t ED_StartBundleAt(const std::string& path, int32_t format, int32_t recordSize, int32_t flags,
                         int32_t value, editor_bundle::AppHostCallback callback);
int16_t ED_StartBundle(int32_t flags, editor_bundle::AppHostCallback callback);
bool ED_BundleReady();
int16_t ED_EndBundle();
// text: a 256-byte buffer. The key comes back in the editor's menu-key form.
int16_t ED_GetEngineMenuEntry(int16_t level, int16_t index, char* text, int32_t* submenu,
                              int32_t* command, int32_t* key);
int16_t ED_RunEngineCommand(int32_t command, winsys::Window window);
void* ED_GetEngineFunction(const char* name);
winsys::Window ED_EngineCurrentWindow();
void ED_EngineClose(int32_t code);
// The rewrite of a bundle key (HotKeyWord) into the editor's menu-key form.
int32_t ED_MenuKeyFromBundle(int32_t key);

int32_t ED_AppHostCallback(editor_bundle::AppHostRequest* request);

// The engine's alert function alXR(0, 5, 0, 0, text), bound at start; null when unbound.
using AlertFn = int32_t (*)(int32_t, int32_t, int32_t, int32_t, const char*);
AlertFn ED_AlertFunction();
void ED_BindAlertFunction();
