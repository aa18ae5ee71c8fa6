// Test helpers of the RPC stand-in: where a pipe's socket lies, for tests that check the
// folder's protection or talk to a socket directly, and what the servers of this process hold.
#pragma once
#include <cstddef>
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

}  // namespace rpc::test
