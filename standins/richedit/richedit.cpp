// The rich edit controls (see richedit.h): one record per control, found by its window.
#include "standins/richedit/richedit.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "standins/richedit/rich_text.h"
#include "standins/richedit/richedit_test.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_clipboard.h"
#include "standins/winsys/winsys_codepage.h"
#include "standins/winsys/winsys_dialogs.h"

namespace richedit {
namespace {

using namespace winsys;

constexpr uint32_t kDefaultLimit = 32767;

// State of one control, made on WM_NCCREATE and kept in the Controls() table under its window.
// `wide` chooses whether caller strings and records are UTF-16 with W forms, or Windows-1252 with
// A forms. selStart and selEnd are document positions that Normalise clamps and orders before most
// uses.
struct Control {
  bool wide = false;
  RichText doc;
  size_t selStart = 0, selEnd = 0;
  // Set by every ReplaceSelection, cleared by WM_SETTEXT, and written directly by EM_SETMODIFY.
  bool modified = false;
  // Only stored here; the test hook RedrawOn reads it back.
  bool redraw = true;
  size_t limit = kDefaultLimit;
  // The format used when the control is empty and by WM_SETTEXT; WM_SETFONT rebuilds it from the
  // font.
  CharFormat defaultFormat;
  uint32_t eventMask = 0;
  // The handle WM_SETFONT was given, stored even when its font cannot be read, and answered
  // unchanged by WM_GETFONT.
  uintptr_t font = 0;
  // Set only through the test hooks: lengthFails makes EM_GETTEXTLENGTHEX answer kEInvalidArg, and
  // ignoresCopyKey makes Ctrl+C do nothing.
  bool lengthFails = false;
  bool ignoresCopyKey = false;
  // Messages of the control being handled on its thread, and the control itself while its
  // window went during one of them.
  int busy = 0;
  // Non-null only for a record erased from the table while busy; RichEditProc drops it when the
  // outermost Handle returns.
  std::shared_ptr<Control> self;
};

// Guards the Controls() table and generation changes; the Control records themselves are not
// locked by it.
std::mutex g_mu;
std::map<Window, std::shared_ptr<Control>>& Controls() {
  // Allocated on first use and never deleted here, so a look-up made during static destruction
  // still finds a live table.
  static auto* m = new std::map<Window, std::shared_ptr<Control>>;
  return *m;
}
// Bytes per callback call in StreamIn and StreamOut; both also treat values below 1 as 1.
int32_t g_blockSize = 4096;

// Moves (under g_mu) whenever a control is added or goes: a thread's last look-up stands
// while it has not moved, since messages to one control come in runs.
std::atomic<uint64_t> g_controlsGeneration{1};
// The release pairs with the acquire load in Lookup's fast path.
void ControlsChanged() { g_controlsGeneration.fetch_add(1, std::memory_order_release); }

// One thread's cache of its last look-up. It stays valid only while `generation` equals
// g_controlsGeneration, because every add or erase bumps the counter.
struct LastControl {
  Window window = 0;
  uint64_t generation = 0;
  std::shared_ptr<Control> control;
};
// Made on first use and freed as the thread ends; kLastGone past that (look-ups then go to
// the table each time). Initial-exec: one load, in the 8 bytes of static TLS a library opened
// later also finds.
constinit thread_local LastControl* t_last __attribute__((tls_model("initial-exec"))) = nullptr;
// A sentinel, not a real pointer: it marks a thread whose LastControlOwner has already run, so
// Lookup never makes a new cache that nothing would free.
LastControl* const kLastGone = reinterpret_cast<LastControl*>(uintptr_t{1});
struct LastControlOwner {
  ~LastControlOwner() {
    // Runs at thread exit and releases the cached shared_ptr with the cache.
    delete t_last;
    t_last = kLastGone;
  }
};

// The control of a window, kept by the thread's last look-up while there is one; else held
// by `held`.
Control* Lookup(Window w, std::shared_ptr<Control>* held) {
  LastControl* last = t_last;
  // The fast path takes no lock: same nonzero window as last time, and no control has come or gone
  // since. The shared_ptr held in the cache keeps the record alive.
  if (last != nullptr && last != kLastGone && last->window == w && w != 0 &&
      last->generation == g_controlsGeneration.load(std::memory_order_acquire))
    return last->control.get();
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = Controls().find(w);
  if (it == Controls().end()) return nullptr;
  // First slow look-up on this thread: constructing the thread_local owner registers its
  // destructor, so the cache made next is freed at thread exit.
  if (last == nullptr) {
    thread_local LastControlOwner owner;
    static_cast<void>(&owner);
    last = t_last = new LastControl;
  }
  // The thread's owner has already run, so the record is held by the caller's shared_ptr instead
  // and lives until RichEditProc returns.
  if (last == kLastGone) {
    *held = it->second;
    return held->get();
  }
  last->window = w;
  // A relaxed load is enough because g_mu is held, and every generation change happens under g_mu.
  last->generation = g_controlsGeneration.load(std::memory_order_relaxed);
  last->control = it->second;
  return last->control.get();
}

// Always locks and returns a shared owner, bypassing the per-thread cache; every test hook uses
// it.
std::shared_ptr<Control> Get(Window w) {
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = Controls().find(w);
  return it == Controls().end() ? nullptr : it->second;
}

size_t Len(const Control& c) { return c.doc.size(); }

// Compares ASCII case-insensitively, passing bytes through unsigned char so tolower never sees a
// negative value.
bool EqualsNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Clamps both ends to the text and orders them. Example: selection (9, 4) in 6 units becomes (6,
// 4), then is swapped to (4, 6).
void Normalise(Control& c) {
  size_t n = Len(c);
  c.selStart = std::min(c.selStart, n);
  c.selEnd = std::min(c.selEnd, n);
  if (c.selStart > c.selEnd) std::swap(c.selStart, c.selEnd);
}

// Positions from a message: -1 (or anything beyond) is the end.
size_t Pos(const Control& c, intptr_t v) {
  // With a length of 10, v = -1 gives 10, v = 15 gives 10, and v = 3 gives 3.
  if (v < 0 || static_cast<size_t>(v) > Len(c)) return Len(c);
  return static_cast<size_t>(v);
}

void SetSel(Control& c, intptr_t start, intptr_t end) {
  // A negative start removes the selection. Otherwise the ends may come reversed, since Normalise
  // swaps them: (8, 2) becomes (2, 8).
  if (start < 0) {
    // No selection: the caret stays where the selection ended.
    c.selStart = c.selEnd;
    return;
  }
  c.selStart = Pos(c, start);
  c.selEnd = Pos(c, end);
  Normalise(c);
}

// The format typed or inserted text takes: the one before the selection, else after it.
const CharFormat& InsertFormat(const Control& c) {
  // Example: in "ab" with the caret at 0, text takes a's format; with the caret at 2 it takes b's.
  // An empty control gives defaultFormat.
  if (Len(c) == 0) return c.defaultFormat;
  if (c.selStart > 0) return c.doc.FormatAt(c.selStart - 1);
  return c.doc.FormatAt(std::min(c.selStart, Len(c) - 1));
}

// Room left for an insertion over the selection.
size_t Room(const Control& c) {
  // Example: limit 10, 8 units, 3 selected: 5 units are kept, so there is room for 5. When the
  // kept text already reaches the limit, the answer is 0 rather than a wrapped subtraction.
  size_t kept = Len(c) - (c.selEnd - c.selStart);
  return kept >= c.limit ? 0 : c.limit - kept;
}

void ReplaceSelection(Control& c, std::u16string_view text) {
  Normalise(c);
  // Input is cut silently to the room left; the caret then sits after what was actually inserted.
  text = text.substr(0, std::min(text.size(), Room(c)));
  c.doc.Replace(c.selStart, c.selEnd - c.selStart, text, InsertFormat(c));
  c.selStart = c.selEnd = c.selStart + text.size();
  c.modified = true;
}

void ReplaceSelection(Control& c, RichText text) {
  Normalise(c);
  size_t room = Room(c);
  if (text.size() > room) text = text.Slice(0, room);
  // The size is taken before `text` is moved into the document.
  const size_t inserted = text.size();
  c.doc.Replace(c.selStart, c.selEnd - c.selStart, std::move(text));
  c.selStart = c.selEnd = c.selStart + inserted;
  c.modified = true;
}

// Turns CR LF into CR and a lone LF into CR, and keeps a lone CR. Example: "a\r\nb\nc" becomes
// "a\rb\rc".
std::u16string OneCr(std::u16string_view in) {
  std::u16string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n') {
      out.push_back(u'\r');
      ++i;
    } else {
      out.push_back(in[i] == u'\n' ? u'\r' : in[i]);
    }
  }
  return out;
}
// The same, without a copy when there is no line feed to change.
std::u16string_view OneCrView(std::u16string_view in, std::u16string& changed) {
  // The returned view points into `changed` when a conversion happened, so `changed` must outlive
  // it.
  if (in.find(u'\n') == std::u16string_view::npos) return in;
  changed = OneCr(in);
  return changed;
}

// Adds an LF after every CR. Document paragraph ends are lone CRs, so each adds one unit: "a\rb"
// becomes "a\r\nb", 4 units.
std::u16string WithCrLf(std::u16string_view in) {
  std::u16string out;
  out.reserve(in.size());
  for (char16_t u : in) {
    out.push_back(u);
    if (u == u'\r') out.push_back(u'\n');
  }
  return out;
}

std::u16string FromCaller(const Control& c, LParam lp) {
  // A null pointer gives empty text. Otherwise a wide class reads zero-terminated UTF-16, and a
  // narrow class reads Windows-1252 bytes.
  if (lp == 0) return {};
  if (c.wide) return std::u16string(reinterpret_cast<const char16_t*>(lp));
  return Cp1252ToUtf16(reinterpret_cast<const char*>(lp));
}

// Copies text to a caller's buffer of `capacity` units (of the class's kind) with a zero;
// answers the units written without it.
LResult ToCaller(const Control& c, std::u16string_view text, void* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  // The zero takes one unit. Example: capacity 5 with "hello world" writes "hell" plus the zero
  // and answers 4.
  size_t n = std::min(text.size(), capacity - 1);
  if (c.wide) {
    auto* out = static_cast<char16_t*>(buffer);
    std::copy(text.begin(), text.begin() + static_cast<ptrdiff_t>(n), out);
    out[n] = 0;
  } else {
    std::string bytes = Utf16ToCp1252(text.substr(0, n));
    auto* out = static_cast<char*>(buffer);
    std::memcpy(out, bytes.data(), n);
    out[n] = 0;
  }
  return static_cast<LResult>(n);
}

// substr clamps, so input shorter than five bytes compares unequal.
bool LooksLikeRtf(std::string_view bytes) { return bytes.substr(0, 5) == "{\\rtf"; }

// ---- char formats ----
void FillFormat(const CharFormat& f, uint32_t mask, CharFormatW* out) {
  // Every property is copied whatever the mask says; the mask only tells the caller which values
  // hold across the range. wWeight is written only when the caller's cbSize marks the larger
  // CharFormat2W record.
  out->dwMask = mask;
  out->dwEffects = (f.bold ? CFE_BOLD : 0) | (f.italic ? CFE_ITALIC : 0) |
                   (f.underline ? CFE_UNDERLINE : 0) | (f.strike ? CFE_STRIKEOUT : 0) |
                   (f.protect ? CFE_PROTECTED : 0) | (f.link ? CFE_LINK : 0) |
                   (f.autoColor ? CFE_AUTOCOLOR : 0);
  out->yHeight = f.height;
  out->yOffset = f.offset;
  out->crTextColor = f.autoColor ? 0 : f.color;
  out->bCharSet = f.charset;
  out->bPitchAndFamily = f.pitchFamily;
  std::memset(out->szFaceName, 0, sizeof out->szFaceName);
  size_t n = std::min<size_t>(f.face.size(), kLfFaceSize - 1);
  std::copy(f.face.begin(), f.face.begin() + static_cast<ptrdiff_t>(n), out->szFaceName);
  if (out->cbSize >= sizeof(CharFormat2W)) static_cast<CharFormat2W*>(out)->wWeight = f.weight;
}

void ApplyFormat(const CharFormatW& in, CharFormat& f) {
  // Only masked properties change. CFM_BOLD also sets the weight to 700 or 400, and CFM_WEIGHT is
  // applied afterwards, so it wins. Example: bold off with weight 800 leaves bold true at 800.
  uint32_t m = in.dwMask;
  uint32_t e = in.dwEffects;
  if (m & CFM_BOLD) {
    f.bold = e & CFE_BOLD;
    f.weight = f.bold ? 700 : 400;
  }
  if (m & CFM_ITALIC) f.italic = e & CFE_ITALIC;
  if (m & CFM_UNDERLINE) f.underline = e & CFE_UNDERLINE;
  if (m & CFM_STRIKEOUT) f.strike = e & CFE_STRIKEOUT;
  if (m & CFM_PROTECTED) f.protect = e & CFE_PROTECTED;
  if (m & CFM_LINK) f.link = e & CFE_LINK;
  if (m & CFM_SIZE) f.height = in.yHeight;
  if (m & CFM_OFFSET) f.offset = in.yOffset;
  if (m & CFM_COLOR) {
    f.autoColor = (e & CFE_AUTOCOLOR) != 0;
    f.color = f.autoColor ? 0 : in.crTextColor;
  }
  if (m & CFM_CHARSET) f.charset = in.bCharSet;
  if (m & CFM_FACE) {
    f.face.clear();
    // The face is read up to its first zero or kLfFaceSize units; the pitch and family go with the
    // face.
    for (int i = 0; i < kLfFaceSize && in.szFaceName[i]; ++i) f.face.push_back(in.szFaceName[i]);
    f.pitchFamily = in.bPitchAndFamily;
  }
  // Only the CharFormat2W record has wWeight, so a smaller record's CFM_WEIGHT bit is ignored.
  if ((m & CFM_WEIGHT) && in.cbSize >= sizeof(CharFormat2W)) {
    f.weight = static_cast<const CharFormat2W&>(in).wWeight;
    f.bold = f.weight >= 700;
  }
}

// The caller's record in the W form (the A form has its face in Windows-1252).
bool ReadCallerFormat(const Control& c, LParam lp, CharFormat2W* out) {
  if (lp == 0) return false;
  // The wide path copies exactly cbSize bytes, so a W-sized record leaves wWeight as `out` had it;
  // ApplyFormat checks cbSize before reading it.
  if (c.wide) {
    auto* in = reinterpret_cast<const CharFormatW*>(lp);
    if (in->cbSize != sizeof(CharFormatW) && in->cbSize != sizeof(CharFormat2W)) return false;
    std::memcpy(static_cast<void*>(out), in, in->cbSize);
    return true;
  }
  auto* in = reinterpret_cast<const CharFormatA*>(lp);
  if (in->cbSize != sizeof(CharFormatA)) return false;
  // A narrow record becomes a W-sized one, so CFM_WEIGHT is never applied for narrow callers.
  // Every face byte, including those past the zero, is converted from Windows-1252.
  out->cbSize = sizeof(CharFormatW);
  out->dwMask = in->dwMask;
  out->dwEffects = in->dwEffects;
  out->yHeight = in->yHeight;
  out->yOffset = in->yOffset;
  out->crTextColor = in->crTextColor;
  out->bCharSet = in->bCharSet;
  out->bPitchAndFamily = in->bPitchAndFamily;
  for (int i = 0; i < kLfFaceSize; ++i)
    out->szFaceName[i] = Cp1252ToUnicode(static_cast<uint8_t>(in->szFaceName[i]));
  return true;
}

// GetCharFormat starts from all of these and removes the properties that vary within the
// selection.
constexpr uint32_t kAllMasks = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT |
                               CFM_PROTECTED | CFM_LINK | CFM_SIZE | CFM_OFFSET | CFM_COLOR |
                               CFM_CHARSET | CFM_FACE | CFM_WEIGHT;

// Without SCF_SELECTION this reports defaultFormat, and with an empty selection the insertion
// format. Otherwise it reports the first selected unit's format, with varying properties dropped
// from the mask. Example: "ab", a bold and b plain, loses CFM_BOLD and CFM_WEIGHT, while dwEffects
// still shows a's bold. It answers the mask, or 0 for a bad record size.
LResult GetCharFormat(Control& c, WParam scf, LParam lp) {
  if (lp == 0) return 0;
  CharFormat f = c.defaultFormat;
  uint32_t mask = kAllMasks;
  if (scf & SCF_SELECTION) {
    Normalise(c);
    if (c.selStart == c.selEnd) {
      f = InsertFormat(c);
    } else {
      f = c.doc.FormatAt(c.selStart);
      // Properties that differ inside the selection are left out of the mask.
      for (size_t i = c.selStart + 1; i < c.selEnd; ++i) {
        const CharFormat& g = c.doc.FormatAt(i);
        // Equal formats skip the property-by-property checks.
        if (g == f) continue;
        if (g.bold != f.bold) mask &= ~(CFM_BOLD | CFM_WEIGHT);
        if (g.italic != f.italic) mask &= ~CFM_ITALIC;
        if (g.underline != f.underline) mask &= ~CFM_UNDERLINE;
        if (g.strike != f.strike) mask &= ~CFM_STRIKEOUT;
        if (g.protect != f.protect) mask &= ~CFM_PROTECTED;
        if (g.link != f.link) mask &= ~CFM_LINK;
        if (g.height != f.height) mask &= ~CFM_SIZE;
        if (g.offset != f.offset) mask &= ~CFM_OFFSET;
        if (g.autoColor != f.autoColor || g.color != f.color) mask &= ~CFM_COLOR;
        if (g.charset != f.charset) mask &= ~CFM_CHARSET;
        if (g.face != f.face || g.pitchFamily != f.pitchFamily) mask &= ~CFM_FACE;
      }
    }
  }
  if (c.wide) {
    auto* out = reinterpret_cast<CharFormatW*>(lp);
    if (out->cbSize != sizeof(CharFormatW) && out->cbSize != sizeof(CharFormat2W)) return 0;
    // A W-sized record has no wWeight field to report.
    if (out->cbSize == sizeof(CharFormatW)) mask &= ~CFM_WEIGHT;
    FillFormat(f, mask, out);
    return static_cast<LResult>(mask);
  }
  // The A form is filled through a W record and copied field by field; the face goes to
  // Windows-1252, zero-padded, and CFM_WEIGHT is never reported.
  auto* out = reinterpret_cast<CharFormatA*>(lp);
  if (out->cbSize != sizeof(CharFormatA)) return 0;
  CharFormatW w;
  mask &= ~CFM_WEIGHT;
  FillFormat(f, mask, &w);
  out->dwMask = w.dwMask;
  out->dwEffects = w.dwEffects;
  out->yHeight = w.yHeight;
  out->yOffset = w.yOffset;
  out->crTextColor = w.crTextColor;
  out->bCharSet = w.bCharSet;
  out->bPitchAndFamily = w.bPitchAndFamily;
  std::string face = Utf16ToCp1252(f.face.substr(0, kLfFaceSize - 1));
  std::memset(out->szFaceName, 0, sizeof out->szFaceName);
  std::memcpy(out->szFaceName, face.data(), face.size());
  return static_cast<LResult>(mask);
}

// SCF_ALL reformats every unit but leaves defaultFormat alone; a selected range is reformatted in
// place. An empty selection changes defaultFormat only when the control is empty, and otherwise
// changes nothing. With neither flag, defaultFormat changes. Any readable record answers 1; an
// unreadable one answers 0.
LResult SetCharFormat(Control& c, WParam scf, LParam lp) {
  CharFormat2W in;
  if (!ReadCallerFormat(c, lp, &in)) return 0;
  auto change = [&in](CharFormat& f) { ApplyFormat(in, f); };
  if (scf & SCF_ALL) {
    c.doc.Reformat(0, Len(c), change);
  } else if (scf & SCF_SELECTION) {
    Normalise(c);
    if (c.selStart == c.selEnd) {
      // An empty selection: text typed next takes the format; an empty control keeps it.
      if (Len(c) == 0) ApplyFormat(in, c.defaultFormat);
    } else {
      c.doc.Reformat(c.selStart, c.selEnd - c.selStart, change);
    }
  } else {
    ApplyFormat(in, c.defaultFormat);
    if (Len(c) == 0) return 1;
  }
  return 1;
}

// ---- streams ----
uint32_t PlainCodePage(WParam flags) {
  // SF_UNICODE wins. SF_USECODEPAGE takes the page from the high 16 bits of the flags and keeps
  // only UTF-8 or UTF-16; every other page, or no flag, gives 1252.
  if (flags & SF_UNICODE) return kCodePageUtf16;
  if (flags & SF_USECODEPAGE) {
    uint32_t cp = static_cast<uint32_t>(flags >> 16);
    if (cp == kCodePageUtf8 || cp == kCodePageUtf16) return cp;
  }
  return kCodePage1252;
}

// Collects every block first and parses once at the end. A callback error is stored in dwError but
// still loads the bytes gathered before it. Reading stops when a call returns no bytes.
LResult StreamIn(Control& c, WParam flags, LParam lp) {
  auto* es = reinterpret_cast<EditStream*>(lp);
  if (es == nullptr || es->pfnCallback == nullptr) return 0;
  es->dwError = 0;
  std::string bytes;
  std::vector<uint8_t> block(static_cast<size_t>(std::max(g_blockSize, 1)));
  for (;;) {
    int32_t got = 0;
    uint32_t err =
        es->pfnCallback(es->dwCookie, block.data(), static_cast<int32_t>(block.size()), &got);
    if (err != 0) {
      es->dwError = err;
      break;
    }
    if (got <= 0) break;
    bytes.append(reinterpret_cast<const char*>(block.data()),
                 std::min(static_cast<size_t>(got), block.size()));
  }
  const bool selection = (flags & SFF_SELECTION) != 0;
  // Without SFF_SELECTION the whole text is replaced, and the caret goes to 0 afterwards.
  if (!selection) {
    c.selStart = 0;
    c.selEnd = Len(c);
  }
  Normalise(c);
  // The answer is the number of units inserted. Example: 10 units with 4 selected, loading 7: 6
  // are kept, the length becomes 13, and the answer is 7. A smaller answer means the limit cut the
  // input.
  const size_t kept = Len(c) - (c.selEnd - c.selStart);
  if (flags & SF_RTF) {
    // The RTF starts from the format around the selection, so any property the document does not
    // set follows the surrounding text.
    ReplaceSelection(c, ReadRtf(bytes, InsertFormat(c)));
  } else {
    ReplaceSelection(c, std::u16string_view(DecodePlain(bytes, PlainCodePage(flags))));
  }
  if (!selection) {
    c.selStart = c.selEnd = 0;
  }
  return static_cast<LResult>(Len(c) - kept);
}

// The answer does not depend on the callback: for RTF it is the byte count, and for plain text the
// UTF-16 units with CR LF, whatever the encoding. Example: "a\rb" gives 4 even as UTF-16, where it
// is 8 bytes.
LResult StreamOut(Control& c, WParam flags, LParam lp) {
  auto* es = reinterpret_cast<EditStream*>(lp);
  if (es == nullptr || es->pfnCallback == nullptr) return 0;
  es->dwError = 0;
  Normalise(c);
  size_t start = 0, count = Len(c);
  if (flags & SFF_SELECTION) {
    start = c.selStart;
    count = c.selEnd - c.selStart;
  }
  std::string bytes;
  LResult units = 0;
  if (flags & SF_RTF) {
    bytes = WriteRtf(c.doc.Slice(start, count));
    units = static_cast<LResult>(bytes.size());
  } else {
    std::u16string_view text = std::u16string_view(c.doc.text()).substr(start, count);
    bytes = EncodePlain(text, PlainCodePage(flags));
    units = static_cast<LResult>(WithCrLf(text).size());
  }
  size_t pos = 0;
  while (pos < bytes.size()) {
    // Each call gets at most g_blockSize bytes. A partial take resumes at the first byte not
    // taken, and a take of zero or less stops output.
    size_t n = std::min(bytes.size() - pos, static_cast<size_t>(std::max(g_blockSize, 1)));
    // The callback may change what it is given: hand it a copy.
    std::vector<uint8_t> block(bytes.begin() + static_cast<ptrdiff_t>(pos),
                               bytes.begin() + static_cast<ptrdiff_t>(pos + n));
    int32_t taken = 0;
    uint32_t err = es->pfnCallback(es->dwCookie, block.data(), static_cast<int32_t>(n), &taken);
    if (err != 0) {
      es->dwError = err;
      break;
    }
    if (taken <= 0) break;
    pos += std::min(static_cast<size_t>(taken), n);
  }
  return units;
}

// ---- clipboard ----
uint32_t RtfFormat() {
  // A function-local static, so registration happens once per process, on first use.
  static uint32_t f = RegisterClipboardFormat("Rich Text Format");
  return f;
}

GlobalBlock BlockOf(const void* data, size_t size) {
  // Answers 0 when allocation fails; a size of 0 skips the copy.
  GlobalBlock b = GlobalAlloc(GMEM_MOVEABLE, size);
  if (b == 0) return 0;
  if (size) std::memcpy(GlobalLock(b), data, size);
  GlobalUnlock(b);
  return b;
}

// Fails on an empty selection or when the clipboard cannot be opened. It places RTF, UTF-16 with
// CR LF, and Windows-1252 text, each zero-terminated; a block SetClipboardData refuses is freed
// here.
bool Copy(Window w, Control& c) {
  Normalise(c);
  if (c.selStart == c.selEnd) return false;
  if (!OpenClipboard(w)) return false;
  EmptyClipboard();
  RichText part = c.doc.Slice(c.selStart, c.selEnd - c.selStart);
  std::string rtf = WriteRtf(part);
  std::u16string wide = WithCrLf(part.text());
  std::string narrow = Utf16ToCp1252(wide);
  auto put = [](uint32_t format, GlobalBlock b) {
    if (b != 0 && SetClipboardData(format, b) == 0) GlobalFree(b);
  };
  put(RtfFormat(), BlockOf(rtf.c_str(), rtf.size() + 1));
  put(CF_UNICODETEXT, BlockOf(wide.c_str(), (wide.size() + 1) * sizeof(char16_t)));
  put(CF_TEXT, BlockOf(narrow.c_str(), narrow.size() + 1));
  CloseClipboard();
  return true;
}

// RTF is preferred over UTF-16; CF_TEXT is never read. It answers false when the clipboard cannot
// be opened or holds neither format.
bool Paste(Window w, Control& c) {
  if (!OpenClipboard(w)) return false;
  bool done = false;
  auto bytes = [](GlobalBlock b) {
    const char* p = static_cast<const char*>(GlobalLock(b));
    std::string out(p ? p : "", p ? GlobalSize(b) : 0);
    GlobalUnlock(b);
    return out;
  };
  if (GlobalBlock b = GetClipboardData(RtfFormat())) {
    std::string rtf = bytes(b);
    // The RTF ends at its first zero byte, so bytes past the terminator in the block are dropped.
    rtf.resize(std::strlen(rtf.c_str()));
    ReplaceSelection(c, ReadRtf(rtf, InsertFormat(c)));
    done = true;
  } else if (GlobalBlock u = GetClipboardData(CF_UNICODETEXT)) {
    std::string raw = bytes(u);
    std::u16string text;
    // Reads little-endian unit pairs up to the first zero unit; an odd final byte is ignored.
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
      char16_t ch = static_cast<char16_t>(static_cast<uint8_t>(raw[i]) |
                                          (static_cast<uint8_t>(raw[i + 1]) << 8));
      if (ch == 0) break;
      text.push_back(ch);
    }
    ReplaceSelection(c, std::u16string_view(OneCr(text)));
    done = true;
  }
  CloseClipboard();
  return done;
}

