// The toolbar and rebar controls: state per window, layout in one row, messages.
#include "standins/commctl/commctl.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_shell.h"

namespace commctl {
namespace {

using winsys::LParam;
using winsys::LResult;
using winsys::Window;
using winsys::WParam;

// Fixed layout metrics in pixels: a label's width is its length times kCharWidth, each button gets
// kPadding more plus kArrowWidth if it has a drop-down, and every rebar band is kRowHeight tall.
constexpr int32_t kCharWidth = 8;
constexpr int32_t kTextHeight = 16;
constexpr int32_t kArrowWidth = 12;
constexpr int32_t kPadding = 8;
constexpr int32_t kRowHeight = 26;
// A button's string field at or below this value is an index into the toolbar's string list; above
// it, the field holds a text pointer (see ButtonText and TB_ADDBUTTONS).
constexpr intptr_t kLastStringIndex = 0xFFFF;

// The caller's record as given, plus a private copy of its text when the record carried a pointer,
// so the record can point at the copy rather than at the caller's memory.
struct Button {
  TbButton record;
  std::string text;  // a text given by pointer, copied
};

// Toolbar state for one window, created on WM_NCCREATE and erased on WM_NCDESTROY; images only
// counts what TB_ADDBITMAP added and stores no pixels, and a nonzero count is what lets buttons
// reserve image width.
struct Toolbar {
  std::vector<Button> buttons;
  std::vector<std::string> strings;
  Window notify = 0;
  int32_t bitmapWidth = 16, bitmapHeight = 15;
  int32_t images = 0;
  uint32_t extendedStyle = 0;
};

// Bands sit left to right in vector order, each starting where the previous band's gap plus cx
// ends.
struct Band {
  uint32_t style = 0;
  Window child = 0;
  uint32_t cx = 0, idealSize = 0, header = 0;
  int32_t gap = 0;  // room left before the band by a drag
};

// dragging is the index of the band being dragged, or -1 when none; grab is the pointer's offset
// from that band's left edge at RB_BEGINDRAG, so the band keeps the same spot under the pointer.
struct Rebar {
  std::vector<Band> bands;
  int32_t dragging = -1;
  int32_t grab = 0;
};

// One lock guards both maps; ToolbarClick and RebarProc gather what they need under it and call
// SendMessage, SetParent and ShowWindow only after releasing it.
std::mutex g_mutex;
// The maps are allocated once and never freed, so they stay valid until the process exits.
std::map<Window, Toolbar>& Toolbars() {
  static auto* map = new std::map<Window, Toolbar>;
  return *map;
}
std::map<Window, Rebar>& Rebars() {
  static auto* map = new std::map<Window, Rebar>;
  return *map;
}

Toolbar* FindToolbar(Window w) {
  auto it = Toolbars().find(w);
  return it != Toolbars().end() ? &it->second : nullptr;
}
Rebar* FindRebar(Window w) {
  auto it = Rebars().find(w);
  return it != Rebars().end() ? &it->second : nullptr;
}

// Style bits are read on each call, so a TBSTYLE_LIST change takes effect at the next layout.
uint32_t Style(Window w) {
  return static_cast<uint32_t>(winsys::GetWindowLongPtr(w, winsys::GWL_STYLE));
}

// ---- toolbar ----

std::string ButtonText(const Toolbar& t, const Button& b) {
  // Three cases: a value above kLastStringIndex is the button's own copied text, a value in range
  // indexes the TB_ADDSTRING list, and anything else (negative or past the list) gives an empty
  // label.
  if (b.record.string > kLastStringIndex) return b.text;
  if (b.record.string >= 0 && static_cast<size_t>(b.record.string) < t.strings.size())
    return t.strings[static_cast<size_t>(b.record.string)];
  return {};
}

// An image counts only once TB_ADDBITMAP has added some and the button's bitmap is not negative.
bool ShowsImage(const Toolbar& t, const Button& b) { return t.images > 0 && b.record.bitmap >= 0; }

// Walks buttons 0 through index adding up widths, so each call is linear in index. Example: a
// non-list button with the default 16 by 15 image and label "Open" is max(16, 32) + 8 = 40 wide,
// 52 with a drop-down arrow, and 15 + 16 + 6 = 37 tall.
winsys::Rect ButtonRect(Window w, const Toolbar& t, size_t index) {
  const bool list = (Style(w) & TBSTYLE_LIST) != 0;
  winsys::Rect r;
  for (size_t i = 0; i <= index; ++i) {
    const Button& b = t.buttons[i];
    const auto textWidth = static_cast<int32_t>(ButtonText(t, b).size()) * kCharWidth;
    const int32_t image = ShowsImage(t, b) ? t.bitmapWidth : 0;
    int32_t width = list ? image + textWidth : std::max(image, textWidth);
    width += kPadding + ((b.record.style & BTNS_DROPDOWN) != 0 ? kArrowWidth : 0);
    // A hidden button keeps its place in the walk but takes no width, so the next button starts at
    // the same x.
    if ((b.record.state & TBSTATE_HIDDEN) != 0) width = 0;
    const int32_t height =
        (list ? std::max(t.bitmapHeight, kTextHeight) : t.bitmapHeight + kTextHeight) + 6;
    // Each rect starts where the previous button's rect ended.
    r.left = r.right;
    r.right = r.left + width;
    r.top = 0;
    r.bottom = height;
  }
  return r;
}

// The first button with that command wins; later duplicates can't be reached by command-keyed
// messages.
int32_t IndexOfCommand(const Toolbar& t, int32_t command) {
  for (size_t i = 0; i < t.buttons.size(); ++i)
    if (t.buttons[i].record.command == command) return static_cast<int32_t>(i);
  return -1;
}

// Copies at most size - 1 characters and always terminates, e.g. "Save" into a size-3 buffer gives
// "Sa"; a null buffer or a size of 0 writes nothing.
void CopyText(const std::string& text, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  text.copy(buffer, n);
  buffer[n] = '\0';
}

// Runs with g_mutex already held by ToolbarProc; an unknown message clears *handled so the caller
// falls back to DefWindowProc.
LResult ToolbarMessage(Window w, Toolbar& t, uint32_t msg, WParam wp, LParam lp, bool* handled) {
  *handled = true;
  switch (msg) {
    case TB_BUTTONSTRUCTSIZE: return 0;
    case TB_SETBITMAPSIZE:
      // Width is the low 16 bits of lp and height the high 16; e.g. lp 0x00100018 gives 24 by 16.
      t.bitmapWidth = static_cast<int32_t>(lp & 0xFFFF);
      t.bitmapHeight = static_cast<int32_t>((lp >> 16) & 0xFFFF);
      return 1;
    case TB_ADDBITMAP: {
      // Returns the index of the first new image: with 4 images already added, adding 3 returns 4
      // and the count becomes 7.
      if (lp == 0 || wp == 0) return -1;
      const int32_t first = t.images;
      t.images += static_cast<int32_t>(wp);
      return first;
    }
    case TB_ADDSTRING: {
      if (lp == 0) return -1;
      // The text is copied, and its index in the list is what a button passes as its string field.
      t.strings.emplace_back(reinterpret_cast<const char*>(lp));
      return static_cast<LResult>(t.strings.size() - 1);
    }
    case TB_ADDBUTTONS: {
      const auto* records = reinterpret_cast<const TbButton*>(lp);
      if (records == nullptr) return 0;
      // Records are copied in, and a text pointer is copied into the button's own string so the
      // caller's memory need not outlive the call.
      for (WParam i = 0; i < wp; ++i) {
        Button b{records[i], {}};
        if (b.record.string > kLastStringIndex)
          b.text = reinterpret_cast<const char*>(b.record.string);
        t.buttons.push_back(std::move(b));
      }
      // Copied texts moved with the list: each button points at its own copy.
      for (Button& b : t.buttons)
        if (b.record.string > kLastStringIndex)
          b.record.string = reinterpret_cast<intptr_t>(b.text.c_str());
      return 1;
    }
    case TB_BUTTONCOUNT: return static_cast<LResult>(t.buttons.size());
    case TB_GETBUTTON: {
      auto* out = reinterpret_cast<TbButton*>(lp);
      // Here wp is a position in the list, not a command, unlike the other button messages.
      if (out == nullptr || wp >= t.buttons.size()) return 0;
      *out = t.buttons[wp].record;
      return 1;
    }
    case TB_GETBUTTONINFO:
    case TB_SETBUTTONINFO: {
      auto* info = reinterpret_cast<TbButtonInfo*>(lp);
      // A size mismatch rejects the call before any field is read or written.
      if (info == nullptr || info->size != sizeof(TbButtonInfo)) return -1;
      const int32_t index = IndexOfCommand(t, static_cast<int32_t>(wp));
      // A missing command returns -1 for a get and 0 for a set.
      if (index < 0) return msg == TB_GETBUTTONINFO ? -1 : 0;
      Button& b = t.buttons[static_cast<size_t>(index)];
      if (msg == TB_GETBUTTONINFO) {
        if (info->mask & TBIF_IMAGE) info->image = b.record.bitmap;
        if (info->mask & TBIF_STATE) info->state = b.record.state;
        if (info->mask & TBIF_STYLE) info->style = b.record.style;
        if (info->mask & TBIF_LPARAM) info->lParam = b.record.data;
        if (info->mask & TBIF_COMMAND) info->command = b.record.command;
        if (info->mask & TBIF_TEXT) CopyText(ButtonText(t, b), info->text, info->textMax);
        return index;
      }
      if (info->mask & TBIF_IMAGE) b.record.bitmap = info->image;
      if (info->mask & TBIF_STATE) b.record.state = info->state;
      if (info->mask & TBIF_STYLE) b.record.style = info->style;
      if (info->mask & TBIF_LPARAM) b.record.data = info->lParam;
      if (info->mask & TBIF_COMMAND) b.record.command = info->command;
      // Setting text always gives the button its own copy, even if it used a string-list index
      // before.
      if ((info->mask & TBIF_TEXT) && info->text != nullptr) {
        b.text = info->text;
        b.record.string = reinterpret_cast<intptr_t>(b.text.c_str());
      }
      return 1;
    }
    case TB_GETSTRING: {
      // wp carries the string index in its high 16 bits and the buffer size in the low 16; the
      // return is the full length, which can exceed what was copied.
      const size_t index = (wp >> 16) & 0xFFFF;
      const auto size = static_cast<int32_t>(wp & 0xFFFF);
      if (index >= t.strings.size()) return -1;
      CopyText(t.strings[index], reinterpret_cast<char*>(lp), size);
      return static_cast<LResult>(t.strings[index].size());
    }
    case TB_GETRECT: {
      const int32_t index = IndexOfCommand(t, static_cast<int32_t>(wp));
      auto* out = reinterpret_cast<winsys::Rect*>(lp);
      if (index < 0 || out == nullptr) return 0;
      *out = ButtonRect(w, t, static_cast<size_t>(index));
      return 1;
    }
    case TB_PRESSBUTTON: {
      const int32_t index = IndexOfCommand(t, static_cast<int32_t>(wp));
      if (index < 0) return 0;
      uint8_t& state = t.buttons[static_cast<size_t>(index)].record.state;
      state = lp != 0 ? (state | TBSTATE_PRESSED) : (state & ~TBSTATE_PRESSED);
      return 1;
    }
    // x ends as the last button's right edge, the row's full width, and y as the tallest button;
    // an empty toolbar reports 0 by 0.
    case TB_GETMAXSIZE: {
      auto* out = reinterpret_cast<winsys::Point*>(lp);
      if (out == nullptr) return 0;
      *out = {};
      for (size_t i = 0; i < t.buttons.size(); ++i) {
        const winsys::Rect r = ButtonRect(w, t, i);
        out->x = r.right;
        out->y = std::max(out->y, r.bottom);
      }
      return 1;
    }
    case TB_SETPARENT: {
      // Replaces the window that later receives click notifications and returns the previous one.
      const Window old = t.notify;
      t.notify = static_cast<Window>(wp);
      return old;
    }
    case TB_SETEXTENDEDSTYLE: {
      const uint32_t old = t.extendedStyle;
      t.extendedStyle = static_cast<uint32_t>(lp);
      return old;
    }
    default: *handled = false; return 0;
  }
}

// A left click: a drop-down button notifies its drop-down, another button sends its command.
void ToolbarClick(Window w, LParam lp) {
  // Both halves are read as signed 16-bit values, so a point left of or above the control is
  // negative and matches no button.
  const auto x = static_cast<int16_t>(lp & 0xFFFF);
  const auto y = static_cast<int16_t>((lp >> 16) & 0xFFFF);
  NmToolbar note;
  Window notify = 0;
  bool drop = false;
  {
    std::lock_guard lock(g_mutex);
    Toolbar* t = FindToolbar(w);
    if (t == nullptr) return;
    for (size_t i = 0; i < t->buttons.size(); ++i) {
      const winsys::Rect r = ButtonRect(w, *t, i);
      const Button& b = t->buttons[i];
      if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
      // A click on a disabled button ends the search and notifies no one.
      if ((b.record.state & TBSTATE_ENABLED) == 0) return;
      note.header = NmHdr{w, static_cast<uintptr_t>(winsys::GetDlgCtrlID(w)), TBN_DROPDOWN};
      note.item = b.record.command;
      note.button = b.record;
      note.rect = r;
      drop = (b.record.style & BTNS_DROPDOWN) != 0;
      notify = t->notify;
      break;
    }
  }
  // Messages go out after the lock is released, so the receiver may send messages back to this
  // toolbar without blocking on g_mutex.
  if (notify == 0) return;
  if (drop)
    winsys::SendMessage(notify, winsys::WM_NOTIFY, note.header.id, reinterpret_cast<LParam>(&note));
  else
    winsys::SendMessage(notify, winsys::WM_COMMAND, static_cast<WParam>(note.item),
                        static_cast<LParam>(w));
}

LResult ToolbarProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == winsys::WM_NCCREATE) {
    std::lock_guard lock(g_mutex);
    // Creation sets the parent as the notify target and still falls through to DefWindowProc
    // below.
    Toolbars()[w].notify = winsys::GetParent(w);
  } else if (msg == winsys::WM_NCDESTROY) {
    std::lock_guard lock(g_mutex);
    Toolbars().erase(w);
  } else if (msg == winsys::WM_LBUTTONDOWN) {
    ToolbarClick(w, lp);
    return 0;
  } else if (msg >= winsys::WM_USER) {
    std::lock_guard lock(g_mutex);
    if (Toolbar* t = FindToolbar(w); t != nullptr) {
      bool handled = false;
      const LResult answer = ToolbarMessage(w, *t, msg, wp, lp, &handled);
      if (handled) return answer;
    }
  }
  return winsys::DefWindowProc(w, msg, wp, lp);
}

