#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/loader/version_block.h"
#include "standins/sample/sample_installation.h"

namespace {

namespace fs = std::filesystem;

TEST(SampleInstallation, HasTheExpectedLayout) {
  const fs::path root = sample_installation::Folder();
  for (const char* folder : {"Adaptateurs", "Libs", "System", "Res", "Integrateur"}) {
    EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
  }
  std::ifstream config(root / "Integrateur" / "BrevoranConfig.ini");
  std::string text((std::istreambuf_iterator<char>(config)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[folders]"), std::string::npos);
}

TEST(SampleInstallation, MainFolderHoldsTheEngine) {
  const fs::path engine = sample_installation::Folder() / "BrevMoteur.dll";
  int32_t version = 0, kind = -1;
  char product[64] = "";
  EXPECT_TRUE(VER_IsEngineModuleNative(engine.c_str(), &version, &kind, product, sizeof product));
  EXPECT_EQ(kind, 0);
  EXPECT_STREQ(product, "Scribane");
  // The administration module is not part of an ordinary installation.
  EXPECT_FALSE(fs::exists(sample_installation::Folder() / "BrevAdmin.dll"));
}

TEST(SampleInstallation, CopyIsPrivate) {
  std::string tmpl = fs::temp_directory_path() / "brevsample.XXXXXX";
  const fs::path copy = sample_installation::CopyTo(fs::path(mkdtemp(tmpl.data())) / "inst");
  EXPECT_TRUE(fs::exists(copy / "BrevMoteur.dll"));
  EXPECT_TRUE(fs::is_directory(copy / "Adaptateurs"));
  fs::remove_all(copy.parent_path());
}

}  // namespace
