// Small window helpers of the framework: the engine's window class and flags, the report of
// an open failure, and the click notice to the adapter side. User-interface thread.
#pragma once
#include <cstdint>

#include "standins/winsys/winsys_types.h"

inline constexpr char kEngineWindowClass[] = "BrevoranToolboxClass";

// The class name handed to the engine (process-global, compared by the test below).
const char* ADAPT_EngineWindowClassName();
// 1 when the window's class name is the engine's (case-sensitive, at most 256 characters).
int32_t ADAPT_IsEngineWindowClass(winsys::Window window);
// 1 when the engine's GetBrevWndFlags is bound and marks the window as the engine's; modal
// (when given) receives bit 6 of the flags.
int32_t ADAPT_GetEngineWindowFlags(winsys::Window window, int32_t* modal);
// Shows an open failure: before the engine started the error box with number
// (first & 0xFF) * 256 + (second & 0xFF) on the host main window, afterwards the engine's
// alert alXR(adapter module, 1, first, second, 0).
void ADAPT_ShowError(int32_t first, int32_t second);
// For a button going down, sends adapter request 17 with the message (time = the current
// message time) and answers 1; else 0.
int32_t ADAPT_NotifyClick(const winsys::Msg* msg);
int32_t ADAPT_NotifyClickParts(winsys::Window window, uint32_t message, winsys::WParam wParam,
                               winsys::LParam lParam);
// While a WM_PAINT waits for the calling thread (peeked, not removed), paints its window at
// once and validates it whole (the body of the export eUpd).
void ADAPT_FlushPaint();
// 1 when the window or one of its ancestors is the current document's engine frame.
int32_t ADAPT_IsInsideFrame(winsys::Window window);
// The message record of a window procedure's arguments, with the current message time and
// cursor position.
winsys::Msg ADAPT_MakeMsg(winsys::Window window, uint32_t message, winsys::WParam wParam,
                          winsys::LParam lParam);
