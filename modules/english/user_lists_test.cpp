/*
 * Drives the user lists of descriptor 0 through a fake engine kept in one global record. Each
 * bound:: entry point the module uses is pointed at a function here. These functions keep
 * preference records in stored form, hold engine lists as lines, serve personal dictionary texts
 * by path and record every alert. SetUp resets that record and the module state, then makes
 * descriptor 0 with the test alphabet and a main list. TearDown checks that every engine list and
 * bloc file opened was given back.
 */
#include "modules/english/user_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "modules/english/dict_descriptor.h"
#include "modules/english/english_test_support.h"
#include "modules/english/lexicon_compiler.h"
#include "modules/english/personal_dict.h"
#include "modules/english/source_coder.h"
#include "modules/english/user_prefs.h"
#include "platform/system/sys_path.h"

// The engine lists of these tests: lines split at line ends, columns at TABs.
struct EngineList {
  // Never holds an empty line: PutText drops them.
  std::vector<std::string> lines;
  // Remade from lines after every change, each line ended by a newline, so ListData always
  // reflects the current lines.
  std::string text;
};

namespace {

// Address serves blocks of this type only; SetUp hands it to PD_SetBlockType.
constexpr uint32_t kType = 0x55534552;  // 'USER'

// What the fake engine holds and records.
struct Engine {
  std::map<uint32_t, std::vector<uint8_t>> stored;  // preference records, stored form
  int32_t readAnswer = 0;                           // 0: 1 when found
  std::vector<int32_t> writtenLengths;
  std::map<std::string, std::string> files;  // personal dictionary texts by path
  std::vector<std::string> alerts;
  int listsOpen = 0;
  int blocsOpen = 0;
  int32_t forcedCount = 0;  // non-zero: kGLOb answers it
  bool reenter = false;     // the first alert starts a rebuild
};
Engine g_engine;

// Hands out a fresh copy of the stored bytes, turned to memory form by the callback with flags 0.
// The copy has one spare byte, so even an empty record gets a block of its own; the caller frees
// it through FrPf. An index other than 0 or an unknown key answers kPrefNotFound.
int32_t ReadPref(uint32_t key, int32_t index, void** data, int32_t* length, int32_t,
                 PrefByteOrderCallback callback, int32_t) {
  auto it = g_engine.stored.find(key);
  if (index != 0 || it == g_engine.stored.end()) return kPrefNotFound;
  void* copy = std::malloc(it->second.size() + 1);
  if (!it->second.empty()) std::memcpy(copy, it->second.data(), it->second.size());
  callback(key, static_cast<int16_t>(index), copy, static_cast<int32_t>(it->second.size()), 0);
  *data = copy;
  *length = static_cast<int32_t>(it->second.size());
  // A test's readAnswer replaces kPrefFound, for example kPrefFoundOlder to force a write-back, or
  // 3 for an answer the loader must not take as found.
  return g_engine.readAnswer != 0 ? g_engine.readAnswer : kPrefFound;
}
// Converts a copy to stored form, leaving the caller's buffer as it was. It then keeps that copy
// and records its length for the write-back checks.
int32_t WritePref(uint32_t key, int32_t index, const void* data, int32_t length, int32_t,
                  PrefByteOrderCallback callback, int32_t) {
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data),
                             static_cast<const uint8_t*>(data) + length);
  callback(key, static_cast<int16_t>(index), bytes.data(), length, kPrefToStored);
  g_engine.stored[key] = bytes;
  g_engine.writtenLengths.push_back(length);
  return kPrefWritten;
}
int32_t FreePref(void* data) {
  std::free(data);
  return 0;
}
// Plants 'UKUD' as the engine stores it (Mac OS Roman) from a text in memory.
void PlantBlob(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  UP_ByteOrderCallback(kPrefKeyDictionaries, 0, bytes.data(), static_cast<int32_t>(bytes.size()),
                       kPrefToStored);
  g_engine.stored[kPrefKeyDictionaries] = bytes;
}

