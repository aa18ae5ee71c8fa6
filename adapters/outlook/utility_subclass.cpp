// The subclass procedures of the utility windows.
#include "adapters/outlook/utility_subclass.h"

#include <map>

#include "adapters/outlook/ad_internet.h"
#include "adapters/outlook/clipboard_transfer.h"
#include "adapters/outlook/doc_interface.h"
#include "adapters/outlook/host_app.h"
#include "adapters/outlook/wdjsub.h"
#include "standins/winsys/winsys.h"

namespace {

// The previous procedures are kept by the subclass chains (wdjsub); the records hold the rest.
struct UtilityRecord {
  // The window that a WM_CLOSE sent to the utility window goes to instead; 0 lets the close reach
  // the previous procedure.
  winsys::Window closeTarget = 0;
  // The window that held the focus after the first WM_SETFOCUS the HTML view answered with 0; 0
  // until then. When it is the utility window itself, its edit keys are handled there.
  winsys::Window focusChild = 0;
  bool html = false;
};

// Owned by the module: they go with it when the host unloads the adapter (its windows are
// gone by then).
std::map<winsys::Window, UtilityRecord>& Utilities() {
  static std::map<winsys::Window, UtilityRecord> records;
  return records;
}

// The pointer is good only until the record is erased, so callers look it up again after anything
// that can reach WM_DESTROY.
UtilityRecord* Utility(winsys::Window w) {
  auto it = Utilities().find(w);
  return it != Utilities().end() ? &it->second : nullptr;
}

// The procedure under `procedure` on the window (its chain record goes at WM_DESTROY), or the
// default one when the window no longer carries `procedure`.
winsys::LResult CallNext(winsys::WindowProc procedure, winsys::Window w, uint32_t msg,
                         winsys::WParam wp, winsys::LParam lp) {
  return WDJ_IsSubclassed(procedure, w) ? WDJ_CallNext(procedure, w, msg, wp, lp)
                                        : winsys::DefWindowProc(w, msg, wp, lp);
}

// Both key-down messages count, so key combinations that arrive as system key-downs also reach
// OL_HandleEditKey.
bool IsKeyDown(uint32_t msg) { return msg == winsys::WM_KEYDOWN || msg == winsys::WM_SYSKEYDOWN; }

}  // namespace

// The record is stored only when the chain accepted the placement; a second call on the same
// window is counted by the chain and replaces the record, resetting its close target and focus
// child.
void OL_SubclassUtility(winsys::Window utility, bool html) {
  UtilityRecord record;
  record.html = html;
  if (WDJ_Subclass(&OL_UtilitySubclassProc, utility, nullptr) != 0) Utilities()[utility] = record;
}

void OL_SetCloseTarget(winsys::Window utility, winsys::Window target) {
  if (UtilityRecord* record = Utility(utility); record != nullptr) record->closeTarget = target;
}

winsys::Window OL_CloseTarget(winsys::Window utility) {
  const UtilityRecord* record = Utility(utility);
  return record != nullptr ? record->closeTarget : 0;
}

bool OL_IsSubclassedUtility(winsys::Window utility) { return Utility(utility) != nullptr; }

// The utility handle rides as the chain's data pointer, through uintptr_t, and is read back by
// OL_OwnedWindowSubclassProc at the engine window's WM_DESTROY.
void OL_CloseUtilityAfter(winsys::Window engine, winsys::Window utility) {
  WDJ_Subclass(&OL_OwnedWindowSubclassProc, engine,
               reinterpret_cast<void*>(static_cast<uintptr_t>(utility)));
}

