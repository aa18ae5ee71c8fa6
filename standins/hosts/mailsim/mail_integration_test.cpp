/*
 * Tests how the integration block a menu host publishes is read and matched to a program, and how
 * the matched adapter is loaded and its IA entry called. BlockBytes builds such a block byte by
 * byte from the layout offsets, so each test can set one field and see what Read or Match makes of
 * it. Matching cases trace version ranges, file-name wildcards and identity. The
 * MailIntegrationStart fixture puts a real adapter library in a fresh install folder. Its tests
 * check the record the adapter receives, the result each failure gives, and that only a published
 * block with owner-only permissions is read.
 */
#include "standins/hosts/mailsim/mail_integration.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "interfaces/integration_layout.h"
#include "interfaces/integrator_requests.h"
#include "interfaces/shared_memory_name.h"
#include "standins/hosts/mailsim/testdata/fake_adapter.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/winsys.h"

namespace {

namespace fs = std::filesystem;
using namespace integ_layout;

// Installs per-test private folders before any test runs; the fixture builds its install folders
// under their root.
[[maybe_unused]] auto* const gFolders = brev_testing::InstallPrivateFolders();

// One host registration as the tests describe it: the adapter's index in the adapter array, the
// accepted version range, the host flags, the file-name pattern and the identity qualifier.
struct HostLine {
  int32_t adapter;
  uint32_t lowest, highest, flags;
  const char* pattern;
  const char* qualifier;
};

// A block laid out as the menu host publishes it.
class BlockBytes {
 public:
  // The buffer holds the header, then room for adapterCapacity adapter entries, then room for
  // hostCapacity host entries, all zero. Counts start at zero and grow as entries are added. With
  // the defaults that is kHeaderSize + 4 adapter entries + 6 host entries.
  BlockBytes(int adapterCapacity = 4, int hostCapacity = 6)
      : bytes_(kHeaderSize + size_t(adapterCapacity) * kAdapterEntrySize +
               size_t(hostCapacity) * kHostEntrySize) {
    Put(kAdapterCapacity, uint32_t(adapterCapacity));
    Put(kHostCapacity, uint32_t(hostCapacity));
    Put(kAdapterEntrySizeField, kAdapterEntrySize);
    Put(kHostEntrySizeField, kHostEntrySize);
  }
  // Appends an installation entry at the slot given by the current count, then bumps the count.
  // The engine file name is always the same fixed name.
  BlockBytes& Installation(int32_t kind, const char* folder, const char* adapters,
                           const char* product) {
    const uint32_t n = Get(kInstallCount);
    const size_t e = kInstallations + n * kInstallationEntrySize;
    Put(e + kInstKind, uint32_t(kind));
    Text(e + kInstFolder, folder);
    Text(e + kInstEngineFile, "BrevMoteur.dll");
    Text(e + kInstAdaptersFolder, adapters);
    Text(e + kInstProductName, product);
    Put(kInstallCount, n + 1);
    return *this;
  }
  BlockBytes& Adapter(const char* file, uint32_t flags = 0) {
    const uint32_t n = Get(kAdapterCount);
    const size_t e = kHeaderSize + n * kAdapterEntrySize;
    Text(e + kAdapterFileName, file);
    Put(e + kAdapterFlags, flags);
    Put(kAdapterCount, n + 1);
    return *this;
  }
  BlockBytes& Host(const HostLine& h) {
    const uint32_t n = Get(kHostCount);
    // Host entries start after the whole adapter capacity, not after the adapters written so far.
    // So adding adapters after hosts does not move the hosts.
    const size_t e = kHeaderSize + Get(kAdapterCapacity) * kAdapterEntrySize + n * kHostEntrySize;
    Put(e + kHostAdapterIndex, uint32_t(h.adapter));
    Put(e + kHostLowest, h.lowest);
    Put(e + kHostHighest, h.highest);
    Put(e + kHostFlags, h.flags);
    Text(e + kHostPattern, h.pattern);
    Text(e + kHostQualifier, h.qualifier);
    Put(kHostCount, n + 1);
    return *this;
  }
  BlockBytes& Selected(int32_t index) {
    Put(kSelectedInstall, uint32_t(index));
    return *this;
  }
  // Little-endian, byte by byte, so the layout does not depend on the machine's byte order or on
  // alignment.
  void Put(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + size_t(i)] = uint8_t(v >> (8 * i));
  }
  uint32_t Get(size_t at) const {
    return uint32_t(bytes_[at]) | uint32_t(bytes_[at + 1]) << 8 | uint32_t(bytes_[at + 2]) << 16 |
           uint32_t(bytes_[at + 3]) << 24;
  }
  std::vector<uint8_t>& bytes() { return bytes_; }
  // Fails the calling test (non-fatally) if the block does not read, and still returns the block.
  mailsim::IntegrationBlock Read() {
    mailsim::IntegrationBlock block;
    EXPECT_TRUE(block.Read(bytes_.data(), bytes_.size()));
    return block;
  }

