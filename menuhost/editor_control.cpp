#include "menuhost/editor_control.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "menuhost/program_file.h"
#include "platform/ipc/bser_message.h"
#include "platform/ipc/ipc_transport.h"
#include "platform/system/sys_command_line.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_process.h"
#include "standins/winsys/winsys.h"

namespace {

std::atomic<int64_t> gRealPid{0};
std::atomic<int32_t> gQuitPending{0};
std::atomic<int32_t> gRestart{0};
std::atomic<uint32_t> gMainThread{0};

// Sends (or posts) a message holding "_msgName" and an optional int32 entry.
IpcMessage* NewMessage(const char* name) {
  IpcMessage* m = MSG_Create(0);
  if (m == nullptr) return nullptr;
  if (MSG_Put(m, "_msgName", BSER_STRING, name) != 0) {
    MSG_Free(m);
    return nullptr;
  }
  return m;
}

void QuitThroughEditor(int32_t restart) {
  if (APP_IsRunning()) {
    gQuitPending = 1;
    APP_PostExit(0, restart);
  } else {
    MENU_PostQuit();
  }
}

}  // namespace

IpcConnection* APP_Connect() {
  IpcEndpoint endpoint;
  if (IPC_MakeEndpoint(kEditorServerName, &endpoint) != 0) return nullptr;
  IpcConnection* c = nullptr;
  if (IPC_Connect(&c, &endpoint) != 0) return nullptr;
  return c;
}

bool APP_IsRunning() {
  IpcConnection* c = APP_Connect();
  if (c == nullptr) return false;
  IPC_Disconnect(c);
  return true;
}

int32_t APP_Start(bool wait) {
  const SysPath* program = MENU_ProgramPath();
  if (program == nullptr) return kAppNoProgramPath;
  gRealPid = 0;
  if (APP_IsRunning()) return kAppStarted;
  SysPath* editor = PATH_Clone(program);
  if (editor == nullptr || PATH_RemoveLast(editor) != 0 ||
      PATH_Append(editor, kEditorProgramName) != 0) {
    PATH_Free(editor);
    return kAppNoPath;
  }
  SysProcess* process = nullptr;
  int32_t r = PROC_Start(&process, editor, nullptr, nullptr, 0);
  PATH_Free(editor);
  if (r != 0) return kAppCannotStart;
  if (wait) {
    // Connects again and again, without a pause, until the editor's server answers or the
    // wait is over; an editor not up by then still counts as started.
    uint32_t start = winsys::GetTickCount();
    while (winsys::GetTickCount() - start < kEditorWaitMs) {
      IpcConnection* c = APP_Connect();
      if (c != nullptr) {
        IPC_Disconnect(c);
        break;
      }
    }
  }
  PROC_Free(process);
  return kAppStarted;
}

void APP_PostExit(int32_t ending, int32_t restart) {
  gRealPid = 0;
  IpcConnection* c = APP_Connect();
  if (c == nullptr) return;
  int32_t options = ending == 1    ? kEditorExitHostEnding
                    : restart == 1 ? kEditorExitHostRestarting
                                   : kEditorExitPlain;
  IpcMessage* m = NewMessage("exit");
  if (m != nullptr && MSG_Put(m, "options", BSER_INT32, options) == 0) {
    IPC_Post(c, MSG_Size(m), MSG_Data(m));
  }
  MSG_Free(m);
  IPC_Disconnect(c);
}

int64_t APP_GetRealPid() {
  if (gRealPid != 0) return gRealPid;
  IpcConnection* c = APP_Connect();
  if (c == nullptr) return 0;
  IpcMessage* m = NewMessage("realPID");
  if (m != nullptr) {
    IpcReply* reply = nullptr;
    if (IPC_Call(c, MSG_Size(m), MSG_Data(m), &reply) == 0 && reply != nullptr) {
      IpcMessageReader* reader = MSG_OpenReader(IPC_ReplyData(reply), IPC_ReplySize(reply), 0);
      int64_t pid = 0;
      if (reader != nullptr && MSG_Get(reader, "pid", BSER_INT64, &pid) == 0) gRealPid = pid;
      MSG_CloseReader(reader);
    }
    IPC_FreeReply(reply);
  }
  MSG_Free(m);
  IPC_Disconnect(c);
  return gRealPid;
}

void MENU_SetMainThread(uint32_t threadId) { gMainThread = threadId; }

bool MENU_PostQuit() { return winsys::PostThreadMessage(gMainThread, winsys::WM_QUIT, 0, 0); }

void MENU_RequestQuit() {
  gRestart = 0;
  QuitThroughEditor(0);
}

void MENU_RequestRestart() {
  gRestart = 1;
  QuitThroughEditor(1);
}

bool MENU_IsQuitPending() { return gQuitPending != 0; }

bool MENU_EndPendingQuit() {
  if (gQuitPending.exchange(0) == 0) return false;
  MENU_PostQuit();
  return true;
}

void MENU_CheckPendingQuit() {
  if (MENU_IsQuitPending() && !APP_IsRunning()) MENU_EndPendingQuit();
}

bool MENU_IsRestartRequested() { return gRestart != 0; }

bool MENU_TakeRestartRequest() { return gRestart.exchange(0) != 0; }

std::string MENU_ReloaderCommandLine(const char* programFile, uint32_t processId) {
  std::string file = programFile != nullptr ? programFile : "";
  size_t cut = file.rfind('\\');
  if (cut == std::string::npos) cut = file.rfind('/');
  std::string folder = cut == std::string::npos ? "" : file.substr(0, cut + 1);
  char tail[64];
  std::snprintf(tail, sizeof tail, "\" -pid:%lu -opt:-q", static_cast<unsigned long>(processId));
  return "\"" + folder + kReloaderProgramName + "\" -path:\"" + file + tail;
}

int32_t MENU_StartReloader() {
  char file[510];
  if (MENU_GetModuleFileName(file, sizeof file) == 0) file[0] = '\0';
  std::string line;
  try {
    line = MENU_ReloaderCommandLine(file, winsys::GetCurrentProcessId());
  } catch (...) {
    return kSysStartNoMemory;
  }
  return PROC_StartCommandLine(line.c_str(), nullptr);
}
