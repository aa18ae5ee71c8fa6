// Subclass chains kept in a window property named by a global atom.
#include "adapters/outlook/wdjsub.h"

#include "platform/system/debug_trace.h"
#include "standins/winsys/atom_table.h"
#include "standins/winsys/winsys.h"

namespace {

struct WdjRecord {
  winsys::WindowProc procedure;
  winsys::WindowProc previous;
  void* data;
  WdjRecord* next;
  int32_t refCount;
};

// The atom's value; every placement writes the same value while any record exists.
winsys::Atom g_rootAtom = 0;

// Reports a broken expectation; the caller then answers 0.
bool Expect(bool condition, const char* text, int line) {
  if (!condition) DBG_Print("wdjsub(%d): %s", line, text);
  return condition;
}
#define WDJ_EXPECT(condition, text) Expect((condition), text, __LINE__)

// The property is read and written by the atom's name, which names the same property as the
// atom and needs no trip to the shared atom table on every message.
constexpr char kRootName[] = "wdj_sub_root_customQV";

WdjRecord* Head(winsys::Window window) {
  if (g_rootAtom == 0) return nullptr;
  return reinterpret_cast<WdjRecord*>(winsys::GetProp(window, kRootName));
}

WdjRecord* Find(winsys::WindowProc procedure, winsys::Window window) {
  for (WdjRecord* r = Head(window); r != nullptr; r = r->next)
    if (r->procedure == procedure) return r;
  return nullptr;
}

winsys::WindowProc CurrentProcedure(winsys::Window window) {
  return reinterpret_cast<winsys::WindowProc>(
      winsys::GetWindowLongPtr(window, winsys::GWLP_WNDPROC));
}

winsys::WindowProc ReplaceProcedure(winsys::Window window, winsys::WindowProc procedure) {
  return reinterpret_cast<winsys::WindowProc>(winsys::SetWindowLongPtr(
      window, winsys::GWLP_WNDPROC, reinterpret_cast<intptr_t>(procedure)));
}

void FreeRecord(WdjRecord* record) {
  delete record;
  winsys::GlobalDeleteAtom(g_rootAtom);
}

int32_t Remove(winsys::WindowProc procedure, winsys::Window window, bool force) {
  WdjRecord* record = Find(procedure, window);
  if (record == nullptr) return 0;
  if (!force && --record->refCount >= 1) return 1;
  // A procedure placed over this one by someone else would lose its target: refused, except
  // at the window's end, where the record leaves the chain and the procedures stay as they are.
  WdjRecord* head = Head(window);
  if (record == head) {
    const bool ours = CurrentProcedure(window) == procedure;
    if (!ours && !force) {
      ++record->refCount;
      return 0;
    }
    if (ours) ReplaceProcedure(window, record->previous);
    if (record->next != nullptr)
      winsys::SetProp(window, kRootName, reinterpret_cast<uintptr_t>(record->next));
    else
      winsys::RemoveProp(window, kRootName);
  } else {
    WdjRecord* prev = head;
    while (prev != nullptr && prev->next != record) prev = prev->next;
    if (!WDJ_EXPECT(prev != nullptr, "0 != pPrev")) return 0;
    const bool ours = prev->previous == procedure;
    if (!ours && !force) {
      ++record->refCount;
      return 0;
    }
    prev->next = record->next;
    if (ours) prev->previous = record->previous;
  }
  FreeRecord(record);
  return 1;
}

}  // namespace

int32_t WDJ_Subclass(winsys::WindowProc procedure, winsys::Window window, void* data) {
  if (procedure == nullptr || !winsys::IsWindow(window)) return 0;
  if (WdjRecord* existing = Find(procedure, window); existing != nullptr) {
    if (!WDJ_EXPECT(data == existing->data, "pData == pThis->pData")) return 0;
    ++existing->refCount;
    return 1;
  }
  if (CurrentProcedure(window) == procedure) return 0;
  const winsys::Atom atom = winsys::GlobalAddAtom(kWdjRootAtomName);
  if (atom == 0) return 0;
  g_rootAtom = atom;
  auto* record = new WdjRecord{procedure, nullptr, data, Head(window), 1};
  record->previous = ReplaceProcedure(window, procedure);
  if (record->previous != nullptr) {
    winsys::RemoveProp(window, kRootName);
    const auto value = reinterpret_cast<uintptr_t>(record);
    if (winsys::SetProp(window, kRootName, value) && winsys::GetProp(window, kRootName) == value)
      return 1;
    ReplaceProcedure(window, record->previous);
    // The chain stays where it was.
    if (record->next != nullptr)
      winsys::SetProp(window, kRootName, reinterpret_cast<uintptr_t>(record->next));
  }
  FreeRecord(record);
  return 0;
}

int32_t WDJ_Unsubclass(winsys::WindowProc procedure, winsys::Window window) {
  return Remove(procedure, window, false);
}

winsys::LResult WDJ_CallNext(winsys::WindowProc procedure, winsys::Window window, uint32_t message,
                             winsys::WParam wParam, winsys::LParam lParam) {
  WdjRecord* record = Find(procedure, window);
  if (record == nullptr) return 0;
  const winsys::WindowProc previous = record->previous;
  if (!WDJ_EXPECT(previous != nullptr, "0 != oldProc")) return 0;
  if (message == winsys::WM_DESTROY || message == winsys::WM_NCDESTROY)
    Remove(procedure, window, true);
  return winsys::CallWindowProc(previous, window, message, wParam, lParam);
}

void* WDJ_GetData(winsys::WindowProc procedure, winsys::Window window) {
  const WdjRecord* record = Find(procedure, window);
  return record != nullptr ? record->data : nullptr;
}

int32_t WDJ_SetData(winsys::WindowProc procedure, winsys::Window window, void* data) {
  WdjRecord* record = Find(procedure, window);
  if (record == nullptr) return 0;
  if (!WDJ_EXPECT(1 == record->refCount || data == record->data,
                  "1 == pThis->ref_count || pData == pThis->pData"))
    return 0;
  record->data = data;
  return 1;
}

bool WDJ_IsSubclassed(winsys::WindowProc procedure, winsys::Window window) {
  return Find(procedure, window) != nullptr;
}
