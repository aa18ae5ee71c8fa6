// The product's toolbar band in Outlook Express windows.
#include "adapters/outlook/oe_toolbar.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "adapters/framework/adapter_open.h"
#include "adapters/framework/engine_gate.h"
#include "adapters/framework/menu_mnemonic.h"
#include "adapters/framework/product_menu.h"
#include "adapters/outlook/ad_internet.h"
#include "adapters/outlook/host_app.h"
#include "adapters/outlook/net_entry.h"
#include "adapters/outlook/net_errors.h"
#include "adapters/outlook/wdjsub.h"
#include "standins/commctl/commctl.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_gdi.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_placement.h"

namespace {

using namespace commctl;
using winsys::LParam;
using winsys::LResult;
using winsys::Window;
using winsys::WParam;

// Control identifier given to each product toolbar when OE_CreateToolbarBand creates it.
constexpr int32_t kToolbarId = 1;
// Command of the single drop-down button; OE_NotifyWndProc reads it back from the notification's
// item to query and press that button.
constexpr int32_t kButtonCommand = 1;
// With these flags TrackPopupMenu returns the chosen item's command, or 0 when nothing is chosen,
// and OE_NotifyWndProc dispatches that command itself.
constexpr uint32_t kPopupFlags = 0x1C0;  // TPM_RETURNCMD | TPM_NONOTIFY | TPM_VERTICAL
// Size of every text buffer here: toolbar button texts, the caption, and the low word of the
// TB_GETSTRING request.
constexpr int32_t kTextBuffer = 256;
// Toolbars with this style are never taken for the menu bar by OE_FindMenuBand.
constexpr uint32_t kAdjustable = CCS_ADJUSTABLE;

// One hidden popup window that every product toolbar reports to, through TB_SETPARENT; created on
// demand in OE_CreateToolbarBand, destroyed in OE_UnregisterNotifyClass.
Window g_notifyWindow = 0;
// Set by OE_RegisterNotifyClass so that registering twice is skipped.
bool g_classRegistered = false;
// Every state alive; a property naming anything else is stale.
std::vector<OE_ToolbarState*> g_states;

// Low word x, high word y, each cut to 16 bits: Pack(5, 10) gives 0x000A0005, and Pack(-1, 0)
// gives 0x0000FFFF.
LParam Pack(int32_t x, int32_t y) {
  return static_cast<LParam>((static_cast<uint32_t>(y) & 0xFFFF) << 16 |
                             (static_cast<uint32_t>(x) & 0xFFFF));
}

// Passes a record's address as the message's LParam.
template <typename T>
LResult Send(Window w, uint32_t msg, WParam wp, T* record) {
  return winsys::SendMessage(w, msg, wp, reinterpret_cast<LParam>(record));
}

// Exact class-name match; a name that does not fit the 64-byte buffer is truncated and so cannot
// match.
bool IsClass(Window w, const char* name) {
  char text[64] = {};
  return winsys::GetClassName(w, text, sizeof text) > 0 && std::strcmp(text, name) == 0;
}

// Uses the already loaded module when there is one (RTLD_NOLOAD never loads it), otherwise asks by
// file name; the dlclose balances the reference dlopen took. Only the top 16 bits are kept, and
// these are compared with kComctlListWithImages.
uint16_t ComctlVersionWord() {
  void* module = dlopen("Comctl32.dll", RTLD_LAZY | RTLD_NOLOAD);
  const uint32_t version = module != nullptr ? ADAPT_GetModuleVersion(module, nullptr)
                                             : ADAPT_GetModuleVersion(nullptr, "Comctl32.dll");
  if (module != nullptr) dlclose(module);
  return static_cast<uint16_t>(version >> 16);
}

// Subclasses go through the host's list, so that the host's end takes them off.
bool Place(winsys::WindowProc procedure, Window w, void* data) {
  HostApp* host = OL_Host();
  return host != nullptr ? host->PlaceSubclass(procedure, w, data)
                         : WDJ_Subclass(procedure, w, data) != 0;
}
// Must mirror Place, so that a subclass is taken off the same list it was put on.
void Unplace(winsys::WindowProc procedure, Window w) {
  HostApp* host = OL_Host();
  if (host != nullptr)
    host->RemoveSubclass(procedure, w);
  else
    WDJ_Unsubclass(procedure, w);
}

// A property holds a raw pointer; it is dereferenced only after being found in g_states, otherwise
// nullptr is returned.
OE_ToolbarState* Live(uintptr_t value) {
  auto* state = reinterpret_cast<OE_ToolbarState*>(value);
  return std::find(g_states.begin(), g_states.end(), state) != g_states.end() ? state : nullptr;
}

// The property is set before subclassing, so the procedure can find its state from its first
// message; if subclassing fails the property is removed again and nullptr returned. The returned
// hook is owned by the state.
WndProcHook* MakeHook(Window w, winsys::WindowProc procedure, OE_ToolbarState* owner) {
  if (!winsys::SetProp(w, kToolbarStateProperty, reinterpret_cast<uintptr_t>(owner)))
    return nullptr;
  if (!Place(procedure, w, nullptr)) {
    winsys::RemoveProp(w, kToolbarStateProperty);
    return nullptr;
  }
  return new WndProcHook{w, procedure, owner};
}

// Accepts null. The property is removed only while it still names this hook's owner among the live
// states, so a property now naming another state is left alone.
void ReleaseHook(WndProcHook* hook) {
  if (hook == nullptr) return;
  Unplace(hook->procedure, hook->window);
  if (Live(winsys::GetProp(hook->window, kToolbarStateProperty)) == hook->owner)
    winsys::RemoveProp(hook->window, kToolbarStateProperty);
  delete hook;
}

// Once the state is off g_states, Live treats any property still naming it as stale; then both
// hooks and the band go before the state is deleted.
void FreeState(OE_ToolbarState* state) {
  std::erase(g_states, state);
  ReleaseHook(state->windowHook);
  ReleaseHook(state->rebarHook);
  OE_RemoveToolbarBand(state->rebar);
  delete state;
}

// The window's and rebar's hooks over a new band; any failure undoes all of it.
OE_ToolbarState* MakeState(Window window, Window rebar, const ProductMenuSpec& spec) {
  // Failing to create the band throws kNetErrHostItems, which InstallMenu turns into a false
  // answer. A rebar that already carries a band yields that band's toolbar instead.
  if (OE_CreateToolbarBand(rebar, spec) == 0) throw AdInternetErr(kNetErrHostItems);
  auto* state = new OE_ToolbarState{0, window, rebar, nullptr, nullptr, nullptr};
  // Listed before any hook is placed, so Live accepts the property the hooks depend on.
  g_states.push_back(state);
  // The rebar hook is tried only after the window hook succeeded, so a null rebarHook covers both
  // failures, and FreeState releases whichever hook exists and removes the band.
  state->windowHook = MakeHook(window, &OE_FrameSubclassProc, state);
  if (state->windowHook != nullptr)
    state->rebarHook = MakeHook(rebar, &OE_RebarSubclassProc, state);
  if (state->rebarHook == nullptr) {
    FreeState(state);
    throw AdInternetErr(kNetErrNoTimerOrClipboard);
  }
  return state;
}

// The window's state through its own property, or through the rebar's when the window's is
// gone already.
OE_ToolbarState* StateOfWindow(Window window) {
  if (OE_ToolbarState* state = Live(winsys::GetProp(window, kToolbarStateProperty))) return state;
  for (OE_ToolbarState* state : g_states)
    if (state->window == window) return state;
  return nullptr;
}

// Called from inside OE_RebarSubclassProc; any exception from the adapter is swallowed here rather
// than leaving the window procedure. Without an adapter nothing happens.
void ForgetWindow(Window window) {
  AdInternet* adapter = OL_Adapter();
  if (adapter == nullptr) return;
  HostItemDescriptor descriptor;
  descriptor.window = window;
  try {
    adapter->UpdateHostItem(descriptor, kItemRemove);
  } catch (...) {
  }
}

}  // namespace

