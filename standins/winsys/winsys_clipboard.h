// The user's clipboard, shared by every process of the user, and the movable memory blocks
// it holds.
//
// Blocks: GlobalAlloc makes a block of this process; GlobalLock gives its address (the count
// of locks is kept), GlobalSize its size. A block handed to SetClipboardData belongs to the
// clipboard from then on: the caller must neither free nor use it. Blocks that
// GetClipboardData answers belong to the clipboard too and stay valid until its contents
// change.
//
// Clipboard: one process thread opens it at a time (OpenClipboard fails with
// kErrAccessDenied while another holds it; the same thread may open it again). Formats keep
// the order in which they were set; CF_TEXT and CF_UNICODETEXT are made from one another
// when only one was set (CF_TEXT from Unicode puts '?' for what Windows-1252 lacks), after
// the formats that were set. Registered formats share the numbers of registered window
// messages. The viewer chain: SetClipboardViewer puts a window at the head (it receives
// WM_DRAWCLIPBOARD at once, and after every change of the contents; each viewer passes the
// message to the next one it was given); ChangeClipboardChain sends WM_CHANGECBCHAIN to the
// head. State lives in the desktop registry's folder, so a test with its own runtime folder
// has its own clipboard. Any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "standins/standin_export.h"
#include "standins/winsys/winsys_types.h"

namespace winsys {

using GlobalBlock = uintptr_t;  // 0: none

inline constexpr uint32_t GMEM_FIXED = 0x0, GMEM_MOVEABLE = 0x2, GMEM_ZEROINIT = 0x40, GHND = 0x42;
// 0 on failure (kErrNotEnoughMemory).
STANDIN_API GlobalBlock GlobalAlloc(uint32_t flags, size_t bytes);
STANDIN_API void* GlobalLock(GlobalBlock block);
// Answers whether the block stays locked.
STANDIN_API bool GlobalUnlock(GlobalBlock block);
STANDIN_API size_t GlobalSize(GlobalBlock block);  // 0 for no block
// 0 when freed, else the block (unknown, or owned by the clipboard).
STANDIN_API GlobalBlock GlobalFree(GlobalBlock block);

inline constexpr uint32_t CF_TEXT = 1, CF_BITMAP = 2, CF_OEMTEXT = 7, CF_DIB = 8,
                          CF_UNICODETEXT = 13, CF_HDROP = 15, CF_LOCALE = 16;
inline constexpr uint32_t WM_DESTROYCLIPBOARD = 0x0307, WM_DRAWCLIPBOARD = 0x0308,
                          WM_CHANGECBCHAIN = 0x030D;
inline constexpr uint32_t kErrClipboardNotOpen = 1418;

STANDIN_API bool OpenClipboard(Window owner);
STANDIN_API bool CloseClipboard();
// Clears the contents; the opener's window becomes the owner.
STANDIN_API bool EmptyClipboard();
// Replaces the format's data with the block (which the clipboard then owns); answers the
// block, 0 on failure (clipboard not open by this thread, no block).
STANDIN_API GlobalBlock SetClipboardData(uint32_t format, GlobalBlock block);
STANDIN_API GlobalBlock GetClipboardData(uint32_t format);
STANDIN_API bool IsClipboardFormatAvailable(uint32_t format);
// The format after `format` (0: the first); 0 at the end.
STANDIN_API uint32_t EnumClipboardFormats(uint32_t format);
STANDIN_API int CountClipboardFormats();
STANDIN_API uint32_t RegisterClipboardFormat(const char* name);
STANDIN_API int GetClipboardFormatName(uint32_t format, char* buffer, int size);
STANDIN_API Window GetClipboardOwner();
STANDIN_API Window GetOpenClipboardWindow();
STANDIN_API uint32_t GetClipboardSequenceNumber();
// Answers the previous head of the chain.
STANDIN_API Window SetClipboardViewer(Window viewer);
STANDIN_API Window GetClipboardViewer();
STANDIN_API bool ChangeClipboardChain(Window remove, Window next);

}  // namespace winsys
