// The editor program's start-up, message loop and shutdown, and the accelerator window that
// routes the editing keys. Main thread only.
#pragma once
#include <cstdint>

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
  kStartNoClipboardWindow = -1,
};

int ED_WinMain();
int32_t ED_Start();
void ED_Cleanup();
winsys::LResult ED_AcceleratorWndProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                      winsys::LParam lp);
winsys::Window ED_AcceleratorWindow();
// Sets up the windows: class, clipboard window, the engine's alert; 0 or -1.
int32_t ED_InitWindows();
void ED_ReleaseWindows();
