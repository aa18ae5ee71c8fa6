#include "modules/english/lexicon_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "modules/english/english_test_support.h"
#include "modules/english/lexicon_compiler.h"
#include "modules/english/lexicon_io.h"
#include "modules/english/source_coder.h"
#include "modules/wordlist/word_list_file.h"
#include "platform/text/text_macroman.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/system_faults.h"

namespace {

// The engine header of the tests: "ENGH", then the records HdWr was given.
constexpr int kEngineHeader = 16;
std::vector<uint8_t> g_lastRecord;

// Called before the header is written: what another process does meanwhile.
std::function<void()> g_beforeHeader;

int32_t WriteHeader(const SysPath* path, int32_t, int32_t, int32_t count, const void* records) {
  if (g_beforeHeader) g_beforeHeader();
  g_lastRecord.assign(static_cast<const uint8_t*>(records),
                      static_cast<const uint8_t*>(records) + (count > 0 ? 20 : 0));
  SysFile* f = nullptr;
  if (FILE_Open(&f, path, kSysFileWrite | kSysFileCreate | kSysFileTruncate) != 0) return -1;
  char head[kEngineHeader] = "ENGH";
  int64_t n = kEngineHeader;
  FILE_Write(f, head, &n);
  FILE_Close(f);
  return kEngineHeader;
}

int32_t ReadHeader(const SysPath* path) {
  SysFile* f = nullptr;
  if (FILE_Open(&f, path, kSysFileRead) != 0) return -1;
  char head[4] = {};
  int64_t n = 4;
  FILE_Read(f, head, &n);
  FILE_Close(f);
  return n == 4 && std::memcmp(head, "ENGH", 4) == 0 ? kEngineHeader : -1;
}

// Big-endian byte builder for hand-made files.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& Raw(const void* p, size_t n) {
    b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    return *this;
  }
  Bytes& U16(uint16_t v) {
    const uint8_t x[2] = {uint8_t(v >> 8), uint8_t(v)};
    return Raw(x, 2);
  }
  Bytes& U32(uint32_t v) {
    uint8_t x[4];
    LEX_StoreBE32(x, v);
    return Raw(x, 4);
  }
  Bytes& Zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
};

class LexiconFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entest::InstallTextBuffers();
    LEXC_SetSuffixRuleCallback(MORPH_CodeSourceLine, nullptr);
    bound::HdWr = WriteHeader;
    LEX_SetHeaderReader(ReadHeader);
    char pattern[] = "/tmp/brev_lexfile_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (DictDescriptor* d : made_) DICT_Free(d);
    for (SysPath* p : paths_) PATH_Free(p);
    std::system(("rm -rf " + dir_).c_str());
  }
  SysPath* Path(const std::string& name) {
    paths_.push_back(PATH_FromUtf8((dir_ + "/" + name).c_str()));
    return paths_.back();
  }
  DictDescriptor* New(int kind = 0) {
    made_.push_back(DICT_New());
    made_.back()->kindAndFlags = static_cast<int16_t>(kind);
    return made_.back();
  }
  std::string Native(const std::string& name) { return dir_ + "/" + name; }
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(Native(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::string ReadBytes(const std::string& name) {
    std::ifstream in(Native(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // A descriptor in memory as the reader leaves it: Windows-1252 tables, character endings.
  DictDescriptor* Sample() {
    DictDescriptor* d = New(0);
    entest::Alphabet& a = entest::TheAlphabet();
    std::memcpy(d->charToCode, a.charToCode, 256);
    std::memcpy(d->codeToChar, a.codeToChar, 64);
    d->mainList = DiCr(d->codeToChar, d->charToCode, 0, 2, 0, 0, 31, nullptr);
    EXPECT_EQ(LEXC_Compile("walk /v\ncat /n\nhappy /a01\n", nullptr, d->mainList, "-M", 0, nullptr),
              0);
    std::memcpy(d->terminations + 0x3A * 7, "ing", 3);
    std::memcpy(d->terminations + 0x7F * 7, "\0_00A4", 6);
    d->codeFlags[0x7F] = kCodeExtraByte;
    const char prefix[] = "/64ly/";
    d->prefixText = static_cast<char*>(std::malloc(sizeof prefix));
    std::memcpy(d->prefixText, prefix, sizeof prefix);
    d->prefixTextLength = sizeof prefix;
    d->prefixBlock = strdup("caf\xE9\tcaf\xE9\nab\tcd");
    d->taggedChain = static_cast<uint8_t*>(std::malloc(6 + 3));
    std::memcpy(d->taggedChain, "\x00\x07\x00\x00\x00\x03xyz", 9);
    int16_t version = 3;
    std::memcpy(d->header + 2, &version, 2);
    std::memcpy(d->header + kLexBlockKindTag, "XprsEN", 6);
    int16_t xprs = 5;
    std::memcpy(d->header + kLexBlockXprsEntry, &xprs, 2);
    DICT_SetSectionBits(d, kSecMainList | kSecCharToCode | kSecCodeToChar | kSecTerminations |
                               kSecCodeFlags | kSecPrefixText | kSecPrefixBlock | kSecTaggedChain);
    return d;
  }
  std::string dir_;
  std::vector<DictDescriptor*> made_;
  std::vector<SysPath*> paths_;
};

TEST_F(LexiconFileTest, WrittenFileReadsBackWithEverySection) {
  DictDescriptor* d = Sample();
  ASSERT_EQ(LEX_WriteFile(d, Path("lex"), kLexWriteGramRecord), kLexWriteDone);
  ASSERT_EQ(g_lastRecord.size(), 20u);
  EXPECT_EQ(std::string(g_lastRecord.begin(), g_lastRecord.end()),
            std::string("HdMY\0\x01\0\x14GRAMFRFR\0\x01\0\0", 20));
  DictDescriptor* r = New(0);
  ASSERT_EQ(LEX_ReadFile(r, Path("lex"), nullptr), kLexReadDone);
  EXPECT_EQ(entest::ListEntries(r->mainList), entest::ListEntries(d->mainList));
  EXPECT_EQ(std::memcmp(r->charToCode, d->charToCode, 256), 0);
  EXPECT_EQ(std::memcmp(r->codeToChar, d->codeToChar, 64), 0);
  EXPECT_EQ(std::memcmp(r->terminations, d->terminations, kLexTerminationsSize), 0);
  EXPECT_EQ(std::memcmp(r->codeFlags, d->codeFlags, 256), 0);
  EXPECT_EQ(std::string(r->prefixText, r->prefixTextLength), std::string("/64ly/", 7));
  EXPECT_STREQ(r->prefixBlock, d->prefixBlock);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r->taggedChain), 13),
            std::string("\0\x07\0\0\0\x03xyz\0\0\0\0", 13));
  EXPECT_EQ(r->loadFlags, kLexLoadedChain | kLexLoadedPrefixBlock);
  EXPECT_EQ(DICT_HeaderVersion(r), 3);
  EXPECT_EQ(std::memcmp(r->header + kLexBlockKindTag, "XprsEN", 6), 0);
  EXPECT_EQ(DICT_XprsEntry(r), 0);  // never taken from the file
  // The entry length table learnt the extra byte of code 0x7F.
  EXPECT_EQ(r->mainList->entryLengthTable[0x7F], d->mainList->entryLengthTable[0x7F] + 1);
  // The stored prefix block has its first column in Mac OS Roman.
  EXPECT_NE(ReadBytes("lex").find("caf\x8E\tcaf\xE9"), std::string::npos);
  // Two writes give the same bytes.
  ASSERT_EQ(LEX_WriteFile(r, Path("lex2"), kLexWriteGramRecord), kLexWriteDone);
  EXPECT_EQ(ReadBytes("lex"), ReadBytes("lex2"));
}

TEST_F(LexiconFileTest, TaggedRecordIsFoundWithoutLoadingTheDictionary) {
  ASSERT_EQ(LEX_WriteFile(Sample(), Path("lex"), 0), kLexWriteDone);
  uint8_t* block = nullptr;
  int32_t length = 0;
  EXPECT_EQ(LEX_ReadTaggedRecord(Path("lex"), kSecTaggedChain, &block, &length), 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(length, 13);
  std::free(block);
  EXPECT_EQ(LEX_ReadTaggedRecord(Path("lex"), kSecList0x800, &block, &length), 0);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(LEX_ReadTaggedRecord(Path("none"), kSecTaggedChain, &block, &length), kLexTaggedNoFile);
}

TEST_F(LexiconFileTest, RefusedWritesLeaveTheOldFileAlone) {
  WriteBytes("old", {'o', 'l', 'd'});
  DictDescriptor* d = Sample();
  EXPECT_EQ(LEX_WriteFile(d, Path("old"), 2), kLexWriteBadMode);
  EXPECT_EQ(LEX_WriteFile(d, Path("old"), -1), kLexWriteBadMode);
  DictDescriptor* empty = New(0);
  EXPECT_NE(LEX_WriteFile(empty, Path("old"), 0), kLexWriteDone);
  EXPECT_EQ(ReadBytes("old"), "old");
  // A folder in the way is never removed.
  std::system(("mkdir -p " + Native("folder") + "/inside").c_str());
  EXPECT_EQ(LEX_WriteFile(d, Path("folder"), 0), kLexWriteCannotReplace);
  EXPECT_EQ(std::system(("test -d " + Native("folder") + "/inside").c_str()), 0);
  // Mode 256 and above write no record; the file is replaced.
  EXPECT_EQ(LEX_WriteFile(d, Path("old"), 300), kLexWriteDone);
  EXPECT_TRUE(g_lastRecord.empty());
  EXPECT_EQ(ReadBytes("old").substr(0, 4), "ENGH");
}

// Saving over a lexicon never deletes it first: the new file is written beside it, put on
// disk, renamed over it, and the folder's entry put on disk.
TEST_F(LexiconFileTest, SaveReplacesTheOldFileInOneStep) {
  ASSERT_EQ(LEX_WriteFile(Sample(), Path("fresh"), 0), kLexWriteDone);
  const std::string fresh = ReadBytes("fresh");
  WriteBytes("lex", {'o', 'l', 'd'});
  system_faults::StartLog();
  ASSERT_EQ(LEX_WriteFile(Sample(), Path("lex"), 0), kLexWriteDone);
  // The calls on the lexicon's folder (the engine's header comes by way of a scratch file).
  std::vector<std::string> calls;
  for (const std::string& call : system_faults::Log())
    if (call.find(dir_ + "/") != std::string::npos || call == "fsync " + dir_)
      calls.push_back(call);
  system_faults::StopLog();
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "fsync " + Native("lex.writing"),
                       "rename " + Native("lex.writing") + " " + Native("lex"), "fsync " + dir_}));
  EXPECT_TRUE(ReadBytes("lex") == fresh);
  EXPECT_FALSE(std::ifstream(Native("lex.writing")).good());
}

