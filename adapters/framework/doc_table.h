// The table of the host's document windows: an entry per tracked document window (and its
// focus child), each subclassed with the framework's procedures. Entries keep their address
// for as long as they live, so a found entry stays valid after the table grows. With
// framework option 0x4000 the host may touch documents from other threads: the table has a
// lock, every procedure reads its entry under it, and a release waits (boundedly) on a
// condition over the in-use count for calls in progress to leave; a release still fails
// while a call is in progress. Registration and release run on any thread with that
// option, on the user-interface thread otherwise.
#pragma once
#include <cstdint>

#include "standins/winsys/winsys_types.h"

inline constexpr char16_t kUnlockDocTableProp[] = u"BrevUnlockDocTableProp";

// Shared by a document window and its focus child (the window property above).
struct DocWindowBlock {
  uintptr_t event;  // unnamed manual-reset event (option 0x4000), else 0
  int32_t inUse;    // calls of the subclass procedure in progress
};

struct DocWindowEntry {
  winsys::Window window;      // 0: a free entry
  winsys::Window focusChild;  // 0 when none
  winsys::WindowProc prevWindowProc;
  winsys::WindowProc prevFocusProc;
  DocWindowBlock* windowBlock;
  DocWindowBlock* focusBlock;
  int32_t showState;  // -2 hidden, -1 minimised, 0 normal, 1 maximised
  int32_t busy;       // releases in progress
};

enum DocFindKind : int32_t {
  kFindDocument = 0,
  kFindFocusChild = 1,
  kFindEither = 2,
  kFindDocumentOrAncestor = 3,
};

DocWindowEntry* ADAPT_FindDocWindow(winsys::Window window, int32_t kind);
DocWindowEntry* ADAPT_ReserveDocEntry(winsys::Window window);
int32_t ADAPT_TrackDocWindow(DocWindowEntry* entry, winsys::Window window);
int32_t ADAPT_RegisterDocWindow(winsys::Window window);
int32_t ADAPT_ReleaseDocWindow(DocWindowEntry* entry);
// Non-zero when every entry was released (the table is then freed).
int32_t ADAPT_ReleaseAllDocWindows();
// Entries in use (tests and the close).
int32_t ADAPT_DocWindowCount();

// Calls the previous procedure of a tracked window (reading its entry under the lock, the
// in-use count raised around the call); the window's own procedure when it was released.
winsys::LResult ADAPT_ForwardDocMessage(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                        winsys::LParam lp, bool focusChild);
// Sets the show state of the window's entry under the lock (onlyWhenHidden: only when -2).
void ADAPT_SetDocShowState(winsys::Window w, int32_t state, bool onlyWhenHidden);

// The subclass procedures (doc_window_procs.cpp).
winsys::LResult ADAPT_DocWndProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                 winsys::LParam lp);
winsys::LResult ADAPT_FocusChildProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                     winsys::LParam lp);
