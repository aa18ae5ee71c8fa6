/*
 * Tests the installer's parser, folder chooser and profile reader directly, then whole
 * installations through TB_Install, each in a fresh folder under the system's temp folder. Paths
 * reach the installer in the Windows model built by Win, and install.rdf texts come from Rdf. The
 * Install fixture points XDG_DATA_HOME at a private data folder, ships two extension versions (tb2
 * for 1.5 to 2.0, tb3 for 3.0 to 3.1) and writes a profiles.ini whose default profile is relative.
 * The tests check the pointer's content, its replacement through a .new file, its permissions and
 * owner, and the message boxes shown on failure.
 */
#include "adapters/thunderbird/tb_installer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/sys_file.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/private_folders.h"
#include "standins/testenv/system_faults.h"
#include "standins/winsys/winsys_test.h"

namespace {

namespace fs = std::filesystem;

// The program's own runtime folder: the message boxes' window-system state never lands in the
// user's real one.
const auto* const g_privateFolders = brev_testing::InstallPrivateFolders();

// The Windows-model form of a POSIX path, as the system keeps paths.
std::string Win(const fs::path& p) {
  // Only '/' is mapped and every other byte is kept: /tmp/m.ab12 gives Z:\tmp\m.ab12.
  std::string out = "Z:";
  for (char c : p.string()) out += c == '/' ? '\\' : c;
  return out;
}

// Parent folders are made first, so a fixture can write deep into a fresh tree; any earlier
// content of the file is truncated.
void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be opened yields an empty string, so comparisons against expected content
// fail instead of throwing.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An empty min or max leaves that tag out: Rdf("2.0", "") has only a minVersion line, which models
// a missing maximum.
std::string Rdf(const std::string& min, const std::string& max) {
  std::string text = "<?xml version=\"1.0\"?>\n<RDF><Description>\n";
  if (!min.empty()) text += "  <em:minVersion>" + min + "</em:minVersion>\n";
  if (!max.empty()) text += "  <em:maxVersion>" + max + "</em:maxVersion>\n";
  return text + "</Description></RDF>\n";
}

// V(2, 0) is 0x20000; V(2, 0x9999 + 1) is 0x2999A, just above the V(2, 0x9999) that a "2.*"
// maximum reaches.
constexpr uint32_t V(uint32_t major, uint32_t minor) { return major << 16 | minor; }

class TempFolder : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX inside tmpl's own buffer, so every test gets its own new root,
  // which TearDown removes whole.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "mailinst.XXXXXX").string();
    root_ = mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

// The cases show that only major and minor are read, leading blanks are skipped, a lone star gives
// 0, and each part keeps its low 16 bits: 65537 gives 1 and 65538 gives 2, so V(1, 2).
TEST(ParseRdfVersion, ReadsMajorMinorAndStars) {
  struct Case {
    const char* label;
    const char* text;
    uint32_t expected;
  };
  const Case cases[] = {
      {"plain", "<em:minVersion>2.0</em:minVersion>", V(2, 0)},
      {"third number ignored", "<em:minVersion>3.1.*</em:minVersion>", V(3, 1)},
      {"star after the dot", "<em:minVersion>2.*</em:minVersion>", V(2, kTbAnyMinor)},
      {"star after the minor", "<em:minVersion>2.1*</em:minVersion>", V(2, kTbAnyMinor)},
      {"blanks before", "<em:minVersion> \n\t1.5</em:minVersion>", V(1, 5)},
      {"major only", "<em:minVersion>3</em:minVersion>", V(3, 0)},
      {"lone star", "<em:minVersion>*</em:minVersion>", V(0, 0)},
      {"first occurrence counts", "<em:minVersion>1.5</em:minVersion><em:minVersion>9.9", V(1, 5)},
      {"kept to 16 bits", "<em:minVersion>65537.65538", V(1, 2)},
      {"tag absent", "<em:maxVersion>2.0</em:maxVersion>", 0},
      {"empty text", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TB_ParseRdfVersion(c.text, "<em:minVersion>"), c.expected) << c.label;
  }
  // A null text or a null tag gives 0, the same answer as an absent tag.
  EXPECT_EQ(TB_ParseRdfVersion(nullptr, "<em:minVersion>"), 0u);
  EXPECT_EQ(TB_ParseRdfVersion("<em:minVersion>1.0", nullptr), 0u);
}

using ChooseExtensionFolder = TempFolder;

// The cases show that the range with the higher minimum wins even when its maximum is narrower or
// wider, and with equal minimums folder a, made first, stays chosen. A maximum with major 0 counts
// as no upper bound, and a minimum of "0" reads as 0, the same as no minimum, so the folder is
// never chosen.
TEST_F(ChooseExtensionFolder, NarrowestRangeHoldingTheHostWins) {
  struct Folder {
    const char* name;
    std::string rdf;
  };
  struct Case {
    const char* label;
    std::vector<Folder> folders;
    uint32_t host;
    const char* expected;  // null: none chosen
  };
  const Case cases[] = {
      {"narrower listed second",
       {{"a", Rdf("1.5", "2.*")}, {"b", Rdf("2.0", "2.0")}},
       V(2, 0),
       "b"},
      {"narrower listed first", {{"a", Rdf("2.0", "2.0")}, {"b", Rdf("1.5", "2.*")}}, V(2, 0), "a"},
      {"equal minimums keep the first",
       {{"a", Rdf("2.0", "3.*")}, {"b", Rdf("2.0", "2.*")}},
       V(2, 0),
       "a"},
      {"missing maximum allows any later version", {{"a", Rdf("2.0", "")}}, V(40, 3), "a"},
      {"maximum of major 0 is open", {{"a", Rdf("1.0", "0.5")}}, V(7, 0), "a"},
      {"host outside every range",
       {{"a", Rdf("1.5", "2.*")}, {"b", Rdf("3.0", "3.1.*")}},
       V(2, 0x9999 + 1),
       nullptr},
      {"range from 0 is never chosen", {{"a", Rdf("0", "9.*")}}, V(2, 0), nullptr},
      {"host below the minimum", {{"a", Rdf("3.0", "3.*")}}, V(2, 9), nullptr},
      {"folder without install.rdf skipped", {{"a", ""}, {"b", Rdf("1.0", "5.*")}}, V(2, 0), "b"},
  };
  int round = 0;
  for (const Case& c : cases) {
    // Each case gets its own numbered sub-folder, so no case sees the folders of another.
    const fs::path base = root_ / std::to_string(round++);
    fs::create_directories(base);
    for (const Folder& f : c.folders) {
      fs::create_directories(base / f.name);
      if (!f.rdf.empty()) Write(base / f.name / "install.rdf", f.rdf);
    }
    // A plain file named like an extension folder is no candidate.
    Write(base / "c", Rdf("1.0", "9.*"));
    // The name is compared only when 1 is returned.
    char name[64] = "unchanged";
    const int32_t chosen = TB_ChooseExtensionFolder(Win(base).c_str(), c.host, name, sizeof name);
    if (c.expected == nullptr) {
      EXPECT_EQ(chosen, 0) << c.label;
    } else {
      EXPECT_EQ(chosen, 1) << c.label;
      EXPECT_STREQ(name, c.expected) << c.label;
    }
  }
}

TEST_F(ChooseExtensionFolder, MissingFolderChoosesNothing) {
  char name[64];
  // A folder that does not exist and a null folder both choose nothing.
  EXPECT_EQ(TB_ChooseExtensionFolder(Win(root_ / "none").c_str(), V(2, 0), name, sizeof name), 0);
  EXPECT_EQ(TB_ChooseExtensionFolder(nullptr, V(2, 0), name, sizeof name), 0);
}

using ReadProfilePath = TempFolder;

TEST_F(ReadProfilePath, BuildsTheExtensionsFolder) {
  const fs::path ini = root_ / "Thunderbird" / "profiles.ini";
  Write(ini,
        "[General]\nStartWithLastProfile=1\n\n"
        "[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/abc.default\nDefault=1\n\n"
        "[Profile1]\nName=other\nIsRelative=0\nPath=Z:\\home\\u\\other\\\n\n"
        "[Profile2]\nName=slash\nIsRelative=0\nPath=/home/u/slash/\n\n"
        "[Profile3]\nName=empty\nIsRelative=1\nPath=\n\n"
        "[Profile4]\nName=split\nIsRelative=0\nPath=/home/u/v\\x/p\n\n"
        "[Profile5]\nName=relative\nIsRelative=1\nPath=Profiles\\abc\n");
  const std::string folder = Win(ini.parent_path());
  struct Case {
    const char* section;
    int32_t answer;
    std::string expected;
  };
  const Case cases[] = {
      {"Profile0", 1, folder + "\\Profiles/abc.default\\extensions"},
      {"profile0", 1, folder + "\\Profiles/abc.default\\extensions"},
      {"Profile1", 1, "Z:\\home\\u\\other\\extensions"},
      // A POSIX path keeps each of its names whole: one holding a backslash is refused.
      {"Profile2", 1, "Z:\\home\\u\\slash\\extensions"},
      {"Profile3", 0, ""},
      {"Profile4", -1, ""},
      {"Profile5", 1, folder + "\\Profiles\\abc\\extensions"},
      {"Profile9", 0, ""},
  };
  for (const Case& c : cases) {
    // The buffer is preset and only checked when the answer is 1.
    char buffer[512] = "x";
    EXPECT_EQ(TB_ReadProfilePath(c.section, buffer, sizeof buffer, Win(ini).c_str()), c.answer)
        << c.section;
    if (c.answer == 1) {
      EXPECT_EQ(std::string(buffer), c.expected) << c.section;
    }
  }
  // A result that does not fit is refused whole.
  char small[16];
  EXPECT_EQ(TB_ReadProfilePath("Profile1", small, sizeof small, Win(ini).c_str()), 0);
  char buffer[64];
  // A missing ini file answers 0, like a missing section.
  EXPECT_EQ(
      TB_ReadProfilePath("Profile0", buffer, sizeof buffer, Win(root_ / "missing.ini").c_str()), 0);
}

// The whole installation against a private application-data folder.
class Install : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    // The tests show that the installer reads profiles.ini from the Thunderbird folder under
    // $XDG_DATA_HOME, so no real profile is touched.
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    adapters_ = root_ / "inst" / "Adaptateurs";
    // Only major and minor are read, so tb2 covers V(1, 5) to V(2, 0) and tb3 covers V(3, 0) to
    // V(3, 1); V(4, 0) fits neither.
    Write(adapters_ / "MailAdapter" / "tb2" / "install.rdf", Rdf("1.5", "2.0.*"));
    Write(adapters_ / "MailAdapter" / "tb3" / "install.rdf", Rdf("3.0", "3.1.*"));
    ini_ = root_ / "data" / "Thunderbird" / "profiles.ini";
    profile_ = ini_.parent_path() / "Profiles" / "abc.default";
    WriteIni(
        "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\n"
        "Path=Profiles/abc.default\nDefault=1\n");
    winsys::test::SetMessageBoxAnswerer({});
  }
  void WriteIni(const std::string& text) { Write(ini_, text); }
  // The adapters folder gets a final backslash by default; the run with false shows the installer
  // also accepts a folder without it.
  int16_t Run(uint32_t host, bool finalBackslash = true) {
    std::string folder = Win(adapters_);
    if (finalBackslash) folder += '\\';
    return TB_Install(folder.c_str(), "MailAdapter", host, nullptr);
  }
  std::string Expected(const char* version) const {
    std::string text;
    for (char c : Win(adapters_ / "MailAdapter") + "\\") {
      text += c;
      if (c == '\\') text += '\\';
    }
    return text + version;
  }
  fs::path Pointer() const { return profile_ / "extensions" / kTbExtensionId; }

  fs::path adapters_, ini_, profile_;
};

