// The editor program's start-up (with its probe for another editor of the user's), message loop
// and shutdown, and the accelerator window that routes the editing keys. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "standins/winsys/winsys_types.h"

inline constexpr char kAcceleratorClass[] = "_BrevoranApplicationAcceleratorhandler_";
inline constexpr char kForceHookClass[] = "_ForceHookToBeCalledClass_";
inline constexpr char kAcceleratorTableName[] = "DocumentAccelerators";

// Start codes.
enum StartCode : int32_t {
  kStartOk = 0,
  kStartAnotherEditor = 1,
  kStartNoServer = 3,
  kStartNoBundle = 4,
  // Another editor holds "_BrevAppServer_" but does not answer (stopped or hung), or still holds
  // it, serving no more, once the wait for its end is over: the error box names its process.
  kStartOtherEditorNotAnswering = 5,
  kStartNoClipboardWindow = -1,
};

// How long the probe waits for each answer of the editor that holds the server's pipe: its
// server answers at once, whatever the editor is doing.
inline constexpr int32_t kEditorProbeWaitMs = 5000;
// How long a start waits, in all, for an editor on its way out to be gone: the pipe is its own
// until its process ends, and its end unloads the engine bundle, which a busy machine may make
// slow.
inline constexpr int32_t kEndingEditorWaitMs = 30000;

int ED_WinMain();
int32_t ED_Start();
// The single-instance probe (a step of ED_Start), before this process serves anything:
// kStartOk when no process holds "_BrevAppServer_"; kStartAnotherEditor when an editor answers
// there. A process that holds the pipe but refuses the connection is an editor on its way out
// (its server stopped, its process not yet ended) or one still starting (its pipe made, its
// server not yet): the pipe is looked at again, at once when that process ends, until it is
// free (kStartOk) or answers (kStartAnotherEditor). kStartOtherEditorNotAnswering, with
// *process set to the holder, when it took the connection but did not answer within
// kEditorProbeWaitMs, or still refused it once kEndingEditorWaitMs had passed.
int32_t ED_ProbeRunningEditor(int64_t* process);
// For tests: the bound of the wait for an editor on its way out, in milliseconds (negative:
// kEndingEditorWaitMs again).
void ED_SetEndingEditorWait(int32_t waitMs);
// The error box's text for the editor (its process) that does not answer.
std::string ED_NotAnsweringText(int64_t process);
void ED_Cleanup();
winsys::LResult ED_AcceleratorWndProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                      winsys::LParam lp);
winsys::Window ED_AcceleratorWindow();
// Sets up the windows: class, clipboard window, the engine's alert; 0 or -1.
int32_t ED_InitWindows();
void ED_ReleaseWindows();
