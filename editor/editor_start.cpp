// Start-up, main loop and shutdown (see editor_start.h).
#include "editor/editor_start.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "editor/document_dialogs.h"
#include "editor/document_window.h"
#include "editor/editor_app.h"
#include "editor/editor_bundle.h"
#include "editor/editor_server.h"
#include "platform/ipc/ipc_allocator.h"
#include "platform/ipc/ipc_transport.h"
#include "platform/system/debug_trace.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"

using namespace winsys;

namespace {

Window g_accelerator = 0;
bool g_started = false;

int32_t g_endingWaitMs = kEndingEditorWaitMs;
// How often the pipe is looked at again while its holder refuses it: one still starting serves
// within moments, one on its way out is seen to end at once through its process descriptor.
constexpr int64_t kLookAgainMs = 100;

void* HeapAllocate(size_t size) { return std::malloc(size); }
void* HeapReallocate(void* block, size_t size) { return std::realloc(block, size); }
void HeapFree(void* block) { std::free(block); }

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

// What holds the editor's pipe.
enum class Holder {
  kNobody,    // nobody listens on it
  kRunning,   // an editor that answers
  kRefusing,  // a process that listens but refuses: an editor on its way out, or still starting
  kSilent,    // a process that took the connection but did not answer within the bound
};

Holder LookAtThePipe(const IpcEndpoint& endpoint, int64_t* process) {
  IpcConnection* c = nullptr;
  const int32_t connected = IPC_ConnectWithin(&c, &endpoint, kEditorProbeWaitMs, process);
  if (connected == 0) {
    IPC_Disconnect(c);
    return Holder::kRunning;
  }
  if (connected == kIpcNoAnswer) return Holder::kSilent;
  return *process != 0 ? Holder::kRefusing : Holder::kNobody;
}

int32_t NotAnswering(int64_t process) {
  DBG_Print("[BA] The editor of process %lld does not answer", static_cast<long long>(process));
  return kStartOtherEditorNotAnswering;
}

// Waits until the process ends (its descriptor, -1 when there is none), at most ms.
void WaitForTheEnd(int held, int64_t ms) {
  if (held < 0) {
    usleep(static_cast<useconds_t>(ms * 1000));
    return;
  }
  pollfd ended{held, POLLIN, 0};
  while (poll(&ended, 1, static_cast<int>(ms)) < 0 && errno == EINTR) {
  }
}

}  // namespace

int32_t ED_ProbeRunningEditor(int64_t* process) {
  *process = 0;
  IpcEndpoint endpoint;
  ED_MakeEditorEndpoint(&endpoint);
  const int64_t deadline = NowMs() + g_endingWaitMs;
  int64_t awaited = 0;  // the refusing holder whose end is awaited
  int held = -1;        // its process descriptor, when the system gives one
  int32_t found = kStartOk;
  for (;;) {
    const Holder holder = LookAtThePipe(endpoint, process);
    if (holder == Holder::kNobody) break;
    if (holder == Holder::kRunning) {
      found = kStartAnotherEditor;
      break;
    }
    if (holder == Holder::kSilent) {
      found = NotAnswering(*process);
      break;
    }
    // Its server could not start here until it is gone. A descriptor taken after the look may
    // be of a later process with its number: the next look tells, a moment later.
    if (*process != awaited) {
      if (held >= 0) close(held);
      awaited = *process;
      held = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(awaited), 0));
      DBG_Print("[BA] Waiting for the end of process %lld, which holds the editor's server name",
                static_cast<long long>(awaited));
    }
    const int64_t left = deadline - NowMs();
    if (left <= 0) {
      found = NotAnswering(*process);
      break;
    }
    WaitForTheEnd(held, std::min(left, kLookAgainMs));
  }
  if (held >= 0) close(held);
  return found;
}

void ED_SetEndingEditorWait(int32_t waitMs) {
  g_endingWaitMs = waitMs < 0 ? kEndingEditorWaitMs : waitMs;
}

std::string ED_NotAnsweringText(int64_t process) {
  char text[512];
  std::snprintf(text, sizeof text, ED_LoadString(kStrOtherEditorNotAnswering).c_str(),
                static_cast<long long>(process));
  return text;
}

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
  // Never a wait without a bound: an editor stopped or hung while it holds the pipe is named.
  int64_t holder = 0;
  if (const int32_t found = ED_ProbeRunningEditor(&holder); found != kStartOk) {
    if (found == kStartOtherEditorNotAnswering) ED_ErrorBox(ED_NotAnsweringText(holder).c_str());
    return found;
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
