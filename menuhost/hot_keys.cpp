/*
 * Keeps the hot-key table in a realloc'd array and registers each entry as a system hot key on one
 * hidden window, under the entry's id. Each public change first checks the calling thread. Off the
 * window's thread it sends a message, and HK_WindowProc calls the same function again on the
 * window's thread, where it acts on the table. A WM_HOTKEY goes to HK_Dispatch, which finds the
 * entry's owner value and sends it to an engine chosen from the process in front. HK_CreateWindow
 * must come first: without a window, each change returns at once.
 */
#include "menuhost/hot_keys.h"

#include <cstdlib>
#include <cstring>

#include "menuhost/editor_control.h"
#include "menuhost/host_registry.h"
#include "menuhost/menu_tray.h"
#include "platform/ipc/bser_message.h"
#include "platform/ipc/ipc_transport.h"
#include "platform/system/debug_trace.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_shell.h"

namespace {

constexpr int32_t kStep = 10;
constexpr uint32_t kModAlt = 1, kModControl = 2, kModShift = 4;
constexpr uint32_t kErrHotKeyNotRegistered = 1419;

// Owned by the window's thread.
HotKeyTableEntry* gTable = nullptr;
int32_t gCount = 0;
int32_t gCapacity = 0;
// Starts at 1 and only increases, so 0 never names an entry (HK_FindId and HK_IdAt answer 0 for
// none). No id is given twice, even after a removal or a refused registration.
int32_t gNextId = 1;
// 1 while the entries are registered with the system, 0 after HK_DisableAll. It keeps a repeated
// enable or disable from acting twice.
int32_t gEnabled = 1;
winsys::Window gWindow = 0;

int32_t PositionOfId(int32_t id) {
  for (int32_t i = 0; i < gCount; ++i)
    if (gTable[i].id == id) return i;
  return -1;
}
int32_t PositionOfOwner(int32_t owner) {
  for (int32_t i = 0; i < gCount; ++i)
    if (gTable[i].owner == owner) return i;
  return -1;
}
int32_t PositionOfKey(uint32_t keyWord) {
  for (int32_t i = 0; i < gCount; ++i)
    if (gTable[i].keyWord == keyWord) return i;
  return -1;
}

bool Register(const HotKeyTableEntry& e) {
  uint32_t vk = 0, mods = 0;
  HK_KeyWordToVirtualKey(e.keyWord, &vk, &mods);
  return winsys::RegisterHotKey(gWindow, e.id, mods, vk);
}

void DeleteAt(int32_t i) {
  std::memmove(gTable + i, gTable + i + 1, (gCount - i - 1) * sizeof *gTable);
  --gCount;
  // Shrinks once 11 or more slots are free, down to count plus kStep: capacity 20 with the count
  // dropping to 9 becomes 19. A failed shrink keeps the larger table.
  if (gCapacity - gCount >= kStep + 1) {
    int32_t capacity = gCount + kStep;
    auto* t = static_cast<HotKeyTableEntry*>(std::realloc(gTable, capacity * sizeof *gTable));
    if (t != nullptr) {
      gTable = t;
      gCapacity = capacity;
    }
  }
}

// Appends an entry with the next id; its position, or -1 when the table cannot grow.
int32_t Append(uint32_t keyWord, int32_t owner) {
  if (gCount == gCapacity) {
    auto* t =
        static_cast<HotKeyTableEntry*>(std::realloc(gTable, (gCapacity + kStep) * sizeof *gTable));
    if (t == nullptr) return -1;
    gTable = t;
    gCapacity += kStep;
  }
  // The id is taken before the system registration, so an Add that the system then refuses still
  // uses up an id.
  gTable[gCount] = HotKeyTableEntry{keyWord, owner, gNextId++};
  return gCount++;
}

bool OnWindowThread() {
  return winsys::GetWindowThreadProcessId(gWindow, nullptr) == winsys::GetCurrentThreadId();
}

winsys::LResult WindowProc(winsys::Window w, uint32_t m, winsys::WParam wp, winsys::LParam lp) {
  return HK_WindowProc(w, m, wp, lp);
}

}  // namespace

void HK_KeyWordToVirtualKey(uint32_t keyWord, uint32_t* virtualKey, uint32_t* modifiers) {
  uint32_t vk = keyWord & 0xFF;
  uint32_t mods = 0;
  if (keyWord & kKeyIsCharacter) {
    // For a character, the keyboard layout decides: the low byte of VkKeyScan's result is the
    // virtual key, and the high byte is the shift state (1 Shift, 2 Control, 4 Alt).
    int16_t scan = winsys::VkKeyScan(static_cast<char>(keyWord & 0xFF));
    vk = static_cast<uint32_t>(scan) & 0xFF;
    uint32_t shift = (static_cast<uint32_t>(scan) >> 8) & 0xFF;
    if (shift & 1) mods |= kModShift;
    if (shift & 2) mods |= kModControl;
    if (shift & 4) mods |= kModAlt;
  }
  // The word's own modifier bits add to those: Control, Shift and 'V' give virtual key 'V' with
  // modifiers 2 | 4.
  if (keyWord & kKeyShift) mods |= kModShift;
  if (keyWord & kKeyControl) mods |= kModControl;
  if (keyWord & kKeyAlt) mods |= kModAlt;
  *virtualKey = vk;
  *modifiers = mods;
}