// ---- rebar ----

int32_t BandLeft(const Rebar& r, size_t index, bool withGap) {
  // Sums gap plus cx of every earlier band; withGap also adds this band's own gap. Example: bands
  // with cx 100 and 80 and gaps 0 and 20 put band 1 at 120 with its gap and at 100 without.
  int32_t left = 0;
  for (size_t i = 0; i < index; ++i) left += r.bands[i].gap + static_cast<int32_t>(r.bands[i].cx);
  return left + (withGap ? r.bands[index].gap : 0);
}

void ReadBand(const Band& b, RebarBandInfo* info) {
  if (info->mask & RBBIM_STYLE) info->style = b.style;
  if (info->mask & RBBIM_CHILD) info->child = b.child;
  if (info->mask & RBBIM_SIZE) info->cx = b.cx;
  if (info->mask & RBBIM_IDEALSIZE) info->idealSize = b.idealSize;
  if (info->mask & RBBIM_HEADERSIZE) info->header = b.header;
}

void WriteBand(const RebarBandInfo& info, Band* b) {
  if (info.mask & RBBIM_STYLE) b->style = info.style;
  if (info.mask & RBBIM_CHILD) b->child = info.child;
  if (info.mask & RBBIM_SIZE) b->cx = info.cx;
  if (info.mask & RBBIM_IDEALSIZE) b->idealSize = info.idealSize;
  if (info.mask & RBBIM_HEADERSIZE) b->header = info.header;
}

