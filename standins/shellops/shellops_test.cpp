/*
 * Tests shellops through the objects library: items from parsing and relative names, the
 * queue-then-perform behaviour of a plain file-operation object, and the elevation prompt of one
 * made through the elevation moniker. Each test gets its own folder, named after the test, under
 * the private folders root, with "src" and "dst" subfolders, and starts with cleared records and a
 * granting prompt. The tests check the files on disk as well as the queued, performed and prompt
 * logs.
 */
#include "standins/shellops/shellops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "standins/testenv/private_folders.h"
#include "standins/testenv/without_override.h"

namespace shellops {
namespace {

namespace fs = std::filesystem;
using objects::kOk;

// Installed during static initialization, so every test root lies inside this run's private
// folder.
auto* g_env = brev_testing::InstallPrivateFolders();

// Turns a native absolute path into a drive Z name: "/r/src/a.dll" becomes "Z:\r\src\a.dll", which
// NativeOf maps back. Each char is widened by itself, so only ASCII paths come out right.
std::u16string Windows(const std::string& native) {
  std::u16string out = u"Z:";
  for (char c : native) out.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
  return out;
}

void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
std::string Read(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ShellOps : public ::testing::Test {
 protected:
  void SetUp() override {
    // Object creation needs this call first; TearDown pairs it with CoUninitialize.
    ASSERT_EQ(objects::CoInitialize(nullptr), kOk);
    root_ =
        fs::path(g_env->root()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(root_ / "src");
    fs::create_directories(root_ / "dst");
    test::ClearRecords();
    // The records are process-wide, so the answer is reset both here and in TearDown to keep a
    // test that scripts a refusal from affecting the next one.
    test::SetPromptAnswer(test::PromptAnswer::kGrant);
  }
  void TearDown() override {
    test::SetPromptAnswer(test::PromptAnswer::kGrant);
    objects::CoUninitialize();
  }
  ShellItem* ItemOf(const fs::path& path) {
    void* out = nullptr;
    EXPECT_EQ(
        SHCreateItemFromParsingName(Windows(path.string()).c_str(), nullptr, kIidShellItem, &out),
        kOk)
        << path;
    return static_cast<ShellItem*>(out);
  }
  // A plain object comes from CoCreateInstance in process. An elevated one comes from CoGetObject
  // with the "Elevation:Administrator!new:{clsid}" moniker and owner 0x77, which the prompt log
  // reports back. Both get flags that ask for the prompt, so only elevation decides whether one is
  // shown.
  FileOperation* Create(bool elevated) {
    void* out = nullptr;
    if (elevated) {
      // 39 characters hold a braced GUID string of 38 characters plus its terminator.
      char16_t clsid[39];
      objects::StringFromGuid2(kClsidFileOperation, clsid, 39);
      std::u16string name = u"Elevation:Administrator!new:" + std::u16string(clsid);
      objects::BindOptions3 options{};
      options.size = sizeof options;
      options.classContext = objects::kContextLocalServer;
      options.owner = 0x77;
      EXPECT_EQ(objects::CoGetObject(name.c_str(), &options, kIidFileOperation, &out), kOk);
    } else {
      EXPECT_EQ(objects::CoCreateInstance(kClsidFileOperation, nullptr,
                                          objects::kContextInprocServer, kIidFileOperation, &out),
                kOk);
    }
    auto* ops = static_cast<FileOperation*>(out);
    if (ops != nullptr)
      ops->SetOperationFlags(FOFX_SHOWELEVATIONPROMPT | FOF_NOERRORUI | FOF_NOCONFIRMATION);
    return ops;
  }
  fs::path root_;
};

TEST_F(ShellOps, ItemsComeFromExistingPathsOnly) {
  Write(root_ / "src/a.dll", "a");
  const struct {
    const char* label;
    std::u16string name;
    HResult result;
  } cases[] = {
      {"drive Z", Windows((root_ / "src/a.dll").string()), kOk},
      {"native path", u"/", kOk},
      {"missing file", Windows((root_ / "src/none").string()), objects::HResultFromWin32(2)},
      {"unmapped drive", u"Q:\\x", objects::kInvalidArg},
      {"relative path", u"src\\a.dll", objects::kInvalidArg},
  };
  for (const auto& c : cases) {
    // Starts non-null so that the check below shows a failing call clears it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(SHCreateItemFromParsingName(c.name.c_str(), nullptr, kIidShellItem, &out), c.result)
        << c.label;
    if (out != nullptr && c.result == kOk) static_cast<ShellItem*>(out)->Release();
    if (c.result != kOk) {
      EXPECT_EQ(out, nullptr) << c.label;
    }
  }
  ShellItem* folder = ItemOf(root_ / "src");
  const struct {
    const char* label;
    std::u16string name;
    HResult result;
  } relative[] = {
      {"plain name", u"a.dll", kOk},
      {"missing", u"b.dll", objects::HResultFromWin32(2)},
      {"leaving the folder", u"..\\src\\a.dll", objects::kInvalidArg},
      {"rooted", u"\\a.dll", objects::kInvalidArg},
      {"empty", u"", objects::kInvalidArg},
  };
  for (const auto& c : relative) {
    void* out = nullptr;
    EXPECT_EQ(SHCreateItemFromRelativeName(folder, c.name.c_str(), nullptr, kIidShellItem, &out),
              c.result)
        << c.label;
    if (out != nullptr) static_cast<ShellItem*>(out)->Release();
  }
  folder->Release();
}

TEST_F(ShellOps, QueuedOperationsRunInOrderAtPerform) {
  Write(root_ / "src/a.dll", "new a");
  Write(root_ / "dst/a.dll", "old a");
  Write(root_ / "dst/old.dll", "old");
  fs::create_directories(root_ / "src/tree/sub");
  Write(root_ / "src/tree/sub/f", "f");
  FileOperation* ops = Create(false);
  ASSERT_NE(ops, nullptr);
  ShellItem* a = ItemOf(root_ / "src/a.dll");
  ShellItem* old = ItemOf(root_ / "dst/old.dll");
  ShellItem* tree = ItemOf(root_ / "src/tree");
  ShellItem* dst = ItemOf(root_ / "dst");
  EXPECT_EQ(ops->CopyItem(a, dst, u"a.dll", nullptr), kOk);
  EXPECT_EQ(ops->DeleteItem(old, nullptr), kOk);
  EXPECT_EQ(ops->CopyItem(tree, dst, nullptr, nullptr), kOk);
  EXPECT_EQ(ops->NewItem(dst, kAttributeDirectory | kAttributeNormal, u"made", nullptr, nullptr),
            kOk);
  // Refused when queued, so it never reaches the queued or performed log.
  EXPECT_EQ(ops->CopyItem(a, dst, u"..", nullptr), objects::kInvalidArg);
  // Queuing alone changes nothing on disk.
  EXPECT_TRUE(fs::exists(root_ / "dst/old.dll")) << "nothing before the perform";
  EXPECT_EQ(ops->PerformOperations(), kOk);
  EXPECT_EQ(Read(root_ / "dst/a.dll"), "new a");
  EXPECT_FALSE(fs::exists(root_ / "dst/old.dll"));
  EXPECT_EQ(Read(root_ / "dst/tree/sub/f"), "f");
  EXPECT_TRUE(fs::is_directory(root_ / "dst/made"));
  const std::string s = root_.string();
  // The tree copy without a new name keeps its own name, and the attributes 0x10 | 0x80 are logged
  // as 0x90.
  EXPECT_EQ(
      test::PerformedOperations(),
      (std::vector<std::string>{
          "copy " + s + "/src/a.dll -> " + s + "/dst as a.dll", "delete " + s + "/dst/old.dll",
          "copy " + s + "/src/tree -> " + s + "/dst as tree", "new " + s + "/dst made 0x90"}));
  EXPECT_TRUE(test::PromptsShown().empty()) << "a plain object asks nothing";
  // The first perform swapped the queue out, so this one has nothing to run.
  EXPECT_EQ(ops->PerformOperations(), kOk) << "the queue is empty again";
  EXPECT_EQ(ops->NewItem(dst, kAttributeDirectory, u"made", nullptr, nullptr), kOk);
  // "made" already exists, so creating it again answers already-exists (183), and the abort flag
  // stays set from then on.
  EXPECT_EQ(ops->PerformOperations(), objects::HResultFromWin32(183));
  int aborted = 0;
  ops->GetAnyOperationsAborted(&aborted);
  EXPECT_EQ(aborted, 1);
  for (auto* item : {a, old, tree, dst}) item->Release();
  ops->Release();
}

TEST_F(ShellOps, TheElevationPromptDecidesWhetherAnythingIsDone) {
  Write(root_ / "src/a.dll", "a");
  const struct {
    const char* label;
    test::PromptAnswer answer;
    HResult result;
  } cases[] = {
      {"cancel", test::PromptAnswer::kCancel, kCopyEngineCancelled},
      {"unreachable", test::PromptAnswer::kUnreachable, kCopyEngineSourceUnreachable},
      {"failure", test::PromptAnswer::kFailure, objects::kFail},
      {"grant", test::PromptAnswer::kGrant, kOk},
  };
  // For each scripted answer, the elevated object prompts once at its first perform with owner
  // 0x77, and only a grant lets the copy happen.
  for (const auto& c : cases) {
    test::ClearRecords();
    test::SetPromptAnswer(c.answer);
    FileOperation* ops = Create(true);
    ASSERT_NE(ops, nullptr);
    ShellItem* a = ItemOf(root_ / "src/a.dll");
    ShellItem* dst = ItemOf(root_ / "dst");
    ops->CopyItem(a, dst, u"a.dll", nullptr);
    EXPECT_EQ(ops->PerformOperations(), c.result) << c.label;
    EXPECT_EQ(fs::exists(root_ / "dst/a.dll"), c.result == kOk) << c.label;
    ASSERT_EQ(test::PromptsShown().size(), 1u) << c.label;
    EXPECT_EQ(test::PromptsShown()[0].owner, 0x77u) << c.label;
    // A granted object asks once; a refused one asks again.
    ops->NewItem(dst, kAttributeDirectory, u"again", nullptr, nullptr);
    ops->PerformOperations();
    // granted_ skips any later prompt, while a refused object asks again at its next perform.
    EXPECT_EQ(test::PromptsShown().size(), c.result == kOk ? 1u : 2u) << c.label;
    a->Release();
    dst->Release();
    ops->Release();
  }
}

TEST_F(ShellOps, AGrantedPromptGivesNoRightTheUserLacks) {
  Write(root_ / "src/a.dll", "a");
  // Root writes everywhere: the test's thread gives up that power, as a normal user has none.
  const brev_testing::WithoutOverride asAUser;
  fs::create_directories(root_ / "locked");
  // Mode 0500 leaves the folder readable and enterable but not writable, so the copy fails with
  // EACCES, reported as access denied (5) even after a granted prompt.
  chmod((root_ / "locked").c_str(), 0500);
  FileOperation* ops = Create(true);
  ShellItem* a = ItemOf(root_ / "src/a.dll");
  ShellItem* locked = ItemOf(root_ / "locked");
  ops->CopyItem(a, locked, u"a.dll", nullptr);
  EXPECT_EQ(ops->PerformOperations(), objects::HResultFromWin32(5));
  EXPECT_FALSE(fs::exists(root_ / "locked/a.dll"));
  // Restores write permission so that the folder can be removed again.
  chmod((root_ / "locked").c_str(), 0700);
  a->Release();
  locked->Release();
  ops->Release();
}

}  // namespace
}  // namespace shellops
