// For the tests that open an adapter in their own process: the host application's windows as
// the adapter finds them (a main window with a menu bar, and the document container inside
// it), and the engine stand-in pointed at a call log of the test's, read back line by line.
// Test thread only.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"

namespace adapter_host_testing {

struct HostWindows {
  winsys::Window main = 0;
  winsys::Window container = 0;
  winsys::Menu bar = 0;
};

inline winsys::LResult HostProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                winsys::LParam lp) {
  return winsys::DefWindowProc(w, msg, wp, lp);
}

// The main window "Hôte" of class className (registered on first use) with a menu bar of
// one empty popup per title, and a visible child container.
inline HostWindows MakeHostWindows(const char* className,
                                   std::initializer_list<const char*> menuTitles) {
  using namespace winsys;
  WndClass wc;
  wc.proc = HostProc;
  wc.className = className;
  RegisterClass(wc);  // refused, harmlessly, when an earlier test registered it
  HostWindows host;
  host.main = CreateWindow(0, className, "Hôte", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                           0, 0, nullptr, nullptr);
  host.bar = CreateMenu();
  for (const char* title : menuTitles) AppendMenu(host.bar, MF_POPUP, CreatePopupMenu(), title);
  SetMenu(host.main, host.bar);
  host.container = CreateWindow(0, className, "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 400, host.main,
                                0, nullptr, nullptr);
  return host;
}

// The engine stand-in reads its answers from script and logs its calls to log.
inline void PointEngineStandin(const std::filesystem::path& script,
                               const std::filesystem::path& log) {
  setenv("BREVORAN_ENGINE_SCRIPT", script.c_str(), 1);
  setenv("BREVORAN_ENGINE_LOG", log.c_str(), 1);
}
inline void ForgetEngineStandin() {
  unsetenv("BREVORAN_ENGINE_SCRIPT");
  unsetenv("BREVORAN_ENGINE_LOG");
}

// The engine stand-in's log as written, one entry per line.
inline std::vector<std::string> ReadEngineLog(const std::filesystem::path& log) {
  std::vector<std::string> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace adapter_host_testing
