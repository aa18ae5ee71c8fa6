#include "platform/loader/version_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system/sys_path.h"
#include "standins/resources/resource_format.h"

namespace {

// Path of a fixture library inside the LDR_FIXTURES folder.
std::string Fixture(const char* name) { return std::string(LDR_FIXTURES) + "/" + name; }

// Reads a 4-byte value; present, when given, tells whether the name exists, since an absent value
// also comes back as 0.
int32_t Int(VersionInfo* info, const char* name, bool* present = nullptr) {
  // 99 is only a marker: an absent value must reset the length to 0, so a left-over 99 fails the
  // check below.
  uint32_t len = 99;
  const void* v = VER_QueryValue(info, name, &len);
  if (present) *present = v != nullptr;
  if (v == nullptr) {
    EXPECT_EQ(len, 0u);
    return 0;
  }
  EXPECT_EQ(len, 4u);
  return *static_cast<const int32_t*>(v);
}

// Missing strings come back as "(absent)" so tests compare one std::string; a present one must
// count its terminating zero in the length.
std::string Text(VersionInfo* info, const char* name) {
  uint32_t len = 0;
  const void* v = VER_QueryValue(info, name, &len);
  if (v == nullptr) return "(absent)";
  EXPECT_EQ(len, std::strlen(static_cast<const char*>(v)) + 1) << name;
  return static_cast<const char*>(v);
}

TEST(VersionBlock, QueriesOnTheEngineStandin) {
  VersionInfo* info = VER_OpenNative(ENGINE_PATH);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->tag, kVersionInfoTag);
  uint32_t len = 0;
  const void* fixed = VER_QueryValue(info, "\\", &len);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(len, 52u);
  // fileVersionMS holds major << 16 | minor; with major 9 (not 0) "Version" is this very word.
  EXPECT_EQ(resources::DecodeFixedInfo(fixed).fileVersionMS, 9u << 16 | 1);
  EXPECT_EQ(Int(info, "Version"), 9 << 16 | 1);
  // ProductId is the low 8 bits of the product version's last number minus one, so 0 here means a
  // low byte of 1.
  EXPECT_EQ(Int(info, "ProductId"), 0);
  EXPECT_EQ(Text(info, "InternalName"), "BrevMoteur");
  EXPECT_EQ(Text(info, "ProductName"), "Scribane");
  EXPECT_EQ(Text(info, "LegalTrademarks"), "(absent)");
  // A NULL name is refused with NULL rather than looked up.
  EXPECT_EQ(VER_QueryValue(info, nullptr, &len), nullptr);
  VER_Close(info);
}

// engine_v0 has major 0, so "Version" becomes minor 5 << 16 | third number 3; engine_kind7 has no
// ProductId, so its low byte is above 6; engine_notrans gives kind 1, a low byte of 2.
TEST(VersionBlock, DerivedNumbers) {
  struct Case {
    const char* file;
    int32_t version;
    bool hasKind;
    int32_t kind;
  } cases[] = {
      {"engine_v0.dll", 5 << 16 | 3, true, 2},  // major 0: minor and third number
      {"engine_kind7.dll", 3 << 16 | 1, false, 0},
      {"engine_zero.dll", 0, true, 0},
      {"engine_notrans.dll", 4 << 16 | 2, true, 1},
  };
  for (const Case& c : cases) {
    VersionInfo* info = VER_OpenNative(Fixture(c.file).c_str());
    ASSERT_NE(info, nullptr) << c.file;
    EXPECT_EQ(Int(info, "Version"), c.version) << c.file;
    bool present = false;
    int32_t kind = Int(info, "ProductId", &present);
    EXPECT_EQ(present, c.hasKind) << c.file;
    if (c.hasKind) {
      EXPECT_EQ(kind, c.kind) << c.file;
      EXPECT_EQ(info->productId, c.kind);  // kept in the record's scratch word
    }
    VER_Close(info);
  }
}

// The string table of the first translation wins even when another one also holds the name.
TEST(VersionBlock, StringsComeFromTheFirstTranslation) {
  VersionInfo* info = VER_OpenNative(Fixture("english_first.dll").c_str());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(Text(info, "InternalName"), "OtherModule");
  VER_Close(info);
  info = VER_OpenNative(Fixture("engine_notrans.dll").c_str());  // no table: the French block
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(Text(info, "InternalName"), "BrevMoteur");
  VER_Close(info);
}

// Each way of having no version block gives NULL: no resources, no file, an empty or NULL path,
// and a text file named like a library.
TEST(VersionBlock, FilesWithoutBlock) {
  EXPECT_EQ(VER_OpenNative(Fixture("nores.dll").c_str()), nullptr);
  EXPECT_EQ(VER_OpenNative(Fixture("missing.dll").c_str()), nullptr);
  EXPECT_EQ(VER_OpenNative(""), nullptr);
  EXPECT_EQ(VER_OpenNative(nullptr), nullptr);
  // The process id keeps the temporary name apart from other runs.
  std::string text =
      std::filesystem::temp_directory_path() / ("vertext" + std::to_string(getpid()) + ".dll");
  std::ofstream(text) << "not a library\n";
  EXPECT_EQ(VER_OpenNative(text.c_str()), nullptr);
  std::filesystem::remove(text);
}

