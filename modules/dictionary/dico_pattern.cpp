// The pattern-search window (2307) and the dictionary window's result panel (items 160 to
// 163 and 170): searches by pattern or by forms of a word, each found word followed by its
// analyses; a line chosen in the panel shows its entry.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interfaces/english_search.h"
#include "modsupport/external_functions.h"
#include "modules/dictionary/dico_char_tables.h"
#include "modules/dictionary/dico_engine.h"
#include "modules/dictionary/dico_state.h"
#include "modules/dictionary/dico_window.h"
#include "modules/dictionary/dico_window_calls.h"

namespace dico {
namespace {

// Runs word searches in two ways and shows the results in the dictionary window's panel: by
// pattern through the engine's SpFd call (modes 1 to 6), or by forms of a word through FAWs (modes
// 14 and 15). DICO_OpenPatternSearch opens the search window, fills it from the last saved search,
// and runs it modally with DICO_PatternEvent as its event handler. When the user confirms, it
// calls DICO_PatternEvent again with a PatternRequest. DICO_PatternEvent calls DICO_PatternSearch
// to fill the window record's searchList, builds the panel text from each word's analyses, titles
// the panel, and lets DICO_PatternComplete pick a line and fill the alphabetical list.
constexpr int32_t kSearchWindowId = 2307;
constexpr int32_t kPatternItem = 10;
constexpr int32_t kFirstSwitch = 16;
constexpr int32_t kLastSwitch = 23;
constexpr int32_t kPatternShortest = 3;
constexpr int32_t kPatternLongest = 50;
constexpr int32_t kQueryMost = 253;
constexpr int32_t kAlertNothingFound = 15;
constexpr int32_t kAlertTooShort = 16;
constexpr int32_t kAnalysesOptions = 19;
constexpr int32_t kUpdateEvery = 100;
constexpr int32_t kTitleList = 306;
constexpr int32_t kCountItem = 19;
constexpr int32_t kTextSize = 256;
constexpr int32_t kBusyCursor = 4;
constexpr int32_t kModeFormsFirst = 14;
constexpr int32_t kModeFormsSecond = 15;

int32_t ModeOf(int32_t switchId) {
  // Switches 16 to 21 give modes 1 to 6, switch 22 gives mode 15 and switch 23 gives mode 14. For
  // example, switch 18 is index 2, which is mode 3. Any other id gives 0, which callers treat as
  // no search.
  static constexpr int32_t kModes[] = {1, 2, 3, 4, 5, 6, 15, 14};
  return switchId >= kFirstSwitch && switchId <= kLastSwitch ? kModes[switchId - kFirstSwitch] : 0;
}

std::string ItemText(intptr_t window, int32_t item, int32_t row, int32_t column) {
  // The buffer starts zeroed and its last byte is forced to zero after the call. So the returned
  // string always ends inside the buffer, even when the getter fills it completely.
  char text[kItemTextSize] = {};
  if (auto get = wl::GetItem()) get(window, item, row, column, text);
  text[kItemTextSize - 1] = 0;
  return text;
}

void Alert(int32_t item) {
  // Shows the alert item from the search window's resource list 2307; does nothing when alXR is
  // not bound.
  if (bound::alXR != nullptr) bound::alXR(g_state.resources, 1, kSearchWindowId, item, nullptr);
}

void SaveSearch(const std::string& pattern, int32_t switchId) {
  // Stored as the pattern, a tab and the switch id, with the terminating zero counted. Pattern abc
  // with switch 18 is written as 7 bytes. DICO_OpenPatternSearch splits it back at the tab.
  const std::string saved = pattern + "\t" + std::to_string(switchId);
  DICO_WritePrefs(uint32_t(FourCC("D5PF")), kPrefLastSearch, saved.c_str(),
                  int32_t(saved.size() + 1));
}

void FillList(EngineList* list, const char* text) {
  // Does nothing when PutList is not bound, which leaves the list as it was.
  if (auto put = wl::PutList()) put(list, text, int32_t(std::strlen(text)));
}

using UpdateFn = int32_t (*)(int32_t);

// A host text with its one conversion replaced by the value; the host's texts are never
// handed to printf.
std::string Formatted(const char* format, const char* conversion, const std::string& value) {
  std::string text = format;
  // Only the first occurrence is replaced, and exactly two characters are cut, which fits both %s
  // and %d. A text without the conversion comes back unchanged.
  const size_t at = text.find(conversion);
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

void DICO_ShowPatternPanel(intptr_t window, int32_t on) {
  // The panel items and panel text are shown exactly when the heads and alphabetical lists are
  // hidden; when on is 0 it is the other way round.
  for (int32_t item = kItemPanelFirst; item <= kItemPanelLast; ++item)
    wl::Show(window, item, on != 0);
  wl::Show(window, kItemPanelText, on != 0);
  wl::Show(window, kItemHeads, on == 0);
  wl::Show(window, kItemAlphabetical, on == 0);
}

void DICO_SetPatternTitle(intptr_t window, int16_t titleItem, const char* pattern, int32_t count) {
  wl::Put(window, kItemWord, pattern, 0);
  char format[kTextSize] = {};
  // The title is entry titleItem of list 306 with %s replaced by the pattern. When that string is
  // missing, the title item keeps its old text.
  if (bound::myGetIndString != nullptr &&
      bound::myGetIndString(g_state.resources, format, kTitleList, uint16_t(titleItem)) != 0) {
    wl::Put(window, kItemPanelTitle, Formatted(format, "%s", pattern).c_str(), 3);
  }
  // The count line is entry 19 of the same list, with %d replaced by the count in decimal.
  if (bound::myGetIndString != nullptr &&
      bound::myGetIndString(g_state.resources, format, kTitleList, kCountItem) != 0) {
    wl::Put(window, kItemPanelCount, Formatted(format, "%d", std::to_string(count)).c_str(), 3);
  }
}

int32_t DICO_PatternSearch(intptr_t window, int32_t mode, const char* pattern, int32_t) {
  // Modes 1 to 6 search by pattern and 14 or 15 by forms. Any other mode, a missing engine call, a
  // null record or a null pattern returns 0 without touching the list.
  const bool byPattern = mode >= 1 && mode <= 6;
  const bool byForms = mode == kModeFormsFirst || mode == kModeFormsSecond;
  if (!byPattern && !byForms) return 0;
  const verbomage::SiblingCalls& s = verbomage::Siblings();
  if ((byPattern && s.SpFd == nullptr) || (byForms && s.FAWs == nullptr)) return 0;
  DictionaryWindowRecord* record = DICO_GetWindowRecord(window);
  if (record == nullptr || pattern == nullptr) return 0;
  // The list is created on first use and kept in the window record, where DICO_PatternEvent reads
  // it after the search.
  if (record->searchList == nullptr) record->searchList = verbomage::NewList();
  if (record->searchList == nullptr) return 0;
  const size_t length = std::strlen(pattern);
  // A pattern outside 3 to 50 characters empties the previous results, so no stale list remains,
  // and 0 is returned.
  if (length < size_t(kPatternShortest) || length > size_t(kPatternLongest)) {
    verbomage::EmptyList(record->searchList);
    return 0;
  }
  verbomage::Buffer buffer;
  if (byPattern) {
    // The query is a slash, a colon, the mode digit and then the pattern, capped at 253
    // characters. For example, mode 3 with pattern abc sends /:3abc.
    std::string query = std::string("/:") + char('0' + mode) + pattern;
    query.resize(std::min(query.size(), size_t(kQueryMost)));
    // A nonzero answer from SpFd counts as failure and empties the list. Otherwise the buffer's
    // text becomes the list, and its line count is the result.
    if (s.SpFd(s.session, query.data(), buffer.get(), 0) != 0) {
      verbomage::EmptyList(record->searchList);
      return 0;
    }
    FillList(record->searchList, buffer.text());
    return verbomage::LineCount(record->searchList);
  }
  FormsRequest request{};
  request.version = 4;
  (mode == kModeFormsFirst ? request.forms : request.variants) = buffer.get();
  s.FAWs(s.session, pattern, &request, 0, 1);
  std::string text = buffer.text();
  // The first character of the answer is dropped before use, so fewer than two characters means
  // nothing was found.
  if (text.size() < 2) {
    verbomage::EmptyList(record->searchList);
    return 0;
  }
  if (s.OwFq != nullptr) {
    verbomage::Buffer scratch;
    // When OwFq succeeds, its result replaces the text with a blank added in front. This way the
    // same one-character skip below still lands on the first word.
    if (s.OwFq(text.c_str() + 1, scratch.get(), 0) != 0) text = std::string(" ") + scratch.text();
  }
  FillList(record->searchList, text.c_str() + 1);
  return verbomage::LineCount(record->searchList);
}

// Called in two ways: as the modal's event handler with the search window, or after the modal
// closes with searchWindow 0 and a request. It reads the pattern and switch, searches, fills the
// dictionary window's panel and saves the search. It always returns 0.
int16_t DICO_PatternEvent(intptr_t searchWindow, uint32_t window, const PatternRequest* request,
                          int32_t) {
  auto libraryOf = wl::LibraryOf();
  const intptr_t library = libraryOf != nullptr ? libraryOf(window) : 0;
  if (library == 0) return 0;
  std::string pattern;
  int32_t switchId = kFirstSwitch;
  if (searchWindow != 0) {
    // The pattern comes from item 10, and the switch from the selected radio button counting from
    // 16. Switch 16 stays when no selection is found.
    pattern = ItemText(searchWindow, kPatternItem, 1, 1);
    auto selected = wl::SelectedSwitch();
    auto idOf = wl::IdOf();
    if (selected != nullptr && idOf != nullptr) {
      const int32_t id = idOf(searchWindow, selected(searchWindow, kFirstSwitch, 0));
      if (id != kNoItemIndex) switchId = id;
    }
  } else if (request != nullptr) {
    pattern = request->pattern != nullptr ? request->pattern : "";
    switchId = request->switchId;
  }
  const int32_t mode = ModeOf(switchId);
  if (mode != 0) {
    // Patterns under 3 characters raise the too-short alert. Patterns over 50 reach
    // DICO_PatternSearch, which returns 0, so they raise the nothing-found alert.
    if (pattern.size() < size_t(kPatternShortest)) {
      Alert(kAlertTooShort);
    } else if (DICO_PatternSearch(library, mode, pattern.c_str(), 0) == 0) {
      Alert(kAlertNothingFound);
    } else {
      DictionaryWindowRecord* record = DICO_GetWindowRecord(library);
      const verbomage::SiblingCalls& s = verbomage::Siblings();
      std::string text;
      int32_t count = 0;
      const int32_t lines = verbomage::LineCount(record->searchList);
      auto update = reinterpret_cast<UpdateFn>(external::eUpd);
      for (int32_t n = 1; n <= lines; ++n) {
        // Every hundredth word, at 100, 200 and so on, calls the engine's update routine with 1
        // when eUpd is bound.
        if (n % kUpdateEvery == 0 && update != nullptr) update(1);
        std::string word = verbomage::LineOf(record->searchList, n);
        // A result line may carry tab-separated columns; only the first one, the word, is looked
        // up.
        word = word.substr(0, word.find('\t'));
        if (word.empty() || s.BdFLwO == nullptr) continue;
        verbomage::Buffer analyses;
        verbomage::WritableWord asked(word.c_str());
        // BdFLwO writes the analyses as lines separated by newlines. Words with no analysis are
        // skipped and not counted.
        s.BdFLwO(0, asked.get(), 0, analyses.get(), kAnalysesOptions, 0);
        const std::string found = analyses.text();
        if (found.empty()) continue;
        // When the first analysis starts with a character of the upper class, the word's first
        // letter is raised to match it.
        if (verbomage::DICO_CharClass(uint8_t(found[0])) == verbomage::kClassUpper) {
          word[0] = char(verbomage::DICO_ToUpper(uint8_t(word[0])));
        }
        // Each word gives a header line, then each analysis indented by two blanks, then a line
        // holding one blank. DICO_PatternComplete relies on this layout to tell headers, analyses
        // and separators apart.
        text += "\x04\x0B\x88" + word + "\n";
        size_t start = 0;
        // Empty analysis lines are kept, and the loop stops at the end of the text. For example,
        // a1, newline, b, newline gives two indented lines and no third.
        for (size_t end; start < found.size(); start = end + 1) {
          end = found.find('\n', start);
          if (end == std::string::npos) end = found.size();
          text += "  " + found.substr(start, end - start) + "\n";
        }
        text += " \n";
        ++count;
      }
      wl::Put(library, kItemWord, pattern.c_str(), 0);
      wl::Put(library, kItemPanelText, text.c_str(), 0);
      DICO_ShowPatternPanel(library, 1);
      // The title entry is the mode minus 6, so mode 14 uses entry 8 and mode 15 uses entry 9 of
      // list 306.
      DICO_SetPatternTitle(library, int16_t(mode - 6), pattern.c_str(), count);
      // This step must come after the panel text is put, because it reads the panel's lines to
      // choose what to select.
      DICO_PatternComplete(intptr_t(window), library);
      DICO_ShowSelectedEntry(library, kItemAlphabetical, 0);
    }
  }
  // The search is saved even when the mode was unknown or nothing was found, so the next opening
  // shows what was typed.
  SaveSearch(pattern, switchId);
  return 0;
}

void DICO_PatternComplete(intptr_t, intptr_t window) {
  EngineList* panel = wl::ItemList(window, kItemPanelText);
  int32_t n = wl::ItemValue(window, kItemPanelText);
  if (n < 1) n = 1;
  std::string first = verbomage::LineOf(panel, n);
  first = first.substr(0, first.find('\t'));
  auto select = wl::Select();
  if (select == nullptr) return;
  if (first.find_first_not_of(' ') == std::string::npos) {
    if (n > 1) --n;
  } else if (first[0] != ' ') {
    ++n;
  }
  select(window, kItemPanelText, n, 1, 1);
  // The analysis line: two blanks, then the entry line; its second column is the head word.
  std::string line = verbomage::LineOf(panel, n);
  const size_t tab = line.find('\t');
  // The head word is the second tab column; a line without a tab gives an empty head.
  std::string head = tab == std::string::npos ? std::string() : line.substr(tab + 1);
  head = head.substr(0, head.find('\t'));
  if (g_sibling.BdAL == nullptr) return;
  EngineList* alphabetical = wl::ItemList(window, kItemAlphabetical);
  verbomage::EmptyList(alphabetical);
  int32_t out = 0;
  // BdAL fills the emptied alphabetical list from the head word and the chosen panel line, and
  // returns in out the line to select there.
  g_sibling.BdAL(verbomage::Siblings().session, head.c_str(), panel, alphabetical, 448, n, &out);
  select(window, kItemAlphabetical, out, 1, 1);
  if (auto insert = wl::InsertLine()) insert(alphabetical, " ", 1);
  if (auto remove = wl::DeleteLines()) remove(alphabetical, 1, 1);
}

void DICO_OpenPatternSearch(uint32_t window, intptr_t library) {
  auto open = wl::OpenWindow();
  auto libraryOf = wl::LibraryOf();
  // Both OpenWindow and LibraryOf must be bound, or nothing opens.
  if (open == nullptr || libraryOf == nullptr) return;
  const uint32_t dictionary =
      bound::ftWW != nullptr ? bound::ftWW(g_state.resources, kDictionaryWindowId) : 0;
  auto creator = wl::Creator();
  // The flags combine the creator value less 0x4000 with one of two cases. When a dictionary
  // window exists, 0x600 is used and that window becomes the parent; otherwise 0x100 is used and
  // the parent is -1.
  const int32_t flags =
      ((creator != nullptr ? creator() : 0) - 0x4000) | (dictionary != 0 ? 0x600 : 0x100);
  const uint32_t search = open(g_state.resources, kSearchWindowId, flags, 1, 0, 0, 0,
                               dictionary != 0 ? intptr_t(dictionary) : -1);
  if (search == 0) return;
  const intptr_t searchLibrary = libraryOf(search);
  if (auto setPort = wl::SetPort()) setPort(intptr_t(search));

  std::string pattern;
  int32_t switchId = kFirstSwitch;
  void* saved = nullptr;
  int32_t size = 0;
  // A saved search is read up to its first zero, at most 255 characters, and the store's record is
  // freed right after copying. Its switch is kept only when ModeOf accepts it. Without a saved
  // search, the pattern comes from the dictionary window's word item.
  if (DICO_ReadPrefs(uint32_t(FourCC("D5PF")), kPrefLastSearch, &saved, &size) != 0) {
    std::string text(static_cast<const char*>(saved),
                     strnlen(static_cast<const char*>(saved), size_t(std::min(size, 255))));
    if (bound::FrPf != nullptr) bound::FrPf(saved);
    const size_t tab = text.find('\t');
    pattern = text.substr(0, tab);
    if (tab != std::string::npos) {
      const int32_t id = std::atoi(text.c_str() + tab + 1);
      if (ModeOf(id) != 0) switchId = id;
    }
  } else {
    pattern = ItemText(library, kItemWord, 1, 1);
  }
  wl::Put(searchLibrary, kPatternItem, pattern.c_str(), 0);
  if (auto set = wl::SetSwitch()) set(searchLibrary, switchId, 1, 0);
  if (auto show = wl::ShowWindow()) show(search, 1);

  char buffer[kTextSize] = {};
  // The modal edits this 256-byte copy of the pattern. The copy always ends in a zero, because its
  // last byte is never written.
  std::strncpy(buffer, pattern.c_str(), kTextSize - 1);
  int32_t choice = 0;
  auto modal = wl::Modal();
  // The modal runs with DICO_PatternEvent as its event handler and reports the chosen switch in
  // choice. Only answer 1 goes on to the search.
  const int32_t answer = modal != nullptr
                             ? modal(searchLibrary, reinterpret_cast<void*>(&DICO_PatternEvent), 2,
                                     kPatternItem, buffer, -16, &choice)
                             : 0;
  if (bound::closeKABO != nullptr) bound::closeKABO(search);
  if (answer != 1) return;
  if (auto up = wl::BringUpEx()) up(window, 0, 0);
  // The busy cursor stays while the search runs directly, and cursor 0 is set afterwards.
  if (auto cursor = wl::SetCursor()) cursor(kBusyCursor);
  // The choice is offset by 15 to give a switch id, so choice 1 becomes switch 16, which is mode
  // 1.
  const PatternRequest request{buffer, choice + 15};
  DICO_PatternEvent(0, window, &request, 0);
  if (auto cursor = wl::SetCursor()) cursor(0);
}

}  // namespace dico