 private:
  // Copies the text without its terminating zero. The field stays terminated only because the
  // buffer started zeroed and the text is shorter than the field.
  void Text(size_t at, const char* text) { std::memcpy(&bytes_[at], text, std::strlen(text)); }
  std::vector<uint8_t> bytes_;
};

// The sample installation's registrations: the mail adapter for two clients, another
// adapter for one of them in an older range.
BlockBytes MailBlock() {
  // Three hosts over two adapters. Hosts 1 and 2 both accept msimn.exe, from 5.0 upwards and from
  // 5.0 to 6.9 respectively, which is what the narrowest-range case needs.
  BlockBytes b;
  b.Installation(2, "Z:\\opt\\Scribane", "Adaptateurs", "Scribane")
      .Adapter("NetAdapter.dll", 0x10)
      .Adapter("Older.dll")
      .Host({0, 9u << 16, 0xFFFFFFFF, 0x100, "*Outlook*.exe", "Outlook"})
      .Host({0, 5u << 16, 0xFFFFFFFF, 0x101, "msimn.exe", ""})
      .Host({1, 5u << 16, 6u << 16 | 9, 0x102, "msimn.exe", ""})
      .Selected(0);
  return b;
}

// Expected host flags meaning "Match must fail"; no registration in these blocks uses this value.
constexpr uint32_t kNoMatch = 0xFFFF;

// Versions pack the major number in the upper 16 bits and the minor in the lower, as the labels
// show (6u << 16 is 6.0). For 6.0, msimn.exe falls in both host 1 (5.0 up) and host 2 (5.0 to
// 6.9). Host 2 is narrower, so flags 0x102 and Older.dll are chosen. For 7.0 only host 1's open
// range holds.
TEST(IntegrationBlockTest, MatchesByNameIdentityAndVersionNarrowestRangeFirst) {
  const mailsim::IntegrationBlock block = MailBlock().Read();
  struct Case {
    const char* label;
    const char* path;
    uint32_t version;
    const char* identity;
    uint32_t hostFlags;
    const char* adapter;
  } cases[] = {
      {"client 6.0: the narrower range of the two", "/x/msimn.exe", 6u << 16, "", 0x102,
       "Older.dll"},
      {"client 7.0: only the open range", "/x/msimn.exe", 7u << 16, "", 0x101, "NetAdapter.dll"},
      {"file name without regard to case", "/x/MSIMN.EXE", 7u << 16, "", 0x101, "NetAdapter.dll"},
      {"below every range", "/x/msimn.exe", 4u << 16, "", kNoMatch, ""},
      {"wildcards and identity", "/y/MyOutlook2.exe", 11u << 16, "Outlook", 0x100,
       "NetAdapter.dll"},
      {"identity differs", "/y/Outlook.exe", 11u << 16, "Outbreak", kNoMatch, ""},
      {"identity compared with case", "/y/Outlook.exe", 11u << 16, "outlook", kNoMatch, ""},
      {"no identity: the pattern alone", "/y/Outlook.exe", 11u << 16, "", 0x100, "NetAdapter.dll"},
      {"too old", "/y/Outlook.exe", 8u << 16 | 5, "Outlook", kNoMatch, ""},
      {"another program", "/z/Thunderbird.exe", 3u << 16, "Thunderbird", kNoMatch, ""},
  };
  for (const Case& c : cases) {
    mailsim::ProgramDescription program{c.path, c.version, c.identity};
    mailsim::AdapterChoice choice;
    const bool found = block.Match(program, &choice);
    EXPECT_EQ(found, c.hostFlags != kNoMatch) << c.label;
    // The field checks only make sense for a case expected to match and actually matched.
    if (!found || c.hostFlags == kNoMatch) continue;
    EXPECT_EQ(choice.hostFlags, c.hostFlags) << c.label;
    EXPECT_EQ(choice.fileName, c.adapter) << c.label;
  }
}

