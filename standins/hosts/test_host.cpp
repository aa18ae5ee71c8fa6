// TestHost.exe: an application the suite is integrated into, as the menu host meets it. It
// serves "BrevHost.<pid>" (the engine's "HotKeysCommand" reaches it there), registers its
// process with the menu server, shows a window and takes the foreground. It unregisters and
// ends when its window is closed. Every request is appended as a line to the file given with
// --log, so that tests see what reached the host.
//   TestHost.exe [--log FILE] [--no-register] [--title TEXT]
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "standins/ipcpeer/ipc_peer.h"
#include "standins/winsys/winsys.h"

namespace {

constexpr char kMenuServer[] = "_BrevMenuServer_";
constexpr char kWindowClass[] = "BrevoranTestHost";

std::string gLogPath;
std::mutex gLogLock;

void Log(const std::string& line) {
  if (gLogPath.empty()) return;
  std::lock_guard<std::mutex> hold(gLogLock);
  if (FILE* f = std::fopen(gLogPath.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

int32_t ServeHost(const ipc_peer::Record& request, ipc_peer::Record*) {
  const std::string name = request.Name();
  if (name == "HotKeysCommand") {
    const ipc_peer::Value* v = request.Find("parameter");
    Log("HotKeysCommand parameter=" + std::to_string(v != nullptr ? v->number : 0));
    return 0;
  }
  Log("unknown " + name);
  return 1;
}

// "registerHost" / "unregisterHost" with this process's id; the menu server's result.
int32_t TellMenuHost(const char* message) {
  ipc_peer::Record request;
  request.Text("_msgName", message).Int64("fromProcess", static_cast<int64_t>(getpid()));
  ipc_peer::Record reply;
  return ipc_peer::Call(kMenuServer, request, &reply);
}

winsys::LResult HostProc(winsys::Window w, uint32_t m, winsys::WParam wp, winsys::LParam lp) {
  if (m == winsys::WM_DESTROY) {
    winsys::PostQuitMessage(0);
    return 0;
  }
  return winsys::DefWindowProc(w, m, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
  bool registering = true;
  std::string title = "Test host";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
      gLogPath = argv[++i];
    } else if (std::strcmp(argv[i], "--title") == 0 && i + 1 < argc) {
      title = argv[++i];
    } else if (std::strcmp(argv[i], "--no-register") == 0) {
      registering = false;
    } else {
      std::fprintf(stderr, "usage: %s [--log FILE] [--no-register] [--title TEXT]\n", argv[0]);
      return 2;
    }
  }
  const std::string endpoint = "BrevHost." + std::to_string(getpid());
  if (!ipc_peer::Serve(endpoint, ServeHost)) return 3;
  winsys::WndClass wc{};
  wc.proc = HostProc;
  wc.className = kWindowClass;
  winsys::RegisterClass(wc);
  winsys::Window window = winsys::CreateWindow(0, kWindowClass, title.c_str(),
                                               winsys::WS_OVERLAPPEDWINDOW | winsys::WS_VISIBLE, 20,
                                               20, 500, 400, 0, 0, nullptr, nullptr);
  if (window == 0) return 4;
  winsys::SetForegroundWindow(window);
  const int32_t registered = registering ? TellMenuHost("registerHost") : -1;
  Log("started pid=" + std::to_string(getpid()) + " registered=" + std::to_string(registered));
  winsys::Msg msg;
  while (winsys::GetMessage(&msg, 0, 0, 0) > 0) {
    winsys::TranslateMessage(&msg);
    winsys::DispatchMessage(&msg);
  }
  if (registered == 0) TellMenuHost("unregisterHost");
  ipc_peer::StopServing(endpoint);
  Log("ended");
  return 0;
}
