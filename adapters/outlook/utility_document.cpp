// Utility windows and their documents.
#include "adapters/outlook/utility_document.h"

#include "adapters/framework/doc_window_procs.h"
#include "adapters/framework/relays.h"
#include "adapters/framework/window_helpers.h"
#include "adapters/outlook/clipboard_transfer.h"
#include "adapters/outlook/html_document.h"
#include "adapters/outlook/net_adapter_base.h"
#include "adapters/outlook/net_engine.h"
#include "adapters/outlook/rich_edit_document.h"
#include "adapters/outlook/utility_subclass.h"
#include "standins/richedit/richedit.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_placement.h"

namespace {

// Passed to myTENewEx as its a and b arguments; the flags are combined with the document kind.
constexpr int32_t kEditorValueA = 12;
constexpr int32_t kEditorValueB = 9;
constexpr int32_t kEditorFlags = 0x2000;
// Index of the utility window's slot that holds the inner editor window.
constexpr int kInnerLong = 0;
// Member index asked of the adapter for the engine window.
constexpr int32_t kMemberEngineWindow = 4;

// Installed on editor-kind utility windows. It keeps the inner editor filling the client area and
// passes focus on to it. The inner window reads as 0 until MakeEditor stores it, so earlier
// messages go straight to the default procedure.
winsys::LResult UtilityWindowProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                  winsys::LParam lp) {
  const auto inner = static_cast<winsys::Window>(winsys::GetWindowLongPtr(w, kInnerLong));
  if (msg == winsys::WM_SIZE && inner != 0) {
    winsys::Rect client{};
    winsys::GetClientRect(w, &client);
    winsys::MoveWindow(inner, 0, 0, client.right - client.left, client.bottom - client.top, true);
  } else if (msg == winsys::WM_SETFOCUS && inner != 0) {
    winsys::SetFocus(inner);
  }
  return winsys::DefWindowProc(w, msg, wp, lp);
}

// Looks up a named engine function, using context 0 when there is no global adapter. The result
// may be null, and callers check for it.
template <typename Fn>
Fn Toolbox(const char* name) {
  AdaptHost::Adapter* adapter = AdaptHost::GlobalAdapter();
  const intptr_t context = adapter != nullptr ? adapter->EngineContext() : 0;
  return reinterpret_cast<Fn>(net_engine::ProcAddress(context, name));
}

HtmlViewMaker g_htmlViewMaker = nullptr;

UtilityDocument* Of(const DocumentRecord* record) { return record->utility; }

// Any previous document is dropped first. If the record check, classification or construction
// throws, record->utility is left null rather than stale.
void MakeFor(DocumentRecord* record) {
  delete record->utility;
  record->utility = nullptr;
  OL_CheckRecord(record);
  const int32_t kind = OL_ClassifyDocumentWindow(record);
  record->utility = new UtilityDocument(record->hostWindow, kind);
}

// All three are needed: a document, a live window, and a bound document on it.
bool HasWindow(const DocumentRecord* record) {
  return Of(record) != nullptr && Of(record)->window() != 0 && Of(record)->bound() != nullptr;
}

void DestroyFor(DocumentRecord* record) {
  delete record->utility;
  record->utility = nullptr;
}

winsys::Window WindowOf(const DocumentRecord* record) {
  return Of(record) != nullptr ? Of(record)->window() : 0;
}

}  // namespace

AdWindowDocument* OL_BoundDocument(const DocumentRecord* record) {
  return record != nullptr && record->utility != nullptr ? record->utility->bound() : nullptr;
}

void OL_SetHtmlViewMaker(HtmlViewMaker maker) { g_htmlViewMaker = maker; }

