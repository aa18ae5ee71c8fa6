/*
 * Keeps one registration of a sibling module of kind "Xprs" in g_entries and g_count, and tells
 * that module which open dictionaries of its kind it serves. XPRS_Register replaces any earlier
 * registration, first announcing the earlier dictionaries as closed. It then resolves the module's
 * "ifDL" function by name, marks each matching open dictionary with entry 1 and announces it.
 * XPRS_OnOpen does the same for dictionaries opened later, and XPRS_OnLastClose announces the
 * closing. Entry numbers are 1-based, and 0 means no registration.
 */
#include "modules/english/proper_names.h"

#include <cstdlib>

#include "modules/english/module_state.h"

namespace {

XprsRegistration* g_entries = nullptr;
int32_t g_count = 0;

constexpr uint32_t kKindXprs = EnglishFourCC("Xprs");
constexpr int32_t kAnnounceOpen = 1;
constexpr int32_t kAnnounceClosed = 0;

// The parameters live on the stack, so the module gets an address that is valid only during the
// call.
void Announce(const XprsRegistration& e, DictDescriptor* d) {
  if (e.ifDL == nullptr) return;
  XprsDictParams p{};
  p.one = 1;
  p.index = DICT_IndexOf(d);
  p.mainList = d->mainList;
  p.list0x4 = d->list0x4;
  p.list0x2 = d->list0x2;
  p.list0x800 = d->list0x800;
  p.list0x200 = d->list0x200;
  e.ifDL(kXprsAnnounce, kAnnounceOpen, reinterpret_cast<intptr_t>(&p));
}

// The old module is told that the dictionaries it was given are gone before it is dropped.
void DropRegistration() {
  if (g_entries == nullptr) return;
  const DictTable& t = DICT_Table();
  for (int32_t i = 0; i < t.count; ++i) {
    DictDescriptor* d = t.items[i];
    int16_t entry = DICT_XprsEntry(d);
    // Only dictionaries that are still open and carry a valid entry number are announced as
    // closed.
    if (entry < 1 || entry > g_count || d->openCount == 0) continue;
    if (g_entries[entry - 1].ifDL != nullptr)
      g_entries[entry - 1].ifDL(kXprsAnnounce, kAnnounceClosed, 0);
  }
  std::free(g_entries);
  g_entries = nullptr;
  g_count = 0;
}

}  // namespace

// Reads the four header bytes high byte first.
uint32_t DICT_KindTag(const DictDescriptor* d) {
  const uint8_t* h = d->header + kLexBlockKindTag;
  return uint32_t(h[0]) << 24 | uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 | h[3];
}

int16_t DICT_Language(const DictDescriptor* d) {
  const uint8_t* h = d->header + kLexBlockLanguage;
  // Reads the two header bytes low byte first.
  return static_cast<int16_t>(uint16_t(h[1]) << 8 | h[0]);
}

int32_t XPRS_Register(int32_t value, const SiblingModuleItem* item) {
  if (item == nullptr || SiblingKind(*item) != kKindXprs) return 0;
  // The new entry is allocated before the old registration is dropped, so an allocation failure
  // leaves the old one in place and answers 0.
  auto* entries = static_cast<XprsRegistration*>(std::calloc(1, sizeof(XprsRegistration)));
  if (entries == nullptr) return 0;
  DropRegistration();
  g_entries = entries;
  g_count = 1;
  XprsRegistration& e = g_entries[0];
  e.value = value;
  e.kind = SiblingKind(*item);
  e.module = item->module;
  NameResolver resolver = ENG_State().resolver;
  e.ifDL = resolver != nullptr
               ? reinterpret_cast<ModuleInfoFunction>(resolver(item->module, "ifDL"))
               : nullptr;
  const DictTable& t = DICT_Table();
  for (int32_t i = 0; i < t.count; ++i) {
    DictDescriptor* d = t.items[i];
    // Only open dictionaries whose header tag equals the registered kind are marked and announced.
    if (DICT_KindTag(d) != e.kind || d->openCount == 0) continue;
    DICT_SetXprsEntry(d, 1);
    Announce(e, d);
  }
  return 1;
}

int16_t XPRS_Lookup(const DictDescriptor* d) {
  // The dictionary's language must match the module's language code before the kinds are compared.
  if (DICT_Language(d) != ENG_State().languageCode) return 0;
  for (int32_t i = 0; i < g_count; ++i)
    if (g_entries[i].kind == DICT_KindTag(d)) return static_cast<int16_t>(i + 1);
  return 0;
}

const XprsRegistration* XPRS_Entry(int16_t entry) {
  if (entry < 1 || entry > g_count) return nullptr;
  return &g_entries[entry - 1];
}

void XPRS_OnOpen(DictDescriptor* d) {
  // Dictionaries with no kind tag, with an entry already set, or opened while nothing is
  // registered are left as they are.
  if (DICT_KindTag(d) == 0 || DICT_XprsEntry(d) != 0 || g_count == 0) return;
  int16_t entry = XPRS_Lookup(d);
  if (entry == 0) return;
  DICT_SetXprsEntry(d, entry);
  Announce(g_entries[entry - 1], d);
}

void XPRS_OnLastClose(DictDescriptor* d) {
  if (d->openCount != 0) return;
  const XprsRegistration* e = XPRS_Entry(DICT_XprsEntry(d));
  if (e != nullptr && e->ifDL != nullptr) e->ifDL(kXprsAnnounce, kAnnounceClosed, 0);
}

// Frees the registration without calling ifDL, unlike DropRegistration.
void XPRS_Free() {
  std::free(g_entries);
  g_entries = nullptr;
  g_count = 0;
}
