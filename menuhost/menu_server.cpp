/*
 * Runs the menu host's IPC server: each request is a message whose "_msgName" is mapped through a
 * name table to a code, handled, and answered with a reply message when the handler added anything
 * to it. The full handler serves every message; the reduced handler serves only getVersion and
 * exit, and for getVersion it passes the request on to the full one. Starting and stopping go
 * through gServerLock, which guards the server handle. Every handler call is counted, and stopping
 * waits until no call is left, handling window messages meanwhile.
 */
#include "menuhost/menu_server.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "menuhost/editor_control.h"
#include "menuhost/elevation.h"
#include "menuhost/host_registry.h"
#include "menuhost/hot_keys.h"
#include "menuhost/menu_startup.h"
#include "menuhost/program_file.h"
#include "menuhost/system_hook.h"
#include "platform/ipc/bser_message.h"
#include "platform/ipc/ipc_shared_memory.h"
#include "platform/ipc/ipc_transport.h"
#include "platform/loader/version_block.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "platform/text/text_convert.h"
#include "standins/winsys/winsys.h"

namespace {

// The longest message name read; a longer one fails the read and the request.
constexpr int32_t kNameBufferSize = 256;
constexpr int32_t kPathBufferSize = 512;

std::mutex gServerLock;  // the handle, against start and stop from the main thread
IpcServer* gServer = nullptr;
// Calls inside a handler; stopping waits until none is left.
std::atomic<int32_t> gCallsInProgress{0};

// Counts one call in progress for the lifetime of the object, on every return path; the reduced
// handler's forward to the full one counts twice while it runs.
struct CallCounter {
  CallCounter() { ++gCallsInProgress; }
  ~CallCounter() { --gCallsInProgress; }
};

// Message names and their codes; a name not listed maps to kMsgUnknown, which Handle answers with
// kServerFailed.
const struct {
  const char* name;
  int32_t code;
} kMessages[] = {
    {"getBMPath", kMsgGetBMPath},
    {"getHookPath", kMsgGetHookPath},
    {"copyWithElevation", kMsgCopyWithElevation},
    {"getVersion", kMsgGetVersion},
    {"loadBA", kMsgLoadBA},
    {"registerHost", kMsgRegisterHost},
    {"unregisterHost", kMsgUnregisterHost},
    {"getRegisteredHosts", kMsgGetRegisteredHosts},
    {"exit", kMsgExit},
    {"hotKeyChange", kMsgHotKeyChange},
    {"hotKeyRemove", kMsgHotKeyRemove},
};

int32_t GetBMPath(IpcMessage* reply) {
  char path[kPathBufferSize];
  if (MENU_GetModuleFileName(path, sizeof path) == 0) return kServerFailed;
  // The full name of the program's file, under "path".
  return MSG_Put(reply, "path", BSER_STRING, path) == 0 ? kServerOk : kServerFailed;
}

// The loaded hook library copy's path, under both keys; 1 without a loaded copy.
int32_t GetHookPath(IpcMessage* reply) {
  SysPath* copy = HOOK_LoadedCopyPath();
  if (copy == nullptr) return kServerFailed;
  char path[kPathBufferSize * 2];
  bool ok = PATH_ToUtf8(copy, path, sizeof path) == 0 && TXT_Utf8ToCp1252(path, path) == 0 &&
            std::strlen(path) < kPathBufferSize;
  PATH_Free(copy);
  if (!ok) return kServerFailed;
  return MSG_Put(reply, "path", BSER_STRING, path) == 0 &&
                 MSG_Put(reply, "getHookPath", BSER_STRING, path) == 0
             ? kServerOk
             : kServerFailed;
}

int32_t GetVersion(IpcMessage* reply) {
  int32_t version = 0;
  if (!MENU_ProgramVersion(&version)) return kServerFailed;
  return MSG_Put(reply, "version", BSER_INT32, version) == 0 ? kServerOk : kServerFailed;
}

int64_t ReadProcessId(const IpcMessageReader* reader, const char* name, bool* present) {
  int64_t id = 0;
  *present = MSG_Get(reader, name, BSER_INT64, &id) == 0;
  return id;
}

int32_t LoadBA(const IpcMessageReader* reader) {
  int32_t options = 0;
  // An absent "options" leaves 0.
  MSG_Get(reader, "options", BSER_INT32, &options);
  bool present = false;
  int64_t id = ReadProcessId(reader, "parameter", &present);
  // A missing parameter or id 0 means the editor, so an empty loadBA starts the editor.
  if (!present || id == 0) id = kEditorHostId;
  if (id == kEditorHostId)
    return APP_Start(options != 0) == kAppStarted ? kServerOk : kServerFailed;
  // The menu host's own id asks for its restart; the request succeeds without waiting for it.
  if (id == kMenuHostId) {
    MENU_RequestRestart();
    return kServerOk;
  }
  return kServerFailed;
}

int32_t RegisterHost(const IpcMessageReader* reader) {
  bool present = false;
  int64_t id = ReadProcessId(reader, "fromProcess", &present);
  if (!present) return kServerFailed;
  return HOST_Register(id) == kHostOk ? kServerOk : kServerFailed;
}

int32_t UnregisterHost(const IpcMessageReader* reader) {
  bool present = false;
  int64_t id = ReadProcessId(reader, "fromProcess", &present);
  // A request without "fromProcess" still succeeds, with nothing to unregister.
  if (!present) return kServerOk;
  HOST_Unregister(id);
  // When the editor unregisters, a pending quit that waited for it is ended.
  if (id == kEditorHostId) MENU_EndPendingQuit();
  return kServerOk;
}

int32_t GetRegisteredHosts(IpcMessage* reply) {
  std::vector<int64_t> ids;
  try {
    // Counted and filled under one hold of the registry's lock.
    ids = HOST_ListAll();
  } catch (...) {
    return kServerFailed;
  }
  std::vector<uint8_t> bytes(ids.size() * 8);
  for (size_t i = 0; i < ids.size(); ++i) {
    auto v = static_cast<uint64_t>(ids[i]);
    // Each id is written as 8 little-endian bytes, e.g. 0x0102 as 02 01 00 00 00 00 00 00.
    for (int b = 0; b < 8; ++b) bytes[i * 8 + b] = static_cast<uint8_t>(v >> (8 * b));
  }
  if (MSG_Put(reply, "hostList", BSER_BINARY, bytes.data(), static_cast<int32_t>(bytes.size())) !=
      0) {
    return kServerFailed;
  }
  // "size" holds the number of ids, not the byte count of "hostList".
  if (MSG_Put(reply, "size", BSER_INT32, static_cast<int32_t>(ids.size())) != 0) {
    return kServerFailed;
  }
  return kServerOk;
}

int32_t Exit(const IpcMessageReader* reader) {
  int32_t options = 0;
  MSG_Get(reader, "options", BSER_INT32, &options);
  // Options 0 only asks for a quit. Otherwise bit 0 and bit 1 become the two flags of the editor's
  // exit: options 3 posts (1, 1), options 2 posts (0, 1); then the quit is posted.
  if (options == 0) {
    MENU_RequestQuit();
    return kServerOk;
  }
  APP_PostExit((options & 1) != 0 ? 1 : 0, (options & 2) != 0 ? 1 : 0);
  MENU_PostQuit();
  return kServerOk;
}

// The pairs of "parameter" (8 bytes each: key word, owner value; a remainder is ignored).
int32_t ReadPairs(const IpcMessageReader* reader, std::vector<uint8_t>* bytes) {
  int32_t kind = 0, size = 0;
  // The size of "parameter" is learnt first, so the buffer can be sized to it; a missing or empty
  // parameter fails the request.
  if (MSG_GetInfo(reader, "parameter", &kind, &size) != 0 || size <= 0) return kServerFailed;
  try {
    bytes->resize(static_cast<size_t>(size));
  } catch (...) {
    return kServerFailed;
  }
  int32_t got = size;
  if (MSG_Get(reader, "parameter", BSER_BINARY, bytes->data(), &got) != 0) return kServerFailed;
  // Cut to whole 8-byte pairs, e.g. 20 bytes received leave 16, two pairs.
  bytes->resize(static_cast<size_t>(got) / 8 * 8);
  return kServerOk;
}

uint32_t Le32(const uint8_t* p) {
  // Reads 4 bytes as a little-endian unsigned value, whatever the host's byte order.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t HotKeyChange(const IpcMessageReader* reader, IpcMessage* reply) {
  std::vector<uint8_t> pairs;
  if (ReadPairs(reader, &pairs) != kServerOk) return kServerFailed;
  std::vector<uint8_t> changed;
  try {
    // Half the pair bytes gives 4 result bytes per 8-byte pair.
    changed.resize(pairs.size() / 2);
  } catch (...) {
    return kServerNoResultArray;
  }
  for (size_t i = 0; i < pairs.size() / 8; ++i) {
    uint32_t key = Le32(&pairs[i * 8]);
    auto owner = static_cast<int32_t>(Le32(&pairs[i * 8 + 4]));
    int32_t r = HK_Change(key, owner);
    // A key the hot key table does not know is added instead of changed.
    if (r == kHkUnknown) r = HK_Add(key, owner);
    // Only the first of each pair's 4 bytes is set, 1 when the change or add succeeded; the other
    // three stay zero.
    changed[i * 4] = r == kHkOk ? 1 : 0;
  }
  // A failure to add the result to the reply is not reported; the request still answers kServerOk.
  MSG_Put(reply, "hotKeyChanged", BSER_BINARY, changed.data(),
          static_cast<int32_t>(changed.size()));
  return kServerOk;
}

int32_t HotKeyRemove(const IpcMessageReader* reader) {
  std::vector<uint8_t> pairs;
  if (ReadPairs(reader, &pairs) != kServerOk) return kServerFailed;
  for (size_t i = 0; i < pairs.size() / 8; ++i) {
    // Each pair is removed; the results of the removals are ignored.
    HK_Remove(Le32(&pairs[i * 8]), static_cast<int32_t>(Le32(&pairs[i * 8 + 4])));
  }
  return kServerOk;
}

int32_t Handle(int32_t code, const IpcMessageReader* reader, IpcMessage* reply) {
  switch (code) {
    case kMsgGetBMPath: return GetBMPath(reply);
    case kMsgGetHookPath: return GetHookPath(reply);
    case kMsgGetVersion: return GetVersion(reply);
    case kMsgLoadBA: return LoadBA(reader);
    case kMsgRegisterHost: return RegisterHost(reader);
    case kMsgUnregisterHost: return UnregisterHost(reader);
    case kMsgGetRegisteredHosts: return GetRegisteredHosts(reply);
    case kMsgExit: return Exit(reader);
    case kMsgHotKeyChange: return HotKeyChange(reader, reply);
    case kMsgHotKeyRemove: return HotKeyRemove(reader);
    case kMsgCopyWithElevation: return MENU_HandleCopyWithElevation(reader, reply);
    default: return kServerFailed;
  }
}

}  // namespace