// Only the window's own property is consulted, unlike StateOfWindow.
OE_ToolbarState* OE_FindState(Window window) {
  return Live(winsys::GetProp(window, kToolbarStateProperty));
}

// EnumChildWindows callback: returning true goes on, false stops once a rebar band holding the
// menu bar is recorded in the finding. The menu bar is a band whose child is a visible-sized
// list-style, non-adjustable toolbar on which every readable button text sits on a drop-down
// button.
int OE_FindMenuBand(Window window, LParam data) {
  auto* finding = reinterpret_cast<MenuBandFinding*>(data);
  if (!IsClass(window, kRebarClass)) return true;
  const auto bands = static_cast<int32_t>(winsys::SendMessage(window, RB_GETBANDCOUNT, 0, 0));
  for (int32_t band = 0; band < bands; ++band) {
    RebarBandInfo info;
    info.mask = RBBIM_CHILD;
    if (Send(window, RB_GETBANDINFO, static_cast<WParam>(band), &info) == 0) continue;
    const Window toolbar = info.child;
    if (toolbar == 0 || !IsClass(toolbar, kToolbarClass)) continue;
    const auto style = static_cast<uint32_t>(winsys::GetWindowLongPtr(toolbar, winsys::GWL_STYLE));
    winsys::Rect client{};
    if ((style & TBSTYLE_LIST) == 0 || (style & kAdjustable) != 0 ||
        !winsys::GetClientRect(toolbar, &client) || client.right <= client.left ||
        client.bottom <= client.top)
      continue;
    bool menuBar = true;
    const auto buttons = static_cast<int32_t>(winsys::SendMessage(toolbar, TB_BUTTONCOUNT, 0, 0));
    for (int32_t i = 0; i < buttons && menuBar; ++i) {
      TbButton button;
      // A button that cannot be read is skipped, so a toolbar whose buttons all fail still counts
      // as the menu bar.
      if (Send(toolbar, TB_GETBUTTON, static_cast<WParam>(i), &button) == 0) continue;
      char text[kTextBuffer] = {};
      bool readable;
      // A value above 0xFFFF is a pointer to the text, read through the button's command; smaller
      // values index the toolbar's string pool.
      if (button.string > 0xFFFF) {
        TbButtonInfo info;
        info.mask = TBIF_TEXT;
        info.text = text;
        info.textMax = kTextBuffer;
        readable = Send(toolbar, TB_GETBUTTONINFO, static_cast<WParam>(button.command), &info) >= 0;
      } else {
        // High word is the string index, low word the buffer size: index 2 gives 0x20100.
        const auto wp = static_cast<WParam>(button.string) << 16 | kTextBuffer;
        readable = Send(toolbar, TB_GETSTRING, wp, text) >= 0;
      }
      // A readable text on anything but a drop-down: not the menu bar.
      if (readable && (button.style & 0xF) != BTNS_DROPDOWN) menuBar = false;
    }
    if (!menuBar) continue;
    finding->rebar = window;
    finding->toolbar = toolbar;
    finding->band = band;
    return false;
  }
  return true;
}