int32_t HK_CreateWindow() {
  if (gWindow != 0) return 0;
  winsys::WndClass wc{};
  if (!winsys::GetClassInfo(nullptr, kHotKeyWindowClass, &wc)) {
    wc = winsys::WndClass{};
    wc.proc = WindowProc;
    wc.className = kHotKeyWindowClass;
    winsys::RegisterClass(wc);
  }
  gWindow = winsys::CreateWindow(0, kHotKeyWindowClass, kHotKeyWindowTitle, winsys::WS_POPUP, 0, 0,
                                 0, 0, 0, 0, nullptr, nullptr);
  gEnabled = 1;
  return gWindow != 0 ? 0 : -1;
}

void HK_DestroyWindow() {
  HK_FreeTable();
  if (gWindow != 0) winsys::DestroyWindow(gWindow);
  gWindow = 0;
}

uint32_t HK_Window() { return gWindow; }

int32_t HK_MarshalToWindowThread(uint32_t message, uintptr_t wParam, intptr_t lParam,
                                 intptr_t* result) {
  // On the window's thread the caller does the work itself. Elsewhere, SendMessage waits until
  // that thread has run HK_WindowProc, which calls the same function again on the right thread.
  if (OnWindowThread()) return 0;
  *result = winsys::SendMessage(gWindow, message, wParam, lParam);
  return 1;
}

int32_t HK_Add(uint32_t keyWord, int32_t owner) {
  if (gWindow == 0) return kHkNoWindow;
  // The table is read only on the window's thread: hand over first, decide there.
  intptr_t answer = 0;
  if (HK_MarshalToWindowThread(kHkMsgAdd, keyWord, owner, &answer)) {
    return static_cast<int32_t>(answer);
  }
  // Duplicates are checked before zero values, so a taken owner or key word answers kHkInUse even
  // when the other value is 0.
  if (PositionOfOwner(owner) >= 0 || PositionOfKey(keyWord) >= 0) return kHkInUse;
  if (keyWord == 0 || owner == 0) return kHkNoId;
  int32_t i = Append(keyWord, owner);
  if (i < 0) return kHkNoId;
  if (!Register(gTable[i])) {
    DeleteAt(i);
    return kHkRefused;
  }
  return kHkOk;
}

int32_t HK_Change(uint32_t keyWord, int32_t owner) {
  if (gWindow == 0) return kHkNoWindow;
  intptr_t answer = 0;
  if (HK_MarshalToWindowThread(kHkMsgChange, keyWord, owner, &answer)) {
    return static_cast<int32_t>(answer);
  }
  // Either value finds the entry, and the id stays. With V for 100 and W for 200, Change(W, 100)
  // finds two entries (a conflict), Change(Q, 100) moves owner 100 to Q, and Change(W, 600) gives
  // W to owner 600.
  int32_t byOwner = PositionOfOwner(owner);
  int32_t byKey = PositionOfKey(keyWord);
  if (byOwner < 0 && byKey < 0) return kHkUnknown;
  if (byOwner >= 0 && byKey >= 0 && byOwner != byKey) return kHkConflict;
  int32_t i = byOwner >= 0 ? byOwner : byKey;
  if (gTable[i].keyWord == keyWord && gTable[i].owner == owner) return kHkOk;
  bool unregistered = winsys::UnregisterHotKey(gWindow, gTable[i].id);
  // An entry that is not registered (after HK_DisableAll or an earlier refused change) counts as
  // unregistered, so the change goes on.
  bool notRegistered = !unregistered && winsys::GetLastError() == kErrHotKeyNotRegistered;
  if (!unregistered && !notRegistered) return kHkRefused;
  HotKeyTableEntry changed{keyWord, owner, gTable[i].id};
  if (!Register(changed)) {
    // An entry that was already unregistered before this call is dropped. One that was just
    // unregistered stays in the table without a registration.
    if (notRegistered) DeleteAt(i);
    return kHkRefused;
  }
  gTable[i] = changed;
  return kHkOk;
}

void HK_Remove(uint32_t keyWord, int32_t owner) {
  if (gWindow == 0) return;
  intptr_t answer = 0;
  if (HK_MarshalToWindowThread(kHkMsgRemove, keyWord, owner, &answer)) return;
  int32_t i = PositionOfOwner(owner);
  if (i < 0) i = PositionOfKey(keyWord);
  if (i < 0) return;
  // Looks up by owner first, then by key word. The id is saved because DeleteAt moves the entry
  // away before the system registration is dropped.
  int32_t id = gTable[i].id;
  DeleteAt(i);
  winsys::UnregisterHotKey(gWindow, id);
}

