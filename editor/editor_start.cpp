// Start-up, main loop and shutdown (see editor_start.h).
#include "editor/editor_start.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/document_dialogs.h"
#include "editor/document_window.h"
#include "editor/editor_app.h"
#include "editor/editor_bundle.h"
#include "editor/editor_server.h"
#include "platform/ipc/ipc_allocator.h"
#include "platform/ipc/ipc_transport.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"

using namespace winsys;

namespace {

Window g_accelerator = 0;
bool g_started = false;

void* HeapAllocate(size_t size) { return std::malloc(size); }
void* HeapReallocate(void* block, size_t size) { return std::realloc(block, size); }
void HeapFree(void* block) { std::free(block); }

}  // namespace

LResult ED_AcceleratorWndProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_COMMAND) {
    Window focus = GetFocus();
    if (focus == 0) return DefWindowProc(w, msg, wp, lp);
    Window root = GetAncestor(focus, GA_ROOT);
    if (root == 0) root = focus;
    if (ED_IsDocumentWindow(root)) {
      SendMessage(root, WM_COMMAND, wp, lp);
      return 0;
    }
    // Outside the editor's windows only the editing keys are served, by the focus itself.
    uint32_t id = static_cast<uint32_t>(wp & 0xFFFF);
    if ((id & 0xFF00) == 0 && (id & 0xFF) >= 10 && (id & 0xFF) <= 12)
      SendMessage(focus, id == 10 ? WM_CUT : id == 11 ? WM_COPY : WM_PASTE, 0, 0);
    return 0;
  }
  if (msg == WM_QUIT) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

Window ED_AcceleratorWindow() { return g_accelerator; }

int32_t ED_InitWindows() {
  if (!ED_RegisterDocumentClass()) return -1;
  ED_CreateDefaultFont();
  ED_BindAlertFunction();
  return ED_InitClipboardWindow() ? 0 : -1;
}

void ED_ReleaseWindows() {
  ED_EngineClose(2);
  ED_ReleaseClipboardWindow();
  ED_ReleaseDefaultFont();
}

int32_t ED_Start() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, 512);
  if (n <= 0) return kStartNoClipboardWindow;
  // The system-wide hooks get called once in this process before the engine starts.
  WndClass force;
  force.proc = DefWindowProc;
  force.className = kForceHookClass;
  if (RegisterClass(force)) {
    Window f = CreateWindow(0, kForceHookClass, "Titre", 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
    if (f) DestroyWindow(f);
    UnregisterClass(kForceHookClass, nullptr);
  }
  IPC_Init();
  IpcAllocator heap{kIpcAllocatorVersion, HeapAllocate, HeapReallocate, HeapFree};
  IPC_SetAllocator(&heap);
  IpcEndpoint e;
  ED_MakeEditorEndpoint(&e);
  IpcConnection* probe = nullptr;
  if (IPC_Connect(&probe, &e) == 0) {
    IPC_Disconnect(probe);
    return kStartAnotherEditor;
  }
  if (int32_t r = ED_StartServer(); r != 0) return r;
  if (ED_StartBundle(kBundleStartFlags, ED_AppHostCallback) != 0) return kStartNoBundle;
  int32_t windows = ED_InitWindows();
  g_started = true;
  return windows == 0 ? kStartOk : kStartNoClipboardWindow;
}

void ED_Cleanup() {
  ED_StopServer();
  if (g_started) {
    ED_ReleaseWindows();
    ED_EndBundle();
    g_started = false;
  }
  IPC_Term();
  if (g_accelerator) DestroyWindow(g_accelerator);
  g_accelerator = 0;
}

int ED_WinMain() {
  WndClass wc;
  wc.proc = ED_AcceleratorWndProc;
  wc.className = kAcceleratorClass;
  RegisterClass(wc);
  g_accelerator = CreateWindow(0, kAcceleratorClass, "", 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
  int code = -1;
  if (ED_Start() == kStartOk) {
    AcceleratorTable table = LoadAccelerators(nullptr, kAcceleratorTableName);
    ED_SetUiThread(GetCurrentThreadId());
    Msg m;
    int r;
    while ((r = GetMessage(&m, 0, 0, 0)) != 0 && r != kGetMessageFailed) {
      if (TranslateAccelerator(g_accelerator, table, &m)) continue;
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    code = r == 0 ? static_cast<int>(m.wParam) : -1;
    DestroyAcceleratorTable(table);
  }
  ED_Cleanup();
  return code;
}