// Imitates a user's drag: grabs the band at its left edge and mid-height, moves it to x plus the
// band's header width, and drops it. Returns 0 only when the band's rectangle or header cannot be
// read; otherwise 1, whatever the drag did.
int32_t OE_MoveBandBeside(Window rebar, int32_t band, int32_t x, int32_t y) {
  winsys::Rect rect{};
  RebarBandInfo info;
  info.mask = RBBIM_HEADERSIZE;
  if (Send(rebar, RB_GETRECT, static_cast<WParam>(band), &rect) == 0 ||
      Send(rebar, RB_GETBANDINFO, static_cast<WParam>(band), &info) == 0)
    return 0;
  winsys::SendMessage(rebar, RB_BEGINDRAG, static_cast<WParam>(band),
                      Pack(rect.left, (rect.top + rect.bottom) / 2));
  winsys::SendMessage(rebar, RB_DRAGMOVE, 0, Pack(x + static_cast<int32_t>(info.header), y));
  winsys::SendMessage(rebar, RB_ENDDRAG, 0, 0);
  return 1;
}

// A rebar already subclassed with OE_RebarDestroyProc gets its existing toolbar back, so no rebar
// carries two product bands. A spec with neither image nor caption flag creates nothing.
Window OE_CreateToolbarBand(Window rebar, const ProductMenuSpec& spec) {
  if (WDJ_IsSubclassed(&OE_RebarDestroyProc, rebar))
    return static_cast<Window>(
        reinterpret_cast<uintptr_t>(WDJ_GetData(&OE_RebarDestroyProc, rebar)));
  const bool image = (spec.flags & kSpecImage) != 0;
  const bool caption = (spec.flags & kSpecCaption) != 0;
  if (!image && !caption) return 0;
  const uint16_t version = ComctlVersionWord();

  uint32_t style = winsys::WS_CHILD | winsys::WS_VISIBLE | TBSTYLE_FLAT | CCS_NODIVIDER |
                   CCS_NOPARENTALIGN | CCS_NORESIZE;
  bool mixed = false;
  // Without an image the text sits beside the (absent) image; with an image, list style needs a
  // recent enough common-control version and a caption, and mixed buttons are used when the
  // caption flag is off.
  if (!image) {
    style |= TBSTYLE_LIST;
  } else if (version >= kComctlListWithImages && spec.caption != nullptr) {
    style |= TBSTYLE_LIST;
    mixed = !caption;
  }
  const auto instance =
      reinterpret_cast<winsys::Instance>(winsys::GetWindowLongPtr(rebar, winsys::GWLP_HINSTANCE));
  // The toolbar is a child of the rebar's parent; the rebar only hosts it as a band child.
  const Window toolbar =
      winsys::CreateWindow(winsys::WS_EX_TOOLWINDOW, kToolbarClass, "", style, 0, 0, 0, 0,
                           winsys::GetParent(rebar), kToolbarId, instance, nullptr);
  if (toolbar == 0) return 0;
  // Stays -1 until the band is inserted, so fail deletes a band only when one exists.
  int32_t position = -1;
  auto fail = [&]() -> Window {
    if (position >= 0) winsys::SendMessage(rebar, RB_DELETEBAND, static_cast<WParam>(position), 0);
    winsys::DestroyWindow(toolbar);
    if (WDJ_IsSubclassed(&OE_RebarDestroyProc, rebar)) Unplace(&OE_RebarDestroyProc, rebar);
    return 0;
  };
  if (mixed) winsys::SendMessage(toolbar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);

  int32_t imageIndex = 0;
  if (image) {
    // With a resource module, spec.bitmap is a resource number loaded here and deleted after
    // measuring; with none, it is already a bitmap handle and is left to its owner.
    winsys::GdiObject bitmap =
        spec.resourceModule != 0
            ? winsys::LoadBitmap(reinterpret_cast<winsys::Instance>(spec.resourceModule),
                                 static_cast<uint32_t>(spec.bitmap))
            : static_cast<winsys::GdiObject>(spec.bitmap);
    if (bitmap == 0) return fail();
    winsys::BitmapInfo size{};
    const bool sized = winsys::GetObject(bitmap, sizeof size, &size) != 0;
    if (spec.resourceModule != 0) winsys::DeleteObject(bitmap);
    if (!sized) return fail();
    winsys::SendMessage(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TbButton), 0);
    // The image size is the bitmap's own size, width in the low word and height in the high word.
    if (winsys::SendMessage(toolbar, TB_SETBITMAPSIZE, 0, Pack(size.width, size.height)) == 0)
      return fail();
    TbAddBitmap add{static_cast<uintptr_t>(spec.resourceModule), spec.bitmap};
    if (Send(toolbar, TB_ADDBITMAP, 1, &add) < 0) return fail();
  } else if (version >= kComctlListWithImages) {
    // Tells the button to keep no room for an image.
    imageIndex = I_IMAGENONE;
  } else {
    winsys::SendMessage(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TbButton), 0);
    // Older versions get an image slot 0 wide and 16 high.
    winsys::SendMessage(toolbar, TB_SETBITMAPSIZE, 0, Pack(0, 16));
  }

  winsys::SendMessage(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TbButton), 0);
  // The menu handle rides in the button's data and is read back with TBIF_LPARAM when the button
  // drops down; a missing caption becomes an empty text.
  TbButton button{imageIndex,
                  kButtonCommand,
                  TBSTATE_ENABLED,
                  BTNS_DROPDOWN,
                  static_cast<uintptr_t>(spec.menu),
                  reinterpret_cast<intptr_t>(spec.caption != nullptr ? spec.caption : "")};
  if (Send(toolbar, TB_ADDBUTTONS, 1, &button) == 0) return fail();
  // The toolbar's full width becomes the band's ideal width.
  winsys::Point largest{};
  if (Send(toolbar, TB_GETMAXSIZE, 0, &largest) == 0) return fail();

  // Created once and again only when it has been destroyed; creating it needs kNotifyWindowClass
  // registered by OE_RegisterNotifyClass, otherwise the band fails.
  if (g_notifyWindow == 0 || !winsys::IsWindow(g_notifyWindow))
    g_notifyWindow = winsys::CreateWindow(0, kNotifyWindowClass, "", winsys::WS_POPUP, 0, 0, 0, 0,
                                          0, 0, nullptr, nullptr);
  if (g_notifyWindow == 0) return fail();
  // Redirects the toolbar's notifications, including the drop-down, to OE_NotifyWndProc instead of
  // the host's window.
  winsys::SendMessage(toolbar, TB_SETPARENT, g_notifyWindow, 0);

  RebarBandInfo previous;
  previous.mask = RBBIM_SIZE | RBBIM_IDEALSIZE | RBBIM_HEADERSIZE;
  // The band before the insertion point, usually the menu band since InstallMenu inserts right
  // after it; its header width is copied to the new band.
  const bool hasPrevious =
      spec.insertPosition > 0 &&
      Send(rebar, RB_GETBANDINFO, static_cast<WParam>(spec.insertPosition - 1), &previous) != 0;
  RebarBandInfo band;
  band.mask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_SIZE | RBBIM_IDEALSIZE | RBBIM_HEADERSIZE;
  band.child = toolbar;
  band.header = hasPrevious ? previous.header : 0;
  band.idealSize = static_cast<uint32_t>(largest.x);
  // For a toolbar 80 wide beside a band with a 10-wide header: ideal 80, width 90.
  band.cx = band.idealSize + band.header;
  if (Send(rebar, RB_INSERTBAND, static_cast<WParam>(spec.insertPosition), &band) == 0)
    return fail();
  position = spec.insertPosition;
  // Drags the new band onto the previous band's line, just past its ideal width: previous left 0,
  // ideal 200, header 10 sends the drag to x 210, plus the new band's own header inside
  // OE_MoveBandBeside.
  if (hasPrevious) {
    winsys::Rect rect{};
    if (Send(rebar, RB_GETRECT, static_cast<WParam>(spec.insertPosition - 1), &rect) != 0)
      OE_MoveBandBeside(rebar, spec.insertPosition,
                        rect.left + static_cast<int32_t>(previous.idealSize + previous.header),
                        (rect.top + rect.bottom) / 2);
  }
  // The toolbar handle is stored as the subclass data; both the duplicate check at the top and
  // OE_RemoveToolbarBand read it from there.
  if (!Place(&OE_RebarDestroyProc, rebar, reinterpret_cast<void*>(uintptr_t{toolbar})))
    return fail();
  return toolbar;
}

