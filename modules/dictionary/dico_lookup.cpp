// Lookups in the dictionary window: the head-entry list and the alphabetical list from the
// spelling module, the result document of the selected entry, and the two histories (recent
// words with their tick, back and forward).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modules/dictionary/dico_engine.h"
#include "modules/dictionary/dico_query.h"
#include "modules/dictionary/dico_render.h"
#include "modules/dictionary/dico_result_doc.h"
#include "modules/dictionary/dico_state.h"
#include "modules/dictionary/dico_text.h"
#include "modules/dictionary/dico_window.h"
#include "modules/dictionary/dico_window_calls.h"

namespace dico {
namespace {

constexpr int32_t kHeadOptions = 16439;
constexpr int32_t kAlphabeticalOptions = 448;
constexpr int32_t kWordSize = 256;
constexpr int32_t kHeadSize = 64;

// A trailing empty piece is kept only for TAB: "a\tb\t" gives three columns, the last empty, while
// "a\nb\n" gives two lines. An empty text gives no lines but one empty column.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  if (start < text.size() || separator == '\t') parts.push_back(text.substr(start));
  return parts;
}

// Columns are numbered from 1; column 0 or one past the end gives an empty string.
std::string Column(const std::string& line, size_t n) {
  std::vector<std::string> c = Split(line, '\t');
  return n >= 1 && n <= c.size() ? c[n - 1] : std::string();
}

std::vector<std::string> LinesOf(EngineList* list) {
  return Split(verbomage::ListText(list), '\n');
}

void PutLines(EngineList* list, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  if (auto put = wl::PutList()) put(list, text.c_str(), int32_t(text.size()));
}

std::string ItemText(intptr_t window, int32_t item, int32_t row, int32_t column) {
  char text[kItemTextSize] = {};
  if (auto get = wl::GetItem()) get(window, item, row, column, text);
  text[kItemTextSize - 1] = 0;
  return text;
}

// Codes come from SMfFL; a negative code or a missing SMfFL gives 0.
int32_t CodeOf(const std::string& codeText) {
  auto smfl = verbomage::Siblings().SMfFL;
  const int32_t code = smfl != nullptr ? smfl(codeText.c_str(), 0) : 0;
  return code < 0 ? 0 : code;
}

// The entry line without its tick (the text before the last TAB).
std::string WithoutTick(const std::string& line) {
  const size_t tab = line.rfind('\t');
  return tab == std::string::npos ? line : line.substr(0, tab);
}
uint32_t TickOf(const std::string& line) {
  const size_t tab = line.rfind('\t');
  return tab == std::string::npos ? 0 : uint32_t(std::strtoul(line.c_str() + tab + 1, nullptr, 10));
}

// The recent list stays ordered by DICO_CompareEntries. An entry already present is only selected,
// its tick untouched; a new one is inserted, with the current tick, before the first entry that
// sorts after it.
void RecordRecent(DictionaryWindowRecord* record, const std::string& entry, uint32_t now,
                  bool quick) {
  std::vector<std::string> lines = LinesOf(record->recentList);
  size_t equal = lines.size(), insertAt = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    const int32_t order =
        verbomage::DICO_CompareEntries(WithoutTick(lines[i]).c_str(), entry.c_str());
    if (order == 0 && equal == lines.size()) equal = i;
    if (order > 0 && insertAt == lines.size()) insertAt = i;
  }
  size_t selected = equal;
  if (equal == lines.size()) {
    // With largest true the entry with the smallest age (the newest) is removed, otherwise the
    // oldest. Unsigned subtraction gives a tick of 0xFFFFFFF0 an age of 21 when now is 5.
    auto removeExtreme = [&](bool largest) {
      if (lines.empty()) return;
      size_t at = 0;
      for (size_t i = 1; i < lines.size(); ++i) {
        // Ticks wrap: compared as distances from now.
        const uint32_t ageI = now - TickOf(lines[i]), ageAt = now - TickOf(lines[at]);
        if (largest ? ageI < ageAt : ageI > ageAt) at = i;
      }
      lines.erase(lines.begin() + long(at));
      // Removing a line above the insertion point shifts that point up by one.
      if (at < insertAt) --insertAt;
    };
    // A lookup that follows the last insertion within kQuickMs takes the place of the newest entry
    // instead of adding one.
    if (quick) removeExtreme(true);
    if (lines.size() >= size_t(kHistoryLimit)) removeExtreme(false);
    lines.insert(lines.begin() + long(insertAt), entry + "\t" + std::to_string(now));
    record->recentTick = now;
    selected = insertAt;
  }
  PutLines(record->recentList, lines);
  wl::SelectLineOf(record->recentList, int32_t(selected + 1));
}

