// The menu host's RPC server "_BrevMenuServer_": other processes ask for paths and the
// version, register host processes, list them, and make the menu host start the editor,
// quit or restart. Full mode after a successful start; reduced mode ("getVersion", and "exit",
// which there ends the program without asking any editor to exit) after a start that failed
// once it had found no other instance. Handlers run on the RPC run time's threads; start and
// stop run on the main thread.
#pragma once
#include <cstdint>

struct IpcServer;

inline constexpr const char kMenuServerName[] = "_BrevMenuServer_";

enum MenuServerMode : int32_t { kServerFull = 0, kServerReduced = 1 };

enum MenuServerMessage : int32_t {
  kMsgUnknown = 0,
  kMsgGetBMPath = 1,
  kMsgGetHookPath = 2,
  kMsgGetVersion = 3,
  kMsgLoadBA = 4,
  kMsgRegisterHost = 5,
  kMsgUnregisterHost = 6,
  kMsgGetRegisteredHosts = 7,
  kMsgCopyWithElevation = 8,
  kMsgExit = 9,
  kMsgHotKeyChange = 10,
  kMsgHotKeyRemove = 11,
};

// Handler results (a positive r reaches the caller of IPC_Call as 0x10000 + r).
enum MenuServerResult : int32_t {
  kServerOk = 0,
  kServerFailed = 1,
  kServerNoResultArray = 2,
  kServerNotServed = 10,  // reduced mode
};

inline constexpr int32_t kServerStartFailed = 11;

int32_t MENU_StartServer(int32_t mode);
// Stops serving and returns once the calls in progress have ended; meanwhile the calling
// thread goes on handling what is sent to its windows (a handler may be waiting on it).
void MENU_StopServer();
bool MENU_ServerRunning();
int32_t MENU_ServerMessageCode(const char* name);
int32_t MENU_HandleServerRequest(IpcServer* server, int32_t requestSize, const void* request,
                                 int32_t* replySize, void** replyBytes);
int32_t MENU_HandleServerRequestReduced(IpcServer* server, int32_t requestSize, const void* request,
                                        int32_t* replySize, void** replyBytes);
// The program's version value as "getVersion" answers it; 0 when it cannot be read.
bool MENU_ProgramVersion(int32_t* version);