LResult RebarProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == winsys::WM_NCCREATE) {
    std::lock_guard lock(g_mutex);
    // Indexing the map default-constructs an empty rebar entry.
    Rebars()[w];
    return winsys::DefWindowProc(w, msg, wp, lp);
  }
  if (msg == winsys::WM_NCDESTROY) {
    std::lock_guard lock(g_mutex);
    Rebars().erase(w);
    return winsys::DefWindowProc(w, msg, wp, lp);
  }
  if (msg < winsys::WM_USER) return winsys::DefWindowProc(w, msg, wp, lp);
  // Child windows to reparent and show, or to hide, once the lock is released.
  Window adopt = 0, drop = 0;
  LResult answer = 0;
  {
    std::lock_guard lock(g_mutex);
    Rebar* r = FindRebar(w);
    if (r == nullptr) return winsys::DefWindowProc(w, msg, wp, lp);
    const auto index = static_cast<size_t>(wp);
    switch (msg) {
      case RB_GETBANDCOUNT: answer = static_cast<LResult>(r->bands.size()); break;
      case RB_INSERTBAND: {
        const auto* info = reinterpret_cast<const RebarBandInfo*>(lp);
        if (info == nullptr || info->size != sizeof(RebarBandInfo)) break;
        // A negative position appends; one past the end of the list rejects the band.
        const auto position = static_cast<int32_t>(wp);
        if (position > static_cast<int32_t>(r->bands.size())) break;
        Band band;
        WriteBand(*info, &band);
        r->bands.insert(position < 0 ? r->bands.end() : r->bands.begin() + position, band);
        adopt = band.child;
        answer = 1;
        break;
      }
      case RB_DELETEBAND:
        if (index >= r->bands.size()) break;
        drop = r->bands[index].child;
        r->bands.erase(r->bands.begin() + static_cast<ptrdiff_t>(index));
        answer = 1;
        break;
      case RB_GETBANDINFO: {
        auto* info = reinterpret_cast<RebarBandInfo*>(lp);
        if (info == nullptr || info->size != sizeof(RebarBandInfo) || index >= r->bands.size())
          break;
        ReadBand(r->bands[index], info);
        answer = 1;
        break;
      }
      case RB_GETRECT: {
        auto* out = reinterpret_cast<winsys::Rect*>(lp);
        if (out == nullptr || index >= r->bands.size()) break;
        out->left = BandLeft(*r, index, true);
        out->right = out->left + static_cast<int32_t>(r->bands[index].cx);
        out->top = 0;
        out->bottom = kRowHeight;
        answer = 1;
        break;
      }
      case RB_BEGINDRAG:
        if (index >= r->bands.size()) break;
        r->dragging = static_cast<int32_t>(index);
        // grab is the pointer's distance into the band, from the signed low 16 bits of lp; the
        // message answers 0.
        r->grab = static_cast<int16_t>(lp & 0xFFFF) - BandLeft(*r, index, true);
        break;
      case RB_DRAGMOVE:
        if (r->dragging >= 0) {
          const auto band = static_cast<size_t>(r->dragging);
          const int32_t left = static_cast<int16_t>(lp & 0xFFFF) - r->grab;
          // The gap becomes how far the pointer pulls the band right of its no-gap place, never
          // below 0; later bands move with it. Example: band at 100 grabbed at 110 (grab 10),
          // pointer moved to 150 gives gap 40.
          r->bands[band].gap = std::max(0, left - BandLeft(*r, band, false));
        }
        break;
      case RB_ENDDRAG: r->dragging = -1; break;
      default: return winsys::DefWindowProc(w, msg, wp, lp);
    }
  }
  // Reparenting and showing happen outside the lock, as with ToolbarClick's messages.
  if (adopt != 0) {
    winsys::SetParent(adopt, w);
    winsys::ShowWindow(adopt, winsys::SW_SHOW);
  }
  if (drop != 0) winsys::ShowWindow(drop, winsys::SW_HIDE);
  return answer;
}

// A class GetClassInfo already knows is skipped, so registering twice is not a failure; ok turns
// false only when RegisterClass fails.
bool RegisterControls() {
  bool ok = true;
  for (auto [name, proc] :
       {std::pair{kToolbarClass, &ToolbarProc}, std::pair{kRebarClass, &RebarProc}}) {
    winsys::WndClass probe;
    if (winsys::GetClassInfo(nullptr, name, &probe)) continue;
    winsys::WndClass wc;
    wc.style = winsys::CS_GLOBALCLASS;
    wc.proc = proc;
    wc.className = name;
    if (!winsys::RegisterClass(wc)) ok = false;
  }
  return ok;
}

// Offered to every process that loads the library.
[[maybe_unused]] const bool g_registered = RegisterControls();

}  // namespace
}  // namespace commctl

// Fills the fields only when the caller's size matches this struct; returns 0 on success and -1
// otherwise.
extern "C" int32_t DllGetVersion(CommctlVersionInfo* info) {
  if (info == nullptr || info->size != sizeof(CommctlVersionInfo)) return -1;
  info->major = BREV_COMCTL_MAJOR;
  info->minor = BREV_COMCTL_MINOR;
  info->build = 0;
  info->platform = 2;
  return 0;
}
