/*
 * Carries out the dictionary service requests routed through DiSv: adding a descriptor, opening,
 * closing and reopening its files, the user flag, compiling, saving, emptying a user list, and the
 * information queries. DiSv checks the tag, index and record before dispatching. DS_OpenDict and
 * DS_CloseDict keep an open count per descriptor, so only the first open reads the files and only
 * the last close frees them. Prefix blocks can be shared between descriptors, so a close detaches
 * or releases them across the whole table. SA2L and FA2W enumerate or test words of kind 2 and 3
 * dictionaries.
 */
#include "modules/english/dict_service.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "modules/english/dict_naming.h"
#include "modules/english/dot_entry_cache.h"
#include "modules/english/engine_calls.h"
#include "modules/english/lexicon_compiler.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/module_state.h"
#include "modules/english/neighbour_list.h"
#include "modules/english/proper_names.h"
#include "modules/english/search_lines.h"
#include "modules/english/user_lists.h"
#include "modules/english/word_analysis.h"
#include "modules/wordlist/word_list_nodes.h"
#include "platform/system/sys_path.h"

namespace {

constexpr int32_t kCallbackValidator = 82;
constexpr int32_t kCallbackCodeTable = -999;
constexpr char kValidatorName[] = "VaDAs";
constexpr int32_t kLanguageList = 20003;
constexpr int32_t kLanguageItem = 2;
constexpr int16_t kReaderCode200 = 200;
constexpr int32_t kRecordVersionBuild = 2;
constexpr int32_t kRecordVersionBits = 4;
constexpr int32_t kRecordVersionNames = 5;
constexpr int16_t kHeaderVersionFlags = 4;

// An empty user list: header and main list as a fresh user dictionary has them.
constexpr int16_t kEmptyHeaderVersion = 4;
// EmptyUserList writes these into the header and the new main list of a fresh empty user list.
constexpr int32_t kEmptySectionBits = 0x19;
constexpr uint8_t kEmptyListFlags = 0x20;
constexpr int16_t kEmptyListVersion = 31;

// Frees the path on every return of the function that holds it, early failure returns included.
struct PathHolder {
  SysPath* path = nullptr;
  ~PathHolder() { PATH_Free(path); }
};

void Alert(const char* text) {
  if (bound::alXR != nullptr) bound::alXR(ENG_State().resourceReference, 1, 0, 0, text);
}

std::string HostString(int32_t list, int32_t item) {
  // The buffer is zeroed and its last byte forced to 0, so an unbound lookup gives an empty string
  // and a full one stays terminated.
  char text[kEnglishStringSize] = {};
  if (bound::myGetIndString != nullptr)
    bound::myGetIndString(ENG_State().resourceReference, text, list, item);
  text[kEnglishStringSize - 1] = 0;
  return text;
}

// The host's format with "%s" taking the argument and "%%" a percent sign; never printf.
std::string Substitute(const std::string& format, const std::string& argument) {
  // For example, a format of Cannot open %s (100%%) with argument x gives Cannot open x (100%);
  // any other % is copied as it stands.
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      out += argument;
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// The files of a descriptor by the naming service: the lexicon, and the second file when the
// engine names one.
void NamesFromService(DictDescriptor* d, std::string* main, std::string* second) {
  LEX_GetDictFilePaths(d, main, ENG_State().namingCodes[1] != 0 ? second : nullptr);
}

void FreeList(WordList** list) {
  DiFr(*list);
  *list = nullptr;
}

// Drops a prefix block from every descriptor that shares it.
void ReleasePrefixBlock(char* block) {
  if (block == nullptr) return;
  const DictTable& t = DICT_Table();
  for (int32_t i = 0; i < t.count; ++i)
    if (t.items[i]->prefixBlock == block) t.items[i]->prefixBlock = nullptr;
  std::free(block);
}

int32_t ListsPresent(const DictDescriptor* d) {
  // The bits do not follow DS_TargetList's numbering: list0x800 is 0x8 and list0x200 is 0x10. A
  // dictionary with a main list and list0x4 gives 0x5.
  int32_t bits = 0;
  if (d->mainList) bits |= 0x1;
  if (d->list0x2) bits |= 0x2;
  if (d->list0x4) bits |= 0x4;
  if (d->list0x800) bits |= 0x8;
  if (d->list0x200) bits |= 0x10;
  if (d->list0x400) bits |= 0x20;
  if (d->list0x2000) bits |= 0x40;
  return bits;
}

int16_t Add(DictServiceRecord* r) {
  if (r == nullptr || std::memcmp(r->tag, kDSTag, 4) != 0) return kDSBadRequest;
  // Without a main lexicon there is no table to add to.
  if (DICT_Table().count == 0) return kDSBadRequest;
  EnglishModuleState& s = ENG_State();
  // Once any add request asks for alerts, alerts stay on for the module.
  if (r->kindAndFlags & kDictAlertsOn) s.serviceAlerts = true;
  int16_t index = DICT_Add();
  if (index < 0) return kDSNoMemoryOrMissing;
  DictDescriptor* d = DICT_Get(index);
  d->kindAndFlags = r->kindAndFlags;
  if (r->hostCallback != nullptr) {
    d->hostCallback = r->hostCallback;
    // The owner's pointer-sized answers are cast to the validator and, below, to a code table
    // asked for by the host's language string.
    d->validator = reinterpret_cast<DictValidator>(
        r->hostCallback(kCallbackValidator, 0, const_cast<char*>(kValidatorName)));
    // Assigning rather than OR-ing clears every other state bit before the kind test adds its own.
    d->stateBits = kDictHasCallback;
    std::string language = HostString(kLanguageList, kLanguageItem);
    d->hostCodeTable =
        reinterpret_cast<const uint8_t*>(r->hostCallback(kCallbackCodeTable, 0, language.data()));
  }
  if (DICT_Kind(d) <= 3) d->stateBits |= kDictKind0To3;
  r->index = index;
  return kDSDone;
}

int16_t Open(int16_t index, DictServiceRecord* r) {
  DictDescriptor* d = DICT_Get(index);
  // A descriptor that has a main list is already open, so only the count rises and no file is
  // read.
  if (d->mainList != nullptr) {
    ++d->openCount;
    return kDSAlreadyOpen;
  }
  const char* mainName = nullptr;
  const char* secondName = nullptr;
  if (r->version >= kRecordVersionNames && (r->bits & kDSUseGivenNames)) {
    // An empty name rather than null keeps DS_OpenDict from falling back to the naming service, so
    // such a request without a main name fails to read.
    mainName = r->mainName != nullptr ? r->mainName : "";
    secondName = r->secondName;
  }
  const int16_t before = d->openCount;
  int16_t e = DS_OpenDict(d, mainName, secondName, false);
  if (e != 0) {
    // The count is forced to 1 so DS_CloseDict really frees whatever the partial read left; the
    // earlier count is then put back.
    d->openCount = 1;
    DS_CloseDict(d);
    d->openCount = before;
    return DS_IsMissingOrUnreadable(e) ? kDSNoMemoryOrMissing : kDSOpenFailed;
  }
  const WordList* main = d->mainList;
  r->extraEntryLength = main != nullptr ? main->ext.extraEntryLength : 0;
  r->buildNumber =
      (main != nullptr && r->version >= kRecordVersionBuild) ? main->ext.buildNumber : 0;
  XPRS_OnOpen(d);
  r->bits = 0;
  if (r->version >= kRecordVersionBits) r->bits = ListsPresent(d);
  r->kindAndFlags = 0;
  // Header versions 4 and up carry record flags, which are returned in kindAndFlags; older headers
  // give 0.
  if (DICT_HeaderVersion(d) >= kHeaderVersionFlags) {
    int16_t flags;
    std::memcpy(&flags, d->header + kLexBlockRecordFlags, 2);
    r->kindAndFlags = flags;
  }
  return kDSDone;
}

int16_t CloseOrReopen(int16_t index, int32_t selector, DictServiceRecord* r) {
  DictDescriptor* d = DICT_Get(index);
  // Closing an unopened dictionary raises an alert only when module alerts are on and the request
  // is not marked quiet.
  if (d->mainList == nullptr) {
    if ((r == nullptr || !(r->requestFlags & kDSQuiet)) && ENG_State().serviceAlerts)
      Alert(kDSNotOpenMessage);
    return kDSNotOpen;
  }
  int16_t answer = kDSDone;
  if (selector == DS_REOPENDICTS) {
    const int16_t before = d->openCount;
    // Forcing the count to 1 makes the close free the lists, and after a successful reopen the
    // earlier count is restored, so the caller's opens are kept.
    d->openCount = 1;
    DS_CloseDict(d);
    DictServiceRecord local{};
    // Without a record, a local one with the tag set and version 0 is used, so the reopen takes
    // its names from the naming service and reports nothing back.
    if (r == nullptr) std::memcpy(local.tag, kDSTag, 4);
    answer = Open(index, r != nullptr ? r : &local);
    if (answer == kDSDone) d->openCount = before;
  } else {
    DS_CloseDict(d);
  }
  // Runs after every close or reopen, even when the count shows other opens remain.
  XPRS_OnLastClose(d);
  return answer;
}

int16_t UserFlag(int16_t index, int32_t selector, const DictServiceRecord* r) {
  if (index == 0) return kDSBadRequest;
  DictDescriptor* d = DICT_Get(index);
  // Only kinds 0 to 3 without the locked flag may change. With kDSTakeKind, the record's kind and
  // flags replace the descriptor's before the flag is set.
  if (DICT_Kind(d) > 3 || (d->kindAndFlags & kDictKindLocked)) return kDSKindLocked;
  if (selector == DS_SETUSER) {
    if (r != nullptr && (r->bits & kDSTakeKind)) d->kindAndFlags = r->kindAndFlags;
    d->stateBits |= kDictUserFlag;
  } else {
    d->stateBits &= ~kDictUserFlag;
  }
  return kDSDone;
}

int16_t Compile(int16_t index, DictServiceRecord* r) {
  DictDescriptor* d = DICT_Get(index);
  // Numbers 1 to 7 pick the list as in DS_TargetList; the compiler's result is also returned in
  // the record.
  WordList** slot = DS_TargetList(d, r->targetList);
  // A number outside 1-7, or a list the dictionary lacks: nothing to compile into.
  if (slot == nullptr || *slot == nullptr) return kDSCompileFailed;
  int16_t result =
      LEXC_Compile(r->source, r->terminations, *slot, r->options, kCompileMainLexicon, nullptr);
  r->result = result;
  return result != 0 ? kDSCompileFailed : kDSDone;
}

int16_t Save(int16_t index, DictServiceRecord* r) {
  DictDescriptor* d = DICT_Get(index);
  if (r->mainName == nullptr || r->mainName[0] == 0) {
    r->result = kLexWriteCannotReplace;
    return kDSSaveFailed;
  }
  PathHolder path;
  path.path = PATH_FromUtf8(r->mainName);
  if (path.path == nullptr) {
    r->result = kLexWriteCannotReplace;
    return kDSSaveFailed;
  }
  // The record's bits are passed as the writer's options, cut to 16 bits.
  int32_t result = LEX_WriteFile(d, path.path, static_cast<int16_t>(r->bits));
  r->result = static_cast<int16_t>(result);
  return result != 0 ? kDSSaveFailed : kDSDone;
}

int16_t EmptyUserList(int16_t index, DictServiceRecord* r) {
  // The bits must be exactly 1; any other value fails without touching the descriptor.
  if (r->bits != 1) return kDSEmptyListFailed;
  DictDescriptor* d = DICT_Get(index);
  // Whatever the entry held is closed first, so that nothing it owned is lost.
  if (d->openCount != 0) DS_CloseFully(d);
  DICT_FreeContents(d);
  // Zeroing the whole record also clears the callback, validator, kind, state bits and code
  // tables, so the entry becomes a plain empty user list.
  std::memset(static_cast<void*>(d), 0, sizeof *d);
  const int16_t version = kEmptyHeaderVersion;
  std::memcpy(d->header + kLexBlockVersion, &version, 2);
  DICT_SetSectionBits(d, kEmptySectionBits);
  const DictDescriptor* d0 = DICT_Get(0);
  // The code tables are copied from descriptor 0 so the new list encodes characters the same way
  // as the main lexicon.
  std::memcpy(d->charToCode, d0->charToCode, sizeof d->charToCode);
  std::memcpy(d->codeToChar, d0->codeToChar, sizeof d->codeToChar);
  d->mainList =
      DiCr(d->codeToChar, d->charToCode, 0, 1, 0, kEmptyListFlags, kEmptyListVersion, nullptr);
  if (d->mainList == nullptr) return kDSEmptyListFailed;
  d->mainList->ext.extraEntryLength = static_cast<uint8_t>(r->extraEntryLength & 0xFF);
  // A count of 1 makes the empty list act as an open dictionary, so a later close frees it.
  d->openCount = 1;
  return kDSDone;
}

// Information, sub-selector 1: per-code counters of the extra byte of every entry.
struct CounterWalk {
  int32_t* counters;
  const WordList* list;
  int16_t extra;
  bool skipMarked;
};
void CountEntry(int32_t, const uint8_t* entry, void* argument) {
  auto* w = static_cast<CounterWalk*>(argument);
  const uint8_t* end = w->list->data + w->list->dataSize;
  int32_t length = WL_FittingEntryLength(w->list, entry, end);
  // The first extra byte is the counter index: with a length of 10 and 2 extra bytes, entry[8] is
  // used. Since any byte value can index counters, the caller's array must hold 256 values.
  if (length < w->extra || w->extra <= 0) return;
  // With the skip option set, entries whose first byte is 4 to 7 and whose second byte has bit
  // 0x40 are not counted.
  if (w->skipMarked && length >= 2 && entry[0] >= 4 && entry[0] <= 7 && (entry[1] & 0x40)) return;
  ++w->counters[entry[length - w->extra]];
}

int16_t Info(int16_t index, DictServiceRecord* r);

}  // namespace

bool DS_IsMissingOrUnreadable(int16_t readerResult) {
  // Reader results 2 to 5 count as a missing or unreadable file; any other non-zero result is a
  // different failure.
  return readerResult >= 2 && readerResult <= 5;
}

WordList** DS_TargetList(DictDescriptor* d, int32_t number) {
  switch (number) {
    case 1: return &d->mainList;
    case 2: return &d->list0x2;
    case 3: return &d->list0x4;
    case 4: return &d->list0x800;
    case 5: return &d->list0x200;
    case 6: return &d->list0x400;
    case 7: return &d->list0x2000;
    default: return nullptr;
  }
}

int16_t DS_OpenDict(DictDescriptor* d, const char* mainName, const char* secondName, bool alert) {
  // A nested open only counts, so the files are read once, by the first open.
  if (d->openCount != 0) {
    ++d->openCount;
    return 0;
  }
  EnglishModuleState& s = ENG_State();
  std::string main, second;
  // Given names take precedence, and the naming service is asked only when mainName is null;
  // secondName is ignored without a main name.
  if (mainName != nullptr) {
    main = mainName;
    if (secondName != nullptr) second = secondName;
  } else {
    NamesFromService(d, &main, &second);
  }
  // The entry is saved before the read and written back after it, whether or not the read
  // succeeded.
  const int16_t xprsEntry = DICT_XprsEntry(d);
  int16_t e = kLexReadBadFile;
  PathHolder mainPath, secondPath;
  if (!main.empty()) mainPath.path = PATH_FromUtf8(main.c_str());
  if (!second.empty()) secondPath.path = PATH_FromUtf8(second.c_str());
  // The read runs only when the main path converts and the second is either absent or converts
  // too; otherwise the result stays kLexReadBadFile.
  if (mainPath.path != nullptr && (second.empty() || secondPath.path != nullptr))
    e = LEX_ReadFile(d, mainPath.path, secondPath.path);
  // The registration number is the module's: a reopened dictionary keeps it.
  DICT_SetXprsEntry(d, xprsEntry);
  if (e == 0) {
    DictDescriptor* d0 = DICT_Get(0);
    // A kind 1 dictionary other than descriptor 0 borrows descriptor 0's prefix block, freeing its
    // own first unless it is already that block. DS_CloseDict relies on this when it only detaches
    // such a block.
    if (DICT_Kind(d) == 1 && d0 != nullptr && d0 != d) {
      if (d->prefixBlock != d0->prefixBlock) std::free(d->prefixBlock);
      d->prefixBlock = d0->prefixBlock;
    }
    // User lists and user text are cleared after each successful read, and the user dictionary's
    // failure flag is reset.
    FreeList(&d->userList1);
    FreeList(&d->scratchList);
    FreeList(&d->userList2);
    std::free(d->userText);
    d->userText = nullptr;
    UD_State().failed = false;
    if (d == d0 && !s.recordBound) UD_LoadUserDictBlob();
    // The module's own validator checks the case of marked codes against the case list.
    if (d->hostCodeTable != nullptr ||
        (d->validator == nullptr && d->mainList != nullptr && d->mainList->tailText != nullptr))
      d->validator = MORPH_DefaultAnalysisFilter;
    ++d->openCount;
    return 0;
  }
  // The alert is shown only when the caller asked for it and the module is not record-bound. The
  // host string list gives one text for missing files, one for reader code 200 and one for the
  // rest, with the argument string put in at %s.
  if (!s.recordBound && alert) {
    const int32_t item = DS_IsMissingOrUnreadable(e) ? kOpenAlertMissing
                         : e == kReaderCode200       ? kOpenAlertCode200
                                                     : kOpenAlertOther;
    std::string text = Substitute(HostString(kOpenAlertList, item),
                                  HostString(kOpenAlertList, kOpenAlertArgument));
    Alert(text.c_str());
  }
  return e;
}

int16_t DS_CloseDict(DictDescriptor* d) {
  // Only the last close frees anything; at a higher count the call just decrements, and at 0 it
  // does nothing.
  if (d->openCount == 1) {
    WordList** lists[] = {&d->mainList,  &d->list0x200, &d->list0x2,   &d->list0x4,
                          &d->list0x800, &d->userList1, &d->list0x400, &d->scratchList,
                          &d->userList2, &d->list0x2000};
    for (WordList** l : lists) FreeList(l);
    std::free(d->taggedChain);
    d->taggedChain = nullptr;
    std::free(d->userText);
    d->userText = nullptr;
    std::free(d->searchCache);
    d->searchCache = nullptr;
    if (d->searchCacheList.data != nullptr && bound::FrBP != nullptr)
      bound::FrBP(&d->searchCacheList);
    d->searchCacheList = TextBuffer{};
    // A borrowed prefix block (kind 1, not descriptor 0) is only detached. Any other block is
    // freed and cleared from every descriptor sharing it, which for descriptor 0 includes its kind
    // 1 borrowers.
    if (DICT_Kind(d) == 1 && d != DICT_Get(0))
      d->prefixBlock = nullptr;
    else
      ReleasePrefixBlock(d->prefixBlock);
    std::free(d->prefixText);
    d->prefixText = nullptr;
    d->prefixTextLength = 0;
    if (d == DICT_Get(0)) UD_FreeBlob();
    CHK_ResetDotEntryCache();
  }
  if (d->openCount != 0) --d->openCount;
  return d->openCount;
}

void DS_CloseFully(DictDescriptor* d) {
  d->openCount = 1;
  DS_CloseDict(d);
  XPRS_OnLastClose(d);
}

int16_t DiSv(int16_t index, int16_t selector, DictServiceRecord* r) {
  // Add needs no index, and Info alone requires the record's tag here, so both are handled before
  // the selector check.
  if (selector == DS_ADDDICT) return Add(r);
  if (selector == DS_INFO) {
    if (r == nullptr || std::memcmp(r->tag, kDSTag, 4) != 0 || DICT_Get(index) == nullptr)
      return kDSBadRequest;
    return Info(index, r);
  }
  switch (selector) {
    case DS_OPENDICTS:
    case DS_CLOSEDICTS:
    case DS_SETUSER:
    case DS_CLEARUSER:
    case DS_REOPENDICTS:
    case DS_COMPILE:
    case DS_SAVE:
    case DS_EMPTYUSERLIST: break;
    default: return kDSBadRequest;
  }
  if (DICT_Get(index) == nullptr) return kDSBadRequest;
  const bool needsRecord = selector == DS_OPENDICTS || selector == DS_COMPILE ||
                           selector == DS_SAVE || selector == DS_EMPTYUSERLIST;
  if (needsRecord && r == nullptr) return kDSBadRequest;
  // For descriptor 0, open, close and reopen succeed without doing anything.
  if (index == 0) {
    if (selector == DS_OPENDICTS || selector == DS_CLOSEDICTS || selector == DS_REOPENDICTS)
      return kDSDone;
    // The main lexicon is never emptied.
    if (selector == DS_SETUSER || selector == DS_CLEARUSER || selector == DS_EMPTYUSERLIST)
      return kDSBadRequest;
  }
  switch (selector) {
    case DS_OPENDICTS: return Open(index, r);
    case DS_CLOSEDICTS:
    case DS_REOPENDICTS: return CloseOrReopen(index, selector, r);
    case DS_SETUSER:
    case DS_CLEARUSER: return UserFlag(index, selector, r);
    case DS_COMPILE: return Compile(index, r);
    case DS_SAVE: return Save(index, r);
    default: return EmptyUserList(index, r);
  }
}

namespace {

int16_t DescribeList(DictDescriptor* d, DictListDescription* b) {
  WordList** slot = DS_TargetList(d, b->targetList);
  if (slot == nullptr || *slot == nullptr) return kDSListAbsent;
  const WordList* l = *slot;
  b->version = l->version;
  b->baseEntryLength = l->baseEntryLength;
  b->lengthIncrement = l->lengthIncrement;
  b->lengthMask = l->lengthMask;
  b->extraEntryLength = l->ext.extraEntryLength;
  b->flags = l->flags;
  b->extWord = l->ext.extWord;
  b->wordCount = l->wordCount;
  b->dataSize = l->dataSize;
  b->buildNumber = l->ext.buildNumber;
  return kDSDone;
}

int16_t Counters(DictDescriptor* d, int32_t* counters) {
  if (d->mainList == nullptr) return kDSListAbsent;
  const int16_t extra = d->mainList->ext.extraEntryLength;
  if (extra == 0) return kDSNoExtraBytes;
  int16_t options;
  // Bit 0 of the header options skips marked entries in the main list only, since skipMarked is
  // cleared before list0x4 is walked.
  std::memcpy(&options, d->header + kLexBlockOptions, 2);
  CounterWalk walk{counters, d->mainList, extra, (options & 0x1) != 0};
  WL_ForEachEntry(d->mainList, d->mainList->data, d->mainList->data + d->mainList->dataSize, &walk,
                  CountEntry);
  walk.skipMarked = false;
  walk.list = d->list0x4;
  if (d->list0x4 != nullptr)
    WL_ForEachEntry(d->list0x4, d->list0x4->data, d->list0x4->data + d->list0x4->dataSize, &walk,
                    CountEntry);
  return kDSDone;
}

int16_t Listing(DictDescriptor* d, DictListingBlock* b) {
  EnglishModuleState& s = ENG_State();
  TextBuffer* buffer = nullptr;
  if (b->bufferChoice == kListingRelease) {
    // The shared buffer lives in the module state across calls and is freed only by this release
    // request.
    if (s.sharedListingMade && bound::FrBP != nullptr) bound::FrBP(&s.sharedListing);
    s.sharedListing = TextBuffer{};
    s.sharedListingMade = false;
    return kDSDone;
  }
  if (b->bufferChoice == kListingShared) {
    if (!s.sharedListingMade) {
      // The shared buffer is made once; if it cannot be made, the request still reports done with
      // nothing listed.
      if (bound::NwBP == nullptr || bound::NwBP(&s.sharedListing) != 0) return kDSDone;
      s.sharedListingMade = true;
    }
    buffer = &s.sharedListing;
  } else if (b->bufferChoice == kListingCaller) {
    // A caller's buffer needs record version 2 or later; an unknown choice does nothing.
    if (b->version < 2) return kDSBadRequest;
    buffer = b->callerBuffer;
  } else {
    return kDSDone;
  }
  if (buffer == nullptr || d->mainList == nullptr) return kDSListAbsent;
  if (bound::ClBP != nullptr) bound::ClBP(buffer);
  WordQuery* q = SRCH_NewQuery(d, b->query != nullptr ? b->query : "", buffer);
  if (q == nullptr) return kDSDone;
  char word[kWQWordBufferSize] = {};
  if (b->word != nullptr) std::strncpy(word, b->word, sizeof word - 1);
  int32_t hits = 0;
  switch (b->operation) {
    case kListingLookUp:
      RdLi(q, d->mainList, d->list0x4, word, &hits, nullptr, 0);
      b->lineCount = hits;
      break;
    case kListingEnumerate:
      WL_EnumerateEntries(q, d->mainList, d->list0x4, word, d->mainList->data,
                          d->mainList->data + d->mainList->dataSize, &hits, nullptr);
      b->lineCount = hits;
      break;
    case kListingRaw: {
      const uint8_t* entries = nullptr;
      const uint8_t* end = nullptr;
      // The raw form appends each entry of the found word as a length byte followed by its bytes.
      // It stops at a length outside 1 to 255 or when the next byte is not the entry separator,
      // and ends with eol plus its 0 byte.
      if (RxFd(d->mainList, word, &entries, &end, nullptr, 0) == kWLWordFound &&
          entries != nullptr && end != nullptr) {
        b->describe = 2;
        int32_t count = 0;
        const uint8_t* p = entries;
        while (p < end) {
          int32_t length = WL_FittingEntryLength(d->mainList, p, end);
          if (length <= 0 || length > 255) break;
          uint8_t lengthByte = static_cast<uint8_t>(length);
          ENG_AppendBytes(buffer, &lengthByte, 1);
          ENG_AppendBytes(buffer, p, length);
          ++count;
          p += length;
          if (p >= end || *p != kEntrySeparator) break;
          ++p;
        }
        b->lineCount = count;
        ENG_AppendBytes(buffer, "eol", 4);
      }
      break;
    }
    default: break;
  }
  EnWLS(q);
  // The text is copied out before the buffer is cleared, because the rewrite writes into the same
  // buffer it reads.
  if (b->describe == 1 && b->operation != kListingRaw) {
    // Each line (word, TAB, codes) rewritten with the description of its codes.
    const int32_t length = ENG_TextLength(buffer);
    const std::string lines = length > 0 ? std::string(buffer->data, size_t(length)) : "";
    if (bound::ClBP != nullptr) bound::ClBP(buffer);
    SRCH_DescribeWordCodes(d, lines.c_str(), b->lineCount, buffer, 0);
  }
  if (buffer == &s.sharedListing) b->sharedText = buffer->data;
  return kDSDone;
}

// Information, sub-selector 0: entries counted in five classes by their first code byte, with
// second counts from the termination text (descriptor 0's 0x800 list under "-U1").
int StatisticsClass(uint32_t c) {
  // The tests run in this order, so any code with bit 0x80 is class 0. For example, 0x12 is class
  // 1, 0x50 class 2, 0x0A class 3, and codes 0x00 to 0x07 or 0x20 to 0x3F fall in class 4.
  if (c & 0x80) return 0;
  if (c >= 0x10 && c <= 0x1F) return 1;
  if (c >= 0x40 && c <= 0x7F) return 2;
  if (c >= 0x08 && c <= 0x0F) return 3;
  return 4;
}

// The enumeration callback takes no user argument, so the text being built is reached through this
// pointer, which is set only while TerminationText runs.
std::string* g_terminationText = nullptr;
int32_t CollectTermination(char* line, int16_t, WordQuery*) {
  std::string out = "/";
  size_t i = 0;
  // Up to four leading characters are each shifted down by 49, and up by a further 7 when the
  // result is above 57. The rest of the line follows unchanged after a leading slash, one line per
  // entry.
  for (; i < 4 && line[i] != 0; ++i) {
    int v = static_cast<uint8_t>(line[i]) - 49;
    if (v > 57) v += 7;
    out += static_cast<char>(v);
  }
  out += line + i;
  *g_terminationText += out + "\n";
  return 1;
}

std::string TerminationText() {
  std::string text;
  const DictDescriptor* d0 = DICT_Get(0);
  if (d0 == nullptr || d0->list0x800 == nullptr) return text;
  WordQuery* q = SRCH_NewQuery(d0, "-U1", nullptr);
  if (q == nullptr) return text;
  char word[kWQWordBufferSize] = {};
  int32_t hits = 0;
  g_terminationText = &text;
  const WordList* l = d0->list0x800;
  WL_EnumerateEntries(q, l, nullptr, word, l->data, l->data + l->dataSize, &hits,
                      CollectTermination);
  g_terminationText = nullptr;
  EnWLS(q);
  return text;
}

int32_t Occurrences(const std::string& text, const std::string& key) {
  int32_t n = 0;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) ++n;
  return n;
}

struct StatisticsWalk {
  const WordList* list;
  const WordList* mainOfZero;
  const std::string* text;
  int32_t counts[5][2];
};

void CountStatistics(int32_t, const uint8_t* entry, void* argument) {
  auto* w = static_cast<StatisticsWalk*>(argument);
  const uint8_t c = entry[0];
  char key[8];
  std::snprintf(key, sizeof key, "/%02X", c);
  // Codes 0x20 to 0x3F are looked up in the termination text. Each /XX match is followed by a
  // number, hexadecimal after 0x and decimal otherwise, and that number's class is counted once in
  // both columns; numbers outside 0 to 0x7F fall in class 4. With no match, the entry adds
  // nothing.
  if (c >= 0x20 && c <= 0x3F) {
    const std::string& t = *w->text;
    for (size_t at = t.find(key); at != std::string::npos; at = t.find(key, at + 1)) {
      const char* p = t.c_str() + at + 3;
      const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
      const long number = std::strtol(hex ? p + 2 : p, nullptr, hex ? 16 : 10);
      const int k = number >= 0 && number < 0x80 ? StatisticsClass(uint32_t(number)) : 4;
      ++w->counts[k][0];
      ++w->counts[k][1];
    }
    return;
  }
  const int k = StatisticsClass(c);
  const uint8_t* end = w->list->data + w->list->dataSize;
  // When descriptor 0's main list gives this code an entry length of 3, the key takes the second
  // byte too, for example /1205 rather than /12.
  if (w->mainOfZero != nullptr && w->mainOfZero->entryLengthTable[c] == 3 && entry + 1 < end)
    std::snprintf(key, sizeof key, "/%02X%02X", c, entry[1]);
  const int32_t found = Occurrences(*w->text, key);
  ++w->counts[k][0];
  // The second column adds the number of matches, or 1 when there are none.
  w->counts[k][1] += found > 0 ? found : 1;
}

int16_t Statistics(DictDescriptor* d, DictStatisticsBlock* b) {
  if (DICT_Kind(d) > 1) return kDSBadRequest;
  if (d->mainList == nullptr) return kDSNotOpen;
  const std::string text = TerminationText();
  const DictDescriptor* d0 = DICT_Get(0);
  StatisticsWalk walk{d->mainList, d0 != nullptr ? d0->mainList : nullptr, &text, {}};
  WL_ForEachEntry(d->mainList, d->mainList->data, d->mainList->data + d->mainList->dataSize, &walk,
                  CountStatistics);
  for (int k = 0; k < 5; ++k) {
    // Class k fills values 1 + 2k and 2 + 2k, so class 2 goes to values 5 and 6; values[0] is not
    // written.
    b->values[1 + 2 * k] = walk.counts[k][0];
    b->values[2 + 2 * k] = walk.counts[k][1];
  }
  return kDSDone;
}

int16_t Info(int16_t index, DictServiceRecord* r) {
  r->index = index;
  DictDescriptor* d = DICT_Get(index);
  // Before record version 4 the sub-selector is always 0, statistics.
  const int32_t sub = r->version >= kRecordVersionBits ? r->bits : 0;
  if (r->infoBlock == nullptr) return kDSBadRequest;
  switch (sub) {
    case kDSInfoStatistics: return Statistics(d, static_cast<DictStatisticsBlock*>(r->infoBlock));
    case kDSInfoCounters: return Counters(d, static_cast<int32_t*>(r->infoBlock));
    case kDSInfoList: return DescribeList(d, static_cast<DictListDescription*>(r->infoBlock));
    case kDSInfoListing: return Listing(d, static_cast<DictListingBlock*>(r->infoBlock));
    default: return kDSInfoUnavailable;
  }
}

}  // namespace

