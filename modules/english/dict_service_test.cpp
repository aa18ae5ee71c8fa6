/*
 * Drives DiSv, SA2L and the proper-name registration through ifDL against an engine started by the
 * shared English test fixture. Each test adds dictionaries with DS_ADDDICT at index 0, which
 * writes the new index back into the record, and then sends the other selectors to that index.
 * Results are checked through return codes, descriptor fields read with DICT_Get, and words found
 * by RxFd. SetUp writes a second lexicon that serves as the dictionary opened from given names.
 * ProperNameTest adds two sibling modules whose info functions log what they are told into
 * g_announced.
 */
#include "modules/english/dict_service.h"

#include <gtest/gtest.h>

#include "modules/english/english_engine_doubles.h"
#include "modules/english/module_protocol.h"
#include "modules/english/proper_names.h"

namespace {

using endbl::E;

class DictServiceTest : public endbl::EnglishEngineTest {
 protected:
  // Start must succeed before any DiSv call. The second lexicon holds exactly two words, dog and
  // run, and later tests rely on that: the shared listing gives two lines and SA2L collects two
  // lines.
  void SetUp() override {
    EnglishEngineTest::SetUp();
    ASSERT_EQ(Start(), kModuleStarted);
    endbl::WriteLexicon(Path("second.lex"), "dog /n\nrun /v\n", "XprsEN");
    second_ = Path("second.lex");
  }
  // Builds a request that passes DiSv's tag and version checks, with the kind in kindAndFlags.
  // High bits such as 0x8000 travel in the same field. Tests that use DS_INFO lower the version to
  // 4 themselves.
  DictServiceRecord Record(int16_t kind = 2) {
    DictServiceRecord r{};
    std::memcpy(r.tag, "iDLL", 4);
    r.version = 5;
    r.kindAndFlags = kind;
    return r;
  }
  // Adds a dictionary and opens it from the given file.
  int16_t AddAndOpen(const std::string& file, int16_t kind = 2) {
    // The add always goes to index 0, and the index it answers is used for the open.
    // kDSUseGivenNames makes the open read mainName instead of asking the naming service.
    DictServiceRecord r = Record(kind);
    EXPECT_EQ(DiSv(0, DS_ADDDICT, &r), kDSDone);
    r.bits = kDSUseGivenNames;
    r.mainName = file.c_str();
    EXPECT_EQ(DiSv(r.index, DS_OPENDICTS, &r), kDSDone);
    return r.index;
  }
  std::string second_;
};

intptr_t g_validator = 0x1234;
const uint8_t g_codeTable[4] = {1, 2, 3, 4};
std::vector<std::string> g_callbackCalls;
// Host callback that logs each call as "code,selector,argument". Code 28 carries no string, so it
// is logged as "query". Code 82 answers g_validator and code -999 answers g_codeTable. Every other
// code answers 0, which leaves the naming service with no file names.
intptr_t Owner(int32_t code, int32_t selector, void* argument) {
  g_callbackCalls.push_back(std::to_string(code) + "," + std::to_string(selector) + "," +
                            (code == 28 ? "query" : static_cast<const char*>(argument)));
  if (code == 82) return g_validator;
  if (code == -999) return reinterpret_cast<intptr_t>(g_codeTable);
  return 0;
}

// The 0x8000 bit in the kind turns service alerts on and is stripped from the kind, so the kind
// reads back as 2. At the add the callback is asked exactly twice, in this order, and both answers
// land in the descriptor. Nothing is opened at this point.
TEST_F(DictServiceTest, AddKeepsTheOwnersAnswers) {
  g_callbackCalls.clear();
  DictServiceRecord r = Record(int16_t(2 | 0x8000));
  r.hostCallback = Owner;
  ASSERT_EQ(DiSv(0, DS_ADDDICT, &r), kDSDone);
  EXPECT_EQ(r.index, 1);
  DictDescriptor* d = DICT_Get(1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(DICT_Kind(d), 2);
  EXPECT_EQ(reinterpret_cast<intptr_t>(d->validator), g_validator);
  EXPECT_EQ(d->hostCodeTable, g_codeTable);
  EXPECT_EQ(d->stateBits, kDictHasCallback | kDictKind0To3);
  EXPECT_EQ(d->openCount, 0);
  EXPECT_EQ(g_callbackCalls, (std::vector<std::string>{"82,0,VaDAs", "-999,0,EN"}));
  EXPECT_TRUE(ENG_State().serviceAlerts);
  // A plain kind-4 add sets no state bits and gets no code table. A bad tag or a null record is
  // refused before any index is handed out.
  DictServiceRecord plain = Record(4);
  ASSERT_EQ(DiSv(0, DS_ADDDICT, &plain), kDSDone);
  EXPECT_EQ(plain.index, 2);
  EXPECT_EQ(DICT_Get(2)->stateBits, 0);
  EXPECT_EQ(DICT_Get(2)->hostCodeTable, nullptr);
  DictServiceRecord untagged = Record();
  untagged.tag[0] = 'x';
  EXPECT_EQ(DiSv(0, DS_ADDDICT, &untagged), kDSBadRequest);
  EXPECT_EQ(DiSv(0, DS_ADDDICT, nullptr), kDSBadRequest);
}

// Each case gets a fresh tagged record with bits 1 (given names, but no name). At this point the
// table holds index 0, the main lexicon, and index 1, so index 2 equals the count and lies past
// it. Index 0 accepts open, close and reopen, but refuses the user flag and emptying.
TEST_F(DictServiceTest, RequestsRefused) {
  DictServiceRecord r = Record();
  ASSERT_EQ(DiSv(0, DS_ADDDICT, &r), kDSDone);
  struct Case {
    const char* label;
    int16_t index, selector;
    bool record;
    int16_t answer;
  } cases[] = {
      {"selector 4", 1, 4, true, kDSBadRequest},
      {"unknown selector", 1, 12, true, kDSBadRequest},
      {"index past the count", 2, DS_OPENDICTS, true, kDSBadRequest},
      {"negative index", -1, DS_CLOSEDICTS, true, kDSBadRequest},
      {"open without record", 1, DS_OPENDICTS, false, kDSBadRequest},
      {"compile without record", 1, DS_COMPILE, false, kDSBadRequest},
      {"save without record", 1, DS_SAVE, false, kDSBadRequest},
      {"empty list without record", 1, DS_EMPTYUSERLIST, false, kDSBadRequest},
      {"main lexicon opened", 0, DS_OPENDICTS, true, kDSDone},
      {"main lexicon closed", 0, DS_CLOSEDICTS, true, kDSDone},
      {"main lexicon reopened", 0, DS_REOPENDICTS, true, kDSDone},
      {"main lexicon user flag", 0, DS_SETUSER, true, kDSBadRequest},
      {"main lexicon emptied", 0, DS_EMPTYUSERLIST, true, kDSBadRequest},
      {"close of a closed dictionary", 1, DS_CLOSEDICTS, true, kDSNotOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DictServiceRecord q = Record();
    q.bits = 1;
    EXPECT_EQ(DiSv(c.index, c.selector, c.record ? &q : nullptr), c.answer);
  }
  // The main lexicon still has openCount 1 and its list, so the open and close in the cases
  // balanced out.
  EXPECT_EQ(DICT_Get(0)->openCount, 1);
  ASSERT_NE(DICT_Get(0)->mainList, nullptr);
}

TEST_F(DictServiceTest, OpenTwiceNeedsTwoCloses) {
  DictServiceRecord r = Record();
  ASSERT_EQ(DiSv(0, DS_ADDDICT, &r), kDSDone);
  r.bits = kDSUseGivenNames;
  r.mainName = second_.c_str();
  ASSERT_EQ(DiSv(1, DS_OPENDICTS, &r), kDSDone);
  DictDescriptor* d = DICT_Get(1);
  // After a successful open, bits reports which lists came in (0x1 means mainList) and
  // kindAndFlags is cleared to 0.
  EXPECT_EQ(r.bits, 0x1);  // the lists present: mainList
  EXPECT_EQ(r.kindAndFlags, 0);
  EXPECT_EQ(RxFd(d->mainList, "dog", nullptr, nullptr, nullptr, 0), kWLWordFound);
  // A second open answers kDSAlreadyOpen but still counts. So the first close only drops the count
  // to 1 and keeps the list, the second close frees it, and a third close answers kDSNotOpen.
  EXPECT_EQ(DiSv(1, DS_OPENDICTS, &r), kDSAlreadyOpen);
  EXPECT_EQ(d->openCount, 2);
  EXPECT_EQ(DiSv(1, DS_CLOSEDICTS, &r), kDSDone);
  EXPECT_NE(d->mainList, nullptr);
  EXPECT_EQ(DiSv(1, DS_CLOSEDICTS, &r), kDSDone);
  EXPECT_EQ(d->mainList, nullptr);
  EXPECT_EQ(d->openCount, 0);
  EXPECT_EQ(DiSv(1, DS_CLOSEDICTS, &r), kDSNotOpen);
  EXPECT_TRUE(E().alerts.empty());  // alerts are off
}

TEST_F(DictServiceTest, NotOpenMessageOnlyWithAlertsAndWithoutQuietBit) {
  DictServiceRecord r = Record(int16_t(2 | 0x8000));
  ASSERT_EQ(DiSv(0, DS_ADDDICT, &r), kDSDone);
  // Alerts were turned on by the 0x8000 bit at the add. kDSQuiet holds the not-open message back.
  // Without it, and also with no record at all, each close of a closed dictionary shows
  // kDSNotOpenMessage once.
  r.requestFlags = kDSQuiet;
  EXPECT_EQ(DiSv(1, DS_REOPENDICTS, &r), kDSNotOpen);
  EXPECT_TRUE(E().alerts.empty());
  r.requestFlags = 0;
  EXPECT_EQ(DiSv(1, DS_CLOSEDICTS, &r), kDSNotOpen);
  ASSERT_EQ(E().alerts.size(), 1u);
  EXPECT_EQ(E().alerts[0].text, kDSNotOpenMessage);
  EXPECT_EQ(DiSv(1, DS_CLOSEDICTS, nullptr), kDSNotOpen);
  EXPECT_EQ(E().alerts.size(), 2u);
}

TEST_F(DictServiceTest, FailedOpenLeavesItClosed) {
  DictServiceRecord r = Record();
  ASSERT_EQ(DiSv(0, DS_ADDDICT, &r), kDSDone);
  r.bits = kDSUseGivenNames;
  std::string missing = Path("missing.lex");
  r.mainName = missing.c_str();
  // A missing file answers kDSNoMemoryOrMissing and leaves the dictionary closed with no list. No
  // alert appears because this add had no 0x8000 bit.
  EXPECT_EQ(DiSv(1, DS_OPENDICTS, &r), kDSNoMemoryOrMissing);
  EXPECT_EQ(DICT_Get(1)->openCount, 0);
  EXPECT_EQ(DICT_Get(1)->mainList, nullptr);
  EXPECT_TRUE(E().alerts.empty());  // the service's open shows nothing
  // Without given names the naming service names the files: the owner's callback answers.
  g_callbackCalls.clear();
  DictServiceRecord owned = Record();
  owned.hostCallback = Owner;
  ASSERT_EQ(DiSv(0, DS_ADDDICT, &owned), kDSDone);
  // Owner answers 0 to every naming question, so the open fails as missing after five callback
  // calls.
  EXPECT_EQ(DiSv(owned.index, DS_OPENDICTS, &owned), kDSNoMemoryOrMissing);
  EXPECT_EQ(g_callbackCalls.size(), 5u);  // VaDAs, language, folder, sub-folder, lexicon
}

TEST_F(DictServiceTest, CompileSaveAndReopenASecondDictionary) {
  int16_t index = AddAndOpen(second_);
  DictServiceRecord r = Record();
  r.targetList = 1;
  r.source = "cat /n\nfish /n\n";
  r.terminations = nullptr;
  r.options = "-M";
  // Target list 1 is mainList. A successful compile answers kDSDone with result 0, and the new
  // words are found next to the ones already in the list.
  ASSERT_EQ(DiSv(index, DS_COMPILE, &r), kDSDone);
  EXPECT_EQ(r.result, 0);
  DictDescriptor* d = DICT_Get(index);
  EXPECT_EQ(RxFd(d->mainList, "fish", nullptr, nullptr, nullptr, 0), kWLWordFound);
  // Lists outside 1-7 or absent are refused before the compiler sees them.
  for (int16_t target : {0, 8, -1, 2}) {
    SCOPED_TRACE(target);
    r.targetList = target;
    EXPECT_EQ(DiSv(index, DS_COMPILE, &r), kDSCompileFailed);
  }
  std::string saved = Path("saved.lex");
  DictServiceRecord s = Record();
  s.mainName = saved.c_str();
  // On save, bits picks the writer's mode. Mode 0 succeeds with result 0. Mode 2 fails with a
  // nonzero result, and a null mainName fails as well.
  s.bits = 0;
  ASSERT_EQ(DiSv(index, DS_SAVE, &s), kDSDone);
  EXPECT_EQ(s.result, 0);
  s.bits = 2;  // a mode the writer refuses
  EXPECT_EQ(DiSv(index, DS_SAVE, &s), kDSSaveFailed);
  EXPECT_NE(s.result, 0);
  s.mainName = nullptr;
  EXPECT_EQ(DiSv(index, DS_SAVE, &s), kDSSaveFailed);
  // The saved file opens as another dictionary with every word.
  int16_t again = AddAndOpen(saved);
  for (const char* w : {"dog", "run", "cat", "fish"}) {
    SCOPED_TRACE(w);
    EXPECT_EQ(RxFd(DICT_Get(again)->mainList, w, nullptr, nullptr, nullptr, 0), kWLWordFound);
  }
  // Reopen reads the file anew and keeps the open count.
  DictServiceRecord o = Record();
  o.bits = kDSUseGivenNames;
  o.mainName = saved.c_str();
  // An open at an already open index only raises the count to 2. Reopen then rereads the file and
  // leaves that count unchanged.
  ASSERT_EQ(DiSv(again, DS_OPENDICTS, &o), kDSAlreadyOpen);
  ASSERT_EQ(DiSv(again, DS_REOPENDICTS, &o), kDSDone);
  EXPECT_EQ(DICT_Get(again)->openCount, 2);
  EXPECT_EQ(RxFd(DICT_Get(again)->mainList, "fish", nullptr, nullptr, nullptr, 0), kWLWordFound);
}

// Kind 4 is refused the user flag, and a kind carrying kDictKindLocked refuses the clear; both
// answer kDSKindLocked. Kind 3 accepts the flag even with no record.
TEST_F(DictServiceTest, UserFlagAndKinds) {
  DictServiceRecord r = Record(4);
  ASSERT_EQ(DiSv(0, DS_ADDDICT, &r), kDSDone);
  EXPECT_EQ(DiSv(1, DS_SETUSER, &r), kDSKindLocked);
  DictServiceRecord locked = Record(int16_t(2 | kDictKindLocked));
  ASSERT_EQ(DiSv(0, DS_ADDDICT, &locked), kDSDone);
  EXPECT_EQ(DiSv(2, DS_CLEARUSER, &locked), kDSKindLocked);
  DictServiceRecord user = Record(3);
  ASSERT_EQ(DiSv(0, DS_ADDDICT, &user), kDSDone);
  EXPECT_EQ(DiSv(3, DS_SETUSER, nullptr), kDSDone);
  EXPECT_TRUE(DICT_Get(3)->stateBits & kDictUserFlag);
  // With kDSTakeKind, setting the user flag also takes the record's kindAndFlags as the new kind,
  // here 2.
  user.bits = kDSTakeKind;
  user.kindAndFlags = 2;
  EXPECT_EQ(DiSv(3, DS_SETUSER, &user), kDSDone);
  EXPECT_EQ(DICT_Kind(DICT_Get(3)), 2);
  EXPECT_EQ(DiSv(3, DS_CLEARUSER, nullptr), kDSDone);
  EXPECT_FALSE(DICT_Get(3)->stateBits & kDictUserFlag);
}

TEST_F(DictServiceTest, EmptyUserList) {
  int16_t index = AddAndOpen(second_);
  DictServiceRecord r = Record();
  // Mode 3 fails and leaves the open list in place. Mode 1 closes and replaces it.
  r.bits = 3;
  EXPECT_EQ(DiSv(index, DS_EMPTYUSERLIST, &r), kDSEmptyListFailed);
  EXPECT_NE(DICT_Get(index)->mainList, nullptr);  // unchanged
  // An open dictionary is closed first (the leak checker watches its lists).
  r.bits = 1;
  // Only the low byte of 0x102 reaches the new list, so its ext.extraEntryLength reads 2.
  r.extraEntryLength = 0x102;
  ASSERT_EQ(DiSv(index, DS_EMPTYUSERLIST, &r), kDSDone);
  DictDescriptor* d = DICT_Get(index);
  ASSERT_NE(d->mainList, nullptr);
  EXPECT_EQ(d->mainList->wordCount, 0);
  EXPECT_EQ(d->mainList->ext.extraEntryLength, 2);
  EXPECT_EQ(d->mainList->flags & 0x20, 0x20);
  EXPECT_EQ(d->mainList->baseEntryLength, 1);
  EXPECT_EQ(d->openCount, 1);
  EXPECT_EQ(DICT_HeaderVersion(d), 4);
  EXPECT_EQ(DICT_SectionBits(d), 0x19);
  // The new list gets a copy of the main lexicon's code table, and the list uses the descriptor's
  // own table by pointer. The kind is reset to 0.
  EXPECT_EQ(std::memcmp(d->charToCode, DICT_Get(0)->charToCode, 256), 0);
  EXPECT_EQ(d->mainList->charToCode, d->charToCode);
  EXPECT_EQ(DICT_Kind(d), 0);
  // The main lexicon is never emptied.
  EXPECT_EQ(DiSv(0, DS_EMPTYUSERLIST, &r), kDSBadRequest);
  EXPECT_NE(DICT_Get(0)->mainList, nullptr);
}

TEST_F(DictServiceTest, InformationRequests) {
  int16_t index = AddAndOpen(second_);
  DictServiceRecord r = Record();
  // With record version 4, bits is read as the information sub-selector. kDSInfoList copies the
  // header fields of the list named by the block's targetList and writes the index back into the
  // record.
  r.version = 4;
  DictListDescription list{};
  list.targetList = 1;
  r.infoBlock = &list;
  r.bits = kDSInfoList;
  ASSERT_EQ(DiSv(index, DS_INFO, &r), kDSDone);
  EXPECT_EQ(r.index, index);
  const WordList* main = DICT_Get(index)->mainList;
  EXPECT_EQ(list.version, main->version);
  EXPECT_EQ(list.baseEntryLength, main->baseEntryLength);
  EXPECT_EQ(list.wordCount, main->wordCount);
  EXPECT_EQ(list.dataSize, main->dataSize);
  // List 3 was not loaded, so the request answers kDSListAbsent. Counters need extra bytes that
  // this list lacks. Sub-selectors 4 and 9 are unknown.
  list.targetList = 3;
  EXPECT_EQ(DiSv(index, DS_INFO, &r), kDSListAbsent);
  int32_t counters[256] = {};
  r.infoBlock = counters;
  r.bits = kDSInfoCounters;
  EXPECT_EQ(DiSv(index, DS_INFO, &r), kDSNoExtraBytes);
  r.bits = 4;
  EXPECT_EQ(DiSv(index, DS_INFO, &r), kDSInfoUnavailable);
  r.bits = 9;
  EXPECT_EQ(DiSv(index, DS_INFO, &r), kDSInfoUnavailable);
  // Listing into the shared buffer, then its release.
  DictListingBlock listing{};
  listing.version = 2;
  listing.bufferChoice = kListingShared;
  listing.operation = kListingEnumerate;
  listing.query = "-GE-X0";
  r.infoBlock = &listing;
  r.bits = kDSInfoListing;
  // Enumerating with the query gives two lines, one per word of the second lexicon, in the shared
  // text. The release request frees that text and clears sharedListingMade.
  ASSERT_EQ(DiSv(index, DS_INFO, &r), kDSDone);
  EXPECT_EQ(listing.lineCount, 2);
  ASSERT_NE(listing.sharedText, nullptr);
  EXPECT_NE(std::string(listing.sharedText).find("dog"), std::string::npos);
  listing.bufferChoice = kListingRelease;
  EXPECT_EQ(DiSv(index, DS_INFO, &r), kDSDone);
  EXPECT_FALSE(ENG_State().sharedListingMade);
  listing.bufferChoice = kListingCaller;
  // A caller-buffer request with block version 1 is refused, and so are a zeroed tag and index 9,
  // which lies past the table count.
  listing.version = 1;
  EXPECT_EQ(DiSv(index, DS_INFO, &r), kDSBadRequest);
  DictServiceRecord untagged = r;
  untagged.tag[0] = 0;
  EXPECT_EQ(DiSv(index, DS_INFO, &untagged), kDSBadRequest);
  EXPECT_EQ(DiSv(9, DS_INFO, &r), kDSBadRequest);
}

// A kind-0 dictionary is emptied (mode 1) so that words can be added directly with WdAd, each with
// a single code byte.
TEST_F(DictServiceTest, StatisticsByFirstCodeByte) {
  DictServiceRecord r = Record(0);
  ASSERT_EQ(DiSv(0, DS_ADDDICT, &r), kDSDone);
  const int16_t index = r.index;
  r.bits = 1;
  ASSERT_EQ(DiSv(index, DS_EMPTYUSERLIST, &r), kDSDone);
  WordList* list = DICT_Get(index)->mainList;
  const struct {
    const char* word;
    uint8_t code;
  } entries[] = {{"a", 0x85}, {"b", 0x12}, {"c", 0x45}, {"d", 0x09},
                 {"e", 0x02}, {"f", 0x46}, {"g", 0x25}};
  for (const auto& e : entries) ASSERT_GE(WdAd(list, e.word, &e.code, nullptr, 0), 0) << e.word;
  DictStatisticsBlock block{};
  // values[0] is set to -7 beforehand and expected unchanged afterwards, so the statistics are
  // written from values[1] on.
  block.values[0] = -7;
  DictServiceRecord q = Record();
  q.version = 4;
  q.bits = kDSInfoStatistics;
  q.infoBlock = &block;
  ASSERT_EQ(DiSv(index, DS_INFO, &q), kDSDone);
  // Without a termination text each entry counts once, and 0x20-0x3F entries not at all.
  const int32_t expected[11] = {-7, 1, 1, 1, 1, 2, 2, 1, 1, 1, 1};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(block.values[i], expected[i]) << i;
  DictServiceRecord user = Record(2);
  ASSERT_EQ(DiSv(0, DS_ADDDICT, &user), kDSDone);
  q.infoBlock = &block;
  // A kind-2 user dictionary is refused statistics with kDSBadRequest. A kind-1 dictionary that
  // was never opened answers kDSNotOpen.
  EXPECT_EQ(DiSv(user.index, DS_INFO, &q), kDSBadRequest);
  DictServiceRecord closed = Record(1);
  ASSERT_EQ(DiSv(0, DS_ADDDICT, &closed), kDSDone);
  EXPECT_EQ(DiSv(closed.index, DS_INFO, &q), kDSNotOpen);
  // Without record version 4 the sub-selector is 0.
  q.version = 3;
  q.bits = kDSInfoList;
  // With version 3, bits is ignored and the statistics run into the same block, which succeeds.
  EXPECT_EQ(DiSv(index, DS_INFO, &q), kDSDone);
}

// Forty more adds grow the table. The descriptor keeps its address, and the open list's character
// tables still point into it, so look-ups keep working.
TEST_F(DictServiceTest, GrowingTheTableMovesNoDescriptor) {
  int16_t index = AddAndOpen(second_);
  DictDescriptor* d = DICT_Get(index);
  for (int i = 0; i < 40; ++i) {
    DictServiceRecord r = Record();
    ASSERT_EQ(DiSv(0, DS_ADDDICT, &r), kDSDone);
  }
  EXPECT_EQ(DICT_Get(index), d);
  EXPECT_EQ(d->mainList->charToCode, d->charToCode);
  EXPECT_EQ(d->mainList->codeToChar, d->codeToChar);
  EXPECT_EQ(RxFd(d->mainList, "dog", nullptr, nullptr, nullptr, 0), kWLWordFound);
}

TEST_F(DictServiceTest, ListingLooksUpAndCopiesRawEntries) {
  int16_t index = AddAndOpen(second_);
  // The caller's buffer receives the output, and sharedText stays null.
  entest::Buffer out;
  DictListingBlock listing{};
  listing.version = 2;
  listing.bufferChoice = kListingCaller;
  listing.callerBuffer = &out.tb;
  listing.operation = kListingLookUp;
  listing.word = "dog";
  listing.query = "-GE-X0";
  DictServiceRecord r = Record();
  r.version = 4;
  r.bits = kDSInfoListing;
  r.infoBlock = &listing;
  ASSERT_EQ(DiSv(index, DS_INFO, &r), kDSDone);
  EXPECT_GE(listing.lineCount, 1);
  EXPECT_NE(out.Text().find("dog"), std::string::npos);
  EXPECT_EQ(listing.sharedText, nullptr);
  // The raw operation sets describe to 2 and writes one entry. Its first byte is the entry length,
  // equal to baseEntryLength, followed by that many bytes and then "eol" with its zero. raw leaves
  // out the buffer's last byte.
  listing.operation = kListingRaw;
  ASSERT_EQ(DiSv(index, DS_INFO, &r), kDSDone);
  EXPECT_EQ(listing.describe, 2);
  EXPECT_EQ(listing.lineCount, 1);
  const std::string raw(out.tb.data, static_cast<size_t>(out.tb.used - 1));
  const WordList* main = DICT_Get(index)->mainList;
  ASSERT_GE(raw.size(), 5u);
  const size_t length = static_cast<uint8_t>(raw[0]);
  EXPECT_EQ(length, static_cast<size_t>(main->baseEntryLength));
  EXPECT_EQ(raw.substr(1 + length), std::string("eol\0", 4));
  // A word that is not in the list leaves describe at 0.
  listing.word = "zebra";
  listing.describe = 0;
  listing.lineCount = -1;
  ASSERT_EQ(DiSv(index, DS_INFO, &r), kDSDone);
  EXPECT_EQ(listing.describe, 0);
}

std::vector<std::string> g_lines;
// Keeps each line and answers 1, which lets SA2L go on, so it reports two lines for two words.
int32_t Collect(char* line, int16_t, WordQuery*) {
  g_lines.push_back(line);
  return 1;
}
// Answers kWQStopAll at the first line, and SA2L passes that value back as its own result.
int32_t StopAtOnce(char*, int16_t, WordQuery*) { return kWQStopAll; }

TEST_F(DictServiceTest, EnumeratesUserDictionaries) {
  int16_t index = AddAndOpen(second_, 2);
  g_lines.clear();
  // Flags 1 lists mainList, and SA2L answers the number of lines delivered. A null callback
  // answers 0. Flags 2 asks for a list the file lacks.
  EXPECT_EQ(SA2L(index, 1, Collect), 2);
  EXPECT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(SA2L(index, 1, StopAtOnce), kWQStopAll);
  EXPECT_EQ(SA2L(index, 1, nullptr), 0);
  EXPECT_EQ(SA2L(index, 2, Collect), 0);  // no list0x4
  // The 0x100 bit gives -1. After kDictExtraBytes is set, 0x100|2 gives -3 and plain 1 gives -2.
  EXPECT_EQ(SA2L(index, 0x100 | 1, Collect), -1);
  DICT_Get(index)->kindAndFlags |= kDictExtraBytes;
  EXPECT_EQ(SA2L(index, 0x100 | 2, Collect), -3);
  EXPECT_EQ(SA2L(index, 1, Collect), -2);
  int16_t lexicon = AddAndOpen(second_, 0);
  // A kind-0 dictionary answers 0, and so does index 77, which was never added.
  EXPECT_EQ(SA2L(lexicon, 1, Collect), 0);
  EXPECT_EQ(SA2L(77, 1, Collect), 0);
}

// The proper-name module of the tests.
constexpr intptr_t kXprs = 500;
std::vector<std::string> g_announced;
// Only code -500 is answered. Argument 0 logs a close. Otherwise third points to XprsDictParams,
// and the log notes whether its mainList is the descriptor's own.
intptr_t XprsInfo(int16_t code, int32_t argument, intptr_t third) {
  if (code != -500) return 0;
  if (argument == 0) {
    g_announced.push_back("closed");
    return 0;
  }
  auto* p = reinterpret_cast<const XprsDictParams*>(third);
  g_announced.push_back("open " + std::to_string(p->index) +
                        (p->mainList == DICT_Get(p->index)->mainList ? " lists" : " other"));
  return 0;
}
// Second module for the same language, logging only opens and closes.
intptr_t OtherXprsInfo(int16_t code, int32_t argument, intptr_t) {
  if (code == -500) g_announced.push_back(argument ? "other open" : "other closed");
  return 0;
}

class ProperNameTest : public DictServiceTest {
 protected:
  // Puts both info functions into the engine's sibling table as the "ifDL" entries of modules
  // kXprs and kXprs + 1. item_ names module kXprs with the letters Xprs.
  void SetUp() override {
    DictServiceTest::SetUp();
    g_announced.clear();
    E().siblings[{kXprs, "ifDL"}] = reinterpret_cast<void*>(&XprsInfo);
    E().siblings[{kXprs + 1, "ifDL"}] = reinterpret_cast<void*>(&OtherXprsInfo);
  }
  SiblingModuleItem item_{kXprs, {'X', 'p', 'r', 's'}, EnglishTwoCC("ZZ")};
};

TEST_F(ProperNameTest, RegistrationMarksAndAnnouncesOpenDictionaries) {
  int16_t index = AddAndOpen(second_);
  EXPECT_EQ(DICT_XprsEntry(DICT_Get(index)), 0);
  // Registering with value 77 marks the dictionary that is already open with entry 1 and announces
  // it once. The value is kept in XPRS_Entry(1).
  EXPECT_EQ(ifDL(-1002, 77, reinterpret_cast<intptr_t>(&item_)), 1);
  EXPECT_EQ(DICT_XprsEntry(DICT_Get(index)), 1);
  EXPECT_EQ(g_announced, (std::vector<std::string>{"open 1 lists"}));
  EXPECT_EQ(XPRS_Entry(1)->value, 77);
  SiblingModuleItem gram{kXprs, {'G', 'r', 'a', 'm'}, 0};
  // An item with the letters Gram is refused with 0, and the entry keeps value 77.
  EXPECT_EQ(ifDL(-1002, 1, reinterpret_cast<intptr_t>(&gram)), 0);
  EXPECT_EQ(XPRS_Entry(1)->value, 77);
}

TEST_F(ProperNameTest, OpenAfterRegistrationAnnouncesOnlyItsLanguage) {
  EXPECT_EQ(ifDL(-1002, 1, reinterpret_cast<intptr_t>(&item_)), 1);
  int16_t index = AddAndOpen(second_);
  EXPECT_EQ(DICT_XprsEntry(DICT_Get(index)), 1);
  EXPECT_EQ(g_announced, (std::vector<std::string>{"open 1 lists"}));
  // A lexicon written with the XprsFR tag is neither marked nor announced, so the announcement
  // count stays 1.
  endbl::WriteLexicon(Path("french.lex"), "chat /n\n", "XprsFR");
  int16_t other = AddAndOpen(Path("french.lex"));
  EXPECT_EQ(DICT_XprsEntry(DICT_Get(other)), 0);
  EXPECT_EQ(g_announced.size(), 1u);
}

TEST_F(ProperNameTest, RemovalAnnouncedAtTheLastCloseOnly) {
  ASSERT_EQ(ifDL(-1002, 1, reinterpret_cast<intptr_t>(&item_)), 1);
  int16_t index = AddAndOpen(second_);
  DictServiceRecord r = Record();
  r.bits = kDSUseGivenNames;
  r.mainName = second_.c_str();
  ASSERT_EQ(DiSv(index, DS_OPENDICTS, &r), kDSAlreadyOpen);
  g_announced.clear();
  // With two opens, the first close announces nothing and only the last close reports "closed".
  ASSERT_EQ(DiSv(index, DS_CLOSEDICTS, &r), kDSDone);
  EXPECT_TRUE(g_announced.empty());
  ASSERT_EQ(DiSv(index, DS_CLOSEDICTS, &r), kDSDone);
  EXPECT_EQ(g_announced, (std::vector<std::string>{"closed"}));
  // It keeps its registration: opened again it is not announced again.
  ASSERT_EQ(DiSv(index, DS_OPENDICTS, &r), kDSDone);
  EXPECT_EQ(DICT_XprsEntry(DICT_Get(index)), 1);
  EXPECT_EQ(g_announced.size(), 1u);
}

TEST_F(ProperNameTest, ReRegistrationDropsTheEarlierModule) {
  ASSERT_EQ(ifDL(-1002, 1, reinterpret_cast<intptr_t>(&item_)), 1);
  AddAndOpen(second_);
  g_announced.clear();
  SiblingModuleItem next{kXprs + 1, {'X', 'p', 'r', 's'}, 0};
  // Registering a new module for the same entry makes the old module hear "closed" and the new one
  // hear "open", and the entry now names kXprs + 1.
  ASSERT_EQ(ifDL(-1002, 2, reinterpret_cast<intptr_t>(&next)), 1);
  EXPECT_EQ(g_announced, (std::vector<std::string>{"closed", "other open"}));
  EXPECT_EQ(XPRS_Entry(1)->module, kXprs + 1);
  g_announced.clear();
  // eDLL answers 1, tells the current module "closed", and leaves no entry 1.
  EXPECT_EQ(eDLL(), 1);  // the end tells the module its dictionary is gone
  EXPECT_EQ(g_announced, (std::vector<std::string>{"other closed"}));
  EXPECT_EQ(XPRS_Entry(1), nullptr);
}

}  // namespace
