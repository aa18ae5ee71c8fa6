// The per-user desktop registry: what other processes of the same user need to reach this
// process's windows. A folder of mode 0700 beside the RPC folder holds a handle-block
// counter, per process a list of its top-level windows and a listening socket, the
// foreground record and the hot-key registrations. Peers are checked to be the same user.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "standins/winsys/winsys_test.h"
#include "standins/winsys/winsys_types.h"

namespace winsys::desktop {

struct TopEntry {
  Window window = 0;
  uint32_t thread = 0;
  uint32_t pid = 0;
  bool visible = false;
  std::string className;
  std::string title;
  bool minimised = false;
  bool topmost = false;
};

// The high 16 bits of every window handle of this process (never 0); the first call
// reserves a block on the desktop, and once handles are out the block never changes. The
// desktop, once reached, is kept; a call that cannot reach it (its lock held past the bound)
// fails as its API does, and the next one tries again.
uint32_t HandleBlock();
bool IsOwnHandle(Window w);
// Rewrites this process's list of top-level windows.
void Publish(const std::vector<TopEntry>& windows);
// Top-level windows of other live processes of the user.
std::vector<TopEntry> ForeignWindows();
bool ForeignWindow(Window w, TopEntry* out);
bool PostForeign(Window w, uint32_t msg, WParam wp, LParam lp);
// Sends and waits for the answer; WM_COPYDATA carries a copy of its data.
bool SendForeign(Window w, uint32_t msg, WParam wp, LParam lp, LResult* result);
// The user's foreground window (any process), or 0.
void WriteForeground(Window w, uint32_t pid);
bool ReadForeground(Window* w, uint32_t* pid);
// Hot keys: 0 on success, else an error number.
uint32_t AddHotKey(Window w, int id, uint32_t modifiers, uint32_t vk, uint32_t tid);
uint32_t RemoveHotKey(Window w, int id, uint32_t tid);
void RemoveHotKeysOf(Window w, uint32_t tid);  // window's (w != 0) or thread's (w == 0)
std::vector<test::HotKeyInfo> HotKeys();
// Finds the owner of a combination and delivers the press there.
bool PressHotKey(uint32_t modifiers, uint32_t vk);

// Files of the desktop registry for the other desktop services (desktop_user.cpp).
// The registry's folder, empty when no desktop can be reached now.
std::string Folder();
bool ReadRegistryFile(const std::string& path, std::string* out);
// Readers never see a half-written file: a new file replaces the old one.
bool ReplaceRegistryFile(const std::string& path, const std::string& text);
// Runs body holding the lock file (standins/state_lock.h); false when the lock is refused or
// still held by another process at the bound, without running body.
bool WithRegistryLock(const std::string& lockPath, const std::function<void()>& body);
// A process's start time (0 when unknown), and whether the process with that start time lives.
uint64_t ProcessStartTime(uint32_t pid);
bool ProcessLive(uint32_t pid, uint64_t startTime);

}  // namespace winsys::desktop
