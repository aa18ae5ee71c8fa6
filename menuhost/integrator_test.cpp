/*
 * Tests for the integrator request function through its export and its internal entry point, and
 * for the records it builds. The tests without a fixture run with the default provider, so no data
 * block; IntegratorWithData installs a block with two installations and both standard adapters,
 * and must drop the cached installation table in TearDown before the provider is reset. Expected
 * paths are derived from the test program's own location, turned into the same Windows-model text
 * the integrator produces.
 */
#include "menuhost/integrator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "menuhost/adapter_registry.h"
#include "menuhost/integration_data.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "platform/text/text_convert.h"

namespace {

// The Windows-model text of the folder `levels` above the test program.
std::string ProgramFolderAbove(int levels) {
  // The running program's own file, from the Linux /proc link; readlink does not terminate, so the
  // terminator is added by hand.
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  EXPECT_GT(n, 0);
  exe[n] = '\0';
  std::string native = exe;
  // Each step removes one trailing "/element": 0 levels keeps the program's file, 1 gives its
  // folder, 2 the folder above.
  for (int i = 0; i < levels; ++i) native = native.substr(0, native.rfind('/'));
  SysPath* p = PATH_FromNative(native.c_str());
  char utf8[1024];
  EXPECT_EQ(PATH_ToUtf8(p, utf8, sizeof utf8), 0);
  PATH_Free(p);
  return utf8;
}

// The block that TestProvider hands out; replacing it changes what the integrator sees on its next
// lookup, without setting the provider again.
IntegrationData* gBlock = nullptr;
const IntegrationData* TestProvider() { return gBlock; }

// A block with two installations (the second selected) and the standard adapters.
class IntegratorWithData : public ::testing::Test {
 protected:
  void SetUp() override {
    gBlock = INTEG_NewData();
    InstallationEntry entries[2] = {};
    entries[0].kind = 0;
    entries[0].version = 0x50003;
    std::strcpy(entries[0].folder, "Z:\\opt\\Scribane");
    std::strcpy(entries[0].engineFile, "Moteur.dll");
    std::strcpy(entries[0].adaptersFolder, "Adaptateurs");
    std::strcpy(entries[0].productName, "Scribane");
    entries[1].kind = 4;
    entries[1].version = 0x10000;
    std::strcpy(entries[1].folder, "Z:\\opt\\Verbo");
    std::strcpy(entries[1].engineFile, "Moteur.dll");
    std::strcpy(entries[1].productName, "Verbo mage");
    // The last argument is the selected index: 0 selects the first entry, which the table and path
    // tests below expect.
    INTEG_StoreInstallations(gBlock, entries, 2, 0);
    // A registration is two NUL-terminated texts, a text and a flags value, passed as one buffer.
    AddAdapter("StdAdapter.dll", "Standard32=*", "0x11");
    AddAdapter("Tuvo.dll", "StandardTuvo=*", "0x22");
    INTEG_SetDataBlockProvider(&TestProvider);
  }
  void TearDown() override {
    // The cached table is freed before the provider and the block go, so no test sees the table
    // built from the previous test's block.
    INTEG_FreeInstallTable();
    INTEG_SetDataBlockProvider(nullptr);
    INTEG_FreeData(gBlock);
    gBlock = nullptr;
  }
  void AddAdapter(const char* file, const std::string& text, const std::string& flags) {
    // The explicit '\0' characters become part of the std::string, and data.size() counts both of
    // them.
    std::string data = text + '\0' + flags + '\0';
    ASSERT_EQ(ADREG_AddRegistration(&gBlock, file, data.data(), data.size()), 0);
  }
};

TEST(Integrator, UnservedAndUnknownSelectors) {
  int32_t buffer[16] = {};
  // Each selector here, recognised or not, must be unserved: the export answers -1, and the
  // internal entry point answers kIntegNotServed.
  for (int32_t selector : {0xC101, 0xC102, 0xC103, 0xC104, 0xC105, 0xC108, 260, 0x4108, 0, -1}) {
    EXPECT_EQ(GetIntegratorData(0, selector, buffer, sizeof buffer), -1) << selector;
    EXPECT_EQ(INTEG_GetIntegratorDataImpl(0, selector, buffer, sizeof buffer), kIntegNotServed)
        << selector;
  }
}

TEST(Integrator, RecordCopy) {
  char config[kIntegratorStringSize] = "stale";
  char other[kIntegratorStringSize] = "stale";
  IntegratorRecord record{};
  // A version below 3 is too old: the call fails and the caller's fields, flags and text included,
  // stay as they were.
  record.version = 2;
  record.configPath = config;
  EXPECT_EQ(GetIntegratorData(0, kGetIntegratorRecord, &record, sizeof record), kIntegRecordTooOld);
  EXPECT_EQ(record.flags, 0u);
  EXPECT_STREQ(config, "stale");

  record.version = 3;
  // reserved16 is preset to show that fields outside the copied set keep the caller's value.
  record.reserved16 = 77;
  record.text24 = other;
  ASSERT_EQ(GetIntegratorData(0, kGetIntegratorRecord, &record, sizeof record), 0);
  EXPECT_EQ(record.version, 3u);
  EXPECT_EQ(record.flags, 0x5010000u);
  EXPECT_EQ(record.request, &GetIntegratorData);
  EXPECT_EQ(record.reserved16, 77);  // not copied
  EXPECT_EQ(std::string(config), ProgramFolderAbove(1) + "\\dummy.ini");
  // Set to "stale" beforehand, so this shows the target is emptied when the integrator has no text
  // for it.
  EXPECT_STREQ(other, "");  // emptied: the menu host has no text there

  EXPECT_EQ(GetIntegratorData(0, kGetIntegratorRecord, nullptr, sizeof record),
            kIntegBufferTooSmall);
  // A size smaller than the record answers kIntegBufferTooSmall.
  EXPECT_EQ(GetIntegratorData(0, kGetIntegratorRecord, &record, 8), kIntegBufferTooSmall);
}

TEST(Integrator, BuiltRecordHoldsTheWholeConfigPath) {
  IntegratorRecord record;
  ASSERT_EQ(INTEG_BuildIntegratorRecord(&record), 0);
  EXPECT_EQ(record.version, 3u);
  EXPECT_EQ(record.text24, nullptr);
  EXPECT_EQ(record.text28, nullptr);
  // The configuration path is the test program's folder plus "\dummy.ini", built in full.
  EXPECT_EQ(std::string(record.configPath), ProgramFolderAbove(1) + "\\dummy.ini");
  INTEG_FreeIntegratorRecord(&record);
}

TEST(Integrator, WithoutDataBlock) {
  int32_t count = 99;
  EXPECT_EQ(GetIntegratorData(0, kGetInstallCount, &count, 4), kIntegNoInstallData);
  InstallationInfo table[2];
  EXPECT_EQ(GetIntegratorData(0, kGetInstallTable, table, sizeof table), kIntegNoInstallData);
  StandardAdapterRequest request{0, "*", 0, nullptr};
  // With no data block the standard adapter answers kIntegNoDataBlock, but the installation-based
  // selectors answer kIntegNoInstallData.
  EXPECT_EQ(GetIntegratorData(0, kGetStandardAdapter, &request, sizeof request), kIntegNoDataBlock);
  char path[512];
  SpecialFileRequest special{1, -1, kSpecialStandardAdapter, path, sizeof path};
  EXPECT_EQ(GetIntegratorData(0, kGetSpecialBrevFile, &special, sizeof special),
            kIntegNoInstallData);
  int32_t dummy;
  EXPECT_EQ(INTEG_GetInstallTable(&dummy, &dummy), nullptr);
}

TEST(Integrator, Reserved) {
  int32_t v = 5;
  EXPECT_EQ(GetIntegratorData(0, kGetReserved, &v, 4), 0);
  EXPECT_EQ(v, 0);
  // Only a size of exactly 4 is accepted; 2 fails before the buffer is looked at.
  EXPECT_EQ(GetIntegratorData(0, kGetReserved, &v, 2), kIntegBadBufferSize);
  EXPECT_EQ(GetIntegratorData(0, kGetReserved, nullptr, 4), kIntegBufferTooSmall);
}

TEST(Integrator, SpecialFilesBesideTheProgram) {
  // The test program lies in a sub-folder of the build folder, as the menu host lies in
  // "Integrateur": the main folder is the build folder.
  std::string main = ProgramFolderAbove(2);
  struct Case {
    int32_t sub;
    const char* suffix;
  } cases[] = {{1, "\\Res\\BootErrors.ini"},
               {100, "\\Integrateur\\"},
               {101, "\\"},
               {102, "\\Res\\"},
               {103, "\\System\\"},
               {104, "\\Libs\\"},
               {200, "\\Libs\\BrevoranTuvoBundle.dll"}};
  for (const Case& c : cases) {
    char buffer[520] = {};
    SpecialFileRequest request{1, -1, c.sub, buffer, sizeof buffer};
    ASSERT_EQ(GetIntegratorData(0, kGetSpecialBrevFile, &request, sizeof request), 0) << c.sub;
    EXPECT_EQ(std::string(buffer), main + c.suffix) << c.sub;
  }
  char buffer[520];
  ASSERT_EQ(GetIntegratorData(0, kGetSpecialBrevFileDefault, buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer), main + "\\Res\\BootErrors.ini");

  // Sub-selectors without a suffix, 302 included, fail with -1.
  for (int32_t sub : {2, 105, 0, 302}) {
    SpecialFileRequest request{1, -1, sub, buffer, sizeof buffer};
    EXPECT_EQ(GetIntegratorData(0, kGetSpecialBrevFile, &request, sizeof request), -1) << sub;
  }
  // The program's own file name is first written into the buffer: a buffer that cannot
  // hold it answers -1, one that just holds it gets the shorter main-folder path.
  size_t programLen = ProgramFolderAbove(0).size();
  // A buffer of programLen + 1 bytes holds the program's own name and terminator exactly, which is
  // enough, since the result is shorter than that name.
  std::string exact(programLen + 1, 'x');
  SpecialFileRequest request{1, -1, 104, exact.data(), static_cast<int32_t>(programLen + 1)};
  EXPECT_EQ(GetIntegratorData(0, kGetSpecialBrevFile, &request, sizeof request), 0);
  EXPECT_EQ(std::string(exact.c_str()), main + "\\Libs\\");
  // One byte less cannot hold the program's name, so the request fails even though the final path
  // would fit.
  request.bufferSize = static_cast<int32_t>(programLen);
  EXPECT_EQ(GetIntegratorData(0, kGetSpecialBrevFile, &request, sizeof request), -1);
  EXPECT_EQ(GetIntegratorData(0, kGetSpecialBrevFile, nullptr, sizeof request),
            kIntegBufferTooSmall);
  request.buffer = nullptr;
  EXPECT_EQ(GetIntegratorData(0, kGetSpecialBrevFile, &request, sizeof request),
            kIntegBufferTooSmall);
  // The default selector wraps the caller's buffer, so a NULL buffer answers kIntegBufferTooSmall
  // from SpecialFile.
  EXPECT_EQ(GetIntegratorData(0, kGetSpecialBrevFileDefault, nullptr, 260), kIntegBufferTooSmall);
}

TEST_F(IntegratorWithData, InstallCount) {
  int32_t count32 = -1;
  ASSERT_EQ(GetIntegratorData(0, kGetInstallCount, &count32, 4), 0);
  EXPECT_EQ(count32, 2);
  unsigned char bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  // A 2-byte buffer gets a 16-bit little-endian count; the 0xAA pattern shows that the bytes after
  // it are not written.
  ASSERT_EQ(GetIntegratorData(0, kGetInstallCount, bytes, 2), 0);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 0xAA);  // a 16-bit count only
  // One byte is below the 2-byte minimum.
  EXPECT_EQ(GetIntegratorData(0, kGetInstallCount, bytes, 1), kIntegBufferTooSmall);
  EXPECT_EQ(GetIntegratorData(0, kGetInstallCount, nullptr, 4), kIntegBufferTooSmall);
}