// Kind 0 raises kNetErrDocumentKind0, and any kind other than HTML or rich edit raises
// kNetErrNoUtilityWindow.
UtilityDocument::UtilityDocument(winsys::Window hostWindow, int32_t kind)
    : kind_(kind & kKindMask) {
  if (kind_ == 0) throw AdInternetErr(kNetErrDocumentKind0);
  const bool html = kind_ == (kKindHtml & kKindMask);
  if (!html && kind_ != (kKindRichEdit & kKindMask)) throw AdInternetErr(kNetErrNoUtilityWindow);
  // The host's client area on the screen, with the frame of the utility window around it.
  winsys::Rect client{};
  winsys::GetClientRect(hostWindow, &client);
  winsys::Point corner{client.left, client.top};
  winsys::ClientToScreen(hostWindow, &corner);
  winsys::Rect rect{corner.x, corner.y, corner.x + client.right - client.left,
                    corner.y + client.bottom - client.top};
  winsys::AdjustWindowRect(&rect, kUtilityStyle, false);
  if (html) {
    // The HTML view is both the utility window and the inner window.
    utility_ = g_htmlViewMaker != nullptr ? g_htmlViewMaker(nullptr, kUtilityStyle, 0, rect) : 0;
    if (utility_ == 0) throw AdInternetErr(kNetErrNoUtilityWindow);
    inner_ = utility_;
  } else {
    MakeEditor(rect, kind);
  }
  // The window is subclassed, registered as a document window, and titled with item 1 of the
  // adapter's utility title list.
  OL_SubclassUtility(utility_, html);
  ADAPT_DocWindowOp(kDocOpRegister, static_cast<intptr_t>(utility_), 0);
  if (AdaptHost::Adapter* adapter = AdaptHost::GlobalAdapter(); adapter != nullptr)
    winsys::SetWindowText(utility_, adapter->ListItem(kUtilityTitleList, 1).c_str());
  // A constructor that throws never runs its destructor, so the windows are torn down here before
  // rethrowing.
  try {
    if (html) {
      bound_ = std::make_unique<AdBoundHtmlDocument>(static_cast<intptr_t>(inner_));
    } else {
      bound_ = std::make_unique<AdBoundRichEditDocument>(static_cast<intptr_t>(inner_));
      winsys::SendMessage(inner_, richedit::EM_EXLIMITTEXT, 0, kEditorTextLimit);
    }
  } catch (...) {
    Destroy();
    throw;
  }
}

// Creates the utility window and replaces its window procedure. The box is top, left, bottom,
// right in 16-bit screen coordinates and serves as both rectangles. For example, origin (120,230)
// with a 580×370 client area gives {230,120,600,700}.
void UtilityDocument::MakeEditor(const winsys::Rect& rect, int32_t kind) {
  utility_ =
      winsys::CreateWindow(0, kUtilityClass, "", kUtilityStyle, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, 0, 0, nullptr, nullptr);
  if (utility_ == 0) throw AdInternetErr(kNetErrNoUtilityWindow);
  winsys::SetWindowLongPtr(utility_, winsys::GWLP_WNDPROC,
                           reinterpret_cast<intptr_t>(&UtilityWindowProc));
  winsys::Rect client{};
  winsys::GetClientRect(utility_, &client);
  winsys::Point origin{0, 0};
  winsys::ClientToScreen(utility_, &origin);
  const int16_t box[4] = {static_cast<int16_t>(origin.y), static_cast<int16_t>(origin.x),
                          static_cast<int16_t>(origin.y + client.bottom),
                          static_cast<int16_t>(origin.x + client.right)};
  auto make = Toolbox<ToolboxEditorNewFn>("myTENewEx");
  const intptr_t editor =
      make != nullptr ? make(box, box, kEditorValueA, kEditorValueB, kind | kEditorFlags) : 0;
  // A missing function or a 0 editor destroys the utility window, so the constructor has nothing
  // to clean up.
  if (editor == 0) {
    winsys::DestroyWindow(utility_);
    utility_ = 0;
    throw AdInternetErr(kNetErrNoUtilityWindow);
  }
  inner_ = static_cast<winsys::Window>(editor);
  uint32_t style = static_cast<uint32_t>(winsys::GetWindowLongPtr(inner_, winsys::GWL_STYLE));
  // The editor arrives as a popup; it becomes a visible child before it is reparented and sized to
  // the client area.
  style = (style & ~winsys::WS_POPUP) | winsys::WS_CHILD | winsys::WS_VISIBLE;
  winsys::SetWindowLongPtr(inner_, winsys::GWL_STYLE, static_cast<intptr_t>(style));
  winsys::SetParent(inner_, utility_);
  winsys::MoveWindow(inner_, 0, 0, client.right - client.left, client.bottom - client.top, true);
  // Stored last, so UtilityWindowProc resizes and focuses the editor from now on.
  winsys::SetWindowLongPtr(utility_, kInnerLong, static_cast<intptr_t>(inner_));
}

