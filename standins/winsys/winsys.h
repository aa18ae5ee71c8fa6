// The window system of a process: window classes, windows and their tree, window procedures
// and subclassing, per-thread message queues, hooks, timers, activation and focus, window
// properties, registered messages and keyboard state. One instance per process (a shared
// library), thread-safe; each thread that creates a window or asks for messages gets its own
// queue. A send to a window of another thread waits until the owner thread handles it (the
// owner handles incoming sends inside its message wait, its peek and its own outgoing sends);
// a post returns at once. Top-level windows of other processes of the same user are reachable
// through a per-user desktop registry (find by class, post, WM_COPYDATA, the foreground).
// Text is bytes (the callers' single-byte code page); class names compare without regard
// to ASCII case.
#pragma once
#include <cstdint>
#include <string>
#include "standins/standin_export.h"
#include "standins/winsys/winsys_types.h"

namespace winsys {

// ---- errors and identities ----
STANDIN_API uint32_t GetLastError();
STANDIN_API void SetLastError(uint32_t code);
STANDIN_API uint32_t GetCurrentThreadId();
STANDIN_API uint32_t GetCurrentProcessId();
// Milliseconds on the window system's clock (the clock timers and message times use; it
// follows the monotonic clock unless a test takes it over).
STANDIN_API uint32_t GetTickCount();

// ---- classes ----
// Answers the class id (non-zero), 0 when the name is taken (kErrClassAlreadyExists) or bad.
STANDIN_API uint16_t RegisterClass(const WndClass& wc);
// Fails while windows of the class exist (kErrClassHasWindows) or when unknown.
STANDIN_API bool UnregisterClass(const char* className, Instance instance);
STANDIN_API bool GetClassInfo(Instance instance, const char* className, WndClass* out);
// Copies the class name (zero-terminated, cut to size-1) and answers its length; 0 on error.
STANDIN_API int GetClassName(Window w, char* buffer, int size);
STANDIN_API std::string ClassNameOf(Window w);

// ---- windows ----
STANDIN_API Window CreateWindow(uint32_t exStyle, const char* className, const char* title,
                                uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                                Window parent, uintptr_t menuOrId, Instance instance, void* param);
STANDIN_API bool DestroyWindow(Window w);
STANDIN_API bool IsWindow(Window w);
STANDIN_API bool IsWindowVisible(Window w);
STANDIN_API bool IsWindowEnabled(Window w);
STANDIN_API bool IsIconic(Window w);
STANDIN_API bool IsZoomed(Window w);
STANDIN_API bool IsChild(Window parent, Window w);
// Answers whether the window was disabled before.
STANDIN_API bool EnableWindow(Window w, bool enable);
// Answers whether the window was visible before.
STANDIN_API bool ShowWindow(Window w, int cmd);
STANDIN_API bool SetWindowPos(Window w, Window insertAfter, int32_t x, int32_t y, int32_t cx,
                              int32_t cy, uint32_t flags);
STANDIN_API bool MoveWindow(Window w, int32_t x, int32_t y, int32_t cx, int32_t cy, bool repaint);
STANDIN_API bool BringWindowToTop(Window w);
STANDIN_API bool GetWindowRect(Window w, Rect* out);
STANDIN_API bool GetClientRect(Window w, Rect* out);
// GetParent: the parent of a child window, the owner of a popup window, else 0.
STANDIN_API Window GetParent(Window w);
STANDIN_API Window SetParent(Window w, Window newParent);
STANDIN_API Window GetAncestor(Window w, uint32_t flags);
STANDIN_API Window GetWindow(Window w, uint32_t cmd);
STANDIN_API Window GetTopWindow(Window parent);  // 0: the top top-level window
STANDIN_API Window GetDesktopWindow();
STANDIN_API intptr_t GetWindowLongPtr(Window w, int index);
STANDIN_API intptr_t SetWindowLongPtr(Window w, int index, intptr_t value);
STANDIN_API int GetWindowText(Window w, char* buffer, int size);
STANDIN_API int GetWindowTextLength(Window w);
STANDIN_API bool SetWindowText(Window w, const char* text);
STANDIN_API std::string WindowTextOf(Window w);
// Thread id of the window's owner; the process id through pid when given. Works for
// top-level windows of other processes too. 0 for no window.
STANDIN_API uint32_t GetWindowThreadProcessId(Window w, uint32_t* pid);
// Top-level windows, this process first in z-order, then other processes of the user.
// Class and title compare without regard to ASCII case; a null class or title matches any.
STANDIN_API Window FindWindow(const char* className, const char* title);
STANDIN_API Window FindWindowEx(Window parent, Window childAfter, const char* className,
                                const char* title);
// Top-level windows: the foreground window when another process owns it, this process's
// windows in z-order, then other processes' windows; stops when the callback answers 0.
// The enumerations answer false when a callback stopped them (EnumThreadWindows also when
// the thread has no window).
STANDIN_API bool EnumWindows(EnumWindowsProc proc, LParam data);
STANDIN_API bool EnumChildWindows(Window parent, EnumWindowsProc proc, LParam data);
STANDIN_API bool EnumThreadWindows(uint32_t threadId, EnumWindowsProc proc, LParam data);

// ---- window procedures ----
STANDIN_API LResult CallWindowProc(WindowProc proc, Window w, uint32_t msg, WParam wp, LParam lp);
STANDIN_API LResult DefWindowProc(Window w, uint32_t msg, WParam wp, LParam lp);

// ---- messages ----
STANDIN_API LResult SendMessage(Window w, uint32_t msg, WParam wp, LParam lp);
// Gives up after timeoutMs on the window system's real-time wait (for a hung receiver);
// answers false then, or for an invalid window.
STANDIN_API bool SendMessageTimeout(Window w, uint32_t msg, WParam wp, LParam lp,
                                    uint32_t timeoutMs, LResult* result);
STANDIN_API bool PostMessage(Window w, uint32_t msg, WParam wp, LParam lp);
STANDIN_API bool PostThreadMessage(uint32_t threadId, uint32_t msg, WParam wp, LParam lp);
STANDIN_API void PostQuitMessage(int exitCode);
// 1 for a message, 0 for WM_QUIT, kGetMessageFailed on error (invalid filter window).
inline constexpr int kGetMessageFailed = -1;
STANDIN_API int GetMessage(Msg* out, Window filter, uint32_t min, uint32_t max);
STANDIN_API bool PeekMessage(Msg* out, Window filter, uint32_t min, uint32_t max,
                             uint32_t removeFlags);
STANDIN_API bool WaitMessage();
STANDIN_API bool TranslateMessage(const Msg* msg);
STANDIN_API LResult DispatchMessage(const Msg* msg);
STANDIN_API uint32_t GetMessageTime();
STANDIN_API Point GetMessagePos();
STANDIN_API bool InSendMessage();
// One id per name (without regard to case) from 0xC000, the same in every process of the
// user; 0 on failure.
STANDIN_API uint32_t RegisterWindowMessage(const char* name);

// ---- hooks ----
// threadId 0 makes a global hook, which needs a module (kErrHookNeedsModule without).
STANDIN_API Hook SetWindowsHookEx(int kind, HookProc proc, Instance module, uint32_t threadId);
STANDIN_API bool UnhookWindowsHookEx(Hook h);
// Inside a hook procedure the chain goes on below the hook running, whatever h is.
STANDIN_API LResult CallNextHookEx(Hook h, int code, WParam wp, LParam lp);

// ---- timers (on the window system's clock) ----
// With a window: answers the id given (non-zero) or 0; without: a new id.
STANDIN_API uintptr_t SetTimer(Window w, uintptr_t id, uint32_t elapseMs, TimerProc proc);
STANDIN_API bool KillTimer(Window w, uintptr_t id);

// ---- activation, focus, foreground ----
STANDIN_API Window GetActiveWindow();
STANDIN_API Window SetActiveWindow(Window w);
STANDIN_API Window GetFocus();
STANDIN_API Window SetFocus(Window w);
STANDIN_API Window GetForegroundWindow();
STANDIN_API bool SetForegroundWindow(Window w);
STANDIN_API Window GetCapture();
STANDIN_API Window SetCapture(Window w);
STANDIN_API bool ReleaseCapture();

// ---- properties (by name or by atom) ----
STANDIN_API bool SetProp(Window w, const char* name, uintptr_t value);
STANDIN_API uintptr_t GetProp(Window w, const char* name);
STANDIN_API uintptr_t RemoveProp(Window w, const char* name);
STANDIN_API bool SetPropAtom(Window w, uint16_t atom, uintptr_t value);
STANDIN_API uintptr_t GetPropAtom(Window w, uint16_t atom);
STANDIN_API uintptr_t RemovePropAtom(Window w, uint16_t atom);

// ---- keyboard state ----
// GetKeyState: the calling thread's key state as of the input message it took last (the
// sign is "down", bit 0 toggles); GetAsyncKeyState: the keyboard now.
STANDIN_API int16_t GetKeyState(uint32_t vk);
STANDIN_API int16_t GetAsyncKeyState(uint32_t vk);
// The thread's 256-byte state table (0x80 down, 0x01 toggled).
STANDIN_API bool GetKeyboardState(uint8_t* table256);
// Key for a character on the layout of this window system (a US layout): low byte the
// virtual key, high byte bit 0 Shift, bit 1 Ctrl, bit 2 Alt; kNoKeyTypesIt when no key types it.
inline constexpr int16_t kNoKeyTypesIt = -1;
STANDIN_API int16_t VkKeyScan(char ch);
// Synthesised key events, delivered like typed keys: a registered hot key combination
// becomes WM_HOTKEY for its owner; other keys go to the focus window (else the active
// window) of the foreground window's thread. Answers the number of events taken.
inline constexpr uint32_t KEYEVENTF_KEYUP = 0x2;
struct KeyInput {
  uint16_t vk = 0;
  uint16_t scan = 0;
  uint32_t flags = 0;
};
STANDIN_API uint32_t SendKeyInput(const KeyInput* inputs, uint32_t count);
// Records a beep (see the test API).
STANDIN_API bool MessageBeep(uint32_t type);
STANDIN_API uint32_t GetDoubleClickTime();

// ---- system colours and settings (a fixed desktop scheme) ----
inline constexpr int COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8, COLOR_HIGHLIGHT = 13,
                     COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_GRAYTEXT = 17,
                     COLOR_MENUHILIGHT = 29, COLOR_MENUBAR = 30;
// A colour as 0x00BBGGRR.
STANDIN_API uint32_t GetSysColor(int index);
inline constexpr uint32_t SPI_GETFLATMENU = 0x1022;
// SPI_GETFLATMENU writes a 32-bit flag (flat menus are on); other settings are unknown.
STANDIN_API bool SystemParametersInfo(uint32_t action, uint32_t param, void* out, uint32_t winIni);

}  // namespace winsys
