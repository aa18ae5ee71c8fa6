#include "adapters/framework/doc_table.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/framework_state.h"
#include "standins/kernel/kernel.h"
#include "standins/winsys/atom_table.h"
#include "standins/winsys/winsys.h"

using namespace winsys;

namespace {

// How long a release waits for calls in progress on another thread to leave.
constexpr auto kReleaseWait = std::chrono::milliseconds(10);

struct DocTable {
  std::mutex mu;
  std::condition_variable left;  // an in-use count went down
  std::vector<std::unique_ptr<DocWindowEntry>> entries;
};

// An object of the module, not of the heap: unloading the adapter module frees it.
DocTable& T() {
  static DocTable table;
  return table;
}

bool Threaded() { return (FW().options & kOptThreadedDocuments) != 0; }

// The open holds the atom; adding it again at each use would take a reference per entry.
uint16_t PropAtom() {
  const Atom atom = GlobalFindAtom(kUnlockDocTableProp);
  return atom != 0 ? atom : GlobalAddAtom(kUnlockDocTableProp);
}

DocWindowEntry* FindLocked(Window window, int32_t kind) {
  for (auto& e : T().entries) {
    if (e->window == 0) continue;
    switch (kind) {
      case kFindDocument:
        if (e->window == window) return e.get();
        break;
      case kFindFocusChild:
        if (e->focusChild != 0 && e->focusChild == window) return e.get();
        break;
      case kFindEither:
        if (e->window == window || (e->focusChild != 0 && e->focusChild == window)) {
          return e.get();
        }
        break;
      case kFindDocumentOrAncestor:
        if (e->window == window || IsChild(e->window, window)) return e.get();
        break;
      default: break;
    }
  }
  return nullptr;
}

void FreeBlock(Window w, DocWindowBlock*& block, bool closeEvent) {
  if (block == nullptr) return;
  if (w != 0) RemovePropAtom(w, PropAtom());
  if (closeEvent && block->event != 0) kernel::CloseHandle(block->event);
  delete block;
  block = nullptr;
}

// Puts the previous procedure back and waits for calls in progress. True when done.
bool Unsubclass(std::unique_lock<std::mutex>& lk, Window w, WindowProc ours, WindowProc prev,
                DocWindowBlock* block) {
  if (!IsWindow(w) || prev == nullptr) return true;
  const auto current = reinterpret_cast<WindowProc>(GetWindowLongPtr(w, GWLP_WNDPROC));
  // Someone subclassed it after us: leave their chain alone.
  if (current != ours && current != prev) return false;
  SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<intptr_t>(prev));
  if (block == nullptr || block->inUse == 0) return true;
  if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId() || !Threaded()) return false;
  // A call on another thread is inside our procedure: it leaves through the lock, so this
  // wake-up cannot be missed.
  T().left.wait_for(lk, kReleaseWait, [block] { return block->inUse == 0; });
  return block->inUse == 0;
}

LResult Forward(Window w, uint32_t msg, WParam wp, LParam lp, bool focusChild) {
  DocTable& t = T();
  DocWindowBlock* block = nullptr;
  WindowProc prev = nullptr;
  {
    std::lock_guard lk(t.mu);
    DocWindowEntry* e = FindLocked(w, focusChild ? kFindFocusChild : kFindDocument);
    if (e != nullptr) {
      block = focusChild ? e->focusBlock : e->windowBlock;
      prev = focusChild ? e->prevFocusProc : e->prevWindowProc;
      if (block != nullptr) ++block->inUse;
    }
  }
  if (prev == nullptr) {
    // Released while this call was on its way: the window's own procedure is back.
    const auto current = reinterpret_cast<WindowProc>(GetWindowLongPtr(w, GWLP_WNDPROC));
    const WindowProc ours = focusChild ? ADAPT_FocusChildProc : ADAPT_DocWndProc;
    return current != nullptr && current != ours ? CallWindowProc(current, w, msg, wp, lp)
                                                 : DefWindowProc(w, msg, wp, lp);
  }
  const LResult result = CallWindowProc(prev, w, msg, wp, lp);
  if (block != nullptr) {
    std::lock_guard lk(t.mu);
    --block->inUse;
    t.left.notify_all();
  }
  return result;
}

DocWindowEntry* ReserveLocked(Window window) {
  DocTable& t = T();
  for (auto& e : t.entries) {
    if (e->window == 0 && e->busy == 0) {
      *e = DocWindowEntry{};
      e->window = window;
      return e.get();
    }
  }
  auto e = std::unique_ptr<DocWindowEntry>(new (std::nothrow) DocWindowEntry{});
  if (!e) return nullptr;
  e->window = window;
  t.entries.push_back(std::move(e));
  return t.entries.back().get();
}

}  // namespace

DocWindowEntry* ADAPT_FindDocWindow(Window window, int32_t kind) {
  std::lock_guard lk(T().mu);
  return FindLocked(window, kind);
}

DocWindowEntry* ADAPT_ReserveDocEntry(Window window) {
  std::lock_guard lk(T().mu);
  return ReserveLocked(window);
}

