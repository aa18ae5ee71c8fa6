// wdjsub: window subclassing that several independent pieces of code share over a window they
// do not own (host windows, rebars, utility windows). Each window carries at most one chain
// of records in a window property named by a global atom; a piece of code is known by its
// subclass procedure, placed at most once per window and counted when placed again, and
// keeps a pointer of its own with it. Records can be removed in any order; a removal that
// would cut out a procedure placed over ours by someone else is refused, and every record is
// taken out at the latest when WM_DESTROY passes it in WDJ_CallNext.
//
// A subclass procedure finds its data with WDJ_GetData(itself, window) and passes messages
// on with WDJ_CallNext(itself, window, ...). Broken expectations are written to the debug
// output ("wdjsub" and the line) and the call answers 0; they never stop the host.
// Only the thread that owns the window touches its chain.
#pragma once
#include <cstdint>

#include "standins/winsys/winsys_types.h"

// Name of the global atom that names the chain's window property.
inline constexpr char16_t kWdjRootAtomName[] = u"wdj_sub_root_customQV";

// 1 placed (or placed again with the same data), 0 failed.
int32_t WDJ_Subclass(winsys::WindowProc procedure, winsys::Window window, void* data);
// 1 removed or still referenced, 0 failed (no record, or another procedure sits over it).
int32_t WDJ_Unsubclass(winsys::WindowProc procedure, winsys::Window window);
// The previous procedure's answer; 0 when the procedure has no record on the window. At
// WM_DESTROY and WM_NCDESTROY the record is removed first, whatever its count.
winsys::LResult WDJ_CallNext(winsys::WindowProc procedure, winsys::Window window, uint32_t message,
                             winsys::WParam wParam, winsys::LParam lParam);
void* WDJ_GetData(winsys::WindowProc procedure, winsys::Window window);
// 1 stored, 0 without record (or a different pointer while the record is placed twice).
int32_t WDJ_SetData(winsys::WindowProc procedure, winsys::Window window, void* data);
bool WDJ_IsSubclassed(winsys::WindowProc procedure, winsys::Window window);