// Each case starts from the valid sample block, overwrites one 32-bit field and optionally drops
// bytes from the end; Read must refuse every result.
TEST(IntegrationBlockTest, RefusesBlocksWhoseCountsOrSizesDoNotHold) {
  struct Case {
    const char* label;
    size_t at;
    uint32_t value;
    size_t cut;
  } cases[] = {
      {"five installations", kInstallCount, 5, 0},
      {"negative adapter count", kAdapterCount, 0xFFFFFFFF, 0},
      {"more adapters than room", kAdapterCount, 5, 0},
      {"more hosts than room", kHostCount, 7, 0},
      {"adapter entries of another size", kAdapterEntrySizeField, 68, 0},
      {"host entries of another size", kHostEntrySizeField, 84, 0},
      {"adapter room past the end", kAdapterCapacity, 0x7FFFFFFF, 0},
      {"host array cut short", kHostCount, 3, 1},
      {"header cut short", kHostCount, 3, 5000},
  };
  for (const Case& c : cases) {
    BlockBytes b = MailBlock();
    b.Put(c.at, c.value);
    std::vector<uint8_t> bytes = b.bytes();
    // cut 1 drops the last byte, which leaves the host array one byte short. A cut larger than the
    // block keeps only the first 100 bytes, which the test expects to be too short for the header.
    bytes.resize(c.cut > bytes.size() ? 100 : bytes.size() - c.cut);
    mailsim::IntegrationBlock block;
    EXPECT_FALSE(block.Read(bytes.data(), bytes.size())) << c.label;
  }
  mailsim::IntegrationBlock block;
  // A null pointer with zero length is refused too.
  EXPECT_FALSE(block.Read(nullptr, 0));
  // An entry naming an adapter past the count is passed over, not read.
  BlockBytes b;
  b.Installation(2, "Z:\\a", "Adaptateurs", "P").Adapter("A.dll").Selected(0);
  // Host names adapter index 3 while only one adapter is written; Read accepts the block, but
  // Match skips the entry and finds nothing.
  b.Host({3, 0, 0xFFFFFFFF, 0x101, "msimn.exe", ""});
  mailsim::AdapterChoice choice;
  EXPECT_FALSE(b.Read().Match({"/msimn.exe", 6u << 16, ""}, &choice));
}

// The product name fills its whole field with no zero byte. Reading must stop at the field's end,
// giving exactly kInstProductNameSize characters, and the neighbouring folder field must read as
// written.
TEST(IntegrationBlockTest, TextFieldsStopAtTheirEndWithoutAZero) {
  BlockBytes b = MailBlock();
  std::memset(&b.bytes()[kInstallations + kInstProductName], 'P', kInstProductNameSize);
  const mailsim::IntegrationBlock block = b.Read();
  ASSERT_EQ(block.installations().size(), 1u);
  EXPECT_EQ(block.installations()[0].productName, std::string(kInstProductNameSize, 'P'));
  EXPECT_EQ(block.installations()[0].folder, "Z:\\opt\\Scribane");
}

TEST(MailIntegrationTest, PathsAndTextsAsTheIntegratorHandsThem) {
  // The drive prefix maps to the POSIX root and backslashes become slashes; spaces survive. A path
  // with no drive prefix passes through unchanged.
  EXPECT_EQ(mailsim::PosixPath("Z:\\tmp\\a b\\Adaptateurs"), "/tmp/a b/Adaptateurs");
  EXPECT_EQ(mailsim::PosixPath("z:\\"), "/");
  EXPECT_EQ(mailsim::PosixPath("/already/posix"), "/already/posix");
  std::string out;
  EXPECT_TRUE(mailsim::Utf8ToCp1252("Caf\xC3\xA9 \xE2\x82\xAC\xE2\x80\xA2", &out));
  EXPECT_EQ(out, "Caf\xE9 \x80\x95");
  // Conversion fails both for a character the code page lacks and for a truncated multi-byte
  // sequence.
  EXPECT_FALSE(mailsim::Utf8ToCp1252("\xE4\xB8\xAD", &out)) << "a character 1252 lacks";
  EXPECT_FALSE(mailsim::Utf8ToCp1252("\xC3", &out)) << "a cut sequence";
  // The third argument makes the match ignore case: with it the upper-case pattern matches,
  // without it not. A star may match nothing, so "*" matches the empty string. A pattern needing a
  // "c" after the last star fails on "ab".
  EXPECT_TRUE(mailsim::MatchWildcard("aXbYc.exe", "a*b*.EXE", true));
  EXPECT_FALSE(mailsim::MatchWildcard("aXbYc.exe", "a*b*.EXE", false));
  EXPECT_FALSE(mailsim::MatchWildcard("ab", "a*b*c", true));
  EXPECT_TRUE(mailsim::MatchWildcard("", "*", true));
}

