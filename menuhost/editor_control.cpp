/*
 * Reaches the editor process through its named IPC server to learn whether it runs and answers, to
 * start it, to ask it to exit or for its real process id, and to drive the menu host's own quit or
 * restart. APP_Reach is the one probe the other calls go through. It sorts the editor into
 * answering, not answering, or not running, and a silent editor's process id goes back through the
 * optional silent out-parameter. Process-wide atomics hold the cached real pid, a quit waiting for
 * the editor to exit, a restart flag, the thread that receives WM_QUIT (0 until
 * MENU_SetMainThread) and the connect wait.
 */
#include "menuhost/editor_control.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "menuhost/program_file.h"
#include "platform/ipc/bser_message.h"
#include "platform/ipc/ipc_transport.h"
#include "platform/system/debug_trace.h"
#include "platform/system/sys_command_line.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_process.h"
#include "platform/text/sys_result.h"
#include "standins/winsys/winsys.h"

namespace {

// Cached pid from the editor's "realPID" answer; 0 means unknown. APP_Start, APP_PostExit and a
// quit through an answering editor clear it, so the next APP_GetRealPid asks again.
std::atomic<int64_t> gRealPid{0};
// Set while the host waits for an editor it asked to exit; MENU_EndPendingQuit clears it, and only
// the caller that clears it posts WM_QUIT.
std::atomic<int32_t> gQuitPending{0};
std::atomic<int32_t> gRestart{0};
std::atomic<uint32_t> gMainThread{0};
// How long each connect waits for the editor to answer; APP_SetAnswerWait keeps it at 1 or more.
std::atomic<int32_t> gAnswerWaitMs{kEditorAnswerWaitMs};

// Sends (or posts) a message holding "_msgName" and an optional int32 entry.
IpcMessage* NewMessage(const char* name) {
  IpcMessage* m = MSG_Create(0);
  if (m == nullptr) return nullptr;
  // On a failed put the message is freed here, so callers only need to check for null.
  if (MSG_Put(m, "_msgName", BSER_STRING, name) != 0) {
    MSG_Free(m);
    return nullptr;
  }
  return m;
}

void TraceNotAnswering(int64_t process) {
  DBG_Print("[BM] The editor (process %lld) does not answer", static_cast<long long>(process));
}

// Posts "exit" through the connection: IPC_Post's result (kIpcNoAnswer when the editor did not
// let it in within the bound), -2 without memory.
int32_t PostExit(IpcConnection* c, int32_t options) {
  IpcMessage* m = NewMessage("exit");
  int32_t posted = kSysNoMemory;
  if (m != nullptr && MSG_Put(m, "options", BSER_INT32, options) == 0)
    posted = IPC_Post(c, MSG_Size(m), MSG_Data(m));
  MSG_Free(m);
  return posted;
}

// An editor that answers is asked to exit and waited for; one that does not answer (found so,
// or that did not take the exit in time) is not: the quit is at once.
void QuitThroughEditor(int32_t restart, int64_t* silent) {
  if (silent != nullptr) *silent = 0;
  IpcConnection* c = nullptr;
  int64_t process = 0;
  EditorReach found = APP_Reach(&c, &process);
  // Only an answering editor is asked to exit; the host then keeps running with gQuitPending set
  // until MENU_EndPendingQuit posts the quit.
  if (found == EditorReach::kAnswers) {
    gRealPid = 0;
    gQuitPending = 1;
    const int32_t posted = PostExit(c, restart == 1 ? kEditorExitHostRestarting : kEditorExitPlain);
    IPC_Disconnect(c);
    // Only kIpcNoAnswer counts as the editor not taking the exit; any other result, a lack of
    // memory included, leaves the quit pending.
    if (posted != kIpcNoAnswer) return;
    TraceNotAnswering(process);
    found = EditorReach::kNotAnswering;
    // Nobody else ends the wait: the editor never took the exit.
    if (!MENU_EndPendingQuit()) return;
  } else {
    MENU_PostQuit();
  }
  // The caller gets a silent editor's process id; when the editor is not running, silent stays 0.
  if (found == EditorReach::kNotAnswering && silent != nullptr) *silent = process;
}

}  // namespace

