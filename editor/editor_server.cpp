// The editor's server and UI relay (see editor_server.h).
#include "editor/editor_server.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "editor/document_dialogs.h"
#include "editor/document_files.h"
#include "editor/document_window.h"
#include "editor/editor_app.h"
#include "platform/ipc/bser_message.h"
#include "standins/richedit/richedit.h"
#include "standins/winsys/winsys.h"

using namespace winsys;

namespace {

// "fromProcess" of the editor's own requests: the pair (-2, -1), low word first.
constexpr int64_t kFromSelf = static_cast<int64_t>((uint64_t{0xFFFFFFFFu} << 32) | 0xFFFFFFFEu);
// Size of the buffer that receives "_msgName"; it is zero-filled before each read, so a request
// without a name matches none of the known names.
constexpr int32_t kNameLimit = 256;

// Serializes only the start and stop of the server, so that two starts cannot both create one.
std::mutex g_mu;
IpcServer* g_server = nullptr;
// Set once: after a failure (2), ED_CreateUiRelay returns -1 on every later call without trying
// again.
std::atomic<int> g_relayState{0};  // 0 not made, 1 ready, 2 failed
Window g_relay = 0;

// A kRelayMessage carries the function in wParam and its argument in lParam, and runs it on the
// thread that owns the relay window; a null function is skipped, and 0 is returned either way.
LResult RelayProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == kRelayMessage) {
    auto fn = reinterpret_cast<RelayFunction>(wp);
    if (fn) fn(reinterpret_cast<void*>(lp));
    return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

// Checked on the RPC thread before anything is relayed, so an unknown name never reaches the UI
// thread; these are the names ED_HandleServerMessage dispatches.
bool Known(const char* name) {
  for (const char* n : {"getVersion", "exit", "newDocument", "clipboard", "realPID"})
    if (std::strcmp(n, name) == 0) return true;
  return false;
}

// Lives on the stack of ED_ServerRequest; this is valid because the relay call there blocks until
// RunJob has written result, which starts as kServerNoReply.
struct Job {
  int32_t size;
  const void* request;
  int32_t* replySize;
  void** replyBytes;
  int32_t result;
};

void RunJob(void* p) {
  auto* j = static_cast<Job*>(p);
  j->result = ED_HandleServerMessage(j->size, j->request, j->replySize, j->replyBytes);
}

}  // namespace

// The endpoint's object id is filled with one memcpy of the whole constant, so their sizes must
// match.
static_assert(sizeof kEditorEndpointUuid == sizeof(IpcEndpoint::objectUuid));

void ED_MakeEditorEndpoint(IpcEndpoint* out) {
  // Zeroing first keeps name NUL-terminated, since strncpy copies at most size - 1 bytes.
  std::memset(out, 0, sizeof *out);
  out->version = kIpcEndpointVersion;
  out->flags = kIpcEndpointPerUser;
  std::strncpy(out->name, kEditorEndpoint, sizeof out->name - 1);
  std::memcpy(out->objectUuid, kEditorEndpointUuid, sizeof kEditorEndpointUuid);
}