TEST_F(Install, WritesThePointerOnceAndRewritesItForAnotherVersion) {
  // The profile folders do not exist yet, so this first run also shows the installer creates the
  // extensions folder.
  ASSERT_EQ(Run(V(3, 1)), kTbInstalled);
  EXPECT_EQ(Read(Pointer()), Expected("tb3"));
  const auto written = fs::last_write_time(Pointer());

  // Same choice: the file is left as it is.
  fs::last_write_time(Pointer(), written - std::chrono::hours(1));
  ASSERT_EQ(Run(V(3, 1)), kTbInstalled);
  EXPECT_EQ(fs::last_write_time(Pointer()), written - std::chrono::hours(1));

  // Another version: rewritten and cut after the new, shorter content.
  Write(Pointer(), Expected("tb3") + "-with-a-longer-tail");
  ASSERT_EQ(Run(V(2, 0), /*finalBackslash=*/false), kTbInstalled);
  EXPECT_EQ(Read(Pointer()), Expected("tb2"));
  EXPECT_TRUE(winsys::test::ShownMessageBoxes().empty());
}

// A pointer to another version is written beside the old one and renamed over it once on
// disk: a failure leaves the old pointer (and nothing beside it), a crash at any step the old
// pointer or the new one, never a cut file.
TEST_F(Install, ThePointerIsReplacedInOneStep) {
  const fs::path temp = Pointer().string() + ".new";
  const std::string folder = Pointer().parent_path().string();
  ASSERT_EQ(Run(V(3, 1)), kTbInstalled);
  system_faults::StartLog();
  ASSERT_EQ(Run(V(2, 0)), kTbInstalled);
  // Exactly these three calls in this order: the new file reaches disk before it takes the
  // pointer's name, and the folder is synced after the rename so the rename itself lasts.
  EXPECT_EQ(system_faults::Log(),
            (std::vector<std::string>{"fsync " + temp.string(),
                                      "rename " + temp.string() + " " + Pointer().string(),
                                      "fsync " + folder}));
  system_faults::StopLog();
  EXPECT_EQ(Read(Pointer()), Expected("tb2"));

  struct Fault {
    const char* name;
    const char* call;
    std::string watched;
    int error;
  } faults[] = {
      {"the rename fails", "rename", Pointer().string(), EIO},
      {"the disk is full", "fsync", temp.string(), ENOSPC},
  };
  // Each fault must strike, make the run answer kTbFailed, leave the tb2 pointer and remove the
  // .new file.
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    system_faults::Arm(f.call, f.watched, f.error);
    EXPECT_EQ(Run(V(3, 1)), kTbFailed);
    EXPECT_TRUE(system_faults::AllStruck());
    system_faults::Disarm();
    EXPECT_EQ(Read(Pointer()), Expected("tb2"));
    EXPECT_FALSE(fs::exists(temp));
  }

  struct Kill {
    const char* name;
    const char* call;
    std::string watched;
    int skip;
    const char* expected;
  } kills[] = {
      {"before the new pointer goes to disk", "fsync", temp.string(), 0, "tb2"},
      {"before the rename", "rename", Pointer().string(), 0, "tb2"},
      {"before the folder goes to disk", "fsync", folder, 1, "tb3"},
  };
  // Each round first resets the pointer to tb2. A kill before the new file reaches disk or before
  // the rename leaves tb2; a kill at the folder's sync comes after the rename, so tb3 is already
  // in place.
  for (const Kill& k : kills) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(Run(V(2, 0)), kTbInstalled);
    ASSERT_EQ(system_faults::CrashDuring(k.call, k.watched, k.skip, [&] { Run(V(3, 1)); }),
              system_faults::kKilledAtTheFault);
    EXPECT_EQ(Read(Pointer()), Expected(k.expected));
  }
}

