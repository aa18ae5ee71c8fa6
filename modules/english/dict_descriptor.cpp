/*
 * Keeps the English module's dictionaries as zeroed heap records in one growable process-wide
 * table, addressed by 16-bit indices. DICT_Add appends a record, DICT_Get and DICT_IndexOf map
 * between index and record, and DICT_FreeTable releases every record and then the array. Header
 * fields are read and written by byte offset inside the raw header block.
 */
#include "modules/english/dict_descriptor.h"

#include <cstdlib>
#include <cstring>

#include "modules/english/engine_calls.h"

namespace {
template <typename T>
T Get(const DictDescriptor* d, int offset) {
  T v;
  // memcpy instead of a pointer cast, so an offset that is not aligned for T is still read
  // correctly.
  std::memcpy(&v, d->header + offset, sizeof v);
  return v;
}
template <typename T>
void Put(DictDescriptor* d, int offset, T v) {
  std::memcpy(d->header + offset, &v, sizeof v);
}
}  // namespace

int16_t DICT_HeaderVersion(const DictDescriptor* d) { return Get<int16_t>(d, kLexBlockVersion); }
int32_t DICT_SectionBits(const DictDescriptor* d) { return Get<int32_t>(d, kLexBlockSections); }
void DICT_SetSectionBits(DictDescriptor* d, int32_t bits) { Put(d, kLexBlockSections, bits); }
int16_t DICT_XprsEntry(const DictDescriptor* d) { return Get<int16_t>(d, kLexBlockXprsEntry); }
void DICT_SetXprsEntry(DictDescriptor* d, int16_t entry) { Put(d, kLexBlockXprsEntry, entry); }

DictDescriptor* DICT_New() {
  // calloc zeroes every field, so all list and block pointers start null and DICT_FreeContents can
  // run on a descriptor that was never filled.
  return static_cast<DictDescriptor*>(std::calloc(1, sizeof(DictDescriptor)));
}

void DICT_FreeContents(DictDescriptor* d) {
  if (d == nullptr) return;
  // The external list is freed here too, though DS_CloseDict's list leaves it out, so only freeing
  // the descriptor drops it.
  WordList** lists[] = {&d->mainList,  &d->list0x200,  &d->list0x2,     &d->list0x4,
                        &d->list0x800, &d->userList1,  &d->list0x400,   &d->scratchList,
                        &d->userList2, &d->list0x2000, &d->externalList};
  for (WordList** l : lists) {
    DiFr(*l);
    *l = nullptr;
  }
  std::free(d->taggedChain);
  d->taggedChain = nullptr;
  std::free(d->prefixBlock);
  d->prefixBlock = nullptr;
  std::free(d->prefixText);
  d->prefixText = nullptr;
  d->prefixTextLength = 0;
  std::free(d->userText);
  d->userText = nullptr;
  std::free(d->extraData);
  d->extraData = nullptr;
  // The search cache, when the descriptor is freed without its close.
  std::free(d->searchCache);
  d->searchCache = nullptr;
  // The buffer is released only when the engine's FrBP is bound; the struct is reset either way.
  if (d->searchCacheList.data != nullptr && bound::FrBP != nullptr) bound::FrBP(&d->searchCacheList);
  d->searchCacheList = TextBuffer{};
}

void DICT_Free(DictDescriptor* d) {
  DICT_FreeContents(d);
  std::free(d);
}

DictTable& DICT_Table() {
  static DictTable table{};
  return table;
}

DictDescriptor* DICT_Get(int16_t index) {
  DictTable& t = DICT_Table();
  if (index < 0 || index >= t.count) return nullptr;
  return t.items[index];
}

int16_t DICT_IndexOf(const DictDescriptor* d) {
  const DictTable& t = DICT_Table();
  for (int32_t i = 0; i < t.count; ++i)
    if (t.items[i] == d) return static_cast<int16_t>(i);
  return -1;
}

int16_t DICT_Add() {
  DictTable& t = DICT_Table();
  // Indices must fit int16_t, so the table stops at 0x7FFF entries.
  if (t.count >= 0x7FFF) return -1;
  if (t.count == t.capacity) {
    // Capacity grows 4, 8, 16 and so on; when realloc fails the old array stays in place and -1 is
    // returned.
    int32_t capacity = t.capacity == 0 ? 4 : t.capacity * 2;
    auto* items = static_cast<DictDescriptor**>(
        std::realloc(t.items, sizeof(DictDescriptor*) * static_cast<size_t>(capacity)));
    if (items == nullptr) return -1;
    t.items = items;
    t.capacity = capacity;
  }
  DictDescriptor* d = DICT_New();
  if (d == nullptr) return -1;
  t.items[t.count] = d;
  return static_cast<int16_t>(t.count++);
}

void DICT_FreeTable() {
  DictTable& t = DICT_Table();
  for (int32_t i = 0; i < t.count; ++i) DICT_Free(t.items[i]);
  std::free(t.items);
  t = DictTable{};
}