void Rebuild(EngineList* l) {
  l->text.clear();
  for (const std::string& line : l->lines) l->text += line + "\n";
}
EngineList* NewList() {
  ++g_engine.listsOpen;
  return new EngineList;
}
int32_t FreeList(EngineList* l) {
  --g_engine.listsOpen;
  delete l;
  return 0;
}
// Replaces the whole list with the lines of a text, split at LF or CR with empty lines dropped, so
// a CRLF pair yields one line. The loop runs one step past the end to flush the last line.
int32_t PutText(EngineList* l, const char* text, int32_t length) {
  l->lines.clear();
  std::string line;
  for (int32_t i = 0; i <= length; ++i) {
    if (i == length || text[i] == '\n' || text[i] == '\r') {
      if (!line.empty()) l->lines.push_back(line);
      line.clear();
    } else {
      line += text[i];
    }
  }
  Rebuild(l);
  return 0;
}
int32_t AddLine(EngineList* l, const char* line) {
  l->lines.push_back(line);
  Rebuild(l);
  return 0;
}
// forcedCount makes both selectors give the same forced answer; any other selector answers -1.
int32_t Count(EngineList* l, int32_t selector) {
  if (g_engine.forcedCount != 0) return g_engine.forcedCount;
  if (selector == kEngineListLineCount) return static_cast<int32_t>(l->lines.size());
  if (selector == kEngineListTextSize) return static_cast<int32_t>(l->text.size());
  return -1;
}
// Lines and columns are counted from 1, and columns are split at TAB. A line out of range answers
// -1, and a missing column gives an empty string. The answer is the column's full length even when
// snprintf had to cut it to size.
int32_t Column(EngineList* l, int32_t line, int32_t column, char* buffer, int32_t size) {
  if (line < 1 || line > static_cast<int32_t>(l->lines.size())) return -1;
  std::string s = l->lines[static_cast<size_t>(line - 1)];
  for (int32_t c = 1; c < column; ++c) {
    size_t tab = s.find('\t');
    s = tab == std::string::npos ? "" : s.substr(tab + 1);
  }
  s = s.substr(0, s.find('\t'));
  std::snprintf(buffer, static_cast<size_t>(size), "%s", s.c_str());
  return static_cast<int32_t>(s.size());
}
// The line is counted from 1.
int32_t DeleteLine(EngineList* l, int32_t line) {
  l->lines.erase(l->lines.begin() + (line - 1));
  Rebuild(l);
  return 0;
}
const char* ListData(EngineList* l) { return l->text.c_str(); }