EditorReach APP_Reach(IpcConnection** out, int64_t* process) {
  *out = nullptr;
  *process = 0;
  IpcEndpoint endpoint;
  if (IPC_MakeEndpoint(kEditorServerName, &endpoint) != 0) return EditorReach::kNotRunning;
  const int32_t r = IPC_ConnectWithin(out, &endpoint, gAnswerWaitMs, process);
  if (r == 0) return EditorReach::kAnswers;
  *out = nullptr;
  if (r == kIpcNoAnswer) {
    TraceNotAnswering(*process);
    return EditorReach::kNotAnswering;
  }
  *process = 0;  // one that refused (on its way out) is not running
  return EditorReach::kNotRunning;
}

IpcConnection* APP_Connect() {
  IpcConnection* c = nullptr;
  int64_t process = 0;
  // A silent editor gives null here, exactly as one that is not running.
  return APP_Reach(&c, &process) == EditorReach::kAnswers ? c : nullptr;
}

bool APP_IsRunning() {
  IpcConnection* c = APP_Connect();
  if (c == nullptr) return false;
  IPC_Disconnect(c);
  return true;
}

int32_t APP_Start(bool wait, int64_t* silent) {
  if (silent != nullptr) *silent = 0;
  const SysPath* program = MENU_ProgramPath();
  if (program == nullptr) return kAppNoProgramPath;
  gRealPid = 0;
  IpcConnection* running = nullptr;
  int64_t holder = 0;
  switch (APP_Reach(&running, &holder)) {
    // An editor that already answers counts as started, and nothing new is launched; a silent one
    // is not launched again but reported with its id.
    case EditorReach::kAnswers: IPC_Disconnect(running); return kAppStarted;
    case EditorReach::kNotAnswering:
      if (silent != nullptr) *silent = holder;
      return kAppNotAnswering;
    case EditorReach::kNotRunning: break;
  }
  // The editor's program sits beside the host's own program file: the last path element is
  // replaced by kEditorProgramName.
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
    // wait is over; an editor not up by then still counts as started. One that holds its
    // server but does not answer is not tried again: each try would wait for it.
    uint32_t start = winsys::GetTickCount();
    // The unsigned subtraction keeps the elapsed time right across a tick-count wraparound.
    while (winsys::GetTickCount() - start < kEditorWaitMs) {
      IpcConnection* c = nullptr;
      const EditorReach found = APP_Reach(&c, &holder);
      if (found == EditorReach::kAnswers) IPC_Disconnect(c);
      if (found != EditorReach::kNotRunning) break;
    }
  }
  PROC_Free(process);
  return kAppStarted;
}

void APP_PostExit(int32_t ending, int32_t restart) {
  gRealPid = 0;
  IpcConnection* c = APP_Connect();
  if (c == nullptr) return;
  // An ending host wins over a restart: ending 1 gives kEditorExitHostEnding whatever restart is.
  int32_t options = ending == 1    ? kEditorExitHostEnding
                    : restart == 1 ? kEditorExitHostRestarting
                                   : kEditorExitPlain;
  PostExit(c, options);
  IPC_Disconnect(c);
}

int64_t APP_GetRealPid(int64_t* silent) {
  if (silent != nullptr) *silent = 0;
  // A cached pid answers without any IPC, and silent stays 0 then.
  if (gRealPid != 0) return gRealPid;
  IpcConnection* c = nullptr;
  int64_t process = 0;
  const EditorReach found = APP_Reach(&c, &process);
  if (found == EditorReach::kNotAnswering && silent != nullptr) *silent = process;
  if (found != EditorReach::kAnswers) return 0;
  IpcMessage* m = NewMessage("realPID");
  if (m != nullptr) {
    IpcReply* reply = nullptr;
    const int32_t called = IPC_Call(c, MSG_Size(m), MSG_Data(m), &reply);
    if (called == 0 && reply != nullptr) {
      IpcMessageReader* reader = MSG_OpenReader(IPC_ReplyData(reply), IPC_ReplySize(reply), 0);
      int64_t pid = 0;
      // A reply without a "pid" entry leaves gRealPid unchanged, so the function then returns
      // whatever was cached.
      if (reader != nullptr && MSG_Get(reader, "pid", BSER_INT64, &pid) == 0) gRealPid = pid;
      MSG_CloseReader(reader);
    } else if (called == kIpcNoAnswer) {
      TraceNotAnswering(process);
      if (silent != nullptr) *silent = process;
    }
    IPC_FreeReply(reply);
  }
  MSG_Free(m);
  IPC_Disconnect(c);
  return gRealPid;
}

