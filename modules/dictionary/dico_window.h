// The dictionary window (window-library resource 3306): its record, how it is opened and
// placed, which word it shows first and its events; the lookups and histories behind it, the
// document's selection, replacement and links, the pattern search, the preferences and the
// games link. One window at a time; everything here runs on the thread of its events.
#pragma once
#include <cstdint>

#include "interfaces/dictionary_module.h"
#include "interfaces/engine_services.h"

namespace dico {

// Items of the dictionary window.
enum WindowItem : int32_t {
  kItemWordLabel = 1,
  kItemWord = 2,
  kItemHeads = 3,
  kItemAlphabetical = 4,
  kItemView = 8,
  kItemLastWord = 9,
  kItemViewLayout = 14,
  kItemLogo = 26,
  kItemLogoCompanion = 27,
  kItemRandom = 128,
  kItemGameWords = 129,
  kItemGamePattern = 130,
  kItemMenuA = 131,
  kItemMenuB = 132,
  kItemPatternSearch = 144,
  kItemRecent = 145,
  kItemGroupDefs = 146,
  kItemGroupInflection = 149,
  kItemBack = 150,
  kItemForward = 151,
  kItemPanelFirst = 160,
  kItemPanelTitle = 161,
  kItemPanelCount = 162,
  kItemPanelLast = 163,
  kItemPanelText = 170,
  kItemRecord = 252,
};

// Open flags of DICO_OpenWindow.
enum OpenFlags : int32_t {
  kOpenNoLookup = 1,
  kOpenHidden = 4,
  kOpenCloseModal = 8,
  kOpenGroupMask = 0xF00,
};

inline constexpr int32_t kEntryShownSize = 256;
inline constexpr int32_t kHistoryLimit = 100;
inline constexpr uint32_t kQuickMs = 2000;

// Owned by the window, kept in item 252.
struct DictionaryWindowRecord {
  TextBuffer* document;
  char entryShown[kEntryShownSize];
  int32_t groupWord;
  EngineList* searchList;
  EngineList* recentList;
  uint32_t recentTick;
  EngineList* navigationList;
  EngineList* gamesList;
  SelectionRecord* selection;
  void* reserved[2];
  int32_t pageCounter;
};

// Started in mode 4: the host shows the product's logo and the window makes room for it.
bool DICO_IsSpecialHost();
uint32_t DICO_OpenWindow(intptr_t context, const char* word, int32_t flags);
int16_t DICO_WindowEvent(uint32_t window, intptr_t libraryWindow, int16_t item, int16_t subCode,
                         int16_t event);
DictionaryWindowRecord* DICO_GetWindowRecord(intptr_t libraryWindow);
void DICO_FreeWindowRecord(intptr_t libraryWindow);
// The cursor handler's event: its type field (int16 at 0) and item (int16 at 2).
struct CursorEvent {
  int16_t type;
  int16_t item;
};
int32_t DICO_CursorHandler(const CursorEvent* event);
// The product's home page.
inline constexpr char kHomePage[] = "https://www.brevoran.example/";

// Lookups and histories.
enum LookupResult : int32_t { kLookupShown = 0, kLookupNotFound = 1 };
int32_t DICO_LookupWord(intptr_t window, const char* word, int32_t code, int32_t flags);
int32_t DICO_LookupTyped(intptr_t window, int32_t flags);
int32_t DICO_ShowAlphabetical(intptr_t window, const char* word);
int32_t DICO_ShowSelectedEntry(intptr_t window, int32_t item, int32_t flags);
int32_t DICO_LookupListLine(intptr_t window, EngineList* list, int32_t line);
int32_t DICO_Navigate(intptr_t window, int32_t step);
void DICO_RecentPopup(uint32_t window, intptr_t libraryWindow);
int32_t DICO_RandomLookup(intptr_t window);

// Selection, replacement and links.
int32_t DICO_ReadSelection(intptr_t window, char* out, int32_t size, int32_t* code);
int32_t DICO_ReplaceSelection(intptr_t window, const char* replacement);
enum LinkResult : int32_t { kLinkHandled = 0, kLinkToView = 1 };
int32_t DICO_FollowLink(intptr_t window, const char* address);
int32_t DICO_LinkScheme(const char* address, char* out, int32_t size);
int32_t DICO_LinkPath(const char* address, char* out, int32_t size);
int32_t DICO_LinkParam(const char* address, const char* name, char* out, int32_t size);
int32_t DICO_PercentDecode(const char* text, char* out, int32_t size);

// Pattern search.
struct PatternRequest {
  const char* pattern;
  int32_t switchId;
};
void DICO_OpenPatternSearch(uint32_t window, intptr_t libraryWindow);
int16_t DICO_PatternEvent(intptr_t searchWindow, uint32_t window, const PatternRequest* request,
                          int32_t zero);
int32_t DICO_PatternSearch(intptr_t window, int32_t mode, const char* pattern, int32_t zero);
void DICO_ShowPatternPanel(intptr_t window, int32_t on);
void DICO_SetPatternTitle(intptr_t window, int16_t titleItem, const char* pattern, int32_t count);
void DICO_PatternComplete(intptr_t context, intptr_t window);

// Preferences ("D5PF": options, last word, last pattern search; "D5wo": placement).
struct DicoPrefs {
  int16_t version;
  int16_t zero;
  int16_t options;
};
static_assert(sizeof(DicoPrefs) == 6);
enum PrefOption : int16_t { kPrefWideQuery = 1, kPrefRandomWord = 2 };
enum PrefIndex : int32_t { kPrefOptions = 0, kPrefLastWord = 1, kPrefLastSearch = 2 };
extern DicoPrefs g_prefs;
int32_t DICO_ReadPrefs(uint32_t key, int32_t index, void** record, int32_t* size);
int32_t DICO_WritePrefs(uint32_t key, int32_t index, const void* record, int32_t size);
int32_t DICO_DefaultPrefs(uint32_t key, int32_t index, void* record, int32_t size);
void DICO_SwapPrefs(uint32_t key, int16_t index, void* record, int32_t length, int32_t flags);
void DICO_LoadPrefs();
// A part of the dictionary window's saved placement: its halves (high, low) and 16-bit value,
// each kNoPlacement when nothing is stored.
void DICO_ReadPlacement(int32_t part, int16_t* high, int16_t* low, int16_t* value);
int16_t DICO_PanelEvent(intptr_t panel, int16_t item, int16_t subCode, int16_t event);

// Games link.
void DICO_PlayGame(uint32_t window, int32_t kind);
int16_t DICO_GamesCallback(uint32_t window, const void* result, int32_t word);

}  // namespace dico