// Personal dictionary files: block 1 of each path, the other blocks absent (they are added
// only under a write lock, which the rebuild never takes).
struct FakeBloc {
  std::string text;
};
// Makes paths comparable with the map keys: backslashes become slashes and a leading "Z:" is
// dropped.
std::string Utf8(const SysPath* p) {
  char b[600];
  PATH_ToUtf8(p, b, sizeof b);
  std::string s = b;
  for (char& c : s)
    if (c == '\\') c = '/';
  return s.rfind("Z:", 0) == 0 ? s.substr(2) : s;
}
// Opening a file of this name damages descriptor 0's user list, so that the next entry cannot
// be added (the compiler's answer 1).
constexpr char kDamaging[] = "/prefs/v1/Damaging";
// Answers 0 for a path with no planted text, otherwise 1 with a FakeBloc holding a copy of that
// text. For kDamaging the user list is spoilt first, and its text is still served.
int32_t Lock(const SysPath* path, BlocCallback, int32_t, int32_t, BlocFile** file, int32_t*) {
  if (Utf8(path) == kDamaging) {
    WordList* u = DICT_Get(0)->userList1;
    u->data[0] = 0x40 | 5;  // a sibling mark without its skip field
    u->dataSize = 1;
  }
  auto it = g_engine.files.find(Utf8(path));
  if (it == g_engine.files.end()) return 0;
  ++g_engine.blocsOpen;
  *file = reinterpret_cast<BlocFile*>(new FakeBloc{it->second});
  return 1;
}
int32_t FreeBloc(BlocFile* f) {
  --g_engine.blocsOpen;
  delete reinterpret_cast<FakeBloc*>(f);
  return 0;
}
// Only the text block of type kType exists; the pointer stays valid as long as the FakeBloc lives.
void* Address(BlocFile* f, uint32_t type, int32_t n, int32_t* size) {
  auto* b = reinterpret_cast<FakeBloc*>(f);
  if (type != kType || n != kPDBlockText) return nullptr;
  *size = static_cast<int32_t>(b->text.size());
  return b->text.data();
}
// As the planted paths show, the user-list file is read under /prefs/v0 and the personal
// dictionaries under /prefs/v1.
int32_t Folder(char* buffer, int32_t mode) {
  std::snprintf(buffer, 256, "/prefs/%s", (mode & kPDFolderVariantMode) ? "v1" : "v0");
  return 1;
}
// Together with Adapt this gives the user-list file the name "UK User 1": code 25 yields "UK
// User", and dialect 1 appends " 1".
int32_t FileName(int32_t code, char* buffer) {
  if (code != kUDUserListNameCode) return 0;  // no sub-folder
  std::snprintf(buffer, 256, "UK User");
  return 1;
}
int32_t Adapt(char* name, int32_t dialect) {
  std::strcat(name, dialect == kUDUserListDialect ? " 1" : " ?");
  return 1;
}

// Records reference, kind, list, item and text (or "-") as one line. With reenter set, the first
// alert starts a rebuild from inside the running one, and only once.
int32_t Alert(intptr_t reference, int32_t kind, int32_t list, int32_t item, const char* text) {
  char line[400];
  std::snprintf(line, sizeof line, "%ld %d %d/%d %s", static_cast<long>(reference), kind, list,
                item, text != nullptr ? text : "-");
  g_engine.alerts.push_back(line);
  if (g_engine.reenter) {
    g_engine.reenter = false;
    UD_RefreshUserLists(0);
  }
  return 0;
}
// Only the format item gets text, and it leaves snprintf as "Dictionnaire %s illisible (100%%)
// %d". The expected alerts show the name put in, "%%" made one sign and "%d" left as it stands.
// Other items leave the buffer untouched.
int32_t HostString(intptr_t, char* buffer, int32_t list, int32_t item) {
  if (list == kUDAlertList && item == kUDAlertFailedFormat)
    std::snprintf(buffer, 256, "Dictionnaire %%s illisible (100%%%%) %%d");
  return 1;
}

// The list 300 alerts carry this reference; the dictionary format alerts carry 0, as the expected
// lines show.
constexpr intptr_t kReference = 77;

class UserListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine record is cleared before anything is bound, so no earlier test's records, files
    // or alerts leak in.
    g_engine = Engine{};
    entest::InstallTextBuffers();
    LEXC_SetSuffixRuleCallback(MORPH_CodeSourceLine, nullptr);
    bound::RdPs = ReadPref;
    bound::WrPs = WritePref;
    bound::FrPf = FreePref;
    bound::kNL = NewList;
    bound::kFL = FreeList;
    bound::kPDiL = PutText;
    bound::kADiL = AddLine;
    bound::kGLOb = Count;
    bound::kGCfL = Column;
    bound::kDLfL = DeleteLine;
    bound::kGLDP = ListData;
    bound::BF_LockBlocFile = Lock;
    bound::BF_FreeBlocFile = FreeBloc;
    bound::BF_GetBlocAddress = Address;
    bound::RDPp = Folder;
    bound::gLFl = FileName;
    bound::AdaptStdDicoNameToDialect = Adapt;
    bound::alXR = Alert;
    bound::myGetIndString = HostString;
    PD_SetBlockType(kType);
    PD_SetModuleMode(0);
    UD_Reset();
    UD_SetContext({0, kReference});
    // The user lists are built on descriptor 0, so the first descriptor added must get number 0.
    ASSERT_EQ(DICT_Add(), 0);
    d0_ = DICT_Get(0);
    std::memcpy(d0_->charToCode, entest::TheAlphabet().charToCode, sizeof d0_->charToCode);
    std::memcpy(d0_->codeToChar, entest::TheAlphabet().codeToChar, sizeof d0_->codeToChar);
    d0_->codeFlags[0x42] = 0x1;
    // The user list takes its shape from this main list; the tests expect version 31 and the same
    // code flags on userList1.
    d0_->mainList =
        DiCr(d0_->codeToChar, d0_->charToCode, 0, 2, 0, kWLTablesRead | kWLChained, 31, nullptr);
  }
  void TearDown() override {
    PD_ReleaseCache();
    UD_Reset();
    DICT_FreeTable();
    // Back at zero only if every list and bloc file the module took was freed.
    EXPECT_EQ(g_engine.listsOpen, 0);
    EXPECT_EQ(g_engine.blocsOpen, 0);
  }
  std::string Blob() {
    const UserListState& s = UD_State();
    return s.blob != nullptr ? std::string(s.blob, static_cast<size_t>(s.blobLength)) : "<none>";
  }
  // Undoes the store's conversion on a copy, giving the text as it was written.
  std::string StoredBlob() {
    auto it = g_engine.stored.find(kPrefKeyDictionaries);
    if (it == g_engine.stored.end()) return "<none>";
    std::vector<uint8_t> bytes = it->second;
    UP_ByteOrderCallback(kPrefKeyDictionaries, 0, bytes.data(), static_cast<int32_t>(bytes.size()),
                         0);
    return std::string(bytes.begin(), bytes.end());
  }
  void PlantPersonal(const std::string& name, const std::string& text) {
    g_engine.files["/prefs/v1/" + name] = text;
  }
  DictDescriptor* d0_ = nullptr;
};