int32_t OE_RemoveToolbarBand(Window rebar) {
  // Returns 0 when the rebar has no product band recorded.
  if (rebar == 0 || !WDJ_IsSubclassed(&OE_RebarDestroyProc, rebar)) return 0;
  const auto toolbar =
      static_cast<Window>(reinterpret_cast<uintptr_t>(WDJ_GetData(&OE_RebarDestroyProc, rebar)));
  const auto bands = static_cast<int32_t>(winsys::SendMessage(rebar, RB_GETBANDCOUNT, 0, 0));
  // Only the first band whose child is the toolbar is deleted; the toolbar is destroyed even if no
  // band matched.
  for (int32_t i = 0; i < bands; ++i) {
    RebarBandInfo info;
    info.mask = RBBIM_CHILD;
    if (Send(rebar, RB_GETBANDINFO, static_cast<WParam>(i), &info) != 0 && info.child == toolbar) {
      winsys::SendMessage(rebar, RB_DELETEBAND, static_cast<WParam>(i), 0);
      break;
    }
  }
  winsys::DestroyWindow(toolbar);
  // The subclass goes with the band: it would otherwise hand the dead toolbar's number to
  // the next install and destroy whatever bears that number at the rebar's end.
  Unplace(&OE_RebarDestroyProc, rebar);
  return 1;
}