// An empty selection leaves the text and the modified flag untouched.
void Clear(Control& c) {
  Normalise(c);
  if (c.selStart != c.selEnd) ReplaceSelection(c, std::u16string_view());
}

LResult TypeChar(Control& c, char16_t ch) {
  Normalise(c);
  // Backspace (8) with a caret widens the selection to the unit before it, so Clear removes that
  // unit; with a selection, it removes the selection. At position 0 it does nothing.
  if (ch == 8) {
    if (c.selStart == c.selEnd && c.selStart > 0) --c.selStart;
    Clear(c);
    return 0;
  }
  if (ch == u'\n') ch = u'\r';
  // LF is typed as CR, tab and CR are kept, and every other control character is dropped.
  if (ch < 0x20 && ch != u'\r' && ch != u'\t') return 0;
  ReplaceSelection(c, std::u16string_view(&ch, 1));
  return 0;
}

LResult KeyDown(Window w, Control& c, WParam vk) {
  // A negative GetKeyState value means Ctrl is down. Any other Ctrl key does nothing.
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  if (ctrl) {
    switch (vk) {
      case 'A':
        c.selStart = 0;
        c.selEnd = Len(c);
        return 0;
      case 'C':
        if (!c.ignoresCopyKey) Copy(w, c);
        return 0;
      case 'X':
        // Cut removes the text only when the copy succeeded, so a clipboard failure leaves the
        // text.
        if (Copy(w, c)) Clear(c);
        return 0;
      case 'V': Paste(w, c); return 0;
      default: return 0;
    }
  }
  if (vk == VK_DELETE) {
    Normalise(c);
    // Delete with a caret removes the unit after it; at the end it does nothing.
    if (c.selStart == c.selEnd && c.selEnd < Len(c)) ++c.selEnd;
    Clear(c);
  }
  return 0;
}