TEST(MailIntegrationTest, ProgramDescribedFromItsVersionBlock) {
  mailsim::ProgramDescription program;
  // The version and identity come from the test program's version block. A missing file makes
  // DescribeProgram fail.
  ASSERT_TRUE(mailsim::DescribeProgram(VERSIONED_PROGRAM_PATH, &program));
  EXPECT_EQ(program.version, 3u << 16 | 1);
  EXPECT_EQ(program.identity, "Thunderbird");
  EXPECT_FALSE(mailsim::DescribeProgram("/no/such/program.exe", &program));
}

class MailIntegrationStart : public ::testing::Test {
 protected:
  // The static counter gives each test its own install folder (install1, install2, ...), so a file
  // left by one test cannot affect the next.
  void SetUp() override {
    static int n = 0;
    root_ = fs::path(gFolders->root()) / ("install" + std::to_string(++n));
    fs::create_directories(root_ / "Adaptateurs");
    fs::copy_file(FAKE_ADAPTER_PATH, root_ / "Adaptateurs" / "NetAdapter.dll");
    // Builds the Windows form of the root, the inverse of what PosixPath does: "Z:" prefixed and
    // slashes turned into backslashes.
    windowsRoot_ = "Z:" + root_.string();
    for (char& c : windowsRoot_)
      if (c == '/') c = '\\';
  }
  void TearDown() override {
    // The fake adapter's IA answer comes from this variable, so it must not outlive the test that
    // set it.
    unsetenv("MAILSIM_FAKE_IA_ANSWER");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Two installations with the second selected (index 1), so the record's install count and
  // selected index can be told apart. The adapters argument lets tests name an empty or a missing
  // adapters folder.
  BlockBytes Block(const char* adapters = "Adaptateurs") {
    BlockBytes b;
    b.Installation(4, "Z:\\other", "", "Autre")
        .Installation(2, windowsRoot_.c_str(), adapters, "Scribane")
        .Adapter("NetAdapter.dll")
        .Host({0, 5u << 16, 0xFFFFFFFF, 0x101, "msimn.exe", ""})
        .Selected(1);
    return b;
  }
  fs::path root_;
  std::string windowsRoot_;
};

TEST_F(MailIntegrationStart, LoadsTheMatchedAdapterAndHandsIaTheRecord) {
  const mailsim::ProgramDescription program{"/bin/msimn.exe", 6u << 16, ""};
  // The fake adapter's IA returns this value, which iaAnswer reports back.
  setenv("MAILSIM_FAKE_IA_ANSWER", "-3", 1);
  mailsim::Integration integration;
  ASSERT_EQ(integration.StartWith(Block().Read(), program, 0x1234), mailsim::kIntegrated);
  EXPECT_EQ(integration.iaAnswer(), -3);
  ASSERT_NE(integration.module(), nullptr);
  EXPECT_EQ(integration.adapterPath(), (root_ / "Adaptateurs" / "NetAdapter.dll").string());
  using SeenFn = const FakeSeen* (*)();
  // The fake adapter exports what it saw in its IA call; reading it through the loaded module's
  // handle proves that this exact library was the one called.
  auto seenFn = reinterpret_cast<SeenFn>(dlsym(integration.module(), "FakeAdapterSeen"));
  ASSERT_NE(seenFn, nullptr);
  const FakeSeen& seen = *seenFn();
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.record.version, kEngineRecordVersion);
  EXPECT_EQ(seen.record.hostVersion, 6u << 16);
  EXPECT_EQ(seen.record.hostWindow, 0x1234u);
  EXPECT_EQ(seen.record.hostKind, 0x101);
  EXPECT_EQ(seen.record.ownerModule, integration.module()) << "the adapter's own handle";
  EXPECT_EQ(seen.record.installCount, 2);
  EXPECT_EQ(seen.record.selectedIndex, 1);
  EXPECT_EQ(seen.record.selectedKind, 2);
  // Every folder handed to the adapter is in Windows form and ends with a backslash.
  EXPECT_EQ(seen.adaptersFolder, windowsRoot_ + "\\Adaptateurs\\");
  EXPECT_EQ(seen.folder, windowsRoot_ + "\\");
  EXPECT_EQ(seen.installationAdapters, windowsRoot_ + "\\Adaptateurs\\");
  EXPECT_EQ(seen.productName, "Scribane");
  EXPECT_EQ(seen.integrator.version, kIntegratorRecordVersion);
  EXPECT_EQ(seen.integrator.integratorWindow, 0u) << "no menu host window in this test";
  integration.Unload();
  EXPECT_EQ(integration.module(), nullptr);
}