int32_t MENU_ServerMessageCode(const char* name) {
  if (name == nullptr) return kMsgUnknown;
  for (const auto& m : kMessages) {
    if (std::strcmp(name, m.name) == 0) return m.code;
  }
  return kMsgUnknown;
}

bool MENU_ProgramVersion(int32_t* version) {
  if (version == nullptr) return false;
  // A program whose folder is refused (its name would split) still says its version, read
  // from the running file itself: a later start then knows it for a failed start.
  SysPath* running = nullptr;
  const SysPath* program = MENU_ProgramPath();
  // Without a program path, the running file is used; running is only set in that case, so only
  // that path is freed below.
  if (program == nullptr) program = running = PATH_FromNative("/proc/self/exe");
  VersionInfo* info = program != nullptr ? VER_Open(program) : nullptr;
  PATH_Free(running);
  if (info == nullptr) return false;
  const void* v = VER_QueryValue(info, "Version", nullptr);
  bool ok = v != nullptr;
  // The first 4 bytes of the "Version" value are taken as the version number.
  if (ok) std::memcpy(version, v, sizeof *version);
  VER_Close(info);
  return ok;
}

int32_t MENU_HandleServerRequest(IpcServer*, int32_t requestSize, const void* request,
                                 int32_t* replySize, void** replyBytes) {
  CallCounter counting;
  IpcMessageReader* reader = MSG_OpenReader(request, requestSize, 0);
  if (reader == nullptr) return kServerFailed;
  char name[kNameBufferSize];
  if (MSG_Get(reader, "_msgName", BSER_STRING, name, kNameBufferSize) != 0) {
    MSG_CloseReader(reader);
    return kServerFailed;
  }
  int32_t code = MENU_ServerMessageCode(name);
  IpcMessage* reply = MSG_Create(0);
  if (reply == nullptr) {
    MSG_CloseReader(reader);
    return kServerFailed;
  }
  // The size of the reply before the handler runs; an unchanged size means the handler added
  // nothing to send back.
  int32_t headerOnly = MSG_Size(reply);
  int32_t result = Handle(code, reader, reply);
  if (result != kServerOk || replySize == nullptr || replyBytes == nullptr ||
      MSG_Size(reply) == headerOnly) {
    // No reply is handed out: the message keeps its buffer and frees it with itself.
    MSG_SetBufferOwned(reply, 1);
  } else {
    *replySize = MSG_Size(reply);
    *replyBytes = MSG_Data(reply);
    // The reply's bytes are handed to the caller, and the message is told that it no longer owns
    // them before it is freed.
    MSG_SetBufferOwned(reply, 0);
  }
  MSG_Free(reply);
  MSG_CloseReader(reader);
  return result;
}