UtilityDocument::~UtilityDocument() { Destroy(); }

// Destroy may run twice, from the constructor's catch and from the destructor; after the first run
// utility_ is 0. The bound document goes first because it works on the inner window.
void UtilityDocument::Destroy() {
  bound_.reset();
  if (utility_ == 0) return;
  // Only the toolbox editor is disposed separately; the HTML view is the utility window itself.
  if (inner_ != 0 && inner_ != utility_) {
    if (auto dispose = Toolbox<ToolboxEditorDisposeFn>("myTEDispose"); dispose != nullptr)
      dispose(static_cast<intptr_t>(inner_));
  }
  inner_ = 0;
  ADAPT_DocWindowOp(kDocOpRelease, static_cast<intptr_t>(utility_), 0);
  // An engine window the utility window owns keeps it until that window goes.
  AdaptHost::Adapter* adapter = AdaptHost::GlobalAdapter();
  const auto engine =
      static_cast<winsys::Window>(adapter != nullptr ? adapter->GetMember(kMemberEngineWindow) : 0);
  // GetParent is checked only for a top-level engine window. When that engine window points back
  // at the utility window, the close is deferred to OL_CloseUtilityAfter.
  if (engine != 0 && winsys::IsWindow(engine) &&
      (static_cast<uint32_t>(winsys::GetWindowLongPtr(engine, winsys::GWL_STYLE)) &
       winsys::WS_CHILD) == 0 &&
      winsys::GetParent(engine) == utility_) {
    OL_CloseUtilityAfter(engine, utility_);
  } else {
    winsys::DestroyWindow(utility_);
  }
  utility_ = 0;
}

// The close target is recorded even when engine is 0, and then the window is hidden in place.
void OL_PlaceUtility(DocumentRecord* record, winsys::Window engine) {
  const winsys::Window utility = WindowOf(record);
  if (utility == 0) return;
  OL_SetCloseTarget(utility, engine);
  if (engine == 0) {
    winsys::SetWindowPos(
        utility, 0, 0, 0, 0, 0,
        winsys::SWP_HIDEWINDOW | winsys::SWP_NOMOVE | winsys::SWP_NOSIZE | winsys::SWP_NOZORDER);
    return;
  }
  // The walk climbs from the host window through child windows to its top-level window. The
  // utility window is inserted after the window just above that one, which puts it directly over
  // the host without activating it. With no window above, the z-order is left alone.
  if (ADAPT_ClassifyWindow(engine) == 1) {
    winsys::Window top = record->hostWindow;
    while (top != 0 && (static_cast<uint32_t>(winsys::GetWindowLongPtr(top, winsys::GWL_STYLE)) &
                        winsys::WS_CHILD)) {
      const winsys::Window parent = winsys::GetParent(top);
      if (parent == 0) break;
      top = parent;
    }
    const winsys::Window before = winsys::GetWindow(top, winsys::GW_HWNDPREV);
    uint32_t flags =
        winsys::SWP_SHOWWINDOW | winsys::SWP_NOACTIVATE | winsys::SWP_NOMOVE | winsys::SWP_NOSIZE;
    if (before == 0) flags |= winsys::SWP_NOZORDER;
    winsys::SetWindowPos(utility, before, 0, 0, 0, 0, flags);
  } else {
    // Inserting after 0 brings the utility window to the top and activates it.
    winsys::SetWindowPos(utility, 0, 0, 0, 0, 0,
                         winsys::SWP_SHOWWINDOW | winsys::SWP_NOMOVE | winsys::SWP_NOSIZE);
  }
}

// Every callback in the table is defined in this file except the clipboard transfer.
UtilityServices OL_WindowUtilityServices() {
  UtilityServices services;
  services.make = &MakeFor;
  services.hasWindow = &HasWindow;
  services.destroy = &DestroyFor;
  services.transfer = &OL_TransferText;
  services.window = &WindowOf;
  services.place = &OL_PlaceUtility;
  return services;
}