void RecordNavigation(DictionaryWindowRecord* record, const std::string& entry, bool quick) {
  std::vector<std::string> lines = LinesOf(record->navigationList);
  size_t position = size_t(wl::SelectedLineOf(record->navigationList)) + (quick ? 0 : 1);
  if (position < 1) position = 1;
  if (position - 1 < lines.size()) lines.erase(lines.begin() + long(position - 1), lines.end());
  while (lines.size() >= size_t(kHistoryLimit)) lines.erase(lines.begin());
  lines.push_back(entry);
  PutLines(record->navigationList, lines);
  wl::SelectLineOf(record->navigationList, int32_t(lines.size()));
}

}  // namespace

// n is the head line to select, as returned by BdFLwO; no buffer text or n of zero or below means
// not found.
int32_t DICO_LookupWord(intptr_t window, const char* word, int32_t code, int32_t flags) {
  auto bdflwo = verbomage::Siblings().BdFLwO;
  if (word == nullptr || bdflwo == nullptr) return kLookupNotFound;
  verbomage::Buffer buffer;
  // The word as the spelling module leaves it (a final hyphen may be cut) is the one shown.
  verbomage::WritableWord asked(word);
  int32_t n = bdflwo(verbomage::Siblings().session, asked.get(), code, buffer.get(), kHeadOptions, 0);
  const std::string shown = asked.text();
  word = shown.c_str();
  if (buffer.length() <= 0 || n <= 0) return kLookupNotFound;

  std::vector<std::string> lines = Split(buffer.text(), '\n');
  std::vector<std::string> keys;
  for (size_t i = 0; i < lines.size();) {
    const std::string key = Column(lines[i], 2) + "_" + Column(lines[i], 4);
    bool seen = false;
    for (const std::string& k : keys) seen = seen || k == key;
    if (seen && key.find("_P") == std::string::npos && key.find("_ ") == std::string::npos) {
      lines.erase(lines.begin() + long(i));
      if (n >= int32_t(i + 1)) --n;
      continue;
    }
    keys.push_back(key);
    const std::string key4 = Column(lines[i], 4);
    // For a column 4 starting with 'm', 'f', 'v' or 'a', column 1 is passed through
    // DICO_StripPseudo and cut at its first comma.
    if (!key4.empty() && std::strchr("mfva", key4[0]) != nullptr) {
      std::vector<std::string> c = Split(lines[i], '\t');
      char stripped[kWordSize];
      verbomage::DICO_StripPseudo(stripped, kWordSize, c[0].c_str());
      c[0] = stripped;
      c[0] = c[0].substr(0, c[0].find(','));
      lines[i].clear();
      for (size_t k = 0; k < c.size(); ++k) lines[i] += (k != 0 ? "\t" : "") + c[k];
    }
    ++i;
  }
  if (n < 1) n = 1;

  DICO_ShowPatternPanel(window, 0);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  wl::Put(window, kItemHeads, text.c_str(), 3);
  if (auto select = wl::Select()) select(window, kItemHeads, n, 1, 1);

  // The alphabetical list is rebuilt around the word, and the entry selected there is then shown.
  DICO_ShowAlphabetical(window, word);
  DICO_ShowSelectedEntry(window, kItemAlphabetical, flags);
  if (auto set = wl::SetItem()) set(window, kItemLastWord, 1, 1, word, 0);
  return kLookupShown;
}

// Typed text is resolved to a head word, with wider options when the preference bit is set. Flag
// bit 1 also writes the head back into the word field.
int32_t DICO_LookupTyped(intptr_t window, int32_t flags) {
  const std::string text = ItemText(window, kItemWord, 1, 1);
  char head[kHeadSize] = {};
  const int32_t options = (g_prefs.options & kPrefWideQuery) != 0 ? verbomage::kQueryOptionsFull
                                                                  : verbomage::kQueryOptionsPlain;
  if (verbomage::DICO_ResolveQuery(text.c_str(), head, kHeadSize, options) !=
      verbomage::kQueryFound) {
    return kLookupNotFound;
  }
  const int32_t result = DICO_LookupWord(window, head, 0, flags);
  if ((flags & 1) != 0) wl::Put(window, kItemWord, head, 4);
  return result;
}

int32_t DICO_ShowAlphabetical(intptr_t window, const char* word) {
  if (g_sibling.BdAL == nullptr) return 1;
  const std::string typed = word == nullptr ? ItemText(window, kItemWord, 1, 1) : std::string();
  if (word == nullptr) word = typed.c_str();
  EngineList* heads = wl::ItemList(window, kItemHeads);
  EngineList* alphabetical = wl::ItemList(window, kItemAlphabetical);
  verbomage::EmptyList(alphabetical);
  int32_t line = 0;
  g_sibling.BdAL(verbomage::Siblings().session, word, heads, alphabetical, kAlphabeticalOptions,
                 wl::ItemValue(window, kItemHeads), &line);
  if (auto insert = wl::InsertLine()) insert(alphabetical, " ", 1);
  if (auto remove = wl::DeleteLines()) remove(alphabetical, 1, 1);
  if (auto select = wl::Select()) select(window, kItemAlphabetical, line, 1, 1);
  return 0;
}

