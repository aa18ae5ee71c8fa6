// Elevated copies in both modes over the shell stand-in, the consent box, the token checks,
// the alert dialog and the menu server's "copyWithElevation".
#include "menuhost/elevation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "menuhost/engine_control.h"
#include "menuhost/integration_data.h"
#include "menuhost/menu_server.h"
#include "menuhost/menuhost_test_support.h"
#include "platform/ipc/bser_message.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "standins/kernel/os_version.h"
#include "standins/shellops/shellops.h"
#include "standins/testenv/private_folders.h"
#include "standins/testenv/without_override.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_shell.h"
#include "standins/winsys/winsys_test.h"

namespace fs = std::filesystem;

namespace {

using menuhost_testing::WindowsOf;

// Installed once for the whole test program. SetUp makes each test's root a folder under it named
// after the test, so tests never share files.
auto* g_env = brev_testing::InstallPrivateFolders();

struct PathFree {
  void operator()(SysPath* p) const { PATH_Free(p); }
};
using Path = std::unique_ptr<SysPath, PathFree>;
// The returned holder frees the path with PATH_Free. When used as a temporary inside a call, it
// lives until the full expression ends, so passing `.get()` straight on is fine.
Path P(const fs::path& native) { return Path(PATH_FromNative(native.c_str())); }

void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
std::string Read(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each name is followed by its own terminator: {"a", "b"} gives "a\0b\0", 4 bytes. An empty name
// adds a lone '\0', and no names give an empty block.
std::string List(const std::vector<std::string>& names) {
  std::string block;
  for (const auto& n : names) block += n + '\0';
  return block;
}

// An engine started from an installation of the given kind, so the consent box has its
// product name; the user's answers reset for each test.
class Elevation : public ::testing::Test {
 protected:
  // Builds a fresh tree for the test and points the engine's script and log variables into it. It
  // then resets recorded operations, shown boxes and the OS version, and sets the prompt to grant
  // and the box to its default answerer, so no test depends on another.
  void SetUp() override {
    root_ =
        fs::path(g_env->root()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(root_ / "Brevoran/Adaptateurs");
    fs::create_directories(root_ / "src");
    fs::create_directories(root_ / "dst");
    setenv("BREVORAN_ENGINE_SCRIPT", (root_ / "script.txt").c_str(), 1);
    setenv("BREVORAN_ENGINE_LOG", (root_ / "calls.log").c_str(), 1);
    shellops::test::ClearRecords();
    shellops::test::SetPromptAnswer(shellops::test::PromptAnswer::kGrant);
    winsys::test::ClearRecords();
    winsys::test::SetMessageBoxAnswerer(nullptr);
    kernel::test::ResetOsVersion();
  }
  // The engine is stopped before its integration block is freed. The answers and the OS version
  // are reset again, so a test that set them and failed does not leak them into the next one.
  void TearDown() override {
    MENU_ShutdownEngine();
    INTEG_FreeData(block_);
    block_ = nullptr;
    shellops::test::SetPromptAnswer(shellops::test::PromptAnswer::kGrant);
    winsys::test::SetMessageBoxAnswerer(nullptr);
    kernel::test::ResetOsVersion();
  }
  // Copies the engine into the installation folder and stores one installation of the given kind,
  // which gives the consent box its product name. Then it starts the engine and checks that this
  // kind was selected. A failed ASSERT here only leaves the helper, not the test.
  void StartEngine(int32_t kind) {
    fs::copy_file(ENGINE_PATH, root_ / "Brevoran/BrevMoteur.dll",
                  fs::copy_options::overwrite_existing);
    block_ = INTEG_NewData();
    InstallationEntry e{};
    e.kind = kind;
    e.version = 0x90001;
    std::strcpy(e.folder, WindowsOf(root_ / "Brevoran").c_str());
    std::strcpy(e.engineFile, "BrevMoteur.dll");
    std::strcpy(e.adaptersFolder, "Adaptateurs");
    INTEG_StoreInstallations(block_, &e, 1, 0);
    ASSERT_EQ(MENU_StartEngine(block_), kEngineStarted);
    ASSERT_EQ(ENG_SelectedKind(), kind);
  }
  // The count is the number of names, and the block size includes every terminator: {"Old.dll"} is
  // passed as count 1 and 8 bytes.
  int32_t ListMode(const fs::path& source, const fs::path& destination,
                   const std::vector<std::string>& names) {
    const std::string block = List(names);
    return ELEV_CopyFileAndDelete(P(source).get(), P(destination).get(),
                                  static_cast<int32_t>(names.size()), block.data(),
                                  static_cast<int32_t>(block.size()));
  }
  std::string S(const fs::path& p) { return p.string(); }

  fs::path root_;
  IntegrationData* block_ = nullptr;
};

// The companion keeps the name up to its first dot. "Mail.Adapter.dll" keeps "Mail" and gives
// "Mail.rsm", a name with no dot keeps all of it, and ".hidden" keeps nothing and gives ".rsm".
TEST(ElevationNames, CompanionNames) {
  const struct {
    const char* file;
    const char* companion;
  } cases[] = {
      {"StdAdapter.dll", "StdAdapter.rsm"},
      {"Mail.Adapter.dll", "Mail.rsm"},
      {"NoDot", "NoDot.rsm"},
      {".hidden", ".rsm"},
  };
  for (const auto& c : cases) EXPECT_EQ(ELEV_CompanionName(c.file), c.companion) << c.file;
}

// The terminated block is "a.dll\0\0c.dll\0", 13 bytes, with an empty second name. A count larger
// than the names present must still stop at the block's end, and so must a last name without its
// terminator.
TEST(ElevationNames, NameAtStaysInsideTheBlock) {
  const std::string terminated = List({"a.dll", "", "c.dll"});
  // The length argument keeps the embedded terminator, which a plain literal would end at; the
  // block is "a.dll", '\0', "b.d".
  const std::string unterminated = std::string("a.dll\0b.d", 9);
  const struct {
    const char* label;
    const std::string* block;
    int32_t count, index;
    bool found;
    const char* name;
  } cases[] = {
      {"first", &terminated, 3, 0, true, "a.dll"},
      {"empty name", &terminated, 3, 1, true, ""},
      {"last", &terminated, 3, 2, true, "c.dll"},
      {"at the count", &terminated, 3, 3, false, ""},
      {"count past the names", &terminated, 9, 3, false, ""},
      {"negative index", &terminated, 3, -1, false, ""},
      {"last without terminator", &unterminated, 2, 1, true, "b.d"},
      {"past an unterminated end", &unterminated, 5, 2, false, ""},
  };
  for (const auto& c : cases) {
    // An exact-size copy, so reading past the block shows under the sanitizers.
    std::vector<char> block(c.block->begin(), c.block->end());
    // A sentinel value; the name is compared only when a name was found.
    std::string name = "unchanged";
    EXPECT_EQ(
        ELEV_NameAt(block.data(), static_cast<int32_t>(block.size()), c.count, c.index, &name),
        c.found)
        << c.label;
    if (c.found) {
      EXPECT_EQ(name, c.name) << c.label;
    }
  }
}

// Both separators, a drive prefix and a stream suffix (any ':'), the empty name, "." and ".." are
// all rejected.
TEST(ElevationNames, OnlyPlainNamesArePlain) {
  for (const char* good : {"a.dll", "A B.rsm", "x"}) EXPECT_TRUE(ELEV_IsPlainName(good)) << good;
  for (const char* bad :
       {"", ".", "..", "..\\x.dll", "sub\\x.dll", "sub/x.dll", "C:x.dll", "x.dll:stream"})
    EXPECT_FALSE(ELEV_IsPlainName(bad)) << bad;
}

// The module and its companion are copied before the listed name and its companion are deleted,
// all in one operation behind a single prompt. Keep.dll, which was not listed, stays.
TEST_F(Elevation, ListModeQueuesCopiesThenDeletionsInOrder) {
  StartEngine(0);
  Write(root_ / "src/Std.dll", "new module");
  Write(root_ / "src/Std.rsm", "new resources");
  Write(root_ / "dst/Old.dll", "old");
  Write(root_ / "dst/Old.rsm", "old resources");
  Write(root_ / "dst/Keep.dll", "kept");
  ASSERT_EQ(ListMode(root_ / "src/Std.dll", root_ / "dst", {"Old.dll"}), kElevDone);
  const std::string src = S(root_ / "src"), dst = S(root_ / "dst");
  EXPECT_EQ(shellops::test::QueuedOperations(),
            (std::vector<std::string>{
                "copy " + src + "/Std.dll -> " + dst + " as Std.dll",
                "copy " + src + "/Std.rsm -> " + dst + " as Std.rsm",
                "delete " + dst + "/Old.dll",
                "delete " + dst + "/Old.rsm",
            }));
  EXPECT_EQ(Read(root_ / "dst/Std.dll"), "new module");
  EXPECT_EQ(Read(root_ / "dst/Std.rsm"), "new resources");
  EXPECT_FALSE(fs::exists(root_ / "dst/Old.dll"));
  EXPECT_FALSE(fs::exists(root_ / "dst/Old.rsm"));
  EXPECT_TRUE(fs::exists(root_ / "dst/Keep.dll"));
  ASSERT_EQ(shellops::test::PromptsShown().size(), 1u);
  EXPECT_TRUE(shellops::test::PromptsShown()[0].granted);
  EXPECT_NE(shellops::test::PromptsShown()[0].owner, 0u) << "a window of ours owns the prompt";
}

// The missing "a" and "a/b" are created level by level from the top before the copy. With no
// Std.rsm in src, the performed operations hold no companion copy.
TEST_F(Elevation, ListModeCreatesAMissingDestinationFromTheTop) {
  StartEngine(2);
  Write(root_ / "src/Std.dll", "m");
  ASSERT_EQ(ListMode(root_ / "src/Std.dll", root_ / "dst/a/b", {}), kElevDone);
  const std::string dst = S(root_ / "dst");
  EXPECT_EQ(shellops::test::PerformedOperations(),
            (std::vector<std::string>{
                "new " + dst + " a 0x90",
                "new " + dst + "/a b 0x90",
                "copy " + S(root_ / "src/Std.dll") + " -> " + dst + "/a/b as Std.dll",
            }));
  EXPECT_EQ(Read(root_ / "dst/a/b/Std.dll"), "m");
}

// Each case runs in the same fixture, so the records are cleared and the answers set anew per
// iteration. In every case nothing may be performed.
TEST_F(Elevation, ListModeOutcomes) {
  StartEngine(0);
  Write(root_ / "src/Std.dll", "m");
  Write(root_ / "dst/Old.dll", "old");
  using shellops::test::PromptAnswer;
  const struct {
    const char* label;
    std::vector<std::string> names;
    int box;  // the user's answer to the consent box
    PromptAnswer prompt;
    int osMajor;
    int32_t result;
    bool boxShown;
  } cases[] = {
      {"declined box", {"Old.dll"}, winsys::IDCANCEL, PromptAnswer::kGrant, 6, kElevDeclined, true},
      {"cancelled prompt",
       {"Old.dll"},
       winsys::IDOK,
       PromptAnswer::kCancel,
       6,
       kElevDeclined,
       true},
      {"unreachable",
       {"Old.dll"},
       winsys::IDOK,
       PromptAnswer::kUnreachable,
       6,
       kElevUnreachable,
       true},
      {"failed prompt", {"Old.dll"}, winsys::IDOK, PromptAnswer::kFailure, 6, kElevFailed, true},
      {"listed name missing",
       {"None.dll"},
       winsys::IDOK,
       PromptAnswer::kGrant,
       6,
       kElevFailed,
       true},
      {"version 5", {"Old.dll"}, winsys::IDOK, PromptAnswer::kGrant, 5, kElevFailed, false},
      {"name leaving the folder",
       {"..\\src\\Std.dll"},
       winsys::IDOK,
       PromptAnswer::kGrant,
       6,
       kElevBadRequest,
       false},
      {"name with a folder",
       {"Old.dll", "sub\\x.dll"},
       winsys::IDOK,
       PromptAnswer::kGrant,
       6,
       kElevBadRequest,
       false},
      {"drive-relative name",
       {"C:x.dll"},
       winsys::IDOK,
       PromptAnswer::kGrant,
       6,
       kElevBadRequest,
       false},
      {"empty name", {""}, winsys::IDOK, PromptAnswer::kGrant, 6, kElevBadRequest, false},
      {"the folder itself", {"."}, winsys::IDOK, PromptAnswer::kGrant, 6, kElevBadRequest, false},
  };
  for (const auto& c : cases) {
    winsys::test::ClearRecords();
    shellops::test::ClearRecords();
    // Copied into a local so that the lambda captures a plain int by value.
    const int box = c.box;
    winsys::test::SetMessageBoxAnswerer(
        [box](const winsys::test::MessageBoxShown&) { return box; });
    shellops::test::SetPromptAnswer(c.prompt);
    // Only the non-default version is set, and it is reset right after the call, so the later
    // cases see version 6.
    if (c.osMajor != 6) kernel::test::SetOsVersion(static_cast<uint32_t>(c.osMajor), 1, 2600);
    EXPECT_EQ(ListMode(root_ / "src/Std.dll", root_ / "dst", c.names), c.result) << c.label;
    kernel::test::ResetOsVersion();
    // Names that are not plain, and a system older than version 6, fail before the consent box is
    // shown. Every other outcome comes after it.
    EXPECT_EQ(winsys::test::ShownMessageBoxes().size(), c.boxShown ? 1u : 0u) << c.label;
    // Nothing was done: the module is not there, the old one stays.
    EXPECT_FALSE(fs::exists(root_ / "dst/Std.dll")) << c.label;
    EXPECT_TRUE(fs::exists(root_ / "dst/Old.dll")) << c.label;
    EXPECT_TRUE(shellops::test::PerformedOperations().empty()) << c.label;
  }
}

// The folder is made read-and-execute only for its owner. Elevation grants nothing the user lacks,
// so both modes report kElevFailed and no file appears.
TEST_F(Elevation, AProtectedFolderFailsHonestly) {
  StartEngine(0);
  Write(root_ / "src/Std.dll", "m");
  // Root writes everywhere: the test's thread gives up that power, as a normal user has none.
  const brev_testing::WithoutOverride asAUser;
  fs::create_directories(root_ / "locked");
  // Mode 0500: the owner may list and enter the folder but not create entries in it.
  chmod((root_ / "locked").c_str(), 0500);
  EXPECT_EQ(ListMode(root_ / "src/Std.dll", root_ / "locked", {}), kElevFailed);
  EXPECT_EQ(ELEV_CopyIntoFolder(P(root_ / "src/Std.dll").get(), P(root_ / "locked").get()),
            kElevFailed);
  EXPECT_FALSE(fs::exists(root_ / "locked/Std.dll"));
  chmod((root_ / "locked").c_str(), 0700);
}

// An existing dst/Pack is deleted before src/Pack is copied in, so a file only in the old folder
// (stale.txt) disappears while the new tree arrives whole.
TEST_F(Elevation, FolderModeReplacesItsNamesake) {
  StartEngine(1);
  fs::create_directories(root_ / "src/Pack/sub");
  Write(root_ / "src/Pack/sub/new.txt", "new");
  fs::create_directories(root_ / "dst/Pack");
  Write(root_ / "dst/Pack/stale.txt", "stale");
  ASSERT_EQ(ELEV_CopyIntoFolder(P(root_ / "src/Pack").get(), P(root_ / "dst").get()), kElevDone);
  EXPECT_EQ(Read(root_ / "dst/Pack/sub/new.txt"), "new");
  EXPECT_FALSE(fs::exists(root_ / "dst/Pack/stale.txt"));
  EXPECT_EQ(shellops::test::QueuedOperations(),
            (std::vector<std::string>{
                "delete " + S(root_ / "dst/Pack"),
                "copy " + S(root_ / "src/Pack") + " -> " + S(root_ / "dst") + " as Pack"}));
  // A missing destination is not made in this mode.
  Write(root_ / "src/one.txt", "1");
  // Unlike the list mode, the folder mode fails on a missing destination and leaves it uncreated.
  EXPECT_EQ(ELEV_CopyIntoFolder(P(root_ / "src/one.txt").get(), P(root_ / "none").get()),
            kElevFailed);
  EXPECT_FALSE(fs::exists(root_ / "none"));
  // Only the next box is answered IDCANCEL, so only this copy is declined.
  winsys::test::QueueMessageBoxAnswer(winsys::IDCANCEL);
  EXPECT_EQ(ELEV_CopyIntoFolder(P(root_ / "src/one.txt").get(), P(root_ / "dst").get()),
            kElevDeclined);
  EXPECT_FALSE(fs::exists(root_ / "dst/one.txt"));
}

// Kind 3 has no product name, so the list mode reports kElevDeclined without showing any box, and
// ELEV_AskConsent answers false as well.
TEST_F(Elevation, AKindWithoutProductNameDeclinesWithoutABox) {
  StartEngine(3);
  Write(root_ / "src/Std.dll", "m");
  EXPECT_EQ(ListMode(root_ / "src/Std.dll", root_ / "dst", {}), kElevDeclined);
  EXPECT_TRUE(winsys::test::ShownMessageBoxes().empty());
  EXPECT_FALSE(ELEV_AskConsent(P(root_ / "dst").get())) << "after the engine stopped too";
}

// The shield is put on OK by a timer after the box appears. The answerer keeps the box open by
// returning 0 until the shield shows, and gives up after five seconds with IDOK, so a missing
// shield fails the check instead of hanging.
TEST_F(Elevation, TheConsentBoxNamesTheProductAndShieldsItsOkButton) {
  bool shielded = false;
  auto start = std::chrono::steady_clock::now();
  winsys::test::SetMessageBoxAnswerer([&](const winsys::test::MessageBoxShown& box) {
    shielded = winsys::test::ButtonShield(winsys::GetDlgItem(box.box, winsys::IDOK));
    if (shielded || std::chrono::steady_clock::now() - start > std::chrono::seconds(5))
      return winsys::IDOK;
    return 0;  // the 10 ms timer has not run yet
  });
  // The destination is given as a UTF-8 native path. The box text shows it as a Windows-1252 path
  // under the Z: drive, with its accented letters as single bytes.
  EXPECT_TRUE(ELEV_AskConsentForKind(2, P("/opt/Prot\xC3\xA9g\xC3\xA9").get()));
  ASSERT_EQ(winsys::test::ShownMessageBoxes().size(), 1u);
  const auto box = winsys::test::ShownMessageBoxes()[0];
  EXPECT_TRUE(shielded);
  EXPECT_EQ(box.caption, "Alerte de Brevoran Menu");
  EXPECT_EQ(
      box.text,
      "L'adaptateur pour Le Dazor Scribane doit \xEAtre copi\xE9 dans le dossier suivant pour "
      "pouvoir fonctionner :\n\nZ:\\opt\\Prot\xE9g\xE9\n\nCe dossier \xE9tant prot\xE9g\xE9 en "
      "\xE9"
      "criture, une authentification en tant qu'administrateur va vous \xEAtre "
      "demand\xE9"
      "e.\nVous devez l'accepter, sinon Le Dazor Scribane ne sera pas "
      "int\xE9gr\xE9.");
  // The box is task-modal with a warning icon and OK and Cancel buttons.
  EXPECT_EQ(box.type, winsys::MB_TASKMODAL | winsys::MB_ICONWARNING | winsys::MB_OKCANCEL);
  // The hidden owner window made for the shield is destroyed once the box closes.
  EXPECT_FALSE(winsys::FindWindow(kShieldOwnerClass, nullptr)) << "the owner window is gone";
  winsys::test::SetMessageBoxAnswerer(nullptr);
  winsys::test::QueueMessageBoxAnswer(winsys::IDCANCEL);
  // The queued IDCANCEL declines this box, so consent for kind 0 answers false.
  EXPECT_FALSE(ELEV_AskConsentForKind(0, P("/opt").get()));
}

// Below version 6, creating the elevated object fails with kNotImplemented and so does the
// folder-mode operation. The shield box still answers, but with no owner window.
TEST_F(Elevation, BeforeVersionSixThereIsNoShieldNorElevation) {
  ASSERT_TRUE(kernel::test::SetOsVersion(5, 1, 2600));
  EXPECT_FALSE(ELEV_IsVistaOrLater());
  // Preset to a non-null value so that clearing it to null on failure can be seen.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(
      ELEV_CreateElevated(0, shellops::kClsidFileOperation, shellops::kIidFileOperation, &out),
      objects::kNotImplemented);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(ELEV_FileOperationCopyInto("Z:\\tmp", "Z:\\tmp\\x"), objects::kNotImplemented);
  EXPECT_EQ(ELEV_ShieldMessageBox(0, "t", "c", winsys::MB_OK, winsys::IDOK), winsys::IDOK);
  EXPECT_TRUE(winsys::test::ShownMessageBoxes().at(0).owner == 0);
  kernel::test::ResetOsVersion();
  EXPECT_TRUE(ELEV_IsVistaOrLater());
}

// The apartment is single-threaded and is left when the object goes out of scope, bringing the
// depth back to 0.
TEST_F(Elevation, TheApartmentLastsForTheScope) {
  {
    ELEV_ComApartment apartment;
    EXPECT_EQ(apartment.result(), objects::kOk);
    EXPECT_EQ(objects::test::ApartmentDepth(), 1);
    EXPECT_EQ(objects::test::ApartmentModel(), objects::kApartmentThreaded);
  }
  EXPECT_EQ(objects::test::ApartmentDepth(), 0);
}

TEST_F(Elevation, TokenChecksFollowTheEffectiveUser) {
  const GenericMapping m = ELEV_FileGenericMapping();
  EXPECT_EQ(m.read, 0x120089u);
  EXPECT_EQ(m.write, 0x120116u);
  EXPECT_EQ(m.execute, 0x120080u);
  EXPECT_EQ(m.all, 0x1F01FFu);
  // Generic read maps to 0x120089, and 0x120089 | 0x2 gives 0x12008B; specific bits pass through
  // unchanged.
  EXPECT_EQ(ELEV_MapGenericRights(kGenericRead | 0x2), 0x12008Bu);
  EXPECT_EQ(ELEV_IsElevatedFull(), geteuid() == 0);
  Write(root_ / "src/mine.txt", "x");
  Write(root_ / "src/readonly.txt", "x");
  // mine.txt may be read and written by its owner; readonly.txt may only be read.
  chmod((root_ / "src/mine.txt").c_str(), 0644);
  chmod((root_ / "src/readonly.txt").c_str(), 0400);
  // What the token may do and what elevation would grant, for a user and for the superuser.
  struct Answer {
    bool token;
    int32_t grant;
  };
  // Three possible answers: the token may already do it, only elevation to the administrators
  // would grant it, or nothing grants it.
  constexpr Answer kMay{true, kGrantNothing}, kAdministratorsMay{false, kGrantAdministrators},
      kNoOneMay{false, kGrantNothing};
  const struct {
    const char* label;
    const char* file;
    uint32_t access;
    Answer user, root;
  } cases[] = {
      {"read own file", "src/mine.txt", kGenericRead, kMay, kMay},
      {"write own file", "src/mine.txt", kGenericWrite, kMay, kMay},
      {"write read-only file", "src/readonly.txt", kGenericWrite, kAdministratorsMay, kMay},
      // Generic execute maps to no file-execute right (0x120080 above): a file without an
      // execute bit is granted it, as to anyone who may see the file.
      {"execute a file without execute bit", "src/mine.txt", kGenericExecute, kMay, kMay},
      {"missing file", "src/none.txt", kGenericRead, kNoOneMay, kNoOneMay},
  };
  for (const auto& c : cases) {
    // As the superuser the token check already passes wherever the user's failed, so
    // ELEV_ElevationWouldGrant answers kGrantNothing there. A missing file fails both checks for
    // any user.
    const Answer& a = geteuid() == 0 ? c.root : c.user;
    Path p = P(root_ / c.file);
    EXPECT_EQ(ELEV_TokenAccessCheck(p.get(), c.access), a.token) << c.label;
    EXPECT_EQ(ELEV_ElevationWouldGrant(p.get(), c.access), a.grant) << c.label;
  }
  // The superuser reads and writes anything, and executes only what someone may execute.
  EXPECT_TRUE(ELEV_AdminAccessCheck(P(root_ / "src/readonly.txt").get(),
                                    kGenericRead | kGenericWrite, true));
  // kGenericAll maps to 0x1F01FF, which holds the execute bit 0x20. readonly.txt (0400) has no
  // execute bit for anyone, so it is refused.
  EXPECT_FALSE(ELEV_AdminAccessCheck(P(root_ / "src/readonly.txt").get(), kGenericAll, false));
  // A folder passes the execute part whatever its mode bits, so even kGenericAll is granted on
  // src.
  EXPECT_TRUE(ELEV_AdminAccessCheck(P(root_ / "src").get(), kGenericAll, false));
}

// Kind 1 shows the warning icon and 2 the question icon. Kind 0 and 7, like any other kind, show
// the error icon.
TEST_F(Elevation, TheAlertShowsItsTextIconAndTitle) {
  const struct {
    int16_t kind;
    uint32_t icon;
  } cases[] = {{0, winsys::IDI_ERROR},
               {1, winsys::IDI_WARNING},
               {2, winsys::IDI_QUESTION},
               {7, winsys::IDI_ERROR}};
  for (const auto& c : cases) {
    std::string text, caption;
    winsys::Icon icon = 0;
    bool closeGrey = false;
    winsys::test::SetDialogAnswerer([&](winsys::Window dialog) {
      text = winsys::WindowTextOf(winsys::GetDlgItem(dialog, kAlertTextControl));
      caption = winsys::WindowTextOf(dialog);
      icon = winsys::test::StaticIcon(winsys::GetDlgItem(dialog, kAlertIconControl));
      closeGrey = true;
      // Clicking OK ends the dialog, so MENU_ShowAlert answers IDOK.
      winsys::test::ClickButton(dialog, winsys::IDOK);
    });
    EXPECT_EQ(MENU_ShowAlert(0, "Un texte", c.kind), winsys::IDOK) << c.kind;
    EXPECT_EQ(text, "Un texte") << c.kind;
    EXPECT_EQ(caption, "Alerte de Brevoran Menu") << c.kind;
    EXPECT_EQ(icon, winsys::LoadIcon(nullptr, c.icon)) << c.kind;
    EXPECT_TRUE(closeGrey);
  }
  // With no text given, the dialog shows string 10, which starts with a newline. Closing through
  // the system menu still answers IDOK.
  std::string text;
  winsys::test::SetDialogAnswerer([&](winsys::Window dialog) {
    text = winsys::WindowTextOf(winsys::GetDlgItem(dialog, kAlertTextControl));
    winsys::SendMessage(dialog, winsys::WM_SYSCOMMAND, winsys::SC_CLOSE, 0);
  });
  EXPECT_EQ(MENU_ShowAlert(10, nullptr, 0), winsys::IDOK);
  EXPECT_EQ(text.rfind("\nUn ancien int\xE9grateur \xAB Brevoran", 0), 0u) << text;
  winsys::test::SetDialogAnswerer(nullptr);
}

// "copyWithElevation" through the full server handler.
int32_t Request(const std::vector<std::pair<std::string, std::string>>& strings,
                const std::string* list, const int32_t* size, bool directory) {
  // The message carries "_msgName", the given strings, and optionally the binary "parameter", the
  // "size" count and "directoryCopy". As in Run, only the presence of "directoryCopy" matters, not
  // its value of 0.
  IpcMessage* m = MSG_Create(0);
  MSG_Put(m, "_msgName", BSER_STRING, "copyWithElevation");
  for (const auto& [name, value] : strings) MSG_Put(m, name.c_str(), BSER_STRING, value.c_str());
  if (list != nullptr)
    MSG_Put(m, "parameter", BSER_BINARY, list->data(), static_cast<int32_t>(list->size()));
  if (size != nullptr) MSG_Put(m, "size", BSER_INT32, *size);
  if (directory) MSG_Put(m, "directoryCopy", BSER_INT32, 0);
  int32_t replySize = 0;
  void* reply = nullptr;
  EXPECT_EQ(MENU_HandleServerRequest(nullptr, MSG_Size(m), MSG_Data(m), &replySize, &reply), 0);
  MSG_Free(m);
  // A sentinel: if the reply carries no "ipError", the request returns -100, which matches no
  // result.
  int32_t ipError = -100;
  IpcMessageReader* r = MSG_OpenReader(reply, replySize, 0);
  EXPECT_NE(r, nullptr);
  if (r != nullptr) {
    MSG_Get(r, "ipError", BSER_INT32, &ipError);
    MSG_CloseReader(r);
  }
  std::free(reply);
  return ipError;
}

// The first five requests are rejected before anything happens: each missing path, a path longer
// than the 512-byte buffer, a list without "size", and a name leaving the folder. The checks then
// confirm that no operation was queued and no box shown.
TEST_F(Elevation, TheServerAnswersInIpError) {
  StartEngine(0);
  Write(root_ / "src/Std.dll", "m");
  Write(root_ / "dst/Old.dll", "old");
  const std::string src = WindowsOf(root_ / "src/Std.dll"), dst = WindowsOf(root_ / "dst");
  const std::string old = List({"Old.dll"}), bad = List({"..\\Old.dll"});
  const int32_t one = 1;
  EXPECT_EQ(Request({{"dstPath", dst}}, nullptr, nullptr, false), kElevBadRequest) << "no srcPath";
  EXPECT_EQ(Request({{"srcPath", src}}, nullptr, nullptr, false), kElevBadRequest) << "no dstPath";
  EXPECT_EQ(
      Request({{"dstPath", std::string(600, 'x')}, {"srcPath", src}}, nullptr, nullptr, false),
      kElevBadRequest)
      << "too long";
  EXPECT_EQ(Request({{"dstPath", dst}, {"srcPath", src}}, &old, nullptr, false), kElevBadRequest)
      << "list without size";
  EXPECT_EQ(Request({{"dstPath", dst}, {"srcPath", src}}, &bad, &one, false), kElevBadRequest);
  EXPECT_TRUE(shellops::test::QueuedOperations().empty());
  EXPECT_TRUE(winsys::test::ShownMessageBoxes().empty());
  // A valid list copies Std.dll into dst and deletes the listed Old.dll.
  EXPECT_EQ(Request({{"dstPath", dst}, {"srcPath", src}}, &old, &one, false), kElevDone);
  EXPECT_TRUE(fs::exists(root_ / "dst/Std.dll"));
  EXPECT_FALSE(fs::exists(root_ / "dst/Old.dll"));
  fs::create_directories(root_ / "dst2");
  // With "directoryCopy" present, the file is copied into dst2 in the folder mode.
  EXPECT_EQ(
      Request({{"dstPath", WindowsOf(root_ / "dst2")}, {"srcPath", src}}, nullptr, nullptr, true),
      kElevDone);
  EXPECT_TRUE(fs::exists(root_ / "dst2/Std.dll"));
  winsys::test::QueueMessageBoxAnswer(winsys::IDCANCEL);
  // The folder mode here would replace the Std.dll now in dst, but the cancelled box stops it and
  // the answer is kElevDeclined.
  EXPECT_EQ(Request({{"dstPath", dst}, {"srcPath", src}}, nullptr, nullptr, true), kElevDeclined);
}

}  // namespace
