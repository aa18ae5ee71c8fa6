// An older integrator for the integrator client's tests, in a process of its own: a window of
// class "ScribaneIntegrator32" that logs each WM_COPYDATA request (its value and bytes in hex)
// and each posted request, and answers request 6 with a global atom naming a module path.
// Started with "starting", it holds the start event until it is sent WM_USER + 1.
// Usage: old_integrator <log file> <module path or -> <ready|starting>
#include <cstdio>
#include <string>

#include "standins/kernel/kernel.h"
#include "standins/winsys/atom_table.h"
#include "standins/winsys/winsys.h"

using namespace winsys;

namespace {

FILE* gLog = nullptr;
std::string gModulePath;
kernel::Handle gStartEvent = 0;

constexpr uint32_t kPostMinusOne = 0x601;
constexpr uint32_t kPostValue = 0x602;
constexpr uint32_t kEndStart = WM_USER + 1;
constexpr int32_t kRequestModulePath = 6;

void Line(const std::string& s) {
  std::fprintf(gLog, "%s\n", s.c_str());
  std::fflush(gLog);
}

std::string Hex(const uint8_t* bytes, size_t n) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

LResult Proc(Window w, uint32_t msg, WParam wp, LParam lp) {
  switch (msg) {
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const CopyData*>(lp);
      const auto* bytes = static_cast<const uint8_t*>(data->ptr);
      Line("copydata " + std::to_string(data->data) + " " + Hex(bytes, data->size));
      if (data->size >= 12 && bytes[8] == kRequestModulePath && bytes[9] == 0 &&
          gModulePath != "-") {
        std::u16string name(gModulePath.begin(), gModulePath.end());  // ASCII paths
        return GlobalAddAtom(name.c_str());
      }
      return static_cast<LResult>(0x4242 + data->size);
    }
    case kPostMinusOne:
    case kPostValue:
      Line("post " + std::to_string(msg) + " " + std::to_string(wp) + " " + std::to_string(lp));
      return 0;
    case kEndStart:
      kernel::CloseHandle(gStartEvent);
      gStartEvent = 0;
      return 1;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  gLog = std::fopen(argv[1], "w");
  if (gLog == nullptr) return 3;
  gModulePath = argv[2];
  if (std::string(argv[3]) == "starting") {
    gStartEvent = kernel::CreateEvent(true, false, "Int\xC3\xA9gScribane-Evt_start");
    if (gStartEvent == 0) return 4;
  }
  WndClass wc;
  wc.proc = Proc;
  wc.className = "ScribaneIntegrator32";
  if (!RegisterClass(wc)) return 5;
  Window w = CreateWindow(0, "ScribaneIntegrator32", "starting", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                          0, 0, nullptr, nullptr);
  if (w == 0) return 6;
  SetWindowText(w, "ready");
  Msg m;
  while (GetMessage(&m, 0, 0, 0) > 0) DispatchMessage(&m);
  if (gStartEvent != 0) kernel::CloseHandle(gStartEvent);
  Line("end");
  std::fclose(gLog);
  return 0;
}
