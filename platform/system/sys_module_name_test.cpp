/*
 * Tests finding the file of a loaded module by its handle and by an address inside it, as a path
 * and as Windows-1252 text. The cases are the test library copied into a folder with a non-ASCII
 * name, a library in a folder whose name holds a backslash, the program itself, and an address
 * outside every module. A last test checks that DLIB_FindLoadedModule finds only a module loaded
 * from that exact file and leaves no reference behind once the library is unloaded.
 */
#include "platform/system/sys_module_name.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "platform/system/sys_library.h"
#include "platform/system/sys_path_test_util.h"

namespace {

namespace fs = std::filesystem;
using sys_test::Path;
using sys_test::PathPtr;
using sys_test::TempDir;
using sys_test::Text;

// The same /proc/self/exe link the code under test reads. The zeroed array supplies the terminator
// readlink does not write.
std::string ProgramWin() {
  char native[PATH_MAX] = {};
  EXPECT_GT(readlink("/proc/self/exe", native, sizeof native - 1), 0);
  return sys_test::Win(native);
}

// A function whose address lies in the program image, not in any library.
int InThisProgram() { return 7; }

TEST(SysModuleName, ByHandleAndByAddress) {
  // A folder with a non-ASCII name: UTF-8 on disk, Windows-1252 in the text form.
  TempDir dir;
  const fs::path folder = fs::path(dir.path()) / "d\xC3\xA9j\xC3\xA0";
  fs::create_directory(folder);
  const fs::path file = folder / "lib.dll";
  fs::copy_file(SYS_TEST_LIBRARY, file);
  // canonical resolves any links in the temporary folder, as the realpath in the lookup does, so
  // the expected text matches.
  const std::string win = sys_test::Win(fs::canonical(file).string());

  PathPtr path = Path(win);
  SysLibrary* lib = DLIB_Load(path.get());
  ASSERT_NE(lib, nullptr);
  void* handle = DLIB_GetHandle(lib);
  void* answer = DLIB_GetSymbol(lib, "SysTestAnswer");
  ASSERT_NE(answer, nullptr);

  PathPtr byHandle(DLIB_GetModulePath(handle));
  PathPtr byAddress(DLIB_GetAddressModulePath(answer));
  ASSERT_NE(byHandle, nullptr);
  ASSERT_NE(byAddress, nullptr);
  EXPECT_EQ(Text(byHandle.get()), win);
  EXPECT_EQ(Text(byAddress.get()), win);
  EXPECT_EQ(DLIB_GetAddressModule(answer), handle);

  std::string ansi = win;
  // The expected text form swaps the six-byte UTF-8 folder name for its Windows-1252 form.
  ansi.replace(ansi.find("d\xC3\xA9j\xC3\xA0"), 6, "d\xE9j\xE0");
  // 1024 bytes hold the path and its terminator. The call below gives a size of exactly the
  // length, which fails because the terminator needs one more byte.
  char buffer[1024];
  EXPECT_EQ(DLIB_GetModuleFileName(handle, buffer, sizeof buffer),
            static_cast<int32_t>(ansi.size()));
  EXPECT_EQ(std::string(buffer), ansi);
  EXPECT_EQ(DLIB_GetAddressModuleFileName(answer, buffer, sizeof buffer),
            static_cast<int32_t>(ansi.size()));
  EXPECT_EQ(std::string(buffer), ansi);
  // Too small a buffer: nothing, and an empty text.
  EXPECT_EQ(DLIB_GetModuleFileName(handle, buffer, static_cast<int32_t>(ansi.size())), 0);
  EXPECT_STREQ(buffer, "");
  DLIB_Unload(lib);
}

// A module in a folder whose name holds a backslash has no Windows-model path: none is given,
// rather than one that names the decoy where the name would split (v\x read as v, x).
TEST(SysModuleName, AModuleInAFolderWithABackslashHasNoPath) {
  TempDir dir;
  const fs::path folder = fs::path(dir.path()) / "v\\x";
  fs::create_directories(folder);
  fs::create_directories(fs::path(dir.path()) / "v" / "x");
  fs::copy_file(SYS_TEST_LIBRARY, folder / "lib.dll");
  fs::copy_file(SYS_TEST_LIBRARY, fs::path(dir.path()) / "v" / "x" / "lib.dll");
  // Loaded by its native path through dlopen, the module exists although no Windows-model path
  // names it.
  void* handle = dlopen((folder / "lib.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  void* answer = dlsym(handle, "SysTestAnswer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(PathPtr(DLIB_GetModulePath(handle)), nullptr);
  EXPECT_EQ(PathPtr(DLIB_GetAddressModulePath(answer)), nullptr);
  // The buffer starts non-empty, so the check below shows a failed call empties it.
  char buffer[1024] = "x";
  EXPECT_EQ(DLIB_GetModuleFileName(handle, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(DLIB_GetAddressModuleFileName(answer, buffer, sizeof buffer), 0);
  // The handle by address needs no path, so it is still found.
  EXPECT_EQ(DLIB_GetAddressModule(answer), handle);
  dlclose(handle);
}

TEST(SysModuleName, TheProgramAndAddressesOutsideModules) {
  const std::string program = ProgramWin();
  PathPtr own(DLIB_GetModulePath(nullptr));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(Text(own.get()), program);
  PathPtr byAddress(DLIB_GetAddressModulePath(reinterpret_cast<void*>(&InThisProgram)));
  ASSERT_NE(byAddress, nullptr);
  EXPECT_EQ(Text(byAddress.get()), program);
  // dlopen with NULL answers the program's own handle. Its link-map name is empty, so the lookup
  // falls back to /proc/self/exe.
  void* self = dlopen(nullptr, RTLD_LAZY);
  PathPtr bySelf(DLIB_GetModulePath(self));
  EXPECT_EQ(Text(bySelf.get()), program);
  EXPECT_EQ(DLIB_GetAddressModule(reinterpret_cast<void*>(&InThisProgram)), self);
  dlclose(self);

  // A stack variable lies in no loaded module, so dladdr1 finds nothing.
  int local = 0;
  char buffer[64] = "x";
  EXPECT_EQ(DLIB_GetAddressModulePath(&local), nullptr);
  EXPECT_EQ(DLIB_GetAddressModuleFileName(&local, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(DLIB_GetAddressModule(&local), nullptr);
  EXPECT_EQ(DLIB_GetAddressModule(nullptr), nullptr);
}

}  // namespace

namespace {

// Two byte-identical copies in one folder show that the match is by file, not by contents.
TEST(SysModuleName, FindsOnlyModulesLoadedFromThatFile) {
  TempDir dir;
  const fs::path first = fs::path(dir.path()) / "one.dll";
  const fs::path second = fs::path(dir.path()) / "two.dll";
  fs::copy_file(SYS_TEST_LIBRARY, first);
  fs::copy_file(SYS_TEST_LIBRARY, second);
  PathPtr firstPath = Path(sys_test::Win(fs::canonical(first).string()));
  PathPtr secondPath = Path(sys_test::Win(fs::canonical(second).string()));

  EXPECT_EQ(DLIB_FindLoadedModule(firstPath.get()), nullptr);  // not loaded yet
  SysLibrary* lib = DLIB_Load(firstPath.get());
  ASSERT_NE(lib, nullptr);
  // The handle from the lookup's own no-load open equals the library's handle.
  EXPECT_EQ(DLIB_FindLoadedModule(firstPath.get()), DLIB_GetHandle(lib));
  EXPECT_EQ(DLIB_FindLoadedModule(secondPath.get()), nullptr);  // a copy elsewhere is another
  EXPECT_EQ(DLIB_FindLoadedModule(nullptr), nullptr);
  DLIB_Unload(lib);
  // Once unloaded the module is no longer found, which shows the lookup gave back the reference it
  // took.
  EXPECT_EQ(DLIB_FindLoadedModule(firstPath.get()), nullptr);  // no reference was kept
}

}  // namespace