// Nothing is rebuilt when the same entry is already shown and flags are 0 or equal the stored
// groupWord. An entry too long for entryShown is treated as empty, so the memcpy below always
// fits.
int32_t DICO_ShowSelectedEntry(intptr_t window, int32_t item, int32_t flags) {
  DictionaryWindowRecord* record = DICO_GetWindowRecord(window);
  if (record == nullptr) return 1;
  EngineList* list = wl::ItemList(window, item);
  const int32_t line = wl::ItemValue(window, item);
  std::string entry = line >= 1 ? verbomage::LineOf(list, line) : std::string();
  if (entry.size() >= size_t(kEntryShownSize - 1)) entry.clear();
  if (entry == record->entryShown && (flags == 0 || flags == record->groupWord)) return 0;

  std::string key = ItemText(window, item, line, 4);
  for (char& c : key) {
    if (c == '+') c = '-';
  }
  EntryRequest request{key.c_str(), verbomage::Siblings().session, list, line, 0, 0};
  auto* document = new TextBuffer{};
  // The new document is built before the old one is freed, so a failure leaves the shown document
  // in place.
  if (!verbomage::NewBuffer(document) || verbomage::Data().session == 0) {
    verbomage::FreeBuffer(document);
    delete document;
    return 1;
  }
  verbomage::DICO_BuildResultDoc(verbomage::Data().session, &request, document);
  if (record->document != nullptr) {
    verbomage::FreeBuffer(record->document);
    delete record->document;
  }
  record->document = document;
  std::memcpy(record->entryShown, entry.c_str(), entry.size() + 1);
  record->groupWord = flags;
  DICO_ShowResult(PageView{uint32_t(window), &record->pageCounter, uint32_t(flags), document});

  // Without a tick count, now is 0 on every call.
  const uint32_t now = bound::myTickCount != nullptr ? bound::myTickCount() : 0;
  const bool quick = now - record->recentTick < kQuickMs;
  RecordRecent(record, entry, now, quick);
  // With flag bit 1 set (as DICO_Navigate passes), back and forward moves do not rewrite the
  // navigation history.
  if ((flags & 1) == 0) RecordNavigation(record, entry, quick);
  return 0;
}

int32_t DICO_LookupListLine(intptr_t window, EngineList* list, int32_t line) {
  const std::string text = verbomage::LineOf(list, line);
  return DICO_LookupWord(window, Column(text, 1).c_str(), CodeOf(Column(text, 3)), 0);
}

// step moves from the selected navigation line; a position outside 1 to the line count returns 1.
// The line is reselected after the lookup, since flag 1 keeps the lookup from recording it.
int32_t DICO_Navigate(intptr_t window, int32_t step) {
  DictionaryWindowRecord* record = DICO_GetWindowRecord(window);
  if (record == nullptr) return 1;
  const int32_t position = wl::SelectedLineOf(record->navigationList) + step;
  if (position < 1 || position > verbomage::LineCount(record->navigationList)) return 1;
  const std::string text = verbomage::LineOf(record->navigationList, position);
  const int32_t result =
      DICO_LookupWord(window, Column(text, 1).c_str(), CodeOf(Column(text, 3)), 1);
  wl::SelectLineOf(record->navigationList, position);
  return result;
}

// Menu items are numbered from 1 to match the lines of the recent list. The previous port is
// restored before the chosen line is looked up.
void DICO_RecentPopup(uint32_t window, intptr_t library) {
  DictionaryWindowRecord* record = DICO_GetWindowRecord(library);
  auto newMenu = wl::NewMenu();
  auto append = wl::AppendMenu();
  auto popup = wl::Popup();
  if (record == nullptr || record->recentList == nullptr || newMenu == nullptr ||
      append == nullptr || popup == nullptr) {
    return;
  }
  auto getPort = wl::GetPort();
  auto setPort = wl::SetPort();
  const intptr_t port = getPort != nullptr ? getPort() : 0;
  if (setPort != nullptr) setPort(intptr_t(window));
  const intptr_t menu = newMenu();
  const std::vector<std::string> lines = LinesOf(record->recentList);
  for (size_t i = 0; i < lines.size(); ++i) {
    append(menu, 0, Column(lines[i], 1).c_str(), int32_t(i + 1));
  }
  int16_t point[2] = {0, 0};
  if (auto mouse = wl::GetMouse()) mouse(point);
  if (auto global = wl::LocalToGlobal()) global(window, point);
  // The popup's point is raised 2 units above the mouse, in global coordinates.
  point[1] = int16_t(point[1] - 2);
  const int32_t chosen = popup(menu, point[0], point[1]);
  if (auto dispose = wl::DisposeMenu()) dispose(menu);
  if (setPort != nullptr) setPort(port);
  if (chosen >= 1 && size_t(chosen) <= lines.size()) {
    DICO_LookupListLine(library, record->recentList, chosen);
  }
}

int32_t DICO_RandomLookup(intptr_t window) {
  char word[kWordSize] = {};
  if (verbomage::DICO_RandomWord(word, kWordSize) != verbomage::kQueryFound) return 1;
  return DICO_LookupWord(window, word, 0, 0);
}

}  // namespace dico
