// Test helpers of the RPC stand-in: where a pipe's socket lies, for tests that check the
// folder's protection or talk to a socket directly, and what the servers of this process hold.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "standins/standin_export.h"

namespace rpc::test {

// The per-user socket folder for the current environment (in the session's private folder).
STANDIN_API std::string SocketFolder();
// The socket file that serves a pipe name.
STANDIN_API std::string SocketPathForPipe(const char* pipeName);
// Bytes a client sends first on a new connection to that pipe.
STANDIN_API std::string HelloFor(const char* pipeName);
// Bytes that the servers of this process hold for requests, being read or kept for the next.
STANDIN_API size_t RequestBytesHeld();
// Pipe registrations of this process that wait for their turn on the socket folder now.
STANDIN_API int RegistrationsWaitingForTurn();
// The limits (milliseconds) that a wait for the turn starting now, and a pipe registered now,
// would take from the environment (BREVORAN_RPC_TURN_MS, BREVORAN_RPC_REQUEST_MS).
STANDIN_API int64_t TurnLimitMs();
STANDIN_API int64_t RequestLimitMs();
// A child process that takes the session's registration turn and is stopped there (SIGSTOP),
// as a process stuck halfway through registering a pipe: its id once it is stopped, or -1.
// The caller ends it (SIGKILL and waitpid), which gives the turn back.
STANDIN_API pid_t StopAProcessInItsTurn();

}  // namespace rpc::test