LResult TextLengthEx(const Control& c, WParam wp) {
  // A null wp counts plain units. GTL_USECRLF adds one per CR, and GTL_NUMBYTES doubles only for
  // the UTF-16 page. Example: "a\rb" with both flags and page 1200 gives (3 + 1) * 2 = 8.
  if (c.lengthFails) return kEInvalidArg;
  const auto* g = reinterpret_cast<const GetTextLengthEx*>(wp);
  uint32_t flags = g ? g->flags : 0;
  size_t n = Len(c);
  if (flags & GTL_USECRLF)
    n += static_cast<size_t>(std::count(c.doc.text().begin(), c.doc.text().end(), u'\r'));
  if ((flags & GTL_NUMBYTES) && g && g->codepage == kCodePageUtf16) n *= 2;
  return static_cast<LResult>(n);
}

LResult RichEditProc(Window w, uint32_t msg, WParam wp, LParam lp);

LResult Handle(Window w, Control& c, uint32_t msg, WParam wp, LParam lp) {
  switch (msg) {
    // Replaces the whole text in defaultFormat and cuts it to the limit, bypassing Room; it clears
    // the modified flag and answers 1.
    case WM_SETTEXT:
      c.doc = RichText();
      c.selStart = c.selEnd = 0;
      c.doc.Replace(0, 0, std::u16string_view(OneCr(FromCaller(c, lp))), c.defaultFormat);
      if (c.doc.size() > c.limit)
        c.doc.Replace(c.limit, c.doc.size() - c.limit, u"", c.defaultFormat);
      c.modified = false;
      return 1;
    // Each CR counts as two units, matching what WM_GETTEXT writes.
    case WM_GETTEXTLENGTH: return static_cast<LResult>(WithCrLf(c.doc.text()).size());
    case WM_GETTEXT: return ToCaller(c, WithCrLf(c.doc.text()), reinterpret_cast<void*>(lp), wp);
    case EM_GETSEL: {
      Normalise(c);
      if (wp) *reinterpret_cast<uint32_t*>(wp) = static_cast<uint32_t>(c.selStart);
      if (lp) *reinterpret_cast<uint32_t*>(lp) = static_cast<uint32_t>(c.selEnd);
      // The packed answer holds each end in 16 bits, so past 0xFFFF it answers -1; the out
      // pointers still receive the full values.
      if (c.selEnd > 0xFFFF) return -1;
      return static_cast<LResult>(c.selStart | (c.selEnd << 16));
    }
    case EM_SETSEL: SetSel(c, static_cast<intptr_t>(wp), lp); return 0;
    case EM_EXGETSEL: {
      Normalise(c);
      if (auto* r = reinterpret_cast<CharRange*>(lp)) {
        r->cpMin = static_cast<int32_t>(c.selStart);
        r->cpMax = static_cast<int32_t>(c.selEnd);
      }
      return 0;
    }
    case EM_EXSETSEL: {
      if (const auto* r = reinterpret_cast<const CharRange*>(lp)) SetSel(c, r->cpMin, r->cpMax);
      // Answers the end of the selection as it now stands.
      return static_cast<LResult>(c.selEnd);
    }
    case EM_REPLACESEL:
      ReplaceSelection(c, std::u16string_view(OneCr(FromCaller(c, lp))));
      return 0;
    // Without ST_SELECTION the whole text is replaced and the caret goes to 0. Text starting
    // "{\rtf" is read as RTF unless the page is UTF-16. UTF-16 has its line ends folded to CR, and
    // other bytes decode as UTF-8 for page 65001, else as 1252. It always answers 1.
    case EM_SETTEXTEX: {
      const auto* st = reinterpret_cast<const SetTextEx*>(wp);
      uint32_t flags = st ? st->flags : 0;
      uint32_t cp = st ? st->codepage : 0;
      if (!(flags & ST_SELECTION)) {
        c.selStart = 0;
        c.selEnd = Len(c);
      }
      if (lp != 0 && cp != kCodePageUtf16 && LooksLikeRtf(reinterpret_cast<const char*>(lp))) {
        ReplaceSelection(c, ReadRtf(reinterpret_cast<const char*>(lp), InsertFormat(c)));
      } else if (cp == kCodePageUtf16) {
        std::u16string changed;
        ReplaceSelection(c, OneCrView(lp ? reinterpret_cast<const char16_t*>(lp) : u"", changed));
      } else {
        const char* bytes = lp ? reinterpret_cast<const char*>(lp) : "";
        uint32_t page = cp == kCodePageUtf8 ? kCodePageUtf8 : kCodePage1252;
        ReplaceSelection(c, std::u16string_view(DecodePlain(bytes, page)));
      }
      if (!(flags & ST_SELECTION)) {
        c.selStart = c.selEnd = 0;
      }
      return 1;
    }
    case EM_GETTEXTEX: {
      const auto* g = reinterpret_cast<const GetTextEx*>(wp);
      if (g == nullptr || lp == 0 || g->cb == 0) return 0;
      Normalise(c);
      std::u16string_view text = c.doc.text();
      if (g->flags & GT_SELECTION) text = text.substr(c.selStart, c.selEnd - c.selStart);
      std::u16string t = (g->flags & GT_USECRLF) ? WithCrLf(text) : std::u16string(text);
      if (g->codepage == kCodePageUtf16) {
        // cb counts bytes, including the zero. Example: cb 9 holds 4 units, so 3 of text and the
        // zero.
        size_t cap = g->cb / 2;
        if (cap == 0) return 0;
        size_t n = std::min(t.size(), cap - 1);
        auto* out = reinterpret_cast<char16_t*>(lp);
        std::copy(t.begin(), t.begin() + static_cast<ptrdiff_t>(n), out);
        out[n] = 0;
        return static_cast<LResult>(n);
      }
      std::string bytes = g->codepage == kCodePageUtf8 ? ToUtf8(t) : Utf16ToCp1252(t);
      // cb 1 leaves room for only the zero.
      size_t n = std::min<size_t>(bytes.size(), g->cb - 1);
      std::memcpy(reinterpret_cast<char*>(lp), bytes.data(), n);
      reinterpret_cast<char*>(lp)[n] = 0;
      return static_cast<LResult>(n);
    }
    case EM_GETTEXTLENGTHEX: return TextLengthEx(c, wp);
    case EM_GETTEXTRANGE: {
      auto* r = reinterpret_cast<TextRange*>(lp);
      if (r == nullptr || r->lpstrText == nullptr) return 0;
      // A negative cpMin means 0 and a negative cpMax means the end; both are clamped, and a
      // reversed range becomes empty.
      size_t start = r->chrg.cpMin < 0 ? 0 : std::min<size_t>(r->chrg.cpMin, Len(c));
      size_t end = r->chrg.cpMax < 0 ? Len(c) : std::min<size_t>(r->chrg.cpMax, Len(c));
      if (end < start) end = start;
      // The caller's buffer holds the range and its zero.
      return ToCaller(c, std::u16string_view(c.doc.text()).substr(start, end - start), r->lpstrText,
                      end - start + 1);
    }
    case EM_GETMODIFY: return c.modified ? 1 : 0;
    case EM_SETMODIFY: c.modified = wp != 0; return 0;
    case EM_LIMITTEXT:
    case EM_EXLIMITTEXT: {
      uintptr_t v = msg == EM_LIMITTEXT ? wp : static_cast<uintptr_t>(lp);
      // 0 sets 65536. Lowering the limit does not trim existing text; Room then answers 0 until
      // the text shrinks.
      c.limit = v == 0 ? 65536 : static_cast<size_t>(v);
      return 0;
    }
    // Accepted without effect.
    case EM_SETTARGETDEVICE: return 1;
    case EM_SETEVENTMASK: {
      uint32_t old = c.eventMask;
      // Answers the previous mask.
      c.eventMask = static_cast<uint32_t>(lp);
      return old;
    }
    case EM_GETEVENTMASK: return c.eventMask;
    case EM_HIDESELECTION: return 0;
    case EM_GETCHARFORMAT: return GetCharFormat(c, wp, lp);
    case EM_SETCHARFORMAT: return SetCharFormat(c, wp, lp);
    case EM_STREAMIN: return StreamIn(c, wp, lp);
    case EM_STREAMOUT: return StreamOut(c, wp, lp);
    case WM_COPY: Copy(w, c); return 0;
    case WM_CUT:
      if (Copy(w, c)) Clear(c);
      return 0;
    case WM_PASTE: Paste(w, c); return 0;
    case WM_CLEAR: Clear(c); return 0;
    case WM_SETREDRAW: c.redraw = wp != 0; return 0;
    case WM_SETFONT: {
      c.font = wp;
      // The font's face, size and effects become the default format and the text's.
      LogFont lf;
      if (GetObject(static_cast<GdiObject>(wp), sizeof lf, &lf) != sizeof lf) return 0;
      CharFormat& f = c.defaultFormat;
      f.face = std::u16string(lf.faceName,
                              std::find(lf.faceName, lf.faceName + kLogFontFaceSize, u'\0'));
      if (lf.height != 0) f.height = std::abs(lf.height) * 1440 / kScreenDpi;
      f.weight = static_cast<uint16_t>(lf.weight ? lf.weight : 400);
      f.bold = lf.weight >= 700;
      f.italic = lf.italic != 0;
      f.underline = lf.underline != 0;
      f.strike = lf.strikeOut != 0;
      f.charset = lf.charSet;
      f.pitchFamily = lf.pitchAndFamily;
      const CharFormat made = f;
      // Every unit takes the whole new format, so earlier per-range formatting is lost; colour,
      // offset, link and protect come from defaultFormat.
      c.doc.Reformat(0, Len(c), [&made](CharFormat& each) { each = made; });
      return 0;
    }
    case WM_GETFONT: return static_cast<LResult>(c.font);
    case WM_KEYDOWN: return KeyDown(w, c, wp);
    case WM_CHAR:
      return TypeChar(
          c, c.wide ? static_cast<char16_t>(wp) : Cp1252ToUnicode(static_cast<uint8_t>(wp)));
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

LResult RichEditProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  // The class name sets `wide`. The window name is read as Windows-1252 without applying the
  // limit, and the record is published under g_mu.
  if (msg == WM_NCCREATE) {
    auto c = std::make_shared<Control>();
    c->wide = EqualsNoCase(ClassNameOf(w), kClassW);
    if (const auto* cs = reinterpret_cast<const CreateStruct*>(lp); cs && cs->name && *cs->name)
      c->doc.Replace(0, 0, std::u16string_view(OneCr(Cp1252ToUtf16(cs->name))), c->defaultFormat);
    std::lock_guard<std::mutex> lk(g_mu);
    Controls()[w] = std::move(c);
    ControlsChanged();
    return DefWindowProc(w, msg, wp, lp);
  }
  if (msg == WM_NCDESTROY) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (auto it = Controls().find(w); it != Controls().end()) {
      // A message of the control still being handled further up keeps it until it ends.
      if (it->second->busy > 0) it->second->self = it->second;
      Controls().erase(it);
      ControlsChanged();
    }
    return DefWindowProc(w, msg, wp, lp);
  }
  std::shared_ptr<Control> held;
  Control* c = Lookup(w, &held);
  if (!c) return DefWindowProc(w, msg, wp, lp);
  // busy counts nested Handle calls, such as messages sent while the clipboard or a stream
  // callback is in use.
  ++c->busy;
  const LResult r = Handle(w, *c, msg, wp, lp);
  // When the outermost call ends on a record erased meanwhile, the self-reference moves into a
  // local and is released at the end of the block; `c` is not used after this.
  if (--c->busy == 0 && c->self) {
    std::shared_ptr<Control> gone = std::move(c->self);  // the window went meanwhile
  }
  return r;
}

}  // namespace