winsys::LResult OL_UtilitySubclassProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                       winsys::LParam lp) {
  UtilityRecord* record = Utility(w);
  if (record == nullptr) return CallNext(&OL_UtilitySubclassProc, w, msg, wp, lp);
  // The close is sent to the target and answered here, so the previous procedure never sees it and
  // the utility window stays.
  if (msg == winsys::WM_CLOSE && record->closeTarget != 0) {
    winsys::SendMessage(record->closeTarget, winsys::WM_CLOSE, 0, 0);
    return 0;
  }
  // Only in the HTML view while the focus stayed on the view itself; a separate focus child gets
  // its keys through OL_FocusChildSubclassProc.
  if (IsKeyDown(msg) && record->html && record->focusChild == w &&
      OL_HandleEditKey(w, static_cast<uint32_t>(wp)))
    return 0;
  const winsys::LResult answer = CallNext(&OL_UtilitySubclassProc, w, msg, wp, lp);
  record = Utility(w);  // the previous procedure may have ended it
  if (record == nullptr) return answer;
  // Erasing at WM_DESTROY sends later messages, such as WM_NCDESTROY, down the record-less path
  // above.
  if (msg == winsys::WM_DESTROY) {
    Utilities().erase(w);
  } else if (msg == winsys::WM_SETFOCUS && answer == 0 && record->html && record->focusChild == 0) {
    const winsys::Window focus = winsys::GetFocus();
    if (focus != 0) {
      record->focusChild = focus;
      if (focus != w) WDJ_Subclass(&OL_FocusChildSubclassProc, focus, nullptr);
    }
  }
  return answer;
}

winsys::LResult OL_FocusChildSubclassProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                          winsys::LParam lp) {
  // Once WDJ_CallNext has taken the record out at WM_DESTROY, the remaining messages go to the
  // default procedure.
  if (!WDJ_IsSubclassed(&OL_FocusChildSubclassProc, w))
    return winsys::DefWindowProc(w, msg, wp, lp);
  if (IsKeyDown(msg) && OL_HandleEditKey(w, static_cast<uint32_t>(wp))) return 0;
  return WDJ_CallNext(&OL_FocusChildSubclassProc, w, msg, wp, lp);
}

winsys::LResult OL_OwnedWindowSubclassProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                           winsys::LParam lp) {
  if (!WDJ_IsSubclassed(&OL_OwnedWindowSubclassProc, w))
    return winsys::DefWindowProc(w, msg, wp, lp);
  // The close target is cleared first so the WM_CLOSE is not forwarded back to the dying engine
  // window, and it is posted so it arrives after this destruction finishes.
  if (msg == winsys::WM_DESTROY) {
    const auto utility = static_cast<winsys::Window>(
        reinterpret_cast<uintptr_t>(WDJ_GetData(&OL_OwnedWindowSubclassProc, w)));
    OL_SetCloseTarget(utility, 0);
    winsys::PostMessage(utility, winsys::WM_CLOSE, 0, 0);
  }
  return WDJ_CallNext(&OL_OwnedWindowSubclassProc, w, msg, wp, lp);
}

bool OL_HandleEditKey(winsys::Window, uint32_t virtualKey) {
  HostApp* host = OL_Host();
  AdInternet* adapter = OL_Adapter();
  if (host == nullptr || adapter == nullptr) return false;
  uint32_t key = virtualKey;
  // A negative state means the key is down; each modifier is ORed in, e.g. Ctrl+C gives 'C' |
  // kKeyCtrl, which is compared with the host's keys.
  if (winsys::GetKeyState(winsys::VK_SHIFT) < 0) key |= kKeyShift;
  if (winsys::GetKeyState(winsys::VK_CONTROL) < 0) key |= kKeyCtrl;
  if (winsys::GetKeyState(winsys::VK_MENU) < 0) key |= kKeyAlt;
  // Any exception from the host or the document ends as false here instead of leaving the window
  // procedure.
  try {
    const bool cut = key == host->EditKeys(kEditCut);
    const bool copy = key == host->EditKeys(kEditCopy);
    const bool paste = key == host->EditKeys(kEditPaste);
    if (!cut && !copy && !paste) return false;
    DocumentRecord* record = adapter->CurrentRecord();
    AdWindowDocument* bound = record != nullptr ? OL_BoundDocument(record) : nullptr;
    if (bound == nullptr) return false;
    if (cut)
      bound->Cut(0);
    else if (copy)
      bound->Copy(0, 0);
    else
      bound->Paste(0, 0);
    return true;
  } catch (...) {
    return false;
  }
}
