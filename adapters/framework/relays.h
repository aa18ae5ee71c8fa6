// The relays that keep the engine's own windows in step with the host: the enabled state,
// the engine's toolbars (process in front or behind), the engine's modal window, the
// minimising and restoring of the current document's engine frame, raising the current
// document above the engine's windows, and the current document itself. Every relay runs on
// the user-interface thread; other threads post it with the private message
// (private_message.h). Relays do nothing in silent mode or before the engine started.
// The cached states here are plain process-global values of the user-interface thread.
#pragma once
#include <cstdint>

#include "standins/winsys/winsys_types.h"

// The frame classes of ADAPT_ClassifyWindow.
enum WindowClassification : int32_t {
  kClassNoWindow = 0,
  kClassChildOrContained = 1,
  kClassDocumentFrame = 2,
  kClassEngineChild = 3,
};

// Bits of the engine's answers the relays test.
inline constexpr int32_t kSysInfoRelaysForbidden = 9;  // myGetSystemInfo selector: non-zero forbids
inline constexpr int32_t kSysInfoToolbars = 3;  // myGetSystemInfo selector of the toolbar flags
inline constexpr int32_t kToolbarsFollowHost = 0x4;
inline constexpr int32_t kEnableAllEngineWindows = 0x8001;
inline constexpr int32_t kEngineMainWindow = 13;  // glXR selector
inline constexpr uint16_t kRecordFrame = 0x80;    // window library record bits
inline constexpr uint16_t kRecordEngineChild = 0x20;
inline constexpr uintptr_t kRelayTimer = 4096;
inline constexpr uint32_t kFrameTimerMs = 10;
inline constexpr uint32_t kFrontBackTimerMs = 200;

// True on the user-interface thread.
bool ADAPT_OnUiThread();
// True when relays may act: not silent, engine started.
bool ADAPT_RelaysAllowed();

// Enabled state of a window (the main window or a window of the process).
void ADAPT_RelayEnabled(winsys::Window window, int32_t enabled);
// Toolbars: inactive nests, the first nesting hides them, the last un-nesting shows them.
void ADAPT_RelayToolbars(int32_t active);
// WM_ACTIVATEAPP: adapter request 19, then the toolbar relay while armed.
void ADAPT_RelayActivateApp(winsys::WParam active);
// The 200 ms timer: which process is in front.
void ADAPT_CheckFrontBack();
// HCBT_ACTIVATE without a main window: when the activated window is disabled and the engine
// has a modal window, posts private code 5.
void ADAPT_ModalRelay(winsys::Window activated);
// Private code 5: activates the engine's modal window when a disabled window was seen.
void ADAPT_ActivateModal();
// Minimises (iconic 1) or restores the current frame; answers 1 when it acted.
int32_t ADAPT_RelayFrameIconic(int32_t iconic);
// Option 1: raises the current document window over the engine's windows.
void ADAPT_RaiseCurrentDocument(winsys::Window window);
int32_t ADAPT_ClassifyWindow(winsys::Window window);
// Forgets the current document, then makes document current with frame (when it maps to a
// window) and registers its window unless tracked.
void ADAPT_SetCurrentDocument(int32_t document, winsys::Window frame);
// FenetreActivee(window) with the activation counter raised (so _FocusDoc0@8 stays quiet).
void ADAPT_AnnounceActive(winsys::Window window);
int32_t ADAPT_ActivationCount();
// Starts the one-shot 10 ms timer on the current frame.
void ADAPT_StartFrameTimer();
// True while the framework itself minimises or restores a frame.
bool ADAPT_SelfSizing();
// The window that rests in the engine's window procedure's memory (shown in the container).
winsys::Window& ADAPT_ShownInContainer();
// Forgets every cached relay state (the close, tests).
void ADAPT_ResetRelays();
// Relay states for tests.
int32_t ADAPT_ToolbarNesting();
bool ADAPT_ToolbarRelayArmed();
bool ADAPT_ProcessInFront();