int32_t ADAPT_TrackDocWindow(DocWindowEntry* entry, Window window) {
  if (entry == nullptr || !IsWindow(window)) return 0;
  Window focus = 0;
  if ((FW().sessionOptions & kSessionFocusChild) != 0) {
    focus = static_cast<Window>(ADAPT_Request(kReqFocusChild, window));
    if (focus == window || (FW().options & kOptGetMessageHook) != 0) focus = 0;
  }
  DocTable& t = T();
  std::lock_guard lk(t.mu);
  // A registration in progress keeps its mark (releases meanwhile fail).
  const int32_t busy = entry->busy;
  *entry = DocWindowEntry{};
  entry->window = window;
  entry->busy = busy;
  auto* block = new (std::nothrow) DocWindowBlock{0, 0};
  if (block == nullptr) return 0;
  if (Threaded()) {
    block->event = kernel::CreateEvent(true, false, nullptr);
    if (block->event == 0) {
      delete block;
      return 0;
    }
  }
  entry->windowBlock = block;
  SetPropAtom(window, PropAtom(), reinterpret_cast<uintptr_t>(block));
  if (focus != 0 && IsWindow(focus)) {
    entry->focusChild = focus;
    entry->focusBlock = new (std::nothrow) DocWindowBlock{block->event, 0};
    if (entry->focusBlock == nullptr) {
      FreeBlock(window, entry->windowBlock, true);
      return 0;
    }
    SetPropAtom(focus, PropAtom(), reinterpret_cast<uintptr_t>(entry->focusBlock));
  }
  entry->prevWindowProc = reinterpret_cast<WindowProc>(
      SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<intptr_t>(ADAPT_DocWndProc)));
  if (entry->focusChild != 0) {
    entry->prevFocusProc = reinterpret_cast<WindowProc>(SetWindowLongPtr(
        entry->focusChild, GWLP_WNDPROC, reinterpret_cast<intptr_t>(ADAPT_FocusChildProc)));
  }
  entry->showState = !IsWindowVisible(window) ? -2 : 0;
  if (entry->showState == 0 && (FW().options & kOptNoContainerSubclass) != 0) {
    entry->showState = IsIconic(window) ? -1 : (IsZoomed(window) ? 1 : 0);
  }
  return 1;
}

int32_t ADAPT_RegisterDocWindow(Window window) {
  DocWindowEntry* entry = nullptr;
  {
    // Marked busy from the start, so that a release on another thread leaves it alone (and
    // the table stays) until the registration is done.
    std::lock_guard lk(T().mu);
    entry = ReserveLocked(window);
    if (entry == nullptr) return 0;
    ++entry->busy;
  }
  const int32_t tracked = ADAPT_TrackDocWindow(entry, window);
  {
    std::lock_guard lk(T().mu);
    --entry->busy;
  }
  if (tracked != 0) return 1;
  ADAPT_ReleaseDocWindow(entry);
  return 0;
}

int32_t ADAPT_ReleaseDocWindow(DocWindowEntry* entry) {
  if (entry == nullptr) return 0;
  DocTable& t = T();
  std::unique_lock lk(t.mu);
  if (entry->window == 0) return 1;
  // Only the first of concurrent releases does the work.
  if (entry->busy++ > 0) {
    --entry->busy;
    return 0;
  }
  // Both blocks share the event; it goes with the entry.
  DocWindowBlock* any = entry->windowBlock != nullptr ? entry->windowBlock : entry->focusBlock;
  const uintptr_t event = any != nullptr ? any->event : 0;
  const bool windowDone =
      Unsubclass(lk, entry->window, ADAPT_DocWndProc, entry->prevWindowProc, entry->windowBlock);
  if (windowDone) {
    entry->prevWindowProc = nullptr;
    FreeBlock(IsWindow(entry->window) ? entry->window : 0, entry->windowBlock, false);
  }
  bool focusDone = true;
  if (entry->focusChild != 0) {
    focusDone = Unsubclass(lk, entry->focusChild, ADAPT_FocusChildProc, entry->prevFocusProc,
                           entry->focusBlock);
    if (focusDone) {
      entry->prevFocusProc = nullptr;
      FreeBlock(IsWindow(entry->focusChild) ? entry->focusChild : 0, entry->focusBlock, false);
    }
  }
  --entry->busy;
  if (!windowDone || !focusDone) return 0;
  if (event != 0) kernel::CloseHandle(event);
  *entry = DocWindowEntry{};
  return 1;
}

int32_t ADAPT_ReleaseAllDocWindows() {
  std::vector<DocWindowEntry*> live;
  {
    std::lock_guard lk(T().mu);
    for (auto& e : T().entries) {
      if (e->window != 0) live.push_back(e.get());
    }
  }
  bool all = true;
  for (DocWindowEntry* e : live) all = ADAPT_ReleaseDocWindow(e) != 0 && all;
  if (!all) return 0;
  std::lock_guard lk(T().mu);
  // Freed only when nothing is in use any more: entries registered meanwhile stay.
  for (auto& e : T().entries) {
    if (e->window != 0 || e->busy != 0) return 1;
  }
  T().entries.clear();
  return 1;
}

int32_t ADAPT_DocWindowCount() {
  std::lock_guard lk(T().mu);
  int32_t n = 0;
  for (auto& e : T().entries) n += e->window != 0 ? 1 : 0;
  return n;
}

LResult ADAPT_ForwardDocMessage(Window w, uint32_t msg, WParam wp, LParam lp, bool focusChild) {
  return Forward(w, msg, wp, lp, focusChild);
}

void ADAPT_SetDocShowState(Window w, int32_t state, bool onlyWhenHidden) {
  std::lock_guard lk(T().mu);
  DocWindowEntry* entry = FindLocked(w, kFindDocument);
  if (entry != nullptr && (!onlyWhenHidden || entry->showState == -2)) entry->showState = state;
}
