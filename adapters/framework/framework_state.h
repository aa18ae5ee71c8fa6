// The adapter framework's process-global state: one adapter per process. Read and written on
// the host's user-interface thread (the thread that opened the adapter); other threads only
// read the plain values named as such by their users.
#pragma once
#include <cstdint>

#include "standins/winsys/winsys_types.h"

struct SysLibrary;

// How far the open went.
enum AdapterState : int16_t {
  kStateClosed = 0,
  kStateWindowsReady = 1,
  kStateLocatingEngine = 2,
  kStateEngineStarted = 3,
  kStateEngineCalledBack = 4,
  kStateHooks = 5,
  kStateContainerSubclassed = 6,
  kStateDocumentsRegistered = 7,
  kStateOpen = 8,
};

// Framework option bits (the second argument of the open).
enum FrameworkOption : uint32_t {
  kOptKeepDocumentAboveEngine = 0x1,
  kOptNoKeyboardHook = 0x2,
  kOptNoContainerSubclass = 0x4,
  kOptCallerProductMenu = 0x8,
  kOptClearBlockFlags = 0x10,
  kOptWatchedWindowOnly = 0x20,
  kOptPrivateWindow = 0x80,
  kOptMenuModeMask = 0xF00,
  kOptGetMessageHook = 0x1000,
  kOptThreadedDocuments = 0x4000,
  kOptSilent = 0x10000000,
};

// Engine window flag bits (GetBrevWndFlags).
// Session option bits the framework itself tests.
enum SessionOption : uint32_t {
  kSessionFocusChild = 0x80000,
  kSessionDocumentMapper = 0x4000000,
};

enum EngineWindowFlag : uint32_t {
  kEngineWindowKeepsAdapter = 0x1,
  kEngineWindowModal = 0x40,
  kEngineWindow = 0x8000,
};

// The engine's alXR as it is bound: (reference, list kind, first, second, text).
using EngineAlertFn = int32_t (*)(intptr_t reference, int32_t list, int32_t first, int32_t second,
                                  const char* text);
// The engine's ifXR as it exports it: (selector, kind, language).
using EngineQueryFn = intptr_t (*)(int32_t selector, int32_t kind, int32_t language);
using GetBrevWndFlagsFn = uint32_t (*)(winsys::Window window);
// The engine's modifier state (ModifierState bits) and its key code of a key message.
using ModifierDownFn = uint16_t (*)();
using EventKeyExFn = uint32_t (*)(const winsys::Msg* msg);
// Engine and window-library entries of the relays, bound by the engine's start.
using FenetreActiveeFn = void (*)(winsys::Window window);
using TmpFn = winsys::LResult (*)(winsys::Window window, uint32_t message, winsys::WParam wParam);
using GetFenXRFlagsFn = uint32_t (*)(winsys::Window window);
using IdXRFn = int32_t (*)(winsys::Msg* msg);  // 0 when the engine took the message
using GdswFn = winsys::Window (*)(int32_t document);
using GlXRFn = intptr_t (*)(int32_t selector);
// The window library's forms (interfaces/window_library.h): a window's library record, and
// a value of that record.
using FiWLFn = intptr_t (*)(winsys::Window window);
using GObjFn = intptr_t (*)(intptr_t record, int32_t first, int32_t second, int32_t third);
using ClWndFn = int32_t (*)(winsys::Window window, int32_t first, int32_t second);
using MyShowWindowFn = int32_t (*)(winsys::Window window, int32_t how);
using MyEnableWindowFn = int32_t (*)(int32_t first, int32_t which, int32_t enabled);
using MyGetSystemInfoFn = int32_t (*)(int32_t selector, int32_t argument);
using HideTBToolbarsFn = int32_t (*)(int32_t first, int32_t show);

struct FrameworkState {
  AdapterState state = kStateClosed;
  uint32_t options = 0;
  uint32_t sessionOptions = 0;  // the AdapterOpenRecord's, as handed to the engine
  int32_t installKind = 0;
  void* adapterModule = nullptr;  // the adapter's own module handle
  winsys::Window mainWindow = 0;  // the host main window
  winsys::Window privateWindow = 0;
  winsys::Window currentFrame = 0;  // the current document's engine frame window
  SysLibrary* engine = nullptr;     // the loaded engine DLL
  GetBrevWndFlagsFn getBrevWndFlags = nullptr;
  EngineAlertFn alXR = nullptr;  // bound by the engine's start
  EngineQueryFn ifXR = nullptr;
  ModifierDownFn modifierDown = nullptr;  // bound with the engine's toolbox
  EventKeyExFn eventKeyEx = nullptr;
  uint32_t privateMessage = 0;  // "BrevoranPrivateMess"
  // Host windows and relays (the private message, the engine's windows).
  uint32_t uiThread = 0;             // the user-interface thread (the opener)
  winsys::Window container = 0;      // the document container, 0 when none
  winsys::Window watchedWindow = 0;  // option 0x20: the window whose death closes
  bool engineReady = false;          // InitTB_Adapt succeeded
  int32_t currentDocument = 0;       // the engine's current document id, 0 when none
  winsys::Window currentDocWindow = 0;
  winsys::WindowProc prevMainProc = nullptr;  // the main window's, while subclassed
  FenetreActiveeFn fenetreActivee = nullptr;
  TmpFn tmp = nullptr;
  GetFenXRFlagsFn getFenXRFlags = nullptr;
  IdXRFn idXR = nullptr;
  GdswFn gdsw = nullptr;
  GlXRFn glXR = nullptr;
  FiWLFn fiWL = nullptr;
  GObjFn gObj = nullptr;
  ClWndFn clWnd = nullptr;
  MyShowWindowFn myShowWindow = nullptr;
  MyEnableWindowFn myEnableWindow = nullptr;
  MyGetSystemInfoFn myGetSystemInfo = nullptr;
  HideTBToolbarsFn hideTBToolbars = nullptr;
};

// The one state of the process.
FrameworkState& FW();

// The engine's ifXR as the framework asks it, with 32-bit arguments and answer; 0 while it
// is not bound.
int32_t ADAPT_AskEngine(int32_t selector, intptr_t first, intptr_t second);
