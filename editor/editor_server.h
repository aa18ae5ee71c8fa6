// The editor's server "_BrevAppServer_": the messages other processes send it (getVersion,
// exit, newDocument, clipboard, realPID) and the relay that runs their window work on the UI
// thread. The handler runs on RPC threads; everything that touches windows is relayed.
#pragma once
#include <cstdint>

#include "platform/ipc/ipc_transport.h"

inline constexpr char kEditorEndpoint[] = "_BrevAppServer_";
inline constexpr char kEditorEndpointUuid[] = "DD066EBD-384F-49bb-BD38-CFD006B7B203";
inline constexpr char kRelayClass[] = "BrevUIGhostWindow";
inline constexpr uint32_t kRelayMessage = 1025;

enum ServerStartResult : int32_t { kServerStarted = 0, kServerFailed = 3 };
// Handler results.
enum ServerResult : int32_t {
  kServerOk = 0,
  kServerNoReply = 1,  // also: unknown message, relay not ready
  kServerUnknownParameter = 3,
};
enum RelayResult : int32_t { kRelayRan = 0, kRelayNotReady = -1, kRelayNoFunction = -4 };

void ED_MakeEditorEndpoint(IpcEndpoint* out);
int32_t ED_StartServer();
int32_t ED_StopServer();
int32_t ED_ServerRequest(IpcServer* server, int32_t requestSize, const void* request,
                         int32_t* replySize, void** replyBytes);
int32_t ED_HandleServerMessage(int32_t requestSize, const void* request, int32_t* replySize,
                               void** replyBytes);
int32_t ED_CreateUiRelay();
using RelayFunction = void (*)(void* argument);
int32_t ED_RunOnUiThread(RelayFunction function, void* argument);