TEST_F(IntegratorWithData, InstallTable) {
  InstallationInfo table[2];
  ASSERT_EQ(GetIntegratorData(0, kGetInstallTable, table, sizeof table), 0);
  EXPECT_EQ(table[0].kind, 0);
  // Folders end with a backslash; the adapters folder is built from the installation folder and
  // "Adaptateurs".
  EXPECT_STREQ(table[0].folder, "Z:\\opt\\Scribane\\");
  EXPECT_STREQ(table[0].adaptersFolder, "Z:\\opt\\Scribane\\Adaptateurs\\");
  EXPECT_STREQ(table[0].productName, "Scribane");
  EXPECT_STREQ(table[0].productName2, "Scribane");
  EXPECT_NE(table[0].productName, table[0].productName2);
  EXPECT_EQ(table[1].kind, 4);
  // The second installation has no adapters folder, which yields the lone backslash.
  EXPECT_STREQ(table[1].adaptersFolder, "\\");
  EXPECT_EQ(table[1].reserved24, nullptr);

  // A buffer too small for two whole entries gets the same share of each.
  const size_t each = sizeof(InstallationInfo) / 2;
  unsigned char bytes[sizeof(InstallationInfo)];
  std::memset(bytes, 0xAA, sizeof bytes);
  // A buffer of one entry's size with two installations: each entry gets half, copied from its
  // start.
  ASSERT_EQ(GetIntegratorData(0, kGetInstallTable, bytes, sizeof bytes), 0);
  EXPECT_EQ(std::memcmp(bytes, &table[0], each), 0);
  EXPECT_EQ(std::memcmp(bytes + each, &table[1], each), 0);
  EXPECT_EQ(GetIntegratorData(0, kGetInstallTable, nullptr, 80), kIntegBufferTooSmall);

  int32_t count = 0, selected = -1;
  InstallationInfo* cached = INTEG_GetInstallTable(&count, &selected);
  ASSERT_NE(cached, nullptr);
  // Equal pointers show that the table handed out refers to the cached strings; nothing is copied.
  EXPECT_EQ(cached[0].folder, table[0].folder);  // the strings stay the integrator's
  EXPECT_EQ(count, 2);
  EXPECT_EQ(selected, 0);
}

