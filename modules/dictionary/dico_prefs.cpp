// The module's preferences in the engine's store: the options record, the last word and the
// last pattern search under "D5PF", the dictionary window's placement under "D5wo", the
// conversion of records written in the other byte order, and the preferences panel (319)
// with its two check boxes.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "modules/dictionary/dico_pending.h"
#include "modules/dictionary/dico_state.h"
#include "modules/dictionary/dico_window.h"
#include "modules/dictionary/dico_window_calls.h"
#include "platform/text/util_bit_reverse.h"

namespace dico {

// Reads and writes the module's records in the engine's preference store, always in mode 4 with
// DICO_SwapPrefs as the byte-order callback. The options live in g_prefs, whose starting value
// matches DICO_DefaultPrefs. DICO_LoadPrefs sets the defaults and then lays the stored record over
// them. The preferences panel shows two option bits and writes the record back on each change.
// SavePlacement and DICO_ReadPlacement pack the window's rectangle into two 32-bit parts under
// D5wo.
DicoPrefs g_prefs{1, 0, kPrefWideQuery | kPrefRandomWord};

namespace {

constexpr int32_t kPrefMode = 4;
constexpr int32_t kReadDone = 1;
constexpr int32_t kReadAndRewrite = 2;
constexpr int32_t kWriteDone = 1;
constexpr char kPlacementKey[] = "D5wo";
constexpr int32_t kPanelKindA = 2;
constexpr int32_t kPanelKindB = 128;
constexpr int32_t kBoxWideQuery = 2;
constexpr int32_t kBoxRandomWord = 3;
constexpr int32_t kPrefsChanged = -1025;
constexpr int16_t kNoHalf = -10000;

PrefByteOrderCallback Swap() { return &DICO_SwapPrefs; }

}  // namespace

int32_t DICO_ReadPrefs(uint32_t key, int32_t index, void** record, int32_t* size) {
  // Null outputs return 0. Otherwise both outputs are cleared first, so every failure leaves a
  // null record and a size of 0.
  if (record == nullptr || size == nullptr) return 0;
  *record = nullptr;
  *size = 0;
  if (bound::RdPs == nullptr) return 0;
  const int32_t answer = bound::RdPs(key, index, record, size, kPrefMode, Swap(), 0);
  // Answer 2 means the record was read but should be stored again, so it is written back before
  // the answer is checked.
  if (answer == kReadAndRewrite && *record != nullptr) {
    bound::WrPs(key, index, *record, *size, kPrefMode, Swap(), 0);
  }
  // Only answers 1 and 2 with a non-empty record succeed; an empty record is freed here. On
  // success the caller owns the record and releases it with FrPf.
  if (answer != kReadDone && answer != kReadAndRewrite) return 0;
  if (*record == nullptr || *size <= 0) {
    if (*record != nullptr && bound::FrPf != nullptr) bound::FrPf(*record);
    *record = nullptr;
    *size = 0;
    return 0;
  }
  return 1;
}

int32_t DICO_WritePrefs(uint32_t key, int32_t index, const void* record, int32_t size) {
  if (bound::WrPs == nullptr) return 0;
  // Only the low 16 bits of the store's answer are compared with 1, giving 1 for success and 0 for
  // anything else.
  return int16_t(bound::WrPs(key, index, record, size, kPrefMode, Swap(), 0)) == kWriteDone ? 1 : 0;
}

int32_t DICO_DefaultPrefs(uint32_t key, int32_t index, void* record, int32_t size) {
  // Defaults exist only for the D5PF options record of exactly 6 bytes; any other key, index, size
  // or a null record returns 0.
  if (key != uint32_t(FourCC("D5PF")) || index != kPrefOptions || size != 6 || record == nullptr) {
    return 0;
  }
  const DicoPrefs defaults{1, 0, kPrefWideQuery | kPrefRandomWord};
  std::memcpy(record, &defaults, sizeof defaults);
  return 1;
}

void DICO_SwapPrefs(uint32_t key, int16_t index, void* record, int32_t length, int32_t) {
  if (key != uint32_t(FourCC("D5PF")) || index != kPrefOptions || record == nullptr ||
      length < int32_t(sizeof(DicoPrefs))) {
    return;
  }
  auto* bytes = static_cast<uint8_t*>(record);
  // Bytes 0 and 1 trade places, and the 16-bit options at offset 4 go through
  // SYS_ReverseBitsInBytes. Bytes 2 and 3 are left as they are.
  std::swap(bytes[0], bytes[1]);
  uint16_t options;
  std::memcpy(&options, bytes + 4, 2);
  SYS_ReverseBitsInBytes(&options);
  std::memcpy(bytes + 4, &options, 2);
}

void DICO_LoadPrefs() {
  // Defaults are set first, so a missing record, or one shorter than 6 bytes, leaves the unread
  // fields at their defaults.
  DICO_DefaultPrefs(uint32_t(FourCC("D5PF")), kPrefOptions, &g_prefs, sizeof g_prefs);
  void* record = nullptr;
  int32_t size = 0;
  if (DICO_ReadPrefs(uint32_t(FourCC("D5PF")), kPrefOptions, &record, &size) == 0) return;
  std::memcpy(&g_prefs, record, size_t(size < 6 ? size : 6));
  if (bound::FrPf != nullptr) bound::FrPf(record);
  // A stored record of any size other than 6 is rewritten at 6 bytes. For example, a 4-byte record
  // keeps the default options and is then saved at full size.
  if (size != 6) DICO_WritePrefs(uint32_t(FourCC("D5PF")), kPrefOptions, &g_prefs, 6);
}

void LoadPrefs() { DICO_LoadPrefs(); }

intptr_t OpenPreferencesPanel(int16_t kind, intptr_t parent, int16_t item) {
  // Only panel kinds 2 and 128 get the panel, and each check box starts from its bit in
  // g_prefs.options.
  if (kind != kPanelKindA && kind != kPanelKindB) return 0;
  auto open = wl::OpenChild();
  const intptr_t panel =
      open != nullptr ? open(g_state.resources, kPreferencesPanelId, parent, item) : 0;
  if (panel == 0) return 0;
  if (auto set = wl::SetSwitch()) {
    set(panel, kBoxWideQuery, (g_prefs.options & kPrefWideQuery) != 0 ? 1 : 0, 4);
    set(panel, kBoxRandomWord, (g_prefs.options & kPrefRandomWord) != 0 ? 1 : 0, 4);
  }
  return panel;
}

int16_t DICO_PanelEvent(intptr_t panel, int16_t item, int16_t, int16_t) {
  const int32_t panelId = bound::findWID != nullptr ? bound::findWID(uint32_t(panel)) : 0;
  auto idOf = wl::IdOf();
  const int32_t id = idOf != nullptr ? idOf(panel, item) : kNoItemIndex;
  auto get = wl::GetObj();
  const int32_t state = get != nullptr ? int32_t(get(panel, id, kObjItem, kObjValue)) : 0;
  // Every panel event notifies the engine with -1025, including events for items other than the
  // two check boxes.
  if (bound::ifXR != nullptr) bound::ifXR(kPrefsChanged, 0, 0);
  if (panelId == kPreferencesPanelId && (id == kBoxWideQuery || id == kBoxRandomWord)) {
    const int16_t bit = id == kBoxWideQuery ? kPrefWideQuery : kPrefRandomWord;
    // A checked box sets its bit and an unchecked box clears it, and the whole record is saved
    // right away. The item id is returned in every case.
    g_prefs.options = int16_t(state != 0 ? (g_prefs.options | bit) : (g_prefs.options & ~bit));
    DICO_WritePrefs(uint32_t(FourCC("D5PF")), kPrefOptions, &g_prefs, 6);
  }
  return int16_t(id);
}

int16_t PanelEvent(intptr_t panel, int16_t item, int16_t subCode, int16_t event) {
  return DICO_PanelEvent(panel, item, subCode, event);
}

// Placement part 0: the top-left corner (top in the high half) and the window-library
// value; part 1: height (low half) and width (high half) with the scale.
void SavePlacement(uint32_t, intptr_t libraryWindow) {
  if (bound::WwOz == nullptr) return;
  auto get = wl::GetObj();
  if (get == nullptr) return;
  auto side = [&](int32_t s) { return int32_t(get(libraryWindow, 0, kObjRect, s)); };
  const int32_t top = side(0), left = side(1), bottom = side(2), right = side(3);
  const int16_t value = int16_t(get(libraryWindow, 0, kObjWindow, 1));
  const int16_t scale = int16_t(get(libraryWindow, 0, kObjWindow, 0));
  // The corner holds top in the high half and left in the low half; the size holds width high and
  // height low. Top 40, left 100, bottom 440 and right 700 give 0x00280064 and 0x02580190.
  const uint32_t corner = uint32_t(uint16_t(top)) << 16 | uint16_t(left);
  const uint32_t size = uint32_t(uint16_t(right - left)) << 16 | uint16_t(bottom - top);
  bound::WwOz(0, kPlacementKey, kDictionaryWindowId, int32_t(corner), value, 0);
  bound::WwOz(0, kPlacementKey, kDictionaryWindowId, int32_t(size), scale, 1);
}

// Reads a placement part: the two halves (high, low) and the 16-bit value.
void DICO_ReadPlacement(int32_t part, int16_t* high, int16_t* low, int16_t* value) {
  *high = *low = *value = kNoHalf;
  // When RwOz is not bound, all three outputs stay at -10000. Otherwise -10000 is passed in as the
  // value, and the returned word is split into its two signed halves.
  if (bound::RwOz == nullptr) return;
  int16_t v = *value;
  const uint32_t word = uint32_t(bound::RwOz(0, kPlacementKey, kDictionaryWindowId, &v, part));
  *high = int16_t(word >> 16);
  *low = int16_t(word & 0xFFFF);
  *value = v;
}

}  // namespace dico