// On the rebar's destruction the product band and toolbar go first, then the message passes on.
LResult OE_RebarDestroyProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == winsys::WM_DESTROY) {
    // Placed once more so that the record outlives the band's removal for the passing on.
    WDJ_Subclass(&OE_RebarDestroyProc, w, WDJ_GetData(&OE_RebarDestroyProc, w));
    OE_RemoveToolbarBand(w);
  }
  return WDJ_CallNext(&OE_RebarDestroyProc, w, msg, wp, lp);
}

// Marks the state as closing while the host handles WM_CLOSE, so the rebar can tell band-count
// queries made during the close; the state is looked up again afterwards because the close may
// have freed it.
LResult OE_FrameSubclassProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  OE_ToolbarState* state = OE_FindState(w);
  if (msg == winsys::WM_CLOSE) {
    if (state != nullptr) state->closing = 1;
    const LResult result = WDJ_CallNext(&OE_FrameSubclassProc, w, msg, wp, lp);
    if (OE_ToolbarState* after = OE_FindState(w); after != nullptr) after->closing = 0;
    return result;
  }
  if (msg == winsys::WM_DESTROY && state != nullptr && state->windowHook != nullptr) {
    // Placed once more, as in OE_RebarDestroyProc, so the chain record survives ReleaseHook's
    // removal for the WDJ_CallNext below.
    WDJ_Subclass(&OE_FrameSubclassProc, w, nullptr);
    WndProcHook* hook = state->windowHook;
    state->windowHook = nullptr;
    ReleaseHook(hook);
  }
  return WDJ_CallNext(&OE_FrameSubclassProc, w, msg, wp, lp);
}

