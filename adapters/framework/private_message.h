// The private message "BrevoranPrivateMess" and the private window procedure: work that must
// run on the user-interface thread is done at once there and posted from other threads, to
// the private window (or the subclassed host main window when there is none). The procedure
// also closes the adapter when the main or private window dies, drives the relays of
// WM_ACTIVATEAPP, WM_ACTIVATE and WM_ENABLE, and gives the host's messages to the engine's
// TMP. A close that must not run inside an engine call is deferred to the next message of
// this procedure. Posting works from any thread; everything else runs on the user-interface
// thread.
#pragma once
#include <cstdint>

#include "adapters/framework/posted_records.h"
#include "standins/winsys/winsys_types.h"

inline constexpr char kPrivateMessageName[] = "BrevoranPrivateMess";

// Close codes of the framework's own closes.
enum FrameworkCloseCode : int32_t {
  kCloseMainWindowDied = 0x20,
  kCloseContainerDied = 0x30,
  kCloseEngineWindowDied = 0x40,
};

// Results of a post.
enum PrivatePostResult : int32_t {
  kPostFailed = -1,
  kPostDone = 1,
};

// The product menu's share of the private window, supplied by the product menu: the running
// of an engine command (1 when run), the menu messages of the main window (true when taken,
// with the answer), and ifDL's menu copy. Empty entries do nothing.
struct PrivateMenuHooks {
  int32_t (*runEngineCommand)(int32_t command, int32_t modifiers);
  bool (*menuMessage)(winsys::Window window, uint32_t message, winsys::WParam wParam,
                      winsys::LParam lParam, winsys::LResult* answer);
  void (*afterMessage)(winsys::Window window, uint32_t message, winsys::WParam wParam,
                       winsys::LParam lParam);
  void (*copyEngineMenu)(winsys::Menu menu);
};
void ADAPT_SetPrivateMenuHooks(const PrivateMenuHooks& hooks);
const PrivateMenuHooks& ADAPT_PrivateMenuHooks();

// Registers the message once (RegisterWindowMessage) and answers its value.
uint32_t ADAPT_PrivateMessage();
// Posts code (low word) and high (high word) with lParam to the private window, or the main
// window without one. kPostFailed when there is no target or the post failed.
int32_t ADAPT_PostPrivate(uint16_t code, uint16_t high, winsys::LParam lParam);
// Runs a code at once on the user-interface thread (answers 0), else posts it.
int32_t ADAPT_RunOrPostPrivate(uint16_t code, uint16_t high, winsys::LParam lParam);
// ifXR(selector, first, second) on the user-interface thread, else kept and posted as code 7.
// kPostFailed when the post failed (the record is freed).
int32_t ADAPT_CallEngineOnUiThread(int32_t selector, intptr_t first, intptr_t second);
// The message given to the engine on the user-interface thread, else kept and posted as code 6.
int32_t ADAPT_GiveEventOnUiThread(const winsys::Msg& msg);
// Handles a private code on the user-interface thread; false for codes it does not handle
// (3 and unknown codes go on to default processing).
bool ADAPT_HandlePrivateCode(uint16_t code, uint16_t high, winsys::LParam lParam);
// Gives a message to the engine inside the adapter side's event bracket; true when the
// engine took it (the message may be changed by the engine).
bool ADAPT_GiveToEngine(winsys::Msg* msg);

// Asks the adapter side to close the adapter (DOC_Close with the code): at once, or deferred
// to the user-interface thread's message loop (a thread timer; codes asked meanwhile merge).
void ADAPT_CloseAdapter(int32_t closeCode, bool deferred);
// Runs a deferred close now when there is one.
void ADAPT_RunDeferredClose();
int32_t ADAPT_DeferredCloseCode();
// Forgets a deferred close (the adapter closed meanwhile; its timer names this module's code).
void ADAPT_CancelDeferredClose();

winsys::LResult ADAPT_PrivateWndProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                     winsys::LParam lp);
// The private window's class and the window itself (hidden, top-level; the open starts its
// 200 ms timer once the documents are registered). Answer the window, 0 on failure.
inline constexpr char kPrivateWindowClass[] = "BrevoranPrivateMsgWnd";
winsys::Window ADAPT_CreatePrivateWindow(winsys::Instance module);
void ADAPT_DestroyPrivateWindow();
// Subclasses the host main window with the private window procedure; 1 when done.
int32_t ADAPT_SubclassMainWindow(winsys::Window main);
// Puts the main window's procedure back when it is still ours; 1 when done.
int32_t ADAPT_UnsubclassMainWindow();