int32_t ED_CreateUiRelay() {
  // Only the first call does any work; later calls report the state it left.
  if (g_relayState.load() != 0) return g_relayState.load() == 1 ? 0 : -1;
  WndClass wc;
  wc.proc = RelayProc;
  wc.className = kRelayClass;
  bool registered = RegisterClass(wc) != 0;
  Window w = 0;
  // A failed RegisterClass is taken to mean the class already exists; the callback returns 0 to
  // stop at the first window of the class owned by this process.
  if (!registered) {
    // The class exists: use this process's window of it.
    struct Find {
      Window found;
    } f{0};
    EnumWindows(
        [](Window cand, LParam p) -> int {
          uint32_t pid = 0;
          GetWindowThreadProcessId(cand, &pid);
          if (pid != GetCurrentProcessId() || ClassNameOf(cand) != kRelayClass) return 1;
          reinterpret_cast<Find*>(p)->found = cand;
          return 0;
        },
        reinterpret_cast<LParam>(&f));
    w = f.found;
  } else {
    w = CreateWindow(0, kRelayClass, kRelayClass, WS_POPUP, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
  }
  if (w == 0) {
    // Only a class this call registered is removed.
    if (registered) UnregisterClass(kRelayClass, nullptr);
    g_relayState = 2;
    return -1;
  }
  g_relay = w;
  g_relayState = 1;
  return 0;
}

int32_t ED_RunOnUiThread(RelayFunction function, void* argument) {
  if (function == nullptr) return kRelayNoFunction;
  if (g_relayState.load() != 1) return kRelayNotReady;
  LResult r = 0;
  // Blocks until the UI thread has handled the message or the 0xFFFFFFFF bound runs out; a failed
  // send is reported as not ready.
  if (!SendMessageTimeout(g_relay, kRelayMessage, reinterpret_cast<WParam>(function),
                          reinterpret_cast<LParam>(argument), 0xFFFFFFFFu, &r))
    return kRelayNotReady;
  return static_cast<int32_t>(r);
}

int32_t ED_StartServer() {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_server) return kServerStarted;
  // The relay is made before the server starts, because ED_ServerRequest hands requests to it.
  if (ED_CreateUiRelay() != 0) return kServerFailed;
  IpcEndpoint e;
  ED_MakeEditorEndpoint(&e);
  IpcServer* s = nullptr;
  if (IPC_StartServer(&s, &e, ED_ServerRequest) != 0) return kServerFailed;
  g_server = s;
  return kServerStarted;
}

int32_t ED_StopServer() {
  std::lock_guard<std::mutex> lk(g_mu);
  if (!g_server) return 0;
  IPC_StopServer(g_server);
  g_server = nullptr;
  return 0;
}

// Filters by name, then runs the request either directly or through the relay on the UI thread,
// returning the handler's result or kServerNoReply.
int32_t ED_ServerRequest(IpcServer* server, int32_t requestSize, const void* request,
                         int32_t* replySize, void** replyBytes) {
  IpcMessageReader* r = MSG_OpenReader(request, requestSize, 0);
  if (r == nullptr) return kServerNoReply;
  char name[kNameLimit] = {};
  MSG_Get(r, "_msgName", BSER_STRING, name, sizeof name);
  if (!Known(name)) {
    MSG_CloseReader(r);
    return kServerNoReply;
  }
  int64_t from = 0;
  bool hasFrom = MSG_Get(r, "fromProcess", BSER_INT64, &from) == 0;
  MSG_CloseReader(r);
  // Only the editor itself may have its request run here, on the RPC thread.
  if (hasFrom && from == kFromSelf && IPC_CallerProcessId(server) == static_cast<int64_t>(getpid()))
    return ED_HandleServerMessage(requestSize, request, replySize, replyBytes);
  Job job{requestSize, request, replySize, replyBytes, kServerNoReply};
  if (ED_RunOnUiThread(RunJob, &job) != kRelayRan) return kServerNoReply;
  return job.result;
}

