#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "standins/resources/resource_format.h"
#include "standins/resources/resource_reader.h"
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

// A string of the French table of a file's version block, empty when absent.
std::string VersionString(const std::vector<uint8_t>& block, const char* name) {
  const void* value = nullptr;
  uint32_t length = 0;
  const std::string query = std::string("\\StringFileInfo\\040C04E4\\") + name;
  if (!resources::QueryVersionValue(block.data(), query.c_str(), &value, &length)) return {};
  return static_cast<const char*>(value);
}

TEST(SampleInstallation, MainFolderHoldsTheEngine) {
  const std::string engine = sample_installation::Folder() / "BrevMoteur.dll";
  const uint32_t size = resources::GetFileVersionInfoSize(engine);
  ASSERT_GT(size, 0u);
  std::vector<uint8_t> block(size);
  ASSERT_TRUE(resources::GetFileVersionInfo(engine, size, block.data()));
  EXPECT_EQ(VersionString(block, "InternalName"), "BrevMoteur");
  EXPECT_EQ(VersionString(block, "ProductName"), "Scribane");
  // Product kind 0: the product version's last number is kind + 1.
  const void* fixed = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(resources::QueryVersionValue(block.data(), "\\", &fixed, &length));
  EXPECT_EQ(resources::DecodeFixedInfo(fixed).productVersionLS & 0xFF, 1u);
  // The administration module is not part of an ordinary installation.
  EXPECT_FALSE(fs::exists(sample_installation::Folder() / "BrevAdmin.dll"));
}

TEST(SampleInstallation, CopyIsPrivate) {
  std::string tmpl = fs::temp_directory_path() / "brevsample.XXXXXX";
  const fs::path copy = sample_installation::CopyTo(fs::path(mkdtemp(tmpl.data())) / "inst");
  EXPECT_TRUE(fs::exists(copy / "BrevMoteur.dll"));
  EXPECT_TRUE(fs::is_directory(copy / "Adaptateurs"));
  // Copying again replaces each file instead of rewriting it, so a library still loaded from
  // the first copy keeps its bytes.
  const int held = open((copy / "BrevMoteur.dll").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  sample_installation::CopyTo(copy);
  struct stat status {};
  ASSERT_EQ(fstat(held, &status), 0);
  EXPECT_EQ(status.st_nlink, 0u);
  EXPECT_EQ(static_cast<uintmax_t>(status.st_size), fs::file_size(copy / "BrevMoteur.dll"));
  close(held);
  EXPECT_FALSE(fs::exists(copy / "BrevMoteur.dll.copying"));
  fs::remove_all(copy.parent_path());
}

}  // namespace
