// The proper-name check of a phrase: the check session (CsmIS, CsmES), the search for name
// groups in the grammar module's word records (CsmPV) and the reading of the correction items
// found (CsmGCI). A group is a word the analyses mark as a name, preceded (over at most one
// particle each) by one to three words that can be first names, whose surname the name list
// knows with that first name. Items of a phrase are numbered from 2; they stay readable until
// the next CsmPV or CsmES. Engine thread only; the session is process-global.
#pragma once
#include <cstdint>

#include "interfaces/propernames_module.h"

// Items of one session (item 1 is never written).
constexpr int kPnItemCapacity = 20;

// Flag bits of the per-word work array.
enum : uint16_t {
  kPnWordFirstName = 0x2,
  kPnWordParticle = 0x8,
  kPnWordProperName = 0x10,
  kPnWordJoinedSurname = 0x20,
  kPnWordCapital = 0x1000,
  kPnWordSeparatorBefore = 0x4000,
};
// The analysis entries' codes and bits the check reads.
constexpr uint8_t kPnCodeEndScan = 1;
constexpr uint8_t kPnCodeNameFirst = 4;
constexpr uint8_t kPnCodeNameLast = 7;
constexpr uint8_t kPnProperNameBit = 0x40;
constexpr uint8_t kPnSeparatorByte = 0xFF;
// Flags of CollectNameForms the check asks for.
constexpr int32_t kPnCheckFormFlags = 0x17;
// FAWs options of the associations look-up: into the request, phrase list, associations.
constexpr int32_t kPnAssociationOptions = 13;
constexpr int16_t kPnFormsRequestVersion = 4;

int16_t PN_CsmIS();
int16_t PN_CsmES();
int16_t PN_CsmPV(int32_t unused, GrammarWordRecord* words, int16_t count);
int16_t PN_CsmGCI(uint8_t number, CorrectionItem** out);

// Records the next item (refused when the session is closed or full); writes the owner mark
// and item number on the first word while its mark is 0. 1 when recorded.
int32_t PN_AddCorrectionItem(GrammarWordRecord* words, int firstWord, int wordCount, uint8_t kind,
                             uint8_t way);

// What CsmCELD may read of the last phrase: its records, their count, the item count, and the
// item of a number (null outside 1..count).
struct PnPhrase {
  GrammarWordRecord* words;
  int16_t count;
};
PnPhrase PN_LastPhrase();
int PN_ItemCount();
const CorrectionItem* PN_Item(int number);
// The flag word of word `index` (from 0) of the last phrase; for tests.
uint16_t PN_WordFlags(int index);