// The rewritten pointer keeps the permissions and owner the user gave it; a leftover new file
// of a stopped save, whatever its permissions, is not reused.
TEST_F(Install, TheRewrittenPointerKeepsItsPermissionsAndOwner) {
  const fs::path temp = Pointer().string() + ".new";
  auto modeOf = [](const fs::path& path) {
    struct stat st;
    // A file that cannot be stat'ed gives mode_t(-1), which can never match 0600.
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
  };
  ASSERT_EQ(Run(V(3, 1)), kTbInstalled);
  // The user's 0600 must survive a rewrite, which goes through a new file that would otherwise get
  // its own mode.
  ASSERT_EQ(chmod(Pointer().c_str(), 0600), 0);
  ASSERT_EQ(Run(V(2, 0)), kTbInstalled);
  EXPECT_EQ(Read(Pointer()), Expected("tb2"));
  EXPECT_EQ(modeOf(Pointer()), 0600u);

  // A stale .new of mode 0666 is planted: the result still has 0600 and no .new remains, so the
  // stale file was not reused.
  Write(temp, "stale");
  ASSERT_EQ(chmod(temp.c_str(), 0666), 0);
  ASSERT_EQ(Run(V(3, 1)), kTbInstalled);
  EXPECT_EQ(Read(Pointer()), Expected("tb3"));
  EXPECT_EQ(modeOf(Pointer()), 0600u);
  EXPECT_FALSE(fs::exists(temp));

  if (geteuid() != 0) GTEST_SKIP() << "giving the pointer to another user needs root";
  // Owner and group are changed to ids other than the test's; the rewrite must keep them and the
  // 0600 mode.
  ASSERT_EQ(chown(Pointer().c_str(), 4321, 5432), 0);
  ASSERT_EQ(Run(V(2, 0)), kTbInstalled);
  struct stat st;
  ASSERT_EQ(stat(Pointer().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 5432u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A user rewrites a pointer that it may write through its group while the owner's permissions
// would not let the owner write: the new pointer is written through the file its creation
// opened, never opened again by name, and keeps the pointer's permissions.
TEST_F(Install, AUserRewritesAPointerWhoseOwnerMayNotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  ASSERT_EQ(Run(V(3, 1)), kTbInstalled);
  const brev_testing::PassageTo passage(root_);
  // Every folder is made traversable and the extensions folder writable by all, so the other user
  // can create its new file beside the pointer.
  chmod(root_.c_str(), 0755);
  for (const auto& entry : fs::recursive_directory_iterator(root_))
    if (entry.is_directory()) chmod(entry.path().c_str(), 0755);
  ASSERT_EQ(chmod(Pointer().parent_path().c_str(), 0777), 0);
  // Both modes give the owner, root, read only and the group write, so the other user can write
  // only through the pointer's group.
  for (mode_t mode : {0464, 0460}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    ASSERT_EQ(chown(Pointer().c_str(), 0, brev_testing::kOtherGroup), 0);
    ASSERT_EQ(chmod(Pointer().c_str(), mode), 0);
    // Each round asks for the version the pointer does not hold, forcing a rewrite.
    const uint32_t other = Read(Pointer()) == Expected("tb3") ? V(2, 0) : V(3, 1);
    EXPECT_EQ(brev_testing::AsOtherUser([&] { return Run(other) == kTbInstalled; }),
              brev_testing::kStepTrue);
    EXPECT_EQ(Read(Pointer()), Expected(other == V(2, 0) ? "tb2" : "tb3"));
    struct stat st;
    ASSERT_EQ(stat(Pointer().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(st.st_gid, brev_testing::kOtherGroup);
  }
}

// An installer that waited for the pointer while another replaced it compares and writes the
// new file, not the one it first opened.
TEST_F(Install, AnInstallerThatWaitedTakesThePointerInPlace) {
  // Worked: the held file holds tb2, the same choice the waiting run makes, so comparing against
  // it would find nothing to do; the file renamed into place holds tb3, so finding tb2 at the end
  // proves the new file was compared and rewritten.
  ASSERT_EQ(Run(V(2, 0)), kTbInstalled);
  SysPath* path = PATH_FromUtf8(Win(Pointer()).c_str());
  SysFile* held = nullptr;
  ASSERT_EQ(FILE_Open(&held, path, kSysFileRead | kSysFileWrite), 0);
  ASSERT_EQ(FILE_Lock(held), 0);
  int16_t answer = -99;
  std::thread waiting([&] { answer = Run(V(2, 0)); });
  // The pause gives the thread time to reach the held lock before the pointer is replaced.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Another installer's pointer, for the other version, takes the place.
  Write(Pointer().string() + ".other", Expected("tb3"));
  fs::rename(Pointer().string() + ".other", Pointer());
  FILE_Unlock(held);
  FILE_Close(held);
  waiting.join();
  PATH_Free(path);
  EXPECT_EQ(answer, kTbInstalled);
  EXPECT_EQ(Read(Pointer()), Expected("tb2"));
}

TEST_F(Install, PicksTheDefaultProfile) {
  struct Case {
    const char* label;
    std::string ini;
    const char* profile;  // null: no profile found
  };
  // The cases show that the first section with Default=1 and a Path wins in file order, whatever
  // the case of its name; without one, Profile0 is taken, then Profile, and with none the run
  // fails.
  const Case cases[] = {
      {"first default in file order",
       "[Profile1]\nIsRelative=1\nPath=P/one\nDefault=0\n"
       "[profile7]\nIsRelative=1\nPath=P/seven\nDefault=1\n"
       "[Profile0]\nIsRelative=1\nPath=P/zero\n"
       "[Profile2]\nIsRelative=1\nPath=P/two\nDefault=1\n",
       "P/seven"},
      {"default without a path skipped",
       "[Profile1]\nIsRelative=1\nDefault=1\n[Profile2]\nIsRelative=1\nPath=P/two\nDefault=1\n",
       "P/two"},
      {"no default: Profile0",
       "[Profile3]\nIsRelative=1\nPath=P/three\n[Profile0]\n"
       "IsRelative=1\nPath=P/zero\n",
       "P/zero"},
      {"no default, no Profile0: Profile", "[Profile]\nIsRelative=1\nPath=P/bare/\n", "P/bare"},
      {"no profile at all", "[General]\nStartWithLastProfile=1\n", nullptr},
  };
  int round = 0;
  for (const Case& c : cases) {
    // The whole Thunderbird folder is removed, so each case starts with no profile folders and the
    // installer must create them.
    fs::remove_all(ini_.parent_path());
    WriteIni(c.ini);
    const int16_t answer = Run(V(2, 0));
    if (c.profile == nullptr) {
      EXPECT_EQ(answer, kTbFailed) << c.label;
      continue;
    }
    EXPECT_EQ(answer, kTbInstalled) << c.label;
    EXPECT_EQ(Read(ini_.parent_path() / c.profile / "extensions" / kTbExtensionId), Expected("tb2"))
        << c.label << " " << round;
    ++round;
  }
}

// The default profile given by a POSIX path through the user's folder "v\x", and another user's
// folder at the split path v/x: the Windows-style path would write the pointer there. The profile
// is refused as a folder that cannot be reached, and no other profile is taken in its place.
TEST_F(Install, AProfileWhosePosixNameHoldsABackslashIsRefused) {
  // The user's folder is named "v\x" with a real backslash; the split path v/x/profile is a decoy
  // that another user owns when the test runs as root.
  const fs::path own = root_ / "v\\x" / "profile", split = root_ / "v" / "x" / "profile";
  fs::create_directories(own);
  fs::create_directories(split);
  for (const fs::path& decoy : {root_ / "v", root_ / "v" / "x", split}) {
    if (geteuid() == 0) {
      ASSERT_EQ(chown(decoy.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
    }
    ASSERT_EQ(chmod(decoy.c_str(), 0777), 0);
  }
  WriteIni("[Profile1]\nIsRelative=0\nPath=" + own.string() +
           "\nDefault=1\n[Profile0]\nIsRelative=1\nPath=Profiles/abc.default\n");
  // The default profile's path is refused, and Profile0 is not used instead: the run fails with
  // one message box and writes no pointer anywhere.
  EXPECT_EQ(Run(V(2, 0)), kTbFailed);
  EXPECT_TRUE(fs::is_empty(split));
  EXPECT_TRUE(fs::is_empty(own));
  EXPECT_FALSE(fs::exists(Pointer()));
  const auto shown = winsys::test::ShownMessageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text,
            "Impossible d'acc\xe9"
            "der au dossier \xab extensions \xbb de Thunderbird.\n"
            "Le Dazor Scribane ne pourra pas fonctionner.");
  // Named by a path whose names are whole, the same folder serves.
  const fs::path renamed = root_ / "vx";
  // The same folder under the name vx, with no backslash, is reachable and gets the pointer.
  fs::rename(root_ / "v\\x", renamed);
  WriteIni("[Profile1]\nIsRelative=0\nPath=" + (renamed / "profile").string() + "\nDefault=1\n");
  EXPECT_EQ(Run(V(2, 0)), kTbInstalled);
  EXPECT_EQ(Read(renamed / "profile" / "extensions" / kTbExtensionId), Expected("tb2"));
}

TEST_F(Install, FailsSilentlyWithoutItsInputs) {
  // None of these failures shows a message box or creates the profile folder, as the last two
  // checks confirm.
  EXPECT_EQ(Run(0), kTbFailed);        // unreadable host version
  EXPECT_EQ(Run(V(4, 0)), kTbFailed);  // no extension version fits
  fs::remove(ini_);
  EXPECT_EQ(Run(V(2, 0)), kTbFailed);  // no profiles.ini
  EXPECT_EQ(TB_Install(nullptr, "MailAdapter", V(2, 0), nullptr), kTbFailed);
  EXPECT_EQ(TB_Install("", "MailAdapter", V(2, 0), nullptr), kTbFailed);
  EXPECT_TRUE(winsys::test::ShownMessageBoxes().empty());
  EXPECT_FALSE(fs::exists(profile_));
}

TEST_F(Install, TellsTheUserWhenTheProfileCannotBeWritten) {
  // The extensions folder's place is taken by a file.
  Write(profile_ / "extensions", "not a folder");
  EXPECT_EQ(Run(V(2, 0)), kTbFailed);
  // The pointer file's place is taken by a folder.
  fs::remove(profile_ / "extensions");
  fs::create_directories(Pointer());
  EXPECT_EQ(Run(V(2, 0)), kTbFailed);

  const auto shown = winsys::test::ShownMessageBoxes();
  // Boxes collect over the whole test, so two boxes mean one for each failed run.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].caption, "Erreur du Dazor Scribane");
  EXPECT_EQ(shown[0].text,
            "Impossible d'acc\xe9"
            "der au dossier \xab extensions \xbb de Thunderbird.\n"
            "Le Dazor Scribane ne pourra pas fonctionner.");
  EXPECT_EQ(shown[1].caption, "Erreur du Dazor Scribane");
  EXPECT_EQ(shown[1].text, std::string("Impossible d'ouvrir le fichier '") + kTbExtensionId +
                               "'\nsitu\xe9 dans le dossier \xab extensions \xbb de "
                               "Thunderbird\nLe Dazor Scribane ne pourra donc pas fonctionner.");
}

}  // namespace