// On destruction, or on a band-count query while the window is closing, the host item is forgotten
// before the message passes on, so the count the host gets no longer includes the product band.
LResult OE_RebarSubclassProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  OE_ToolbarState* state = OE_FindState(w);
  bool extra = false;
  if (state != nullptr &&
      (msg == winsys::WM_DESTROY || (state->closing != 0 && msg == RB_GETBANDCOUNT))) {
    // The extra placement keeps the chain record alive across ForgetWindow's teardown; it is taken
    // off again afterwards unless the rebar is being destroyed.
    extra = WDJ_Subclass(&OE_RebarSubclassProc, w, nullptr) != 0;
    ForgetWindow(state->window);
  }
  const LResult result = WDJ_CallNext(&OE_RebarSubclassProc, w, msg, wp, lp);
  if (extra && msg != winsys::WM_DESTROY) WDJ_Unsubclass(&OE_RebarSubclassProc, w);
  return result;
}

// Handles only TBN_DROPDOWN: holds the button pressed, shows the menu stored in its data just
// below it in screen coordinates, releases it, then dispatches any chosen command. Returns 0 once
// handled.
LResult OE_NotifyWndProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  const auto* note = reinterpret_cast<const NmToolbar*>(lp);
  if (msg != winsys::WM_NOTIFY || note == nullptr || note->header.code != TBN_DROPDOWN)
    return winsys::DefWindowProc(w, msg, wp, lp);
  const Window toolbar = note->header.from;
  const auto command = static_cast<WParam>(note->item);
  TbButtonInfo info;
  info.mask = TBIF_STATE | TBIF_LPARAM;
  if (Send(toolbar, TB_GETBUTTONINFO, command, &info) == -1)
    return winsys::DefWindowProc(w, msg, wp, lp);
  info.mask = TBIF_STATE;
  info.state |= TBSTATE_PRESSED;
  Send(toolbar, TB_SETBUTTONINFO, command, &info);
  winsys::Rect rect{};
  Send(toolbar, TB_GETRECT, command, &rect);
  winsys::Point corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  // Window 0 as target maps the button's corners to screen coordinates.
  winsys::MapWindowPoints(toolbar, 0, corners, 2);
  const winsys::Rect screen{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  const int chosen = winsys::TrackPopupMenu(static_cast<winsys::Menu>(info.lParam), kPopupFlags,
                                            screen.left, screen.bottom, toolbar, &screen);
  winsys::SendMessage(toolbar, TB_PRESSBUTTON, command, 0);
  if (chosen != 0) OL_DispatchMenuCommand(static_cast<uint32_t>(chosen), false);
  return 0;
}

