// Local IPC between the suite's processes: one fixed RPC interface whose requests carry opaque
// bytes (BSER records by convention), endpoint descriptors, client connections, and the
// per-process table of named servers that receive the requests. Handlers run on RPC threads.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t kIpcEndpointVersion = 0x20000;
constexpr int32_t kIpcEndpointPerUser = 1;      // flags bit 0: the pipe lies under the user's id
constexpr int32_t kIpcServerVersion = 0x10000;  // answer of the version procedure
constexpr int32_t kIpcPositiveBase = 0x10000;   // a handler's result r > 0 arrives as base + r

// Descriptor of a server, copied by value.
struct IpcEndpoint {
  int32_t version;      // kIpcEndpointVersion; calls refuse a third byte other than 2 (-5)
  int32_t flags;        // kIpcEndpointPerUser, else the pipe lies under "all"
  char name[64];        // zero-terminated, at most 63 characters
  char objectUuid[37];  // text form
};

struct IpcServer;
// A server's request handler. Reply pointers are NULL for posted requests. A handler that
// answers stores a byte count and bytes that the process heap's free routine can release
// (free), e.g. an IpcMessage's buffer handed off; the RPC run time frees them once sent.
using IpcHandler = int32_t (*)(IpcServer* server, int32_t requestSize, const void* request,
                               int32_t* replySize, void** replyBytes);

// One entry of the process's server table; the pointer stays valid until IPC_StopServer.
struct IpcServer {
  IpcEndpoint endpoint;
  IpcHandler handler;
  int32_t userValue;  // the owner's; see IPC_Set/GetServerUserValue
};

struct IpcConnection;  // a client binding

// The reply of a synchronous call.
struct IpcReply {
  int32_t size;
  void* bytes;  // from the process heap
};

// ---- Library ----
// 0; -8 when already initialised (traced); -1 when the cleanup thread cannot start.
int32_t IPC_Init();
// Stops the cleanup thread (completions of posted calls) and marks the library closed.
void IPC_Term();

// ---- Endpoints ----
// Fills a per-user descriptor and chooses its object UUID by name. 0, or -4 for NULL
// arguments or a name of 64 bytes or more.
int32_t IPC_MakeEndpoint(const char* name, IpcEndpoint* out);
// "BrevMenuEngine" for -1, "BrevAppEngine" for other negative ids, else "BrevHost.<id>".
// buffer: 64 bytes or more. 0 (-4 for a NULL buffer).
int32_t IPC_EndpointNameForProcess(int64_t processId, char* buffer);
// The pipe name both sides use: "\pipe\" + owner + "\" + endpoint name, where owner is the
// per-user text ("U" followed by the user id) when flags has kIpcEndpointPerUser, else "all".
// 0, or -1 when the whole would be 256 characters or more.
int32_t IpcBuildPipeName(int32_t flags, const char* endpointName, std::string* out);

// Results of IPC_Connect and IPC_StartServer besides the SysError codes.
enum IpcTransportResult : int32_t {
  kIpcServerRunning = 1,  // IPC_StartServer: a server of that endpoint name runs already here
  kIpcNoServer = 2,       // IPC_Connect: nobody serves that endpoint (or it refused)
  // IPC_StartServer: another process of the session, stuck halfway through starting a server,
  // kept the registrations of the session waiting past the run time's limit; nothing changed.
  kIpcServerHeldUp = 3,
  // IPC_ConnectWithin, and IPC_Call or IPC_Post on a connection it made: a server took the
  // connection but did not answer within the bound (a process stopped or hung).
  kIpcNoAnswer = 4,
};

// ---- Client ----
// Results: 0; -4 NULL argument; -5 descriptor version; -2 out of memory; -1 the pipe name or
// binding cannot be made; 2 nobody serves that endpoint (or the server is refused).
int32_t IPC_Connect(IpcConnection** out, const IpcEndpoint* endpoint);
// IPC_Connect with a bound: the connection's probe, and each later call through it, waits at
// most timeoutMs milliseconds for the server (0: no bound, as IPC_Connect); kIpcNoAnswer when
// it did not answer in time.
// *serverProcess (optional) is set to the process that serves the pipe when one was reached
// (the peer credentials of its socket), also with kIpcNoAnswer; 0 otherwise.
int32_t IPC_ConnectWithin(IpcConnection** out, const IpcEndpoint* endpoint, int32_t timeoutMs,
                          int64_t* serverProcess);
// 0, or -1 for NULL.
int32_t IPC_Disconnect(IpcConnection* connection);
// The version the server answered when the connection was made.
int32_t IPC_ConnectionServerVersion(const IpcConnection* connection);
// Sends a request and waits. reply (optional) is set to NULL first. Results: 0 with a reply
// when the server sent bytes, 0 without one when it sent none or the transport failed;
// 0x10000 + r for a handler's result r > 0; -1 for a negative result or no such server in the
// receiving process; -4 NULL connection or request; -2 no memory for the reply record;
// kIpcNoAnswer on a connection of IPC_ConnectWithin whose server did not answer in time.
int32_t IPC_Call(IpcConnection* connection, int32_t requestSize, const void* request,
                 IpcReply** reply);
// Starts a one-way request and returns at once. 0; -4 NULL argument; -8 library not
// initialised; -2 no memory; -1 the call could not start; kIpcNoAnswer on a connection of
// IPC_ConnectWithin whose server did not let the request in within the bound.
int32_t IPC_Post(IpcConnection* connection, int32_t requestSize, const void* request);
int32_t IPC_ReplySize(const IpcReply* reply);
void* IPC_ReplyData(const IpcReply* reply);
void IPC_FreeReply(IpcReply* reply);

// ---- Servers ----
// Results: 0 and the server; -4 NULL argument; -5 descriptor version; 1 a server of that
// endpoint name runs already in this process; -2 out of memory; 3 the registrations of the
// session are held up by another process; -1 pipe or registration failed. The servers already
// running answer while it waits.
int32_t IPC_StartServer(IpcServer** out, const IpcEndpoint* endpoint, IpcHandler handler);
// Stops serving without waiting for calls in progress; the record is freed when the last of
// them has returned. NULL (or a server already stopped) is ignored.
void IPC_StopServer(IpcServer* server);
int32_t IPC_SetServerUserValue(IpcServer* server, int32_t value);
int32_t IPC_GetServerUserValue(const IpcServer* server);

// Inside a handler of the server, on the thread that runs it: the calling process's id (as
// the connection's peer credentials give it); 0 elsewhere or when unknown.
int64_t IPC_CallerProcessId(const IpcServer* server);