int32_t SA2L(int16_t index, int16_t flags, WordQueryCallback callback) {
  DictDescriptor* d = DICT_Get(index);
  if (callback == nullptr || d == nullptr) return 0;
  if (DICT_Kind(d) != 2 && DICT_Kind(d) != 3) return 0;
  // The low byte picks the list: 1 is the main list and 2 is list0x4. Bit 0x100 asks for extra
  // bytes, which needs a dictionary that has them and the main list (otherwise -1 or -3). A
  // dictionary with extra bytes refuses a request without the bit (-2).
  const int which = flags & 0xFF;
  const WordList* list = which == 1 ? d->mainList : which == 2 ? d->list0x4 : nullptr;
  std::string query = "-GE-X0-T";
  if (flags & 0x100) {
    if (!(d->kindAndFlags & kDictExtraBytes)) return -1;
    if (which != 1) return -3;
    query += "-ZM";
  } else if (d->kindAndFlags & kDictExtraBytes) {
    return -2;
  }
  if (list == nullptr) return 0;
  WordQuery* q = SRCH_NewQuery(d, query.c_str(), nullptr);
  if (q == nullptr) return 0;
  char word[kWQWordBufferSize] = {};
  int32_t hits = 0;
  int16_t walk = WL_EnumerateEntries(q, list, nullptr, word, list->data,
                                     list->data + list->dataSize, &hits, callback);
  EnWLS(q);
  // A stop by the callback is reported as kWQStopAll; otherwise the number of hits is returned.
  return walk == kWQStopped ? kWQStopAll : hits;
}

int16_t FA2W(int16_t index, const char* word) {
  DictDescriptor* d = DICT_Get(index);
  if (d == nullptr || word == nullptr || (DICT_Kind(d) != 2 && DICT_Kind(d) != 3)) return 0;
  // The word is copied into a writable buffer for the analysis; words of 256 characters or more
  // give 0.
  char copy[kDictAnalysisBufferSize];
  if (std::strlen(word) >= sizeof copy) return 0;
  std::strcpy(copy, word);
  return (MORPH_AnalyseInDict(d, copy, nullptr, nullptr, nullptr, 0) & kAnalysisCodeMask) ==
                 kAnalysisKnown
             ? 1
             : 0;
}