// Idempotent; a failed registration is retried on the next call.
bool OE_RegisterNotifyClass() {
  if (g_classRegistered) return true;
  winsys::WndClass wc;
  wc.proc = &OE_NotifyWndProc;
  wc.className = kNotifyWindowClass;
  g_classRegistered = winsys::RegisterClass(wc);
  return g_classRegistered;
}

void OE_UnregisterNotifyClass() {
  // The shared window goes first so that no window of the class remains when it is unregistered.
  if (g_notifyWindow != 0) winsys::DestroyWindow(g_notifyWindow);
  g_notifyWindow = 0;
  if (g_classRegistered) winsys::UnregisterClass(kNotifyWindowClass, nullptr);
  g_classRegistered = false;
}

Window OE_NotifyWindow() { return g_notifyWindow; }

// A zero size leaves the spec untouched. The title is copied truncated to captionSize - 1
// characters, or left empty when there is none, then gets its mnemonic in place; the spec points
// at the caller's buffer, which must outlive the spec's use.
void OL_FillProductMenuSpec(ProductMenuSpec* spec, char* caption, size_t captionSize) {
  if (captionSize == 0) return;
  caption[0] = '\0';
  if (const char* title = ADAPT_GetProductMenuTitle(); title != nullptr)
    std::strncpy(caption, title, captionSize - 1);
  caption[captionSize - 1] = '\0';
  ADAPT_ChooseMenuMnemonic(caption, static_cast<int32_t>(captionSize), "", "");
  spec->caption = caption;
  spec->bitmap = static_cast<uintptr_t>(ADAPT_LoadMenuBitmap(kBitmapTransparent | kBitmapCached));
  spec->menu = ADAPT_GetProductMenu();
}

bool OutlookExpressHost::InstallMenu(const HostItemDescriptor& descriptor, void* adapter,
                                     bool refresh) {
  // A refresh changes nothing and reports success.
  if (refresh) return true;  // the button keeps the menu it was given
  const Window window = descriptor.window;
  if (window == 0) return false;
  MenuBandFinding finding;
  winsys::EnumChildWindows(window, &OE_FindMenuBand, reinterpret_cast<LParam>(&finding));
  // A window without a recognizable menu band gets no button, yet the install still counts as
  // done.
  if (finding.rebar == 0) return true;
  char caption[kTextBuffer] = {};
  ProductMenuSpec spec;
  // The band goes right after the menu band, with both image and caption.
  spec.insertPosition = finding.band + 1;
  spec.flags = kSpecImage | kSpecCaption;
  OL_FillProductMenuSpec(&spec, caption, sizeof caption);
  try {
    OE_ToolbarState* state = MakeState(window, finding.rebar, spec);
    state->adapter = adapter;
  } catch (const AdaptHost::AdapterErr& e) {
    // Only a failure to create the band becomes a false answer; other adapter errors, such as a
    // failed hook, propagate.
    if (e.code() == kNetErrHostItems) return false;
    throw;
  }
  return true;
}

void OutlookExpressHost::RemoveMenu(const HostItemDescriptor& descriptor) {
  // Found through the window's property or, failing that, the state's recorded window; with no
  // state nothing is done.
  if (OE_ToolbarState* state = StateOfWindow(descriptor.window); state != nullptr) FreeState(state);
}
