// Local RPC run time: one process-wide instance (this shared library) per process, in place of
// the system's RPC over named pipes. A pipe name is a listening Unix stream socket in a per-user
// folder of mode 0700 ("brevoran-rpc" in the session's private folder, interfaces/
// session_folder.h); both
// sides check the peer's user id and refuse any other user. A call names an interface, an
// object UUID and a procedure number: the server maps the object to its type and the type to
// the interface's routine table. Callers marshal their own arguments (small argument bytes)
// and may add one body of bytes that is sent and received without extra copies.
// A failed call (no listener, refused peer, broken connection, fault) is a non-zero Status:
// what the system calls an exception.
#pragma once
#include <cstddef>
#include <cstdint>

#include "standins/standin_export.h"

namespace rpc {

enum Status : int32_t {
  kOk = 0,
  kInvalidArgument = 1,
  kOutOfMemory = 2,
  kNameTooLong = 3,        // pipe name of 256 characters or more, or a socket path too long
  kServerUnavailable = 4,  // nobody listens on that pipe
  kAccessDenied = 5,       // the folder or the peer belongs to another user
  kAddressInUse = 6,       // another process serves that pipe
  kUnknownInterface = 7,   // no interface registered for the call's object and version
  kProcedureOutOfRange = 8,
  kCallFailed = 9,          // the connection broke during the call
  kProtocolError = 10,      // malformed bytes from the peer
  kAlreadyRegistered = 11,  // the type has another routine table for that interface
  kNotRegistered = 12,
  kCallPending = 13,   // an asynchronous call has not completed yet
  kServerFault = 14,   // the routine reported a failure
  kSystemError = 15,   // a socket, folder or thread could not be made
  kCallTimedOut = 16,  // no answer within the binding's time-out (BindingSetTimeout)
  // RegisterPipe: another process of the session kept its registration turn past the limit
  // (stopped or hung halfway through its start); nothing was made.
  kTurnHeldUp = 17,
};

// A short English text for a status, for traces.
STANDIN_API const char* StatusText(Status status);

struct Uuid {
  uint8_t bytes[16];
};
// Parses "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (hex digits of either case).
STANDIN_API Status UuidFromString(const char* text, Uuid* out);

struct InterfaceId {
  Uuid uuid;
  uint16_t major;
  uint16_t minor;
};

struct Blob {
  const void* data;
  size_t size;
};

// Memory of the process heap: bodies received by a client are allocated with MemAllocate,
// and a server routine's reply body is released with MemFree once sent.
STANDIN_API void* MemAllocate(size_t size);
STANDIN_API void MemFree(void* block);

// ---- Server ----

constexpr size_t kMaxOutArgs = 64;

// The most one call carries, argument and body bytes together: 4 MiB. A client refuses a
// larger call (kInvalidArgument) and a server closes a connection whose request announces
// more, before reading or allocating any of it. The suite's requests are far smaller: paths
// under 512 bytes, host ids and options of 8 bytes, hot-key lists of 8 bytes a pair (at most
// 4096 distinct key words: 32 KiB), and the longest, the list of file names that an elevated
// copy deletes (names under 260 bytes: 4 MiB holds 16,000 of them). Bounding it keeps what a
// pipe's ten workers can be made to hold to 40 MiB.
constexpr size_t kMaxCallBytes = size_t{4} << 20;

struct CallIn {
  const Uuid* object;
  uint32_t procedure;
  bool asynchronous;
  const uint8_t* args;
  size_t argsSize;
  const uint8_t* body;  // valid while the routine runs
  size_t bodySize;
  uint32_t callerPid = 0;  // the calling process, from the connection's peer credentials
};

struct CallOut {
  uint8_t args[kMaxOutArgs];
  size_t argsSize;
  void* body;  // from MemAllocate (or NULL); the run time frees it after sending
  size_t bodySize;
};

// A routine returns kOk, or a status that reaches the client as a fault.
using Routine = Status (*)(const CallIn& in, CallOut* out);

// Starts listening on a pipe; at most maxConcurrentCalls calls of this pipe run at once,
// further calls wait for a slot. A pipe never has more than maxConcurrentCalls + 1 threads,
// whatever its clients do: a connection that sends no hello within a few seconds is closed,
// and past 256 open connections the one idle the longest makes room (when all are busy, new
// ones wait in the listen queue). A request must come whole within 10 seconds of its first
// byte, and its reply be taken within 10 seconds, or the connection is closed, so that a
// client that trickles its bytes cannot keep a worker; the environment variable
// BREVORAN_RPC_REQUEST_MS, read when a pipe is registered, changes that limit (milliseconds).
// The routine itself may take as long as it needs. Registering a pipe this process already
// listens on succeeds. The pipe stays until the process ends.
// The registrations of a session take turns (each briefly, while its socket is made). The
// registrations of a process share one wait for the turn: once one finds it taken, the turn
// must come within 5 seconds (BREVORAN_RPC_TURN_MS, read when that wait starts, changes the
// limit), for it and for every later one, until one is given the turn; past that, each gives
// kTurnHeldUp (at once, when it comes later; one that comes more than a limit after the wait
// ran out starts a new one). So a start that registers several pipes waits for a stuck process
// once. Calls of the pipes already served are answered meanwhile.
// Both variables hold a positive decimal number of milliseconds, at most one hour (a larger one
// is cut to that); anything else leaves the default. What is cut or refused is said once on the
// debug trace (standins/debugout).
STANDIN_API Status RegisterPipe(const char* pipeName, unsigned maxConcurrentCalls);
// Maps an object UUID to the type its calls are dispatched by.
STANDIN_API Status SetObjectType(const Uuid& object, const Uuid& type);
// Serves an interface for objects of a type with a table of routines (index = procedure).
// Registering the same table again counts one more registration; another table for the same
// interface and type gives kAlreadyRegistered.
STANDIN_API Status RegisterInterface(const InterfaceId& iface, const Uuid& type,
                                     const Routine* routines, uint32_t routineCount);
// Drops one registration; calls in progress are not waited for. New calls for the type fail
// with kUnknownInterface once the last registration is gone.
STANDIN_API Status UnregisterInterface(const InterfaceId& iface, const Uuid& type);

// ---- Client ----

struct Binding;

// A binding to an object behind a pipe of this machine. Nothing is connected yet.
STANDIN_API Status BindingCreate(const char* pipeName, const Uuid& object, Binding** out);
// Frees a binding and closes its idle connections; NULL allowed.
STANDIN_API void BindingFree(Binding* binding);
// Limits each later synchronous call of the binding, from connecting to the last byte of the
// reply, to this many milliseconds; past it the call gives kCallTimedOut and its connection
// is closed (the routine may still run on the server). The start of an asynchronous call
// (connecting and sending) has the same bound. 0, the default, waits for as long as the
// routine takes.
STANDIN_API Status BindingSetTimeout(Binding* binding, unsigned milliseconds);
// The process serving the pipe of the binding's latest connection (the peer credentials of its
// socket, once found to be the user's), also when that connection's call failed or timed out
// after the connect: what names a server that does not answer. 0 before any.
STANDIN_API uint32_t BindingServerProcess(const Binding* binding);

struct CallReply {
  uint8_t args[kMaxOutArgs];
  size_t argsSize;
  void* body;  // from MemAllocate, NULL when empty; owned by the caller
  size_t bodySize;
};

// A synchronous call: sends, waits for the routine's answer. Connections of a binding are
// kept and reused; several threads may call through one binding at once.
STANDIN_API Status Call(Binding* binding, const InterfaceId& iface, uint32_t procedure, Blob args,
                        Blob body, CallReply* reply);

enum class AsyncEvent { kCallComplete };
struct AsyncCall;
using AsyncNotify = void (*)(AsyncCall* call, AsyncEvent event);

// The caller's state of one asynchronous call. The notify routine runs on a thread of the
// run time when the server has finished the call (or the call broke).
struct AsyncCall {
  AsyncNotify notify;
  void* userData;
  void* runtime;  // the run time's own part, from AsyncStart to AsyncCompleteCall
};

STANDIN_API Status AsyncInitialize(AsyncCall* call, AsyncNotify notify, void* userData);
// Sends the call and returns at once; the call does not depend on the binding afterwards. A
// server that does not let the call in within the binding's time-out (a process stopped or hung
// while it holds the pipe) gives kCallTimedOut; without a time-out that is waited for.
STANDIN_API Status AsyncStart(AsyncCall* call, Binding* binding, const InterfaceId& iface,
                              uint32_t procedure, Blob args, Blob body);
// After the notification: the call's outcome (kOk or why it failed), its reply when wanted
// (else the reply body is released), and the run time's part released. kCallPending before.
STANDIN_API Status AsyncCompleteCall(AsyncCall* call, CallReply* reply);

}  // namespace rpc