// Registers both class names, skipping any already known, and answers false when any registration
// fails.
bool RegisterRichEditClasses() {
  bool ok = true;
  for (const char* name : {kClassW, kClassA}) {
    WndClass probe;
    if (GetClassInfo(nullptr, name, &probe)) continue;
    WndClass wc;
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.proc = RichEditProc;
    wc.className = name;
    if (!RegisterClass(wc)) ok = false;
  }
  return ok;
}

namespace {
// Offered to every process that loads the library.
[[maybe_unused]] const bool g_registered = RegisterRichEditClasses();
}  // namespace

namespace test {

// Values below 1 become 1.
void SetStreamBlockSize(int32_t bytes) { g_blockSize = bytes > 0 ? bytes : 1; }

bool RedrawOn(Window control) {
  auto c = Get(control);
  return c && c->redraw;
}

std::u16string Text(Window control) {
  auto c = Get(control);
  return c ? c->doc.text() : std::u16string();
}

// Each run becomes "text|face,height,flags,colour". The flags are six 0/1 digits: bold, italic,
// underline, strike, protect, link. The colour prints as RRGGBB from 0x00BBGGRR, so 0x00FF8000
// gives "0080FF".
std::vector<std::string> Runs(Window control) {
  std::vector<std::string> out;
  auto c = Get(control);
  if (!c) return out;
  for (const auto& [start, count] : c->doc.Runs()) {
    const CharFormat& f = c->doc.FormatAt(start);
    // Six hex digits plus the terminating zero.
    char colour[8];
    std::snprintf(colour, sizeof colour, "%02X%02X%02X", f.color & 0xFF, (f.color >> 8) & 0xFF,
                  (f.color >> 16) & 0xFF);
    out.push_back(ToUtf8(std::u16string_view(c->doc.text()).substr(start, count)) + "|" +
                  ToUtf8(f.face) + "," + std::to_string(f.height) + "," + std::to_string(f.bold) +
                  std::to_string(f.italic) + std::to_string(f.underline) +
                  std::to_string(f.strike) + std::to_string(f.protect) + std::to_string(f.link) +
                  "," + (f.autoColor ? std::string("auto") : std::string(colour)));
  }
  return out;
}

void SetLengthFails(Window control, bool fails) {
  if (auto c = Get(control)) c->lengthFails = fails;
}

void SetIgnoresCopyKey(Window control, bool ignores) {
  if (auto c = Get(control)) c->ignoresCopyKey = ignores;
}

}  // namespace test
}  // namespace richedit