TEST_F(UserListsTest, BlobIsLoadedAndItsColonLinesAreCleanedAndStored) {
  struct Case {
    const char* label;
    std::string stored;  // in memory form; "<none>" for nothing stored
    int32_t answer;
    std::string blob;
    std::string storedAfter;
  };
  const std::string none = "<none>";
  // A text with colon lines is written back with a terminating zero. A record without them is left
  // as read. Bytes after a zero inside the record stay out of the blob but remain in the store.
  const Case cases[] = {
      {"nothing stored", none, 0, "", none},
      {"no colon", "Mine\t\x85\nOther\t\x87\n", 0, "Mine\t\x85\nOther\t\x87\n",
       "Mine\t\x85\nOther\t\x87\n"},
      {"colon lines go, colons inside stay", ":Old\t\x82\nMine\t\x85\nA:b\t\x86\n:Last\t\x83", 0,
       "Mine\t\x85\nA:b\t\x86\n", std::string("Mine\t\x85\nA:b\t\x86\n") + '\0'},
      {"text ends at its zero", std::string("Mine\t\x85") + '\0' + ":junk", 0, "Mine\t\x85",
       std::string("Mine\t\x85") + '\0' + ":junk"},
      {"an empty record is none", "", 0, "", ""},
      {"other answers are none", "Mine\t\x85\n", 3, "", "Mine\t\x85\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    g_engine.stored.clear();
    g_engine.readAnswer = c.answer;
    if (c.stored != none) PlantBlob(c.stored);
    UD_LoadUserDictBlob();
    EXPECT_EQ(Blob(), c.blob);
    EXPECT_EQ(StoredBlob(), c.storedAfter);
    EXPECT_EQ(g_engine.listsOpen, 0);
  }
  // The cleaned blob goes to the store with its zero; a record found in an older form is
  // written back at once.
  g_engine.writtenLengths.clear();
  g_engine.readAnswer = kPrefFoundOlder;
  PlantBlob(":x\t\x82\nMine\t\x85");
  UD_LoadUserDictBlob();
  // 11 is the planted record written back as found; 8 is "Mine\t\x85\n", seven bytes, plus its
  // zero.
  EXPECT_EQ(g_engine.writtenLengths, (std::vector<int32_t>{11, 8}));
  EXPECT_EQ(Blob(), "Mine\t\x85\n");
}

TEST_F(UserListsTest, EngineListAnswersAreNotTrusted) {
  PlantBlob(":x\t\x82\nMine\t\x85\n");
  g_engine.forcedCount = -7;  // no line count, no text size
  UD_LoadUserDictBlob();
  // Without a line count the colon line cannot be cleaned, so the blob stays as read.
  EXPECT_EQ(Blob(), ":x\t\x82\nMine\t\x85\n");
  UD_RefreshUserLists(0);
  EXPECT_EQ(Blob(), "<none>");  // no result lines could be read
  // The rebuild still leaves a user list.
  EXPECT_NE(d0_->userList1, nullptr);
}

TEST_F(UserListsTest, RebuildCompilesTheUserListFileAndEachPersonalDictionary) {
  g_engine.files["/prefs/v0/UK User 1"] = "yard\tx\tn\n";
  PlantPersonal("Mine", "rome\tx\tn\nR2D2\tx\tn\nit's4\tx\tn\n");
  PlantPersonal("Other", "paris\tx\tn\n");
  // Absent has no planted file. It uses up number 3, is reported and is dropped from the blob, so
  // Other gets number 4.
  PlantBlob("Mine\t\x85\nAbsent\t\x86\nOther\t\x87\n");
  UD_LoadUserDictBlob();
  UD_State().dictInUse = true;
  UD_RefreshUserLists(0);
  const UserListState& s = UD_State();
  ASSERT_NE(d0_->userList1, nullptr);
  // Code bytes: 0x3F the user-list file, 2 the first dictionary, 3 used up by the missing one.
  EXPECT_EQ(entest::ListEntries(d0_->userList1),
            "paris\t/40 00 04 \n"
            "rome\t/42 00 02 \n"
            "yard\t/4b 00 3f \n");
  // counter holds the last number used, Other's 4. codes keep each blob line's code byte without
  // 0x80: 0x85 gives 5 and 0x87 gives 7.
  EXPECT_EQ(s.counter, 4);
  EXPECT_EQ(s.codes[2], 5);
  EXPECT_EQ(s.codes[3], 0);
  EXPECT_EQ(s.codes[4], 7);
  EXPECT_EQ(Blob(), "Mine\t\x85\nOther\t\x87\n");
  EXPECT_EQ(g_engine.alerts, (std::vector<std::string>{"0 1 0/0 Dictionnaire Absent illisible "
                                                       "(100%) %d"}));
  // R2D2 and it's4 from Mine land here, not among the entries; the second comes back converted.
  EXPECT_EQ(std::string(d0_->userText), "\nR2D2\nit\x92s4\n");
  EXPECT_FALSE(s.dictInUse);
  EXPECT_FALSE(s.failed);
  // The user list reads its entries as the main list does, one byte longer, with a tail text.
  const WordList* u = d0_->userList1;
  EXPECT_EQ(u->baseEntryLength, 3);
  EXPECT_EQ(u->lengthMask, 0x4);
  EXPECT_EQ(u->flags, kWLTailText);
  EXPECT_EQ(u->version, 31);
  EXPECT_EQ(u->codeFlags, d0_->codeFlags);
  // The next rebuild starts from the new blob; with reason 0x2 only the user-list file.
  UD_RefreshUserLists(kUDSkipPersonal);
  EXPECT_EQ(entest::ListEntries(d0_->userList1), "yard\t/4b 00 3f \n");
  EXPECT_EQ(Blob(), "Mine\t\x85\nOther\t\x87\n");
  EXPECT_EQ(s.counter, 1);
}

TEST_F(UserListsTest, NumbersStopAt62AndTheRestIsReportedAndKept) {
  std::string blob;
  // D1 to D63 would take numbers 2 to 64. D61 gets 62, and the last two are over the limit.
  for (int n = 1; n <= 63; ++n) {
    std::string name = "D" + std::to_string(n);
    PlantPersonal(name, "word\tx\tn\n");
    blob += name + "\t\x81\n";
  }
  PlantBlob(blob);
  UD_LoadUserDictBlob();
  UD_RefreshUserLists(0);
  const UserListState& s = UD_State();
  EXPECT_EQ(s.counter, kUDLastPersonalNumber);
  // D61's line ends in 0x81, so its code is 1; nothing is recorded at 63.
  EXPECT_EQ(s.codes[62], 1);
  EXPECT_EQ(s.codes[63], 0);
  const std::string entries = entest::ListEntries(d0_->userList1);
  // One entry for each compiled dictionary (61 in all), the last with code byte 0x3e, which is 62.
  EXPECT_EQ(std::count(entries.begin(), entries.end(), '\n'), 61);
  EXPECT_EQ(entries.substr(entries.size() - 16), "word\t/4b 00 3e \n");
  EXPECT_EQ(g_engine.alerts,
            (std::vector<std::string>{"0 1 0/0 Dictionnaire D62 illisible (100%) %d",
                                      "0 1 0/0 Dictionnaire D63 illisible (100%) %d"}));
  // The reported lines are kept in the blob, unlike the line of a missing file.
  EXPECT_EQ(Blob(), blob);
  // Number 63 is refused even though userList1 exists.
  EXPECT_EQ(UD_CompileIntoUserList("word", nullptr, 0, 63), kUDNoUserList);
}

TEST_F(UserListsTest, CodeBytesOfTheListNumbers) {
  // Gives the compiles below an empty userList1.
  UD_RefreshUserLists(kUDSkipPersonal);
  const struct {
    int16_t number;
    const char* entries;
  } cases[] = {
      {-1, ""},  // code 0 is no -U: the entry of code 0 is refused
      {0, ""},   // code 1 keeps only the word: no code
      {1, "word\t/4b 00 3f \n"},
      {2, "word\t/4b 00 02 \n"},
      {62, "word\t/4b 00 3e \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    // Each case starts from a fresh rebuild, so only its own entry is listed.
    UD_RefreshUserLists(kUDSkipPersonal);
    EXPECT_EQ(UD_CompileIntoUserList("word\tx\tn\n", nullptr, 0, c.number), kCompileDone);
    EXPECT_EQ(entest::ListEntries(d0_->userList1), c.entries);
  }
  DiFr(d0_->userList1);
  d0_->userList1 = nullptr;
  // Both calls run without userList1. The text compile answers kUDNoUserList, while the name
  // compile answers with the reader's kPDReadNoFile for a file that does not exist.
  EXPECT_EQ(UD_CompileIntoUserList("word\n", nullptr, 0, 2), kUDNoUserList);
  EXPECT_EQ(UD_CompileIntoUserList(nullptr, "Absent", 0, 2), kPDReadNoFile);
}

TEST_F(UserListsTest, FailureBlocksRebuildsAndListsThatCannotBeMadeSetIt) {
  UserListState& s = UD_State();
  s.failed = true;
  s.dictInUse = true;
  s.counter = 9;
  // failed blocks the rebuild: the counter and the missing list stay as they were, and only
  // dictInUse is cleared.
  UD_RefreshUserLists(0);
  EXPECT_EQ(s.counter, 9);
  EXPECT_FALSE(s.dictInUse);
  EXPECT_EQ(d0_->userList1, nullptr);
  s.failed = false;
  // Without a main list there is nothing to make the user list after.
  DiFr(d0_->mainList);
  d0_->mainList = nullptr;
  PlantBlob("Mine\t\x85\n");
  UD_LoadUserDictBlob();
  // With no main list, failed is set, alert 2 of list 300 goes out with reference 77, and the blob
  // is kept.
  UD_RefreshUserLists(0);
  EXPECT_TRUE(s.failed);
  EXPECT_EQ(d0_->userList1, nullptr);
  EXPECT_EQ(g_engine.alerts, (std::vector<std::string>{"77 1 300/2 -"}));
  EXPECT_EQ(Blob(), "Mine\t\x85\n");
}

TEST_F(UserListsTest, AListThatCannotTakeAnEntryFailsTheRebuild) {
  g_engine.files["/prefs/v0/UK User 1"] = "yard\tx\tn\n";
  PlantPersonal("Mine", "rome\tx\tn\n");
  // Locking this file spoils userList1, so its entry is the one that cannot be added.
  PlantPersonal("Damaging", "paris\tx\tn\n");
  PlantPersonal("Later", "dog\tx\tn\n");
  PlantBlob("Mine\t\x85\nDamaging\t\x86\nLater\t\x87\n");
  UD_LoadUserDictBlob();
  UD_RefreshUserLists(0);
  UserListState& s = UD_State();
  EXPECT_TRUE(s.failed);
  // Alert 4 comes for the dictionary, then alert 2 for the whole rebuild; this failure drops the
  // blob.
  EXPECT_EQ(g_engine.alerts, (std::vector<std::string>{"77 1 300/4 -", "77 1 300/2 -"}));
  EXPECT_EQ(Blob(), "<none>");
  // Prepared once more: empty.
  ASSERT_NE(d0_->userList1, nullptr);
  EXPECT_EQ(d0_->userList1->dataSize, 0);
  EXPECT_STREQ(d0_->userText, "\n");
  // Blocked until a dictionary open clears the flag.
  UD_RefreshUserLists(kUDSkipPersonal);
  EXPECT_EQ(d0_->userList1->dataSize, 0);
  s.failed = false;
  UD_RefreshUserLists(kUDSkipPersonal);
  EXPECT_EQ(entest::ListEntries(d0_->userList1), "yard\t/4b 00 3f \n");
}

TEST_F(UserListsTest, ARebuildStartedDuringARebuildDoesNothing) {
  PlantBlob("Absent\t\x85\n");
  UD_LoadUserDictBlob();
  g_engine.reenter = true;  // the failure alert asks for a rebuild
  UD_RefreshUserLists(0);
  // Only the first alert appears, because the inner rebuild found running set and returned;
  // counter 2 is Absent's number.
  EXPECT_EQ(g_engine.alerts.size(), 1u);
  EXPECT_EQ(UD_State().counter, 2);
  EXPECT_FALSE(UD_State().running);
}

TEST_F(UserListsTest, TheOwnershipFlagOfTheMainListIsNotCopied) {
  // The owned-tables bit is set on the main list and must not reach userList1.
  d0_->mainList->flags |= kWLOwnTables;
  UD_RefreshUserLists(kUDSkipPersonal);
  ASSERT_NE(d0_->userList1, nullptr);
  EXPECT_EQ(d0_->userList1->flags, kWLTailText);
  // The bit is taken off again before teardown frees the main list.
  d0_->mainList->flags &= static_cast<uint8_t>(~kWLOwnTables);
}

TEST_F(UserListsTest, ScratchListFollowsTheUserList) {
  // There is no userList1 yet.
  EXPECT_FALSE(UD_MakeScratchList());
  UD_RefreshUserLists(kUDSkipPersonal);
  ASSERT_TRUE(UD_MakeScratchList());
  ASSERT_TRUE(UD_MakeScratchList());  // the previous one is freed, not leaked
  const WordList* w = d0_->scratchList;
  EXPECT_EQ(w->baseEntryLength, d0_->userList1->baseEntryLength);
  EXPECT_EQ(w->lengthMask, d0_->userList1->lengthMask);
  // The lengths follow userList1, but the scratch list gets flags 0 rather than the tail-text
  // flag.
  EXPECT_EQ(w->flags, 0);
  EXPECT_EQ(w->version, 31);
  EXPECT_EQ(w->charToCode, d0_->charToCode);
}

}  // namespace
