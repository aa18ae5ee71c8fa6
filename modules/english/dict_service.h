// The dictionary table service: DiSv's selectors (add, open, close, user flag, information,
// reopen, compile into a list, save, make an empty user list), the dictionary open and close
// that iDLL and eDLL use as well, and SA2L. Engine thread only, one caller at a time.
#pragma once
#include <cstdint>

#include "interfaces/english_records.h"
#include "modules/english/dict_descriptor.h"
#include "modules/wordlist/word_query.h"
#include "platform/system/export.h"

// Selectors of DiSv.
enum DictServiceSelector : int16_t {
  DS_ADDDICT = 1,
  DS_OPENDICTS = 2,
  DS_CLOSEDICTS = 3,
  DS_REFUSED = 4,
  DS_SETUSER = 5,
  DS_CLEARUSER = 6,
  DS_INFO = 7,
  DS_REOPENDICTS = 8,
  DS_COMPILE = 9,
  DS_SAVE = 10,
  DS_EMPTYUSERLIST = 11,
};
// Results of DiSv.
enum DictServiceResult : int16_t {
  kDSDone = 0,
  kDSBadRequest = 1,
  kDSNoMemoryOrMissing = 2,
  kDSOpenFailed = 3,
  kDSNotOpen = 6,
  kDSAlreadyOpen = 7,
  kDSNoExtraBytes = 8,
  kDSListAbsent = 10,
  kDSCompileFailed = 11,
  kDSSaveFailed = 12,
  kDSKindLocked = 13,
  kDSInfoUnavailable = 14,
  kDSEmptyListFailed = 16,
};
// Information sub-selectors.
enum : int32_t { kDSInfoStatistics = 0, kDSInfoCounters = 1, kDSInfoList = 2, kDSInfoListing = 3 };
// Listing buffer choices and operations.
enum : int16_t { kListingShared = 1, kListingRelease = 2, kListingCaller = 3 };
enum : uint8_t { kListingLookUp = 0, kListingEnumerate = 1, kListingRaw = 2 };

constexpr char kDSTag[4] = {'i', 'D', 'L', 'L'};
constexpr int32_t kDSQuiet = 0x1;
constexpr int32_t kDSUseGivenNames = 0x1;
constexpr int32_t kDSTakeKind = 0x2;
constexpr char kDSNotOpenMessage[] = "DS_CLOSEDICTS ou DS_REOPENDICTS;sur dico pas ouvert !";

// Host string list 20004: the open's alert formats.
enum : int32_t {
  kOpenAlertList = 20004,
  kOpenAlertOther = 1,
  kOpenAlertMissing = 2,
  kOpenAlertArgument = 4,
  kOpenAlertGrammar = 5,
  kOpenAlertCode200 = 6,
};

// True for the reader's "missing or unreadable" answers.
bool DS_IsMissingOrUnreadable(int16_t readerResult);

// Opens a descriptor (its files named, or found by the naming service when mainName is
// null); 0, or the reader's code. A second open only counts.
int16_t DS_OpenDict(DictDescriptor* d, const char* mainName, const char* secondName, bool alert);
// Closes one open; the lists are freed at the last. Answers the remaining open count.
int16_t DS_CloseDict(DictDescriptor* d);
// Closes a descriptor whatever its open count (module end).
void DS_CloseFully(DictDescriptor* d);
// The list of a target-list number (1-7), or null; `slot` receives its field when given.
WordList** DS_TargetList(DictDescriptor* d, int32_t number);

BREV_EXPORT int16_t DiSv(int16_t index, int16_t selector, DictServiceRecord* record);
BREV_EXPORT int32_t SA2L(int16_t index, int16_t flags, WordQueryCallback callback);
// 1 when the user dictionary (kind 2 or 3) of the index knows the word, else 0.
BREV_EXPORT int16_t FA2W(int16_t index, const char* word);
