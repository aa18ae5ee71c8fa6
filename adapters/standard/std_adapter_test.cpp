// StdAdapter.dll as the sample installation carries it, loaded into this process, with the
// test as its outside caller: what answers without an integrator, its exports and resources.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapters/standard/testdata/request_server.h"
#include "standins/resources/resource_reader.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/winsys_test.h"

namespace {

using EmFn = int16_t (*)(EmBlock*, DocAccessCallback);

// No menu server or integrator of another test is ever reached.
[[maybe_unused]] auto* const gFolders = brev_testing::InstallPrivateFolders();

// Shared by the suite's dlopen and by String's resource reads, so the exports and the resources
// checked come from the same file.
const std::string kAdapter = std::string(BREV_SAMPLE_DIR) + "/Adaptateurs/StdAdapter.dll";

class StdAdapterDll : public ::testing::Test {
 protected:
  // Loads the library once for the whole suite; RTLD_NOW resolves every symbol here, so an
  // unresolvable one fails the setup rather than a later call.
  static void SetUpTestSuite() {
    library_ = dlopen(kAdapter.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    em_ = reinterpret_cast<EmFn>(dlsym(library_, "EM"));
    ASSERT_NE(em_, nullptr);
  }
  static void TearDownTestSuite() {
    if (library_ != nullptr) dlclose(library_);
    library_ = nullptr;
  }
  // Each test's own server answers the callback through the shared CurrentServer slot. TearDown
  // empties the slot again, so no later callback reaches a destroyed server.
  void SetUp() override {
    std_testing::CurrentServer() = &server_;
    winsys::test::ClearRecords();
  }
  void TearDown() override { std_testing::CurrentServer() = nullptr; }
  static void* library_;
  static EmFn em_;
  std_testing::RequestServer server_;
};
void* StdAdapterDll::library_ = nullptr;
EmFn StdAdapterDll::em_ = nullptr;

// Opens the adapter as a resource file on each call and returns the string with that id, read into
// a 512-byte buffer.
std::string String(uint32_t id) {
  resources::ResourceFile file;
  EXPECT_EQ(file.Open(kAdapter), resources::Status::kOk);
  char text[512] = "";
  file.LoadString(id, text, sizeof text);
  return text;
}

// Command 6 and kEmEvent both answer 1. Command 6 sets version to 1, while kEmEvent leaves the
// caller's 55 as it was. None of the three commands calls back into the server, so its log stays
// empty.
TEST_F(StdAdapterDll, VersionAndUnknownCommands) {
  EmBlock block{};
  block.command = kEmVersion;
  EXPECT_EQ(em_(&block, &std_testing::ServerCallback), 0);
  EXPECT_EQ(block.version, 822);
  block = EmBlock{};
  block.command = 6;
  EXPECT_EQ(em_(&block, &std_testing::ServerCallback), 1);
  EXPECT_EQ(block.version, 1);
  block = EmBlock{};
  block.command = kEmEvent;
  block.version = 55;
  EXPECT_EQ(em_(&block, &std_testing::ServerCallback), 1);
  EXPECT_EQ(block.version, 55);
  EXPECT_TRUE(server_.log.empty());
}

// Without an integrator the open shows string 272 owned by the host window and opens nothing.
TEST_F(StdAdapterDll, OpenWithoutIntegratorShowsString272) {
  // Both open commands must behave alike. The records are cleared on each pass because SetUp
  // clears them only once per test, and the second pass must count one box, not two.
  for (int16_t command : {kEmOpen, kEmOpenChecked}) {
    SCOPED_TRACE(command);
    winsys::test::ClearRecords();
    EmBlock block{};
    block.command = command;
    block.version = 600;
    EXPECT_EQ(em_(&block, &std_testing::ServerCallback), 0);
    const auto shown = winsys::test::ShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, String(272));
    EXPECT_EQ(shown[0].type & 0xF0, 0x30u);
    EXPECT_TRUE(server_.log.empty());
  }
}

TEST_F(StdAdapterDll, ExportsTheEngineFacingNames) {
  for (const char* name :
       {"EM", "InfosModule", "ExternalRegister", "ePrt", "pDLL", "ifDL", "eXRp", "eReg"}) {
    // Streaming the name makes a failure say which export is missing.
    EXPECT_NE(dlsym(library_, name), nullptr) << name;
  }
}

// Reads the file only as resources, without loading it, so it needs no fixture and no server.
TEST(StdAdapterResources, RegistrationStringsAndVersion) {
  resources::ResourceFile file;
  ASSERT_EQ(file.Open(kAdapter), resources::Status::kOk);
  std::vector<uint8_t> registration;
  ASSERT_EQ(file.Read(resources::ResType::Named("AdaptRegInfo"), 1, &registration),
            resources::Status::kOk);
  const std::string text(registration.begin(), registration.end());
  EXPECT_NE(text.find("Standard32=*"), std::string::npos);
  EXPECT_FALSE(String(0).empty());
  // rfind from position 0 returns 0 only when the string starts with this text, so it checks a
  // prefix.
  EXPECT_EQ(String(272).rfind("This Brevoran product requires the\nBrevoran integrator", 0), 0u);
  EXPECT_EQ(String(273),
            "Communication problem with the Brevoran integrator.\nThis Brevoran product can not "
            "be initialized.");
  EXPECT_EQ(String(274),
            "Not enough memory to operate.\nThis Brevoran product can not be initialized.");
  EXPECT_GT(resources::GetFileVersionInfoSize(kAdapter), 0u);
}

}  // namespace
