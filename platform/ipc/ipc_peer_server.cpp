// A small server program for the two-process tests: serves the endpoints named on its
// command line ("all:<name>" for a pipe under "all" rather than the user's), prints "ready"
// once they run, and ends on a "quit" request.
//   echo      -> reply "_msgName" "echoed", "text" (the request's), "n" + 1, "pid", "callerPid",
//                "data" reversed
//   status    -> returns the request's "code", no reply
//   note      (posted) -> remembers "value"
//   lastNote  -> reply "value", the last posted value (0 before any)
//   stop      -> stops the server named "endpoint"
//   quit      -> ends the program
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interfaces/checked_mutex.h"
#include "platform/ipc/bser_message.h"
#include "platform/ipc/ipc_allocator.h"
#include "platform/ipc/ipc_transport.h"

namespace {

std::atomic<int32_t> g_lastNote{0};
brev::CheckedMutex g_lock;
brev::CheckedCondVar g_quit;  // waited on with g_lock
bool g_quitting GUARDED_BY(g_lock) = false;
std::vector<IpcServer*> g_servers GUARDED_BY(g_lock);

void Answer(IpcMessage* m, int32_t* replySize, void** replyBytes) {
  MSG_SetBufferOwned(m, 0);
  *replySize = MSG_Size(m);
  *replyBytes = MSG_Data(m);
  MSG_Free(m);
}

int32_t Handle(IpcServer* server, int32_t size, const void* request, int32_t* replySize,
               void** replyBytes) {
  IpcMessageReader* r = MSG_OpenReader(request, size, 0);
  char name[64];
  MSG_Get(r, "_msgName", BSER_STRING, name, sizeof name);
  int32_t result = 0;
  const bool posted = replySize == nullptr;
  if (posted) {
    int32_t value = 0;
    if (std::strcmp(name, "note") == 0 && MSG_Get(r, "value", BSER_INT32, &value) == 0)
      g_lastNote = value;
  } else if (std::strcmp(name, "echo") == 0) {
    char text[256];
    int32_t n = 0;
    uint8_t data[1024];
    int32_t dataSize = sizeof data;
    MSG_Get(r, "text", BSER_STRING, text, sizeof text);
    MSG_Get(r, "n", BSER_INT32, &n);
    MSG_Get(r, "data", BSER_BINARY, data, &dataSize);
    std::reverse(data, data + dataSize);
    IpcMessage* m = MSG_Create(0);
    MSG_Put(m, "_msgName", BSER_STRING, "echoed");
    MSG_Put(m, "text", BSER_STRING, text);
    MSG_Put(m, "n", BSER_INT32, n + 1);
    MSG_Put(m, "pid", BSER_INT64, static_cast<int64_t>(getpid()));
    MSG_Put(m, "callerPid", BSER_INT64, IPC_CallerProcessId(server));
    MSG_Put(m, "data", BSER_BINARY, data, dataSize);
    Answer(m, replySize, replyBytes);
  } else if (std::strcmp(name, "status") == 0) {
    MSG_Get(r, "code", BSER_INT32, &result);
  } else if (std::strcmp(name, "lastNote") == 0) {
    IpcMessage* m = MSG_Create(0);
    MSG_Put(m, "value", BSER_INT32, g_lastNote.load());
    Answer(m, replySize, replyBytes);
  } else if (std::strcmp(name, "stop") == 0) {
    char endpoint[64];
    MSG_Get(r, "endpoint", BSER_STRING, endpoint, sizeof endpoint);
    brev::CheckedLock hold(g_lock);
    for (auto it = g_servers.begin(); it != g_servers.end(); ++it) {
      if (std::strcmp((*it)->endpoint.name, endpoint) == 0) {
        IPC_StopServer(*it);
        g_servers.erase(it);
        break;
      }
    }
  } else if (std::strcmp(name, "quit") == 0) {
    brev::CheckedLock hold(g_lock);
    g_quitting = true;
    g_quit.NotifyAll();
  } else {
    result = -2;
  }
  MSG_CloseReader(r);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // Replies are released by the RPC run time with the process heap's free routine.
  const IpcAllocator heap{kIpcAllocatorVersion, std::malloc, std::realloc, std::free};
  if (IPC_SetAllocator(&heap) != 0 || IPC_Init() != 0) return 2;
  for (int i = 1; i < argc; ++i) {
    IpcEndpoint e;
    IpcServer* s = nullptr;
    const bool all = std::strncmp(argv[i], "all:", 4) == 0;
    if (IPC_MakeEndpoint(argv[i] + (all ? 4 : 0), &e) != 0) return 3;
    if (all) e.flags = 0;
    if (IPC_StartServer(&s, &e, Handle) != 0) {
      std::fprintf(stderr, "cannot serve %s\n", argv[i]);
      return 3;
    }
    brev::CheckedLock hold(g_lock);
    g_servers.push_back(s);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  {
    brev::CheckedLock hold(g_lock);
    while (!g_quitting) g_quit.Wait(g_lock);
    for (IpcServer* s : g_servers) IPC_StopServer(s);
    g_servers.clear();
  }
  IPC_Term();
  return 0;
}