namespace {

// Owns the reply message; once its buffer is handed to the RPC run time, the destructor frees the
// message but not the bytes sent.
struct Reply {
  IpcMessage* m = MSG_Create(0);
  bool added = false;
  ~Reply() { MSG_Free(m); }
};

// Parameter 1 starts a clipboard check with a non-zero command, 5 copies a modified engine
// editor's text back, 10 returns the copy-back string; any other value is refused.
int32_t Clipboard(IpcMessageReader* r, Reply* reply) {
  int32_t parameter = 0;
  MSG_Get(r, "parameter", BSER_INT32, &parameter);
  switch (parameter) {
    case 1: {
      int32_t command = 0;
      MSG_Get(r, "command", BSER_INT32, &command);
      if (command != 0) ED_CheckClipboard(command);
      return kServerOk;
    }
    case 5: {
      int32_t window = 0;
      MSG_Get(r, "window", BSER_INT32, &window);
      // The engine editor holds the corrected text (after the editors swapped, the hidden one
      // holds the old text): it is the one copied back.
      AppDocument* d = window != 0 ? ED_Document(static_cast<Window>(window)) : nullptr;
      if (d && SendMessage(d->engineEditor, richedit::EM_GETMODIFY, 0, 0) != 0)
        ED_CopyEditorText(static_cast<Window>(window), 0x80);
      return kServerOk;
    }
    case 10: {
      std::string text = ED_LoadString(kStrCopyBack);
      if (text.empty()) return kServerNoReply;
      if (MSG_Put(reply->m, "message", BSER_STRING, text.c_str()) == 0) reply->added = true;
      return kServerOk;
    }
    default: return kServerUnknownParameter;
  }
}

int32_t Exit(IpcMessageReader* r) {
  int32_t options = 0;
  MSG_Get(r, "options", BSER_INT32, &options);
  // options 1 maps to 2, 2 to 1 and anything else to 0.
  int32_t message = options == 1 ? 2 : options == 2 ? 1 : 0;
  // When closing does not end with 1 (for example a save that failed), the editor neither replies
  // nor quits, and keeps running.
  if (ED_CloseAllDocuments(message, 2) != 1) return kServerNoReply;
  ED_RequestQuit();
  return kServerOk;
}

int32_t NewDocument(IpcMessageReader* r) {
  int32_t options = 0;
  MSG_Get(r, "options", BSER_INT32, &options);
  Window w = 0;
  // options 0 opens an empty document; otherwise the open dialog is shown, and cancelling it (an
  // empty path) still succeeds.
  if (options == 0) {
    ED_OpenDocumentWindow("", kOpenShow | kOpenActivate, &w);
    return kServerOk;
  }
  std::string path = ED_AskOpenFile();
  if (path.empty()) return kServerOk;
  int32_t opened = ED_OpenDocumentWindow(path, kOpenShow | kOpenActivate, &w);
  // A file already open brings its window forward; any other failure shows the cannot-open
  // message, truncated to 2047 bytes.
  if (opened == kOpenAlready) {
    ED_ShowDocumentWindow(w);
  } else if (opened != kOpenDone) {
    char text[2048];
    std::snprintf(text, sizeof text, ED_LoadString(kStrCannotOpen).c_str(),
                  ED_TitleForPath(path).c_str());
    ED_ErrorBox(text);
  }
  return kServerOk;
}

}  // namespace

int32_t ED_HandleServerMessage(int32_t requestSize, const void* request, int32_t* replySize,
                               void** replyBytes) {
  IpcMessageReader* r = MSG_OpenReader(request, requestSize, 0);
  if (r == nullptr) return kServerNoReply;
  char name[kNameLimit] = {};
  MSG_Get(r, "_msgName", BSER_STRING, name, sizeof name);
  Reply reply;
  int32_t result = kServerNoReply;
  if (std::strcmp(name, "getVersion") == 0) {
    if (reply.m &&
        MSG_Put(reply.m, "version", BSER_INT32, static_cast<int32_t>(ED_GetVersion())) == 0) {
      reply.added = true;
      result = kServerOk;
    }
  } else if (std::strcmp(name, "realPID") == 0) {
    if (reply.m && MSG_Put(reply.m, "pid", BSER_INT64, static_cast<int64_t>(getpid())) == 0) {
      reply.added = true;
      result = kServerOk;
    }
  } else if (std::strcmp(name, "exit") == 0) {
    result = Exit(r);
  } else if (std::strcmp(name, "newDocument") == 0) {
    result = NewDocument(r);
  } else if (std::strcmp(name, "clipboard") == 0) {
    result = reply.m ? Clipboard(r, &reply) : kServerNoReply;
  }
  MSG_CloseReader(r);
  // The reply is handed over only on success, with something added, and when the caller gave both
  // out-pointers.
  if (result == kServerOk && reply.added && replySize != nullptr && replyBytes != nullptr) {
    // The RPC run time frees the bytes after sending, with the allocator installed at start.
    MSG_SetBufferOwned(reply.m, 0);
    *replySize = MSG_Size(reply.m);
    *replyBytes = MSG_Data(reply.m);
  }
  return result;
}
