// The dictionary window: found or created and placed, its record (item 252), the word it
// shows first and the handling of its events.
#include "modules/dictionary/dico_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "modsupport/external_functions.h"
#include "modules/dictionary/dico_engine.h"
#include "modules/dictionary/dico_join.h"
#include "modules/dictionary/dico_pending.h"
#include "modules/dictionary/dico_query.h"
#include "modules/dictionary/dico_state.h"
#include "modules/dictionary/dico_window_calls.h"

namespace dico {
namespace {

// Word buffers hold at most 255 characters plus the terminator; CopyWord enforces this.
constexpr int32_t kWordSize = 256;
constexpr int32_t kTitleList = 306;
constexpr int32_t kTitleItem = 1;
constexpr int32_t kDefaultWidth = 700;
constexpr int32_t kDefaultHeight = 500;
// This value is passed to eReg when a new window is prepared.
constexpr int32_t kRegister = 2;
constexpr int32_t kModeSpecialHost = 4;
constexpr int32_t kPropertyFlags = 1001;
constexpr int32_t kPropertyWidth = 1004;
// These bits are ORed into the kPropertyFlags of the panel text, alphabetical and heads items, and
// the existing bits are kept.
constexpr intptr_t kListFlags = 0x1008;
constexpr int32_t kWidthMargin = 90;
constexpr int32_t kLogoGap = 5;
constexpr int32_t kHeadsGap = 6;
// These are the event codes DICO_WindowEvent switches on; any other code returns 0.
constexpr int16_t kEventClose = -1;
constexpr int16_t kEventLogo = 26;
constexpr int16_t kEventTyped = 256;
constexpr int16_t kEventAlphabetical = 257;
constexpr int16_t kEventAlphaSelected = 258;
constexpr int16_t kEventLink = 261;
constexpr int16_t kEventButton = 263;
constexpr int16_t kEventPatternLine = 264;
constexpr int16_t kEventKey = 512;
constexpr int32_t kKeyEventClass = 8;
constexpr int16_t kCursorEventType = 32;
constexpr int32_t kHandCursor = 6;
// This is the last resort of LookUpFirstWord, used after every other source has failed.
constexpr char kFallbackWord[] = "brevoran";
constexpr int16_t kStdAClose = 11;

// strncpy leaves a word of 255 or more bytes unterminated, so the last byte is set to 0 by hand.
void CopyWord(char* out, const char* word) {
  std::strncpy(out, word, kWordSize - 1);
  out[kWordSize - 1] = 0;
}

// Returns an empty string when GetItem is unbound. The buffer is zeroed and its last byte forced
// to 0, so the result is always terminated inside kItemTextSize.
std::string ItemText(intptr_t window, int32_t item, int32_t row, int32_t column) {
  char text[kItemTextSize] = {};
  if (auto get = wl::GetItem()) get(window, item, row, column, text);
  text[kItemTextSize - 1] = 0;
  return text;
}

// As used in this file, sides 0 and 2 are the vertical edges (height = side 2 − side 0) and sides
// 1 and 3 are the horizontal edges (width = side 3 − side 1). Returns 0 when GetObj is unbound.
int32_t Side(intptr_t window, int32_t item, int32_t side) {
  auto get = wl::GetObj();
  return get != nullptr ? int32_t(get(window, item, kObjRect, side)) : 0;
}

// The top and bottom edges are shifted separately, the right edge is kept, and the left edge is
// replaced only when left >= 0. Shifting only the top, as in (shift, 0), moves the top edge while
// the bottom stays put. Every edge is truncated to int16.
void MoveItem(intptr_t window, int32_t item, int32_t dTop, int32_t dBottom, int32_t left = -1) {
  int16_t rect[4] = {int16_t(Side(window, item, 0) + dTop), int16_t(Side(window, item, 1)),
                     int16_t(Side(window, item, 2) + dBottom), int16_t(Side(window, item, 3))};
  if (left >= 0) rect[1] = int16_t(left);
  if (auto move = wl::MoveItem()) move(window, item, rect);
}

// ORs the bits into the property's current value. Does nothing unless both GetObj and SetObj are
// bound.
void AddProperty(intptr_t window, int32_t item, int32_t property, intptr_t bits) {
  auto get = wl::GetObj();
  auto set = wl::SetObj();
  if (get == nullptr || set == nullptr) return;
  set(window, item, property, 0, get(window, item, property, 0) | bits);
}

// Sizes, titles and lays the new window out.
void PrepareNewWindow(uint32_t window, intptr_t library) {
  // Placement part 1 gives the size. When it is absent, the defaults are scaled by the library
  // window's current percentage (100 when unbound). For example, 125 gives 875 × 625.
  int16_t width = kNoPlacement, height = kNoPlacement, scale = kNoPlacement;
  DICO_ReadPlacement(1, &width, &height, &scale);
  if (width == kNoPlacement || height == kNoPlacement) {
    auto get = wl::GetObj();
    const int32_t current = get != nullptr ? int32_t(get(library, 0, kObjWindow, 0)) : 100;
    width = int16_t(kDefaultWidth * current / 100);
    height = int16_t(kDefaultHeight * current / 100);
  }
  if (auto inside = wl::InsideFrame()) inside(window);
  // The window is placed at the library window's sides 1 and 0 with the computed size, then
  // Resized is called on the library window.
  if (auto moveSize = wl::MoveSize()) {
    moveSize(window, Side(library, 0, 1), Side(library, 0, 0), width, height);
  }
  if (auto resized = wl::Resized()) resized(library);

  // The title comes from string list 306, item 1. It is left unchanged when that lookup fails or
  // is unbound.
  char title[kWordSize] = {};
  if (bound::myGetIndString != nullptr &&
      bound::myGetIndString(g_state.resources, title, kTitleList, kTitleItem) != 0) {
    if (auto setTitle = wl::SetTitle()) setTitle(library, title);
  }
  if (auto attach = wl::AttachHandler()) {
    attach(library, reinterpret_cast<void*>(&DICO_CursorHandler));
  }

  // The saved last word goes into the hidden kItemLastWord item. It is cut to 255 bytes, and the
  // zeroed buffer terminates it. The preference data is then released through FrPf.
  void* last = nullptr;
  int32_t size = 0;
  if (DICO_ReadPrefs(uint32_t(FourCC("D5PF")), kPrefLastWord, &last, &size) != 0) {
    char word[kWordSize] = {};
    std::memcpy(word, last, size_t(size < kWordSize - 1 ? size : kWordSize - 1));
    if (auto set = wl::SetItem()) set(library, kItemLastWord, 1, 1, word, 0);
    if (bound::FrPf != nullptr) bound::FrPf(last);
  }

  // All panel items start hidden, and the list flags are added to the three list items.
  for (int32_t item = kItemPanelFirst; item <= kItemPanelLast; ++item)
    wl::Show(library, item, false);
  wl::Show(library, kItemPanelText, false);
  for (int32_t item : {kItemPanelText, kItemAlphabetical, kItemHeads}) {
    AddProperty(library, item, kPropertyFlags, kListFlags);
  }
  // The alphabetical column is set 90 narrower than its item. For example, a 300-wide item gives
  // 210.
  if (auto set = wl::SetObj()) {
    const int32_t width4 =
        Side(library, kItemAlphabetical, 3) - Side(library, kItemAlphabetical, 1);
    set(library, kItemAlphabetical, kPropertyWidth, 0, width4 - kWidthMargin);
  }

  // The word label and word field drop by the logo's height plus 5. The heads and the panel drop
  // so that the heads' top sits 6 below the logo's bottom. For example, logo bottom 50 and heads
  // top 40 give a shift of 16. The alphabetical list and panel text move only their top edge. The
  // view layout's left edge is aligned to the view's.
  if (DICO_IsSpecialHost()) {
    const int32_t logoBottom = Side(library, kItemLogo, 2);
    const int32_t logoHeight = logoBottom - Side(library, kItemLogo, 0);
    MoveItem(library, kItemWordLabel, logoHeight + kLogoGap, logoHeight + kLogoGap);
    MoveItem(library, kItemWord, logoHeight + kLogoGap, logoHeight + kLogoGap);
    const int32_t shift = logoBottom + kHeadsGap - Side(library, kItemHeads, 0);
    MoveItem(library, kItemHeads, shift, shift);
    for (int32_t item = kItemPanelFirst; item <= kItemPanelLast; ++item) {
      MoveItem(library, item, shift, shift);
    }
    MoveItem(library, kItemAlphabetical, shift, 0);
    MoveItem(library, kItemPanelText, shift, 0);
    MoveItem(library, kItemViewLayout, 0, 0, Side(library, kItemView, 1));
  } else {
    // Without the special host, the logo and its companion item are hidden.
    wl::Show(library, kItemLogo, false);
    wl::Show(library, kItemLogoCompanion, false);
  }

  if (external::eReg != nullptr) external::eReg(window, kRegister, 1);
  // A failed session start is only logged to stderr, and the window is still kept.
  const int32_t code = StartWindowSession();
  if (code != 0) std::fprintf(stderr, "[Verbomage] XML initialization failure (code = %d)\n", code);
}

// Looks a word up as the window's sources do: with its code first when it has one.
bool LookUp(intptr_t library, const char* word, int32_t code, int32_t group) {
  // The word is first put into the entry field with mode 3. A nonzero code tries DICO_LookupWord
  // first, then falls back to a typed lookup of the same text.
  wl::Put(library, kItemWord, word, 3);
  if (code != 0 && DICO_LookupWord(library, word, code, group) == kLookupShown) return true;
  return DICO_LookupTyped(library, group) == kLookupShown;
}

// Sources are tried in this order, stopping at the first lookup shown: the given word, the host
// document's selection, a random word if the option is set, the last saved word, and finally
// kFallbackWord.
void LookUpFirstWord(uint32_t window, intptr_t library, intptr_t context, const char* given,
                     int32_t group) {
  char word[kWordSize] = {};
  if (given != nullptr && *given != 0) {
    CopyWord(word, given);
    if (LookUp(library, word, 0, group)) return;
  }
  auto count = wl::SelectionCount();
  if (count != nullptr && count(library, context, 0) >= 1) {
    // The selection is read between BringUp and SelectWindow, so the dictionary window is selected
    // again afterwards.
    if (auto up = wl::BringUp()) up(window);
    int32_t code = 0;
    // The analysed code is used only when DICO_ReadSelection returned 0; otherwise the selection
    // is looked up as plain text.
    const bool analysed = DICO_ReadSelection(library, word, kWordSize, &code) == 0;
    if (auto select = wl::SelectWindow()) select(window);
    if (word[0] != 0 && LookUp(library, word, analysed ? code : 0, group)) return;
  }
  // Used only when kPrefRandomWord is set in g_prefs.options and DICO_RandomWord returns 0.
  if ((g_prefs.options & kPrefRandomWord) != 0 &&
      verbomage::DICO_RandomWord(word, kWordSize) == 0) {
    if (LookUp(library, word, 0, group)) return;
  }
  const std::string last = ItemText(library, kItemLastWord, 1, 1);
  if (!last.empty()) {
    CopyWord(word, last.c_str());
    if (LookUp(library, word, 0, group)) return;
  }
  LookUp(library, kFallbackWord, 0, group);
}

using StdAFn = int16_t (*)(uint32_t, intptr_t, int32_t, int32_t, int32_t);

// Another module's window over ours: ours is closed; another module is asked to close its
// own. False when that module refused.
bool CloseCoveringWindow(uint32_t window) {
  // Returns true when there is no covering function or no covering window. A window owned by this
  // module's resources is closed directly. A window from any other module is asked to close
  // through that module's "stdA" export with kStdAClose. The result is false when the export or
  // LibraryOf is missing, or when the handler returns 0.
  auto covering = wl::Covering();
  uint32_t other = 0;
  if (covering == nullptr || covering(window, &other) == 0 || other == 0) return true;
  auto owner = wl::Owner();
  const intptr_t module = owner != nullptr ? owner(other) : 0;
  if (module == g_state.resources) {
    if (bound::closeKABO != nullptr) bound::closeKABO(other);
    return true;
  }
  auto handler = reinterpret_cast<StdAFn>(verbomage::SiblingExport(module, "stdA"));
  auto libraryOf = wl::LibraryOf();
  if (handler == nullptr || libraryOf == nullptr) return false;
  return handler(other, libraryOf(other), -1, kStdAClose, -1) != 0;
}

}  // namespace

// The record pointer is kept as item 252's datum, where 0 and -1 mean none. A new record is zeroed
// by calloc, so document, searchList and selection start null and only the three lists are made.
// If any list fails, everything is freed and null is returned. Otherwise the pointer is stored, so
// later calls return the same record.
DictionaryWindowRecord* DICO_GetWindowRecord(intptr_t libraryWindow) {
  if (libraryWindow == 0) return nullptr;
  auto get = wl::GetItem();
  auto set = wl::SetItem();
  if (get == nullptr || set == nullptr) return nullptr;
  const intptr_t datum = get(libraryWindow, kItemRecord, 1, 0, nullptr);
  if (datum != 0 && datum != -1) return reinterpret_cast<DictionaryWindowRecord*>(datum);
  auto* record =
      static_cast<DictionaryWindowRecord*>(std::calloc(1, sizeof(DictionaryWindowRecord)));
  if (record == nullptr) return nullptr;
  record->recentList = verbomage::NewList();
  record->navigationList = verbomage::NewList();
  record->gamesList = verbomage::NewList();
  if (record->recentList == nullptr || record->navigationList == nullptr ||
      record->gamesList == nullptr) {
    verbomage::FreeList(record->recentList);
    verbomage::FreeList(record->navigationList);
    verbomage::FreeList(record->gamesList);
    std::free(record);
    return nullptr;
  }
  set(libraryWindow, kItemRecord, 1, 0, reinterpret_cast<const char*>(record), 0);
  return record;
}

// Frees everything the record owns, then clears item 252, so a later DICO_GetWindowRecord builds a
// fresh record.
void DICO_FreeWindowRecord(intptr_t libraryWindow) {
  auto get = wl::GetItem();
  auto set = wl::SetItem();
  if (libraryWindow == 0 || get == nullptr || set == nullptr) return;
  const intptr_t datum = get(libraryWindow, kItemRecord, 1, 0, nullptr);
  if (datum == 0 || datum == -1) return;
  auto* record = reinterpret_cast<DictionaryWindowRecord*>(datum);
  if (record->document != nullptr) {
    verbomage::FreeBuffer(record->document);
    delete record->document;
  }
  verbomage::FreeList(record->searchList);
  verbomage::FreeList(record->recentList);
  verbomage::FreeList(record->navigationList);
  verbomage::FreeList(record->gamesList);
  if (record->selection != nullptr) {
    std::free(record->selection->copy);
    std::free(record->selection);
  }
  std::free(record);
  set(libraryWindow, kItemRecord, 1, 0, nullptr, 0);
}

// Sets the hand cursor only for type-32 events over the logo. Returns 1 when it did so and 0
// otherwise.
int32_t DICO_CursorHandler(const CursorEvent* event) {
  if (event == nullptr || event->type != kCursorEventType || event->item != kItemLogo) return 0;
  if (auto cursor = wl::SetCursor()) cursor(kHandCursor);
  return 1;
}

bool DICO_IsSpecialHost() { return g_state.mode == kModeSpecialHost; }

// Returns 0 on every failure. An existing window is selected, and with kOpenCloseModal it fails
// when a covering window refuses to close. A new window takes its position from placement part 0
// and is prepared. The lookup gets the 0xF00 group bits unless kOpenNoLookup is set. The window is
// shown unless kOpenHidden is set.
uint32_t DICO_OpenWindow(intptr_t context, const char* word, int32_t flags) {
  // Checking LibraryOf here lets the later calls to wl::LibraryOf()(window) skip their own null
  // check.
  if (bound::ftWW == nullptr || wl::LibraryOf() == nullptr) return 0;
  uint32_t window = bound::ftWW(g_state.resources, kDictionaryWindowId);
  if (window != 0) {
    if (auto select = wl::SelectWindow()) select(window);
    if ((flags & kOpenCloseModal) != 0 && !CloseCoveringWindow(window)) return 0;
  } else {
    auto open = wl::OpenWindow();
    if (open == nullptr) return 0;
    int16_t top, left, value;
    DICO_ReadPlacement(0, &top, &left, &value);
    auto creator = wl::Creator();
    const int32_t windowFlags = (creator != nullptr ? creator() : 0) | 0x8000 | 0x2000;
    window = open(g_state.resources, kDictionaryWindowId, windowFlags, 0, top, left, value, -1);
    if (window == 0) return 0;
    PrepareNewWindow(window, wl::LibraryOf()(window));
  }
  const intptr_t library = wl::LibraryOf()(window);
  if ((flags & kOpenNoLookup) == 0) {
    LookUpFirstWord(window, library, context, word, flags & kOpenGroupMask);
  }
  if ((flags & kOpenHidden) == 0) {
    if (auto show = wl::ShowWindow()) show(window, 1);
  }
  return window;
}

// Returns 1 only for handled link events and 0 for everything else.
int16_t DICO_WindowEvent(uint32_t window, intptr_t library, int16_t item, int16_t subCode,
                         int16_t event) {
  switch (event) {
    // The last word is read after the record is freed and the session ended, then saved with its
    // terminator (size + 1).
    case kEventClose: {
      DICO_FreeWindowRecord(library);
      EndWindowSession();
      const std::string last = ItemText(library, kItemLastWord, 1, 1);
      DICO_WritePrefs(uint32_t(FourCC("D5PF")), kPrefLastWord, last.c_str(),
                      int32_t(last.size() + 1));
      return 0;
    }
    case kEventLogo:
      if (bound::myOpenLinkInBrowser != nullptr) bound::myOpenLinkInBrowser(kHomePage);
      return 0;
    case kEventTyped: DICO_LookupTyped(library, 1); return 0;
    case kEventAlphabetical:
      DICO_ShowAlphabetical(library, nullptr);
      DICO_ShowSelectedEntry(library, kItemAlphabetical, 0);
      return 0;
    case kEventAlphaSelected: DICO_ShowSelectedEntry(library, kItemAlphabetical, 0); return 0;
    // With subCode 1, the address in row 3, column 1 is followed. With subCode 2, the row 1 text
    // is put into the word field and looked up, returning 1 even when that text is empty.
    case kEventLink: {
      auto idOf = wl::IdOf();
      const int32_t id = idOf != nullptr ? idOf(library, item) : kNoItemIndex;
      if (subCode == 1) {
        const std::string address = ItemText(library, id, 3, 1);
        return DICO_FollowLink(library, address.c_str()) == kLinkHandled ? 1 : 0;
      }
      if (subCode == 2) {
        const std::string text = ItemText(library, id, 1, 1);
        if (!text.empty()) {
          wl::Put(library, kItemWord, text.c_str(), 0);
          DICO_LookupTyped(library, 0);
        }
        return 1;
      }
      return 0;
    }
    case kEventButton: {
      auto idOf = wl::IdOf();
      const int32_t id = idOf != nullptr ? idOf(library, item) : kNoItemIndex;
      // Group buttons 146 to 149 pick a script by id − kItemGroupDefs. For example, 148 picks the
      // third script, which moves the view to "#group.synos".
      static constexpr const char* kScripts[] = {
          "window.location = '#group.defs'", "window.location = '#group.locs'",
          "window.location = '#group.synos'", "window.location = '#group.inflection'"};
      switch (id) {
        case kItemRandom: DICO_RandomLookup(library); break;
        case kItemGameWords:
        case kItemGamePattern: DICO_PlayGame(window, id); break;
        case kItemMenuA:
          if (auto menu = wl::MenuCommand()) menu(0, 6, 0);
          break;
        case kItemMenuB:
          if (auto menu = wl::MenuCommand()) menu(0, 19, 0);
          break;
        case kItemPatternSearch: DICO_OpenPatternSearch(window, library); break;
        case kItemRecent: DICO_RecentPopup(window, library); break;
        case kItemBack: DICO_Navigate(library, -1); break;
        case kItemForward: DICO_Navigate(library, 1); break;
        default:
          if (id >= kItemGroupDefs && id <= kItemGroupInflection) {
            if (auto set = wl::SetItem())
              set(library, kItemView, 2, 1, kScripts[id - kItemGroupDefs], 4);
          }
          break;
      }
      return 0;
    }
    case kEventPatternLine:
      DICO_PatternComplete(intptr_t(window), library);
      DICO_ShowSelectedEntry(library, kItemAlphabetical, 0);
      return 0;
    // While another key event is queued, that event is released and no lookup runs. Only a key
    // with nothing queued behind it triggers DICO_LookupTyped.
    case kEventKey: {
      void* pending = nullptr;
      auto next = wl::NextEvent();
      if (next != nullptr && next(kKeyEventClass, &pending, 0) != 0) {
        if (auto release = wl::FreeEvent()) release(pending, 1);
        return 0;
      }
      DICO_LookupTyped(library, 0);
      return 0;
    }
    default: return 0;
  }
}

// The protocol's entries.
uint32_t OpenWindow(intptr_t context, const char* word, int32_t openFlags) {
  // The protocol entry points only forward to the DICO_ functions. LibraryWindowOf returns 0 when
  // unbound.
  return DICO_OpenWindow(context, word, openFlags);
}
int16_t DictionaryWindowEvent(uint32_t window, intptr_t libraryWindow, int16_t item,
                              int16_t subCode, int16_t event) {
  return DICO_WindowEvent(window, libraryWindow, item, subCode, event);
}
intptr_t LibraryWindowOf(uint32_t window) {
  auto f = wl::LibraryOf();
  return f != nullptr ? f(window) : 0;
}
int32_t RandomLookup(intptr_t libraryWindow) { return DICO_RandomLookup(libraryWindow); }
void PlayGame(uint32_t window, int32_t kind) { DICO_PlayGame(window, kind); }

}  // namespace dico
