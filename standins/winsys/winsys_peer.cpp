// A second process for the window-system tests: shows a window of the class given, takes a
// hot key and writes what reaches it to a file, until its window is closed; on request a
// thread of it shows a window and ends.
// Usage: winsys_peer <output file> <class name> [once | input | close-exits]
// With "once" it lists the desktop files of its handle block in the folder named by
// WINSYS_PEER_DESK, then closes its window and ends normally. With "input" its window has a
// menu bar ("&Fichier": "&Ouvrir" 41, and "Tard" 42 added when the popup opens) and it writes
// the activations, keys and commands that reach it. With "close-exits" it takes no hot key and
// ends with status 42 the moment WM_CLOSE reaches it; it runs on one processor, where its other
// threads (those that serve other processes) give way to its main thread as soon as a message
// wakes it, so that the main thread ends the process before they go on.
#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_clipboard.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_shell.h"

using namespace winsys;

namespace {

FILE* g_out = nullptr;
bool g_input = false;       // "input": activations, keys and commands are written
bool g_closeExits = false;  // "close-exits": WM_CLOSE ends the process at once
Window g_next = 0;          // the next clipboard viewer

void Line(const std::string& s) {
  std::fprintf(g_out, "%s\n", s.c_str());
  std::fflush(g_out);
}

LResult PeerProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  switch (msg) {
    case WM_COPYDATA: {
      auto* cd = reinterpret_cast<const CopyData*>(lp);
      std::string bytes(static_cast<const char*>(cd->ptr), cd->size);
      Line("copydata " + std::to_string(cd->data) + " " + bytes + " from " + std::to_string(wp));
      return static_cast<LResult>(0x4242 + cd->size);
    }
    case WM_HOTKEY: Line("hotkey " + std::to_string(wp) + " " + std::to_string(lp)); return 0;
    case WM_USER + 7: Line("posted " + std::to_string(wp)); return 0;
    case WM_USER + 8: {
      // A thread shows a window of its own and ends without destroying it.
      Window shown = 0;
      std::thread([&shown] {
        shown = CreateWindow(0, "PeerWorker", "worker", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 10,
                             10, 0, 0, nullptr, nullptr);
      }).join();
      return static_cast<LResult>(shown);
    }
    case WM_USER + 9:
      // Minimised and topmost, as the other process's list tells.
      ShowWindow(w, SW_MINIMIZE);
      SetWindowPos(w, kHwndTopmost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return 1;
    // The clipboard: hold it open, let it go, put a Unicode text on it, watch it.
    case WM_USER + 10: return OpenClipboard(w) ? 1 : 0;
    case WM_USER + 11: return CloseClipboard() ? 1 : 0;
    case WM_USER + 12: {
      if (!OpenClipboard(w)) return 0;
      EmptyClipboard();
      const char16_t text[] = u"peer \u00E9\u2019\u0153 \u0436";
      GlobalBlock b = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
      std::memcpy(GlobalLock(b), text, sizeof text);
      GlobalUnlock(b);
      bool set = SetClipboardData(CF_UNICODETEXT, b) != 0;
      return CloseClipboard() && set ? 1 : 0;
    }
    case WM_USER + 13: g_next = SetClipboardViewer(w); return static_cast<LResult>(g_next);
    case WM_DRAWCLIPBOARD:
      Line("drawclipboard");
      if (g_next) SendMessage(g_next, msg, wp, lp);
      return 0;
    case WM_CHANGECBCHAIN:
      Line("changecbchain " + std::to_string(wp) + " " + std::to_string(lp));
      if (static_cast<Window>(wp) == g_next) g_next = static_cast<Window>(lp);
      else if (g_next) SendMessage(g_next, msg, wp, lp);
      return 0;
    case WM_CLOSE:
      if (g_closeExits) _exit(42);
      return DefWindowProc(w, msg, wp, lp);
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_ACTIVATE:
      if (g_input && (wp & 0xFFFF) != 0) Line("activated");
      return DefWindowProc(w, msg, wp, lp);
    case WM_KEYDOWN:
      if (g_input) Line("keydown " + std::to_string(wp));
      return 0;
    case WM_COMMAND:
      if (g_input) Line("command " + std::to_string(wp & 0xFFFF));
      return 0;
    case WM_INITMENUPOPUP:
      if (g_input && GetMenuItemCount(static_cast<Menu>(wp)) == 1) {
        AppendMenu(static_cast<Menu>(wp), MF_STRING, 42, "Tard");
      }
      return 0;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

// Every thread of this process but the calling one runs only when nothing else would.
void OtherThreadsYield() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return;
  const sched_param none{};
  while (const dirent* e = readdir(tasks)) {
    const pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
    if (tid > 0 && tid != gettid()) sched_setscheduler(tid, SCHED_IDLE, &none);
  }
  closedir(tasks);
}

// The desktop folder's files named after this process's handle block.
void ListOwnDeskFiles(Window w) {
  const char* folder = std::getenv("WINSYS_PEER_DESK");
  DIR* dir = folder != nullptr ? opendir(folder) : nullptr;
  if (dir == nullptr) return;
  const std::string prefix = "desk-" + std::to_string(w >> 16) + ".";
  while (const dirent* e = readdir(dir)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
      Line(std::string("file ") + e->d_name);
  }
  closedir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  const bool once = argc == 4 && std::strcmp(argv[3], "once") == 0;
  g_input = argc == 4 && std::strcmp(argv[3], "input") == 0;
  g_closeExits = argc == 4 && std::strcmp(argv[3], "close-exits") == 0;
  if (argc != 3 && !once && !g_input && !g_closeExits) return 2;
  if (g_closeExits) {
    // Before any other thread starts: they run on this processor too.
    cpu_set_t here;
    CPU_ZERO(&here);
    CPU_SET(sched_getcpu(), &here);
    if (sched_setaffinity(0, sizeof here, &here) != 0) return 8;
  }
  g_out = std::fopen(argv[1], "w");
  if (!g_out) return 3;
  WndClass wc;
  wc.proc = PeerProc;
  wc.className = argv[2];
  if (!RegisterClass(wc)) return 4;
  wc.className = "PeerWorker";
  if (!RegisterClass(wc)) return 4;
  Window w = CreateWindow(0, argv[2], "starting", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0,
                          nullptr, nullptr);
  if (!w) return 5;
  if (g_input) {
    Menu bar = CreateMenu();
    Menu file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 41, "&Ouvrir");
    AppendMenu(bar, MF_POPUP, file, "&Fichier");
    SetMenu(w, bar);
  }
  if (!g_closeExits && !RegisterHotKey(w, 5, MOD_CONTROL | MOD_ALT, VK_F12)) return 6;
  // The thread that serves other processes runs from the window's creation; those it starts
  // for each request are like it.
  if (g_closeExits) OtherThreadsYield();
  SetWindowText(w, "ready");
  if (once) {
    ListOwnDeskFiles(w);
    PostMessage(w, WM_CLOSE, 0, 0);
  }
  Msg m;
  int r;
  while ((r = GetMessage(&m, 0, 0, 0)) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  Line("end");
  std::fclose(g_out);
  return r == 0 ? static_cast<int>(m.wParam) : 7;
}
