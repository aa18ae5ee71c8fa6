// Stand-in for the stand-alone editor BrevoranApp.exe, as the menu host meets it, for the
// menu host's tests. One instance per user; serves "_BrevAppServer_" (getVersion, exit,
// newDocument, clipboard, realPID) and "BrevAppEngine" (the engine's "HotKeysCommand"); a new
// document is a visible window on the main thread. Every request is appended as one line to
// the file named by BREVORAN_EDITOR_LOG, so that tests see what reached the editor.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "standins/ipcpeer/ipc_peer.h"
#include "standins/winsys/winsys.h"

namespace {

constexpr char kServer[] = "_BrevAppServer_";
constexpr char kEngine[] = "BrevAppEngine";
constexpr char kLogVariable[] = "BREVORAN_EDITOR_LOG";
constexpr char kDocumentClass[] = "BrevoranAppDocument";
constexpr int32_t kVersion = 0x00090001;  // 9.1
constexpr int32_t kNotServed = 3;
constexpr uint32_t kOpenDocument = winsys::WM_USER + 1;

std::atomic<uint32_t> gMainThread{0};
std::mutex gLogLock;

void Log(const std::string& line) {
  const char* path = std::getenv(kLogVariable);
  if (path == nullptr || path[0] == '\0') return;
  std::lock_guard<std::mutex> hold(gLogLock);
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

int64_t Number(const ipc_peer::Record& r, const char* name) {
  const ipc_peer::Value* v = r.Find(name);
  return v != nullptr ? v->number : 0;
}

int32_t ServeEditor(const ipc_peer::Record& request, ipc_peer::Record* reply) {
  const std::string name = request.Name();
  if (name == "getVersion") {
    Log("getVersion");
    reply->Int32("version", kVersion);
    return 0;
  }
  if (name == "exit") {
    Log("exit options=" + std::to_string(Number(request, "options")));
    winsys::PostThreadMessage(gMainThread, winsys::WM_QUIT, 0, 0);
    return 0;
  }
  if (name == "newDocument") {
    int64_t options = Number(request, "options");
    Log("newDocument options=" + std::to_string(options));
    winsys::PostThreadMessage(gMainThread, kOpenDocument, static_cast<winsys::WParam>(options), 0);
    return 0;
  }
  if (name == "clipboard") {
    int64_t parameter = Number(request, "parameter");
    Log("clipboard parameter=" + std::to_string(parameter) +
        " command=" + std::to_string(Number(request, "command")));
    if (parameter == 1) return 0;
    if (parameter == 10) {
      reply->Text("message", "Analyse du presse-papiers");
      return 0;
    }
    return parameter == 5 ? 0 : kNotServed;
  }
  if (name == "realPID") {
    Log("realPID");
    reply->Int64("pid", static_cast<int64_t>(getpid()));
    return 0;
  }
  Log("unknown " + name);
  return 1;
}

int32_t ServeEngine(const ipc_peer::Record& request, ipc_peer::Record*) {
  const std::string name = request.Name();
  if (name == "HotKeysCommand") {
    Log("HotKeysCommand parameter=" + std::to_string(Number(request, "parameter")));
    return 0;
  }
  Log("engine unknown " + name);
  return 1;
}

winsys::LResult DocumentProc(winsys::Window w, uint32_t m, winsys::WParam wp, winsys::LParam lp) {
  return winsys::DefWindowProc(w, m, wp, lp);
}

}  // namespace

int main() {
  if (ipc_peer::Answers(kServer)) return 0;  // one instance per user
  gMainThread = winsys::GetCurrentThreadId();
  winsys::WndClass wc{};
  wc.proc = DocumentProc;
  wc.className = kDocumentClass;
  winsys::RegisterClass(wc);
  if (!ipc_peer::Serve(kServer, ServeEditor)) return 3;
  ipc_peer::Serve(kEngine, ServeEngine);
  Log("started pid=" + std::to_string(getpid()));
  int documents = 0;
  winsys::Msg msg;
  while (winsys::GetMessage(&msg, 0, 0, 0) > 0) {
    if (msg.window == 0 && msg.message == kOpenDocument) {
      std::string title =
          msg.wParam == 0 ? "Document " + std::to_string(++documents) : "Ouvrir un document";
      winsys::Window w = winsys::CreateWindow(0, kDocumentClass, title.c_str(),
                                              winsys::WS_OVERLAPPEDWINDOW | winsys::WS_VISIBLE, 10,
                                              10, 400, 300, 0, 0, nullptr, nullptr);
      // A document asked for comes to the front, as the user expects.
      if (w != 0) winsys::SetForegroundWindow(w);
      Log("window \"" + title + "\" " + (w != 0 ? "shown" : "failed"));
      continue;
    }
    winsys::TranslateMessage(&msg);
    winsys::DispatchMessage(&msg);
  }
  ipc_peer::StopServing(kEngine);
  ipc_peer::StopServing(kServer);
  Log("ended");
  return 0;
}