// When the replacement fails (the rename, or the new file's data that cannot be put on disk),
// the save answers 100 and the old file stays, with the complete new one beside it.
TEST_F(LexiconFileTest, FailedReplacementKeepsTheOldFileAndTheNewOne) {
  ASSERT_EQ(LEX_WriteFile(Sample(), Path("fresh"), 0), kLexWriteDone);
  const std::string fresh = ReadBytes("fresh");
  struct Case {
    const char* name;
    const char* call;
    const char* watched;
    int error;
  } cases[] = {
      {"the rename fails", "rename", "/lex", EIO},
      {"the disk is full", "rename", "/lex", ENOSPC},
      {"the new file cannot be put on disk", "fsync", "/lex.writing", EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes("lex", {'o', 'l', 'd'});
    system_faults::Arm(c.call, c.watched, c.error);
    EXPECT_EQ(LEX_WriteFile(Sample(), Path("lex"), 0), kLexWriteCannotReplace);
    EXPECT_TRUE(system_faults::AllStruck());
    system_faults::Disarm();
    EXPECT_TRUE(ReadBytes("lex") == "old") << ReadBytes("lex").size() << " bytes";
    EXPECT_TRUE(ReadBytes("lex.writing") == fresh);  // whole (no dump of the bytes)
  }
  // The next save replaces the leftover and the old file alike.
  ASSERT_EQ(LEX_WriteFile(Sample(), Path("lex"), 0), kLexWriteDone);
  EXPECT_TRUE(ReadBytes("lex") == fresh);
  EXPECT_FALSE(std::ifstream(Native("lex.writing")).good());
}

// A save killed at any step leaves a whole lexicon at the path: the old one up to the rename,
// the new one from then on.
TEST_F(LexiconFileTest, SaveKilledBetweenStepsLeavesAWholeFile) {
  ASSERT_EQ(LEX_WriteFile(Sample(), Path("fresh"), 0), kLexWriteDone);
  const std::string fresh = ReadBytes("fresh");
  struct Case {
    const char* name;
    const char* call;
    std::string watched;
    int skip;
    std::string expected;
  } cases[] = {
      {"before the new file goes to disk", "fsync", "/lex.writing", 0, "old"},
      {"before the rename", "rename", "/lex", 0, "old"},
      {"before the folder goes to disk", "fsync", dir_, 1, fresh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes("lex", {'o', 'l', 'd'});
    SysPath* path = Path("lex");
    DictDescriptor* d = Sample();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      system_faults::Arm(c.call, c.watched, system_faults::kKill, c.skip);
      LEX_WriteFile(d, path, 0);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(ReadBytes("lex") == c.expected) << ReadBytes("lex").size() << " bytes";
    std::remove(Native("lex.writing").c_str());
  }
}

// A saved lexicon keeps its permissions (a private one stays private) and, where the process
// may give it, its owner; the new file has them before any of its data is written.
TEST_F(LexiconFileTest, SaveKeepsThePermissionsAndOwner) {
  auto modeOf = [this](const std::string& name) {
    struct stat st;
    return stat(Native(name).c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
  };
  // An old lexicon with the mode given, made anew: the one a save left read-only is written
  // over only by root.
  auto oldLexicon = [this](mode_t mode) {
    std::remove(Native("lex").c_str());
    WriteBytes("lex", {'o', 'l', 'd'});
    ASSERT_EQ(ReadBytes("lex"), "old");
    ASSERT_EQ(chmod(Native("lex").c_str(), mode), 0);
  };
  const mode_t before = umask(022);
  for (mode_t mode : {0600, 0640, 0644, 0444}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    oldLexicon(mode);
    ASSERT_EQ(LEX_WriteFile(Sample(), Path("lex"), 0), kLexWriteDone);
    EXPECT_EQ(modeOf("lex"), mode);
    EXPECT_EQ(ReadBytes("lex").substr(0, 4), "ENGH");
  }
  // Killed at its first write, the save leaves a new file that is still empty and already as
  // private as the old one.
  oldLexicon(0600);
  SysPath* path = Path("lex");
  DictDescriptor* d = Sample();
  ASSERT_EQ(
      system_faults::CrashDuring("write", "/lex.writing", 0, [&] { LEX_WriteFile(d, path, 0); }),
      system_faults::kKilledAtTheFault);
  EXPECT_EQ(modeOf("lex.writing"), 0600u);
  EXPECT_EQ(ReadBytes("lex.writing"), "");
  EXPECT_EQ(ReadBytes("lex"), "old");
  umask(before);
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  ASSERT_EQ(chown(Native("lex").c_str(), 4321, 5432), 0);
  ASSERT_EQ(LEX_WriteFile(Sample(), Path("lex"), 0), kLexWriteDone);
  struct stat st;
  ASSERT_EQ(stat(Native("lex").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 5432u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A user saves its lexicon even when it may only read it (the file its own, without the
// owner's write permission), and the lexicon keeps its permissions. A link another user puts
// in the new file's place while it is written is never written through: the save fails, says
// why, and leaves the old lexicon.
TEST_F(LexiconFileTest, AUserSavesWhatItMayOnlyReadAndNeverWritesThroughALink) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  ASSERT_EQ(LEX_WriteFile(Sample(), Path("fresh"), 0), kLexWriteDone);
  const std::string fresh = ReadBytes("fresh");
  ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);
  ASSERT_EQ(mkdir(Native("shared").c_str(), 0777), 0);
  ASSERT_EQ(chmod(Native("shared").c_str(), 0777), 0);
  auto asOwner = [](const std::string& path, mode_t mode) {
    ASSERT_EQ(chown(path.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  };
  // The other user's own temporary folder, as every user has one.
  const std::string otherTemp = Native("other-temp");
  ASSERT_EQ(mkdir(otherTemp.c_str(), 0700), 0);
  asOwner(otherTemp, 0700);
  auto asOtherUser = [&](const std::function<bool()>& step) {
    return brev_testing::AsOtherUser([&] {
      setenv("TMPDIR", otherTemp.c_str(), 1);
      return step();
    });
  };
  SysPath* lex = Path("shared/lex");
  DictDescriptor* d = Sample();
  for (mode_t mode : {0444, 0400, 0640}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    WriteBytes("shared/lex", {'o', 'l', 'd'});
    asOwner(Native("shared/lex"), mode);
    EXPECT_EQ(asOtherUser([&] { return LEX_WriteFile(d, lex, 0) == kLexWriteDone; }),
              brev_testing::kStepTrue);
    EXPECT_TRUE(ReadBytes("shared/lex") == fresh);
    struct stat st;
    ASSERT_EQ(stat(Native("shared/lex").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }

  const std::string victim = Native("shared/private"), writing = Native("shared/lex.writing");
  WriteBytes("shared/private", {'m', 'i', 'n', 'e'});
  asOwner(victim, 0600);
  WriteBytes("shared/lex", {'o', 'l', 'd'});
  asOwner(Native("shared/lex"), 0600);
  g_beforeHeader = [&] {
    unlink(writing.c_str());
    symlink(victim.c_str(), writing.c_str());
  };
  EXPECT_EQ(asOtherUser([&] {
              return LEX_WriteFile(d, lex, 0) == kLexWriteCannotReplace && errno == EEXIST;
            }),
            brev_testing::kStepTrue);
  g_beforeHeader = nullptr;
  EXPECT_TRUE(ReadBytes("shared/private") == "mine") << ReadBytes("shared/private").size();
  EXPECT_TRUE(ReadBytes("shared/lex") == "old") << ReadBytes("shared/lex").size();
}

// The engine writes its header to a path: in a scratch folder made in the temporary folder,
// which must be one no other user can change (else another user could rename the fresh folder
// away and put theirs, with a link where the header goes, in its place). A temporary folder
// open to all without the sticky bit refuses the save before anything is made there, says why,
// and leaves the old lexicon; a folder of the user's alone, or one shared with the sticky bit,
// holds the scratch folder for the save and is left as it was.
TEST_F(LexiconFileTest, TheHeadersScratchFolderIsMadeOnlyWhereNoOtherUserCanChangeIt) {
  const char* saved = std::getenv("TMPDIR");
  const std::string before = saved != nullptr ? saved : "";
  struct Restore {
    std::string value;
    bool set;
    ~Restore() { set ? setenv("TMPDIR", value.c_str(), 1) : unsetenv("TMPDIR"); }
  } restore{before, saved != nullptr};
  const struct {
    const char* name;
    mode_t mode;
    bool saved;
  } cases[] = {
      {"private", 0700, true},
      {"sticky", 01777, true},
      {"open", 0777, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tmp = Native(c.name);
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    ASSERT_EQ(chmod(tmp.c_str(), c.mode), 0);
    setenv("TMPDIR", tmp.c_str(), 1);
    WriteBytes("lex", {'o', 'l', 'd'});
    std::string problem;
    errno = 0;
    const int32_t result = LEX_WriteFile(Sample(), Path("lex"), 0, &problem);
    if (c.saved) {
      EXPECT_EQ(result, kLexWriteDone);
      EXPECT_EQ(problem, "");
      EXPECT_EQ(ReadBytes("lex").substr(0, 4), "ENGH");
    } else {
      EXPECT_EQ(result, kLexWriteHeader);
      EXPECT_EQ(errno, EACCES);
      EXPECT_EQ(problem,
                "the temporary folder is refused: others may write into it and it has no sticky "
                "bit: " +
                    tmp);
      EXPECT_EQ(ReadBytes("lex"), "old");
      EXPECT_FALSE(std::ifstream(Native("lex.writing")).good());
    }
    EXPECT_EQ(std::system(("test -z \"$(ls -A " + tmp + ")\"").c_str()), 0) << "left in " << tmp;
  }
}

std::vector<uint8_t> ListImage(WordList* list) {
  WordListMemoryStream m;
  EXPECT_EQ(WL_WriteFile({&m, list, nullptr, 0}), 0);
  return m.bytes();
}

TEST_F(LexiconFileTest, OlderBlockVersionsAndFilesWithoutBlock) {
  DictDescriptor* s = Sample();
  std::vector<uint8_t> list = ListImage(s->mainList);
  std::vector<uint8_t> macTables(256 + 64, 0);
  // Version 1: an 8-byte block; version 2: a 12-byte block with a chain offset of 0.
  for (int version : {1, 2}) {
    Bytes f;
    f.Raw("ENGH", 4).Zeros(12).U16(0).U16(static_cast<uint16_t>(version));
    f.U32(kSecMainList | kSecList0x2);
    if (version == 2) f.U32(0);
    f.Raw(list.data(), list.size()).Raw(list.data(), list.size());
    WriteBytes("v", f.b);
    DictDescriptor* d = New(0);
    EXPECT_EQ(LEX_ReadFile(d, Path("v"), nullptr), kLexReadDone) << version;
    EXPECT_EQ(DICT_HeaderVersion(d), version);
    EXPECT_NE(d->list0x2, nullptr);
  }
  // No block: the first int16 is not 0; the sections are 0x1 to 0x80.
  Bytes f;
  f.Raw("ENGH", 4).Zeros(12);
  for (int k = 0; k < 3; ++k) f.Raw(list.data(), list.size());
  f.Zeros(256 + 64 + kLexTerminationsSize + kLexTable0x40Size + 256);
  ASSERT_NE(list[0] | list[1], 0);
  WriteBytes("old", f.b);
  DictDescriptor* d = New(0);
  EXPECT_EQ(LEX_ReadFile(d, Path("old"), nullptr), kLexReadDone);
  EXPECT_EQ(DICT_HeaderVersion(d), 0);
  EXPECT_EQ(DICT_SectionBits(d), kLexNoBlockSections);
  EXPECT_NE(d->list0x4, nullptr);
}

TEST_F(LexiconFileTest, KindChecksAndDamagedFilesFailCleanly) {
  ASSERT_EQ(LEX_WriteFile(Sample(), Path("lex"), 0), kLexWriteDone);
  DictDescriptor* kind4 = New(4);
  EXPECT_EQ(LEX_ReadFile(kind4, Path("lex"), nullptr), kLexReadDone);  // it has a chain
  std::string good = ReadBytes("lex");
  // Without the chain bit a kind-4 descriptor refuses the file after the main list.
  std::string noChain = good;
  noChain[kEngineHeader + 7] = static_cast<char>(noChain[kEngineHeader + 7] & ~0x00);
  noChain[kEngineHeader + 6] = static_cast<char>(noChain[kEngineHeader + 6] & ~0x10);
  WriteBytes("nochain", std::vector<uint8_t>(noChain.begin(), noChain.end()));
  DictDescriptor* k4 = New(4);
  EXPECT_EQ(LEX_ReadFile(k4, Path("nochain"), nullptr), kLexReadBadFile);
  EXPECT_NE(k4->mainList, nullptr);
  EXPECT_EQ(k4->prefixText, nullptr);
  // Every truncation answers an error and never reads past the end.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    WriteBytes("cut", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
    DictDescriptor* d = New(0);
    EXPECT_NE(LEX_ReadFile(d, Path("cut"), nullptr), kLexReadDone) << cut;
  }
  // A prefix length beyond the file.
  size_t at = good.find(std::string("\0\0\0\x07/64ly/", 11));
  ASSERT_NE(at, std::string::npos);
  std::string huge = good;
  huge[at] = '\x7F';
  WriteBytes("huge", std::vector<uint8_t>(huge.begin(), huge.end()));
  EXPECT_EQ(LEX_ReadFile(New(0), Path("huge"), nullptr), kLexReadBadFile);
}

}  // namespace