TEST_F(MailIntegrationStart, EachFailureHasItsResult) {
  const mailsim::ProgramDescription client{"/bin/msimn.exe", 6u << 16, ""};
  mailsim::Integration integration;
  // No host registration accepts other.exe.
  EXPECT_EQ(integration.StartWith(Block().Read(), {"/bin/other.exe", 6u << 16, ""}, 1),
            mailsim::kNoAdapterMatch);
  // An empty adapters folder, or a selected index (2) past the two installations, counts as no
  // installation.
  EXPECT_EQ(integration.StartWith(Block("").Read(), client, 1), mailsim::kNoInstallation);
  EXPECT_EQ(integration.StartWith(Block().Selected(2).Read(), client, 1), mailsim::kNoInstallation);
  EXPECT_EQ(integration.StartWith(Block("Nowhere").Read(), client, 1), mailsim::kAdapterNotLoaded);
  // A library without IA.
  fs::remove(root_ / "Adaptateurs" / "NetAdapter.dll");
  // The program file is a library without an IA export. Whether the loader refuses it outright or
  // the entry lookup fails, the module must not stay loaded.
  fs::copy_file(VERSIONED_PROGRAM_PATH, root_ / "Adaptateurs" / "NetAdapter.dll");
  const mailsim::IntegrationResult result = integration.StartWith(Block().Read(), client, 1);
  EXPECT_TRUE(result == mailsim::kNoIaEntry || result == mailsim::kAdapterNotLoaded)
      << mailsim::IntegrationResultName(result);
  EXPECT_EQ(integration.module(), nullptr);
}

TEST_F(MailIntegrationStart, ReadsOnlyAPublishedBlockThatIsTheUsersAlone) {
  mailsim::IntegrationBlock block;
  // Before any file is written under the shared-memory name, there is nothing to read.
  EXPECT_FALSE(mailsim::ReadPublishedBlock(&block)) << "nothing published";
  std::string name;
  ASSERT_TRUE(shared_memory_name::FilePath(kIntegDataSharedName, &name));
  ASSERT_TRUE(session_folder::EnsurePrivateFolder(shared_memory_name::Folder()));
  BlockBytes bytes = Block();
  // The file is recreated for each mode so the owner and permissions are fresh. The fchmod sets
  // the mode exactly, whatever the umask removed at open. Only the 0600 file, readable by the user
  // alone, is accepted.
  for (mode_t mode : {mode_t(0644), mode_t(0600)}) {
    unlink(name.c_str());
    const int fd = open(name.c_str(), O_CREAT | O_RDWR | O_EXCL, mode);
    ASSERT_GE(fd, 0);
    fchmod(fd, mode);
    ASSERT_EQ(write(fd, bytes.bytes().data(), bytes.bytes().size()), ssize_t(bytes.bytes().size()));
    close(fd);
    EXPECT_EQ(mailsim::ReadPublishedBlock(&block), mode == 0600) << std::oct << mode;
  }
  EXPECT_EQ(block.installations().size(), 2u);
  mailsim::Integration integration;
  // Start reads the published block itself. With the answer variable unset, the fake IA answers 0.
  EXPECT_EQ(integration.Start({"/bin/msimn.exe", 6u << 16, ""}, 7), mailsim::kIntegrated);
  EXPECT_EQ(integration.iaAnswer(), 0);
  unlink(name.c_str());
  // Once the file is gone, Start reports that no block is published.
  EXPECT_EQ(integration.Start({"/bin/msimn.exe", 6u << 16, ""}, 7), mailsim::kNoPublishedBlock);
}

}  // namespace