// A copy with another tag is refused: the query returns NULL and resets len from 7 to 0, and
// VER_Close on it does nothing, so the real record is still closed exactly once below;
// VER_Close(nullptr) is accepted.
TEST(VersionBlock, ClosedOrForeignRecordsAreRefused) {
  VersionInfo* info = VER_OpenNative(ENGINE_PATH);
  ASSERT_NE(info, nullptr);
  VersionInfo copy = *info;
  copy.tag = 0x1234;
  uint32_t len = 7;
  EXPECT_EQ(VER_QueryValue(&copy, "InternalName", &len), nullptr);
  EXPECT_EQ(len, 0u);
  VER_Close(&copy);  // wrong tag: nothing is freed
  VER_Close(info);
  VER_Close(nullptr);
}

// Outputs start at -1 and "" so untouched ones show. The order of steps is product name, then
// version, then kind: engine_zero writes its name but its zero version is not written,
// engine_kind7 writes name and version but no kind, and non-engine files write nothing.
TEST(VersionBlock, EngineModuleTest) {
  struct Case {
    std::string file;
    bool engine;
    int32_t version, kind;
    const char* product;
  } cases[] = {
      {ENGINE_PATH, true, 9 << 16 | 1, 0, "Scribane"},
      {Fixture("engine_v0.dll"), true, 5 << 16 | 3, 2, "Le Dazor Scribane"},
      {ADMIN_PATH, false, -1, -1, ""},
      {Fixture("engine_zero.dll"), false, -1, -1, "Scribane"},            // zero version
      {Fixture("engine_kind7.dll"), false, 3 << 16 | 1, -1, "Scribane"},  // no kind
      {Fixture("english_first.dll"), false, -1, -1, ""},
      {Fixture("nores.dll"), false, -1, -1, ""},
  };
  for (const Case& c : cases) {
    int32_t version = -1, kind = -1;
    char product[64] = "";
    EXPECT_EQ(VER_IsEngineModuleNative(c.file.c_str(), &version, &kind, product, sizeof product),
              c.engine)
        << c.file;
    EXPECT_EQ(version, c.version) << c.file;
    EXPECT_EQ(kind, c.kind) << c.file;
    EXPECT_STREQ(product, c.product) << c.file;
  }
  // Outputs are optional.
  EXPECT_TRUE(VER_IsEngineModuleNative(ENGINE_PATH, nullptr, nullptr, nullptr, 0));
  // A product name longer than the buffer is cut, never overflows it.
  char product[64];
  // Filling with 'x' makes a missing terminator show up as a longer strlen.
  std::memset(product, 'x', sizeof product);
  EXPECT_TRUE(VER_IsEngineModuleNative(Fixture("engine_notrans.dll").c_str(), nullptr, nullptr,
                                       product, sizeof product));
  // 63 is sizeof product - 1: the name is cut to productNameSize - 1 bytes and terminated.
  EXPECT_EQ(std::strlen(product), 63u);
  EXPECT_EQ(std::string(product, 8), "Ostrela ");
}

}  // namespace

namespace {

// Turns ENGINE_PATH into a Windows-model path on drive Z: and opens it twice, once as is and once
// with ".DLL" in place of its last four characters; both spellings must reach the same file.
TEST(VersionBlock, OpensThroughSystemPaths) {
  // Z:\ is the POSIX root; the lookup forgives letter case as the file system there would.
  std::string win = "Z:" + std::string(ENGINE_PATH);
  for (char& c : win) {
    if (c == '/') c = '\\';
  }
  for (std::string spelling : {win, win.substr(0, win.size() - 4) + ".DLL"}) {
    SysPath* path = PATH_FromUtf8(spelling.c_str());
    ASSERT_NE(path, nullptr);
    VersionInfo* info = VER_Open(path);
    ASSERT_NE(info, nullptr) << spelling;
    EXPECT_STREQ(static_cast<const char*>(VER_QueryValue(info, "InternalName", nullptr)),
                 "BrevMoteur");
    VER_Close(info);
    int32_t kind = -1;
    EXPECT_TRUE(VER_IsEngineModule(path, nullptr, &kind, nullptr, 0));
    EXPECT_EQ(kind, 0);
    PATH_Free(path);
  }
  EXPECT_EQ(VER_Open(nullptr), nullptr);
  // Drive Q: has no mapping here, so the path cannot reach a native file and both calls fail.
  SysPath* unmapped = PATH_FromUtf8("Q:\\nowhere\\BrevMoteur.dll");
  ASSERT_NE(unmapped, nullptr);
  EXPECT_EQ(VER_Open(unmapped), nullptr);
  EXPECT_FALSE(VER_IsEngineModule(unmapped, nullptr, nullptr, nullptr, 0));
  PATH_Free(unmapped);
}

}  // namespace
