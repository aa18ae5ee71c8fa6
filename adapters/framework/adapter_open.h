// The framework's open and close: brings the engine into the host's process in numbered
// stages and binds it to the host's windows; the close undoes exactly what the open recorded
// in its progress bits. A stopped open goes on from the stage it reached. Both run on the
// host's user-interface thread (the thread of the first open); the framework starts no
// thread of its own. pDLL is the export the engine calls back while its session opens.
#pragma once
#include <cstdint>

#include "adapters/framework/open_records.h"
#include "platform/system/export.h"
#include "standins/winsys/winsys_types.h"

// Open codes: what a stage reports, before the table of results turns it into the answer.
enum OpenCode : int32_t {
  kOpenDone = 0,
  kOpenNoEngine = 1,
  kOpenEngineNotLoadable = 2,
  kOpenNoMemory = 4,
  kOpenWindowsOrHooks = 5,
  kOpenNoMenuBar = 7,
  kOpenStartFailed = 8,
  kOpenNoMenuBarQuiet = 9,
  kOpenUpdateFailed = 13,
  kOpenEngineRefused = 14,
  kOpenEngineTooOld = 15,
  kOpenInitAnsweredMinus2 = -1,
  kOpenInitAnsweredMinus1 = -2,
  kOpenScanFailed = -998,
  kOpenSessionFailed = -999,
};

// Results of ADAPT_Open besides the codes returned as they are.
enum OpenResult : int16_t {
  kOpenResultOpen = 0,
  kOpenResultShown = 1,  // a failure already shown to the user; the state stays
  kOpenResultFailed = -1,
  kOpenResultSilentUpdate = -1000,
  kOpenResultSilentSession = -1001,
  kOpenResultRefusedQuietly = -9,
};

// Close flags.
enum CloseFlag : int32_t {
  kCloseHostGone = 0x1,     // the host's windows and the engine are already gone
  kCloseFailedOpen = 0x10,  // after a failed open (changes nothing here)
  kCloseKeepMenu = 0x100,   // leave the product menu in the host's menu bar
};

// The adapter module's own slots of the engine functions the open and close call: the
// address of each slot variable (filled when the engine binds the module's registries during
// InitTB_Adapt). Handed over once at module entry; a NULL entry is a function never bound.
struct FrameworkEngineSlots {
  void** glXR;
  void** IsSpCustEl;
  void** HandleFichierPC;
  void** inXR;
  void** eiXR;
  void** fiXR;
  void** alXR;
  void** ifXR;
  void** ModifierDown;
  void** EventKeyEx;
  void** idXR;
  void** GDSW;
  void** GetFenXRFlags;
  void** fiWL;
  void** gObj;
  void** ClWnd;
  void** myShowWindow;
  void** myEnableWindow;
  void** myGetSystemInfo;
  void** HideTBToolbars;
};
void ADAPT_SetEngineSlots(const FrameworkEngineSlots& slots);
// The slots filled from an adapter module's bound names, which its build generates in the
// namespace ns (each module has its own, so the framework cannot name them itself).
#define ADAPT_BOUND_SLOT(ns, name) .name = reinterpret_cast<void**>(&ns::name)
// clang-format off
#define ADAPT_BOUND_ENGINE_SLOTS(ns)       \
  FrameworkEngineSlots {                   \
    ADAPT_BOUND_SLOT(ns, glXR),            \
    ADAPT_BOUND_SLOT(ns, IsSpCustEl),      \
    ADAPT_BOUND_SLOT(ns, HandleFichierPC), \
    ADAPT_BOUND_SLOT(ns, inXR),            \
    ADAPT_BOUND_SLOT(ns, eiXR),            \
    ADAPT_BOUND_SLOT(ns, fiXR),            \
    ADAPT_BOUND_SLOT(ns, alXR),            \
    ADAPT_BOUND_SLOT(ns, ifXR),            \
    ADAPT_BOUND_SLOT(ns, ModifierDown),    \
    ADAPT_BOUND_SLOT(ns, EventKeyEx),      \
    ADAPT_BOUND_SLOT(ns, idXR),            \
    ADAPT_BOUND_SLOT(ns, GDSW),            \
    ADAPT_BOUND_SLOT(ns, GetFenXRFlags),   \
    ADAPT_BOUND_SLOT(ns, fiWL),            \
    ADAPT_BOUND_SLOT(ns, gObj),            \
    ADAPT_BOUND_SLOT(ns, ClWnd),           \
    ADAPT_BOUND_SLOT(ns, myShowWindow),    \
    ADAPT_BOUND_SLOT(ns, myEnableWindow),  \
    ADAPT_BOUND_SLOT(ns, myGetSystemInfo), \
    ADAPT_BOUND_SLOT(ns, HideTBToolbars)   \
  }
// clang-format on

// The stages; see OpenResult for the answer.
int16_t ADAPT_Open(AdapterOpenRecord* record, uint32_t options);
// Answers 1 when a document window could not be released, else 0.
int32_t ADAPT_Close(int32_t flags);
// The close as a window's destruction inside the engine asks it: the engine's own
// DestroyWindow is still on the stack, so the close (the adapter side's, else ADAPT_Close)
// runs from the user-interface thread's message loop once that call has returned, never
// freeing the engine's DLL under its own frames. Later asks before it runs are merged.
void ADAPT_CloseWhenEngineReturns(int32_t flags);
// 1 while such a close waits.
int32_t ADAPT_CloseDeferred();

// What the open recorded (tests and the relays).
uint32_t ADAPT_OpenProgress();
// The engine's FenetreActivee, or an empty function while no engine is loaded.
void ADAPT_EngineWindowActivated(winsys::Window window);
// The engine's TMP (hwnd, message, wParam); 0 while no engine is loaded.
intptr_t ADAPT_EngineMainMessage(winsys::Window window, uint32_t message, winsys::WParam wParam);
// The resource module the engine named (menu bitmaps); NULL when none.
intptr_t ADAPT_ResourceModule();
// The document container (0 when none).
winsys::Window ADAPT_DocumentContainer();
// The product menu the open wrote back (0 before the open), for the host integrations.
winsys::Menu ADAPT_GetProductMenu();
// The product menu's title as the installation names it (NULL before the open).
const char* ADAPT_GetProductMenuTitle();
// The engine's instance that InitTB_Adapt gave back (its string lists); 0 before the open.
intptr_t ADAPT_EngineInstance();

// Called by the engine during its session open; the argument form is the engine's and is
// not read. Answers 1.
BREV_EXPORT int32_t pDLL(int32_t unused, void* record);