void HK_EnableAll() {
  if (gWindow == 0 || gEnabled != 0) return;
  intptr_t answer = 0;
  if (HK_MarshalToWindowThread(kHkMsgEnable, 1, 0, &answer)) return;
  for (int32_t i = 0; i < gCount; ++i) Register(gTable[i]);
  gEnabled = 1;
}

void HK_DisableAll() {
  if (gWindow == 0 || gEnabled != 1) return;
  intptr_t answer = 0;
  if (HK_MarshalToWindowThread(kHkMsgEnable, 0, 0, &answer)) return;
  for (int32_t i = 0; i < gCount; ++i) winsys::UnregisterHotKey(gWindow, gTable[i].id);
  gEnabled = 0;
}

intptr_t HK_WindowProc(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto key = static_cast<uint32_t>(wParam);
  auto owner = static_cast<int32_t>(lParam);
  switch (message) {
    case kHkMsgChange: return HK_Change(key, owner);
    case kHkMsgAdd: return HK_Add(key, owner);
    case kHkMsgRemove: HK_Remove(key, owner); return 0;
    case kHkMsgEnable:
      if (wParam == 1) {
        HK_EnableAll();
      } else {
        HK_DisableAll();
      }
      return 0;
    case winsys::WM_HOTKEY: HK_Dispatch(static_cast<int32_t>(wParam)); return 0;
    default: return winsys::DefWindowProc(window, message, wParam, lParam);
  }
}

void HK_Dispatch(int32_t id) {
  winsys::Window front = winsys::GetForegroundWindow();
  if (front == 0) return;
  uint32_t pid = 0;
  winsys::GetWindowThreadProcessId(front, &pid);
  // With no window in front, an unknown process, or the menu host itself in front, the press goes
  // nowhere.
  if (pid == 0 || pid == winsys::GetCurrentProcessId()) return;
  int64_t silentEditor = 0;
  int64_t editor = APP_GetRealPid(&silentEditor);
  int64_t target = static_cast<int32_t>(pid);
  // The process in front gets the press through its own endpoint only when it is registered.
  // Otherwise, and when it is the editor itself, the editor host's endpoint is used.
  if (target == editor || !HOST_IsRegistered(target)) target = kEditorHostId;
  uint32_t keyWord = 0;
  int32_t owner = 0;
  if (!HK_GetEntry(id, &keyWord, &owner)) return;
  // A process that does not answer (stopped or hung) holds the key up for a bound only, and is
  // named: the editor (its engine runs in the editor's process), or the application in front.
  const uint32_t lead = target == kEditorHostId ? kStrEditorNotAnswering : kStrHostNotAnswering;
  // When APP_GetRealPid reports a silent editor process, the balloon names it at once and no
  // connection is tried.
  if (target == kEditorHostId && silentEditor != 0) {
    MENU_ShowNotAnswering(lead, kStrHotKeyNotSent, silentEditor);
    return;
  }
  char name[256];
  IpcEndpoint endpoint;
  if (IPC_EndpointNameForProcess(target, name) != 0 || IPC_MakeEndpoint(name, &endpoint) != 0) {
    return;
  }
  IpcConnection* c = nullptr;
  int64_t process = 0;
  int32_t r = IPC_ConnectWithin(&c, &endpoint, kHotKeyAnswerWaitMs, &process);
  if (r == 0) {
    IpcMessage* m = MSG_Create(0);
    if (m != nullptr && MSG_Put(m, "_msgName", BSER_STRING, "HotKeysCommand") == 0 &&
        MSG_Put(m, "parameter", BSER_INT32, owner) == 0) {
      r = IPC_Call(c, MSG_Size(m), MSG_Data(m), nullptr);
    }
    MSG_Free(m);
    IPC_Disconnect(c);
  }
  // Only kIpcNoAnswer, from the connection or from the call, brings up the balloon; other failures
  // end silently.
  if (r != kIpcNoAnswer) return;
  DBG_Print("[BM] The engine of process %lld does not answer the hot key",
            static_cast<long long>(process));
  MENU_ShowNotAnswering(lead, kStrHotKeyNotSent, process);
}

int32_t HK_FindId(uint32_t keyWord, int32_t owner) {
  int32_t i = PositionOfKey(keyWord);
  if (i < 0) i = PositionOfOwner(owner);
  // Looks up the key word before the owner. A result of 0 means neither is in the table.
  return i >= 0 ? gTable[i].id : 0;
}

bool HK_GetEntry(int32_t id, uint32_t* keyWord, int32_t* owner) {
  int32_t i = PositionOfId(id);
  if (i < 0) return false;
  *keyWord = gTable[i].keyWord;
  *owner = gTable[i].owner;
  return true;
}

int32_t HK_IdAt(int32_t position) {
  return position >= 0 && position < gCount ? gTable[position].id : 0;
}

int32_t HK_Count() { return gCount; }

void HK_FreeTable() {
  std::free(gTable);
  gTable = nullptr;
  gCount = 0;
  gCapacity = 0;
}