int32_t MENU_HandleServerRequestReduced(IpcServer* server, int32_t requestSize, const void* request,
                                        int32_t* replySize, void** replyBytes) {
  CallCounter counting;
  IpcMessageReader* reader = MSG_OpenReader(request, requestSize, 0);
  // Requests the reduced handler does not serve, unreadable ones included, answer kServerNotServed
  // instead of kServerFailed.
  if (reader == nullptr) return kServerNotServed;
  char name[kNameBufferSize];
  int32_t r = MSG_Get(reader, "_msgName", BSER_STRING, name, kNameBufferSize);
  // The reader is closed at once, because getVersion is read again by the full handler.
  MSG_CloseReader(reader);
  if (r != 0) return kServerNotServed;
  int32_t code = MENU_ServerMessageCode(name);
  if (code != kMsgGetVersion && code != kMsgExit) return kServerNotServed;
  // A failed start has no editor of its own (its clean-up asked the editor to exit, and an
  // editor started since is the user's): "exit" ends it without asking one.
  if (code == kMsgExit) {
    MENU_PostQuit();
    return kServerOk;
  }
  // Only getVersion reaches this; the request is handled again from its raw bytes.
  return MENU_HandleServerRequest(server, requestSize, request, replySize, replyBytes);
}

int32_t MENU_StartServer(int32_t mode) {
  std::lock_guard<std::mutex> hold(gServerLock);
  // A running server is left as it is and counts as a successful start; mode is then not looked
  // at.
  if (gServer != nullptr) return 0;
  IpcEndpoint endpoint;
  if (IPC_MakeEndpoint(kMenuServerName, &endpoint) != 0) return kServerStartFailed;
  IpcServer* server = nullptr;
  IpcHandler handler =
      mode == kServerFull ? MENU_HandleServerRequest : MENU_HandleServerRequestReduced;
  const int32_t r = IPC_StartServer(&server, &endpoint, handler);
  // This code is stored as a start problem with the session folder, then fails the start like any
  // other error.
  if (r == kIpcServerHeldUp) {
    // Another process of the user is stuck halfway through starting a server of the session.
    char folder[1024] = "";
    IPC_SessionFolder(folder, sizeof folder);
    MENU_SetStartProblem(kStartServerFailed, kStartObjectServerFolder, folder,
                         kStrDefectRegistrationsHeldUp);
  }
  if (r != 0) return kServerStartFailed;
  // The handle is set only after a successful start, so MENU_ServerRunning never reports a server
  // that failed to start.
  gServer = server;
  return 0;
}

void MENU_StopServer() {
  {
    std::lock_guard<std::mutex> hold(gServerLock);
    if (gServer == nullptr) return;
    // The handle is cleared under the lock, so no second stop and no start can use it; the wait
    // below runs after the lock is released.
    IPC_StopServer(gServer);
    gServer = nullptr;
  }
  // The run time does not wait for calls in progress; what they use (host registry, hook,
  // engine) is freed right after this. A handler may be waiting on a window of this thread,
  // so what is sent to it is handled while waiting.
  while (gCallsInProgress.load() > 0) {
    winsys::Msg m;
    // Messages sent to this thread are taken while waiting; the 1 ms sleep paces the loop until
    // the last counted call has returned.
    winsys::PeekMessage(&m, 0, 0, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool MENU_ServerRunning() {
  // Read under gServerLock, so it agrees with a start or stop that is running at the same time.
  std::lock_guard<std::mutex> hold(gServerLock);
  return gServer != nullptr;
}