void APP_SetAnswerWait(int32_t waitMs) {
  // A negative wait restores the default, and 0 becomes 1: -5 gives kEditorAnswerWaitMs, 0 gives
  // 1, 250 stays 250.
  gAnswerWaitMs = waitMs < 0 ? kEditorAnswerWaitMs : std::max(waitMs, 1);
}

void MENU_SetMainThread(uint32_t threadId) { gMainThread = threadId; }

bool MENU_PostQuit() { return winsys::PostThreadMessage(gMainThread, winsys::WM_QUIT, 0, 0); }

void MENU_RequestQuit(int64_t* silent) {
  gRestart = 0;
  QuitThroughEditor(0, silent);
}

void MENU_RequestRestart(int64_t* silent) {
  gRestart = 1;
  QuitThroughEditor(1, silent);
}

bool MENU_IsQuitPending() { return gQuitPending != 0; }

bool MENU_EndPendingQuit() {
  // exchange checks and clears in one step, so of two racing callers only one posts WM_QUIT.
  if (gQuitPending.exchange(0) == 0) return false;
  MENU_PostQuit();
  return true;
}

void MENU_CheckPendingQuit(int64_t* silent) {
  if (silent != nullptr) *silent = 0;
  if (!MENU_IsQuitPending()) return;
  IpcConnection* c = nullptr;
  int64_t process = 0;
  const EditorReach found = APP_Reach(&c, &process);
  if (found == EditorReach::kAnswers) {
    IPC_Disconnect(c);
    return;
  }
  // The wait ends once the editor no longer answers, whether gone or silent; an editor still
  // answering keeps the quit pending.
  if (MENU_EndPendingQuit() && found == EditorReach::kNotAnswering && silent != nullptr)
    *silent = process;
}

bool MENU_IsRestartRequested() { return gRestart != 0; }

bool MENU_TakeRestartRequest() { return gRestart.exchange(0) != 0; }

std::string MENU_ReloaderCommandLine(const char* programFile, uint32_t processId) {
  std::string file = programFile != nullptr ? programFile : "";
  // A backslash found anywhere wins over slashes; the folder keeps its trailing separator.
  // Example: "/opt/m/host" with pid 42 gives "\"/opt/m/" + kReloaderProgramName + "\"
  // -path:\"/opt/m/host\" -pid:42 -opt:-q".
  size_t cut = file.rfind('\\');
  if (cut == std::string::npos) cut = file.rfind('/');
  std::string folder = cut == std::string::npos ? "" : file.substr(0, cut + 1);
  char tail[64];
  std::snprintf(tail, sizeof tail, "\" -pid:%lu -opt:-q", static_cast<unsigned long>(processId));
  return "\"" + folder + kReloaderProgramName + "\" -path:\"" + file + tail;
}

int32_t MENU_StartReloader() {
  char file[510];
  // A failed lookup leaves an empty path, so the reloader gets -path:"" and a bare program name.
  if (MENU_GetModuleFileName(file, sizeof file) == 0) file[0] = '\0';
  std::string line;
  // Building the string can throw bad_alloc; that is turned into kSysStartNoMemory instead of
  // leaving the function as an exception.
  try {
    line = MENU_ReloaderCommandLine(file, winsys::GetCurrentProcessId());
  } catch (...) {
    return kSysStartNoMemory;
  }
  return PROC_StartCommandLine(line.c_str(), nullptr);
}