TEST_F(IntegratorWithData, StandardAdapter) {
  // reserved is preset to a non-NULL value to show that the call clears it.
  StandardAdapterRequest request{0, "*", 0, reinterpret_cast<void*>(1)};
  ASSERT_EQ(GetIntegratorData(0, kGetStandardAdapter, &request, sizeof request), 0);
  EXPECT_STREQ(request.name, "StdAdapter.dll");
  EXPECT_EQ(request.adapterFlags, 0x11u);
  EXPECT_EQ(request.reserved, nullptr);
  request.name = "**";
  ASSERT_EQ(GetIntegratorData(0, kGetStandardAdapter, &request, sizeof request), 0);
  EXPECT_STREQ(request.name, "Tuvo.dll");
  EXPECT_EQ(request.adapterFlags, 0x22u);
  // "***" is neither "*" nor "**"; the file-name answers are off here, so it fails with
  // kIntegRecordTooOld.
  request.name = "***";
  EXPECT_EQ(GetIntegratorData(0, kGetStandardAdapter, &request, sizeof request),
            kIntegRecordTooOld);
  EXPECT_EQ(GetIntegratorData(0, kGetStandardAdapter, &request, 8), kIntegBufferTooSmall);
}

TEST_F(IntegratorWithData, StandardAdapterPaths) {
  char buffer[512];
  SpecialFileRequest request{1, -1, kSpecialStandardAdapter, buffer, sizeof buffer};
  ASSERT_EQ(GetIntegratorData(0, kGetSpecialBrevFile, &request, sizeof request), 0);
  EXPECT_STREQ(buffer, "Z:\\opt\\Scribane\\Adaptateurs\\StdAdapter.dll");
  EXPECT_EQ(request.bufferSize, static_cast<int32_t>(std::strlen(buffer)) + 1);
  EXPECT_EQ(request.installIndex, 0);  // the selected installation's kind

  char small[10];
  // Ten bytes cannot hold the adapter path, so the request fails and asks for 1024 bytes.
  SpecialFileRequest tight{1, -1, kSpecialStandardTuvoAdapter, small, sizeof small};
  EXPECT_EQ(GetIntegratorData(0, kGetSpecialBrevFile, &tight, sizeof tight), kIntegBufferTooSmall);
  EXPECT_EQ(tight.bufferSize, 1024);
}

TEST_F(IntegratorWithData, NoStandardAdapterInBlock) {
  // The block is replaced before any request, so no table is cached yet and the new block is used;
  // TestProvider returns the new gBlock.
  INTEG_FreeData(gBlock);
  gBlock = INTEG_NewData();
  InstallationEntry e{};
  e.kind = 0;
  std::strcpy(e.folder, "Z:\\opt\\Scribane");
  std::strcpy(e.adaptersFolder, "Adaptateurs");
  INTEG_StoreInstallations(gBlock, &e, 1, 0);
  StandardAdapterRequest request{0, "*", 0, nullptr};
  // With no standard adapter in the block, "*" fails as too old and the adapter path request
  // answers kIntegNoAdapterPath.
  EXPECT_EQ(GetIntegratorData(0, kGetStandardAdapter, &request, sizeof request),
            kIntegRecordTooOld);
  char buffer[512];
  SpecialFileRequest special{1, -1, kSpecialStandardAdapter, buffer, sizeof buffer};
  EXPECT_EQ(GetIntegratorData(0, kGetSpecialBrevFile, &special, sizeof special),
            kIntegNoAdapterPath);
}

}  // namespace
