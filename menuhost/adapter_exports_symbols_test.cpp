// The program file carries every adapter-style entry among its dynamic symbols, and a library
// loaded into a program that exports such a name still reaches its own entry of that name.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "menuhost/adapter_exports.h"

namespace {

const char* const kExports[] = {
    "IAmBM", "LibMainBis", "AuMy", "VeSi", "ifDL", "pDLL", "eScN", "eGeT",
    "eFiT",  "eChT",       "eScB", "eCtC", "eReg", "ePal", "eUpd", "eIBm",
    "eWwM",  "eCaT",       "eCUn", "eMjM", "eFrP", "eCEd", "eCMn", "GetIntegratorData",
};

// Names of the defined, global or weak functions of the file's dynamic symbol table.
std::set<std::string> DefinedDynamicFunctions(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  if (bytes.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    return names;
  auto section = [&](size_t i) {
    Elf64_Shdr s{};
    size_t at = header.e_shoff + i * header.e_shentsize;
    if (at + sizeof s <= bytes.size()) std::memcpy(&s, bytes.data() + at, sizeof s);
    return s;
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr symbols = section(i);
    if (symbols.sh_type != SHT_DYNSYM) continue;
    Elf64_Shdr strings = section(symbols.sh_link);
    for (size_t at = symbols.sh_offset;
         at + sizeof(Elf64_Sym) <= symbols.sh_offset + symbols.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      std::memcpy(&sym, bytes.data() + at, sizeof sym);
      int bind = ELF64_ST_BIND(sym.st_info);
      if (sym.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(sym.st_info) != STT_FUNC ||
          (bind != STB_GLOBAL && bind != STB_WEAK) || sym.st_name >= strings.sh_size)
        continue;
      names.insert(bytes.data() + strings.sh_offset + sym.st_name);
    }
  }
  return names;
}

TEST(ProgramExports, EveryEntryIsADynamicSymbolOfTheProgram) {
  std::set<std::string> names = DefinedDynamicFunctions(PROGRAM_PATH);
  ASSERT_FALSE(names.empty()) << PROGRAM_PATH;
  for (const char* name : kExports) EXPECT_TRUE(names.count(name)) << name;
}

TEST(ProgramExports, TheRunningImageFindsItsEntriesByName) {
  // This test program is built like the menu host's program: its entries are looked up as a
  // loaded library would find them.
  for (const char* name : kExports) EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
  auto found = reinterpret_cast<int32_t (*)(int16_t, int32_t, void*)>(dlsym(RTLD_DEFAULT, "ifDL"));
  ASSERT_NE(found, nullptr);
  char name[16] = "";
  EXPECT_EQ(found(86, 1, name), 1);
  EXPECT_STREQ(name, "BrevoranMenu");
}

TEST(ProgramExports, ALoadedLibraryReachesItsOwnSameNamedEntry) {
  void* module = dlopen(OWN_IFDL_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto callOwn = reinterpret_cast<int32_t (*)(char*)>(dlsym(module, "CallOwnIfDL"));
  ASSERT_NE(callOwn, nullptr);
  char name[32] = "";
  EXPECT_EQ(callOwn(name), 77);
  EXPECT_STREQ(name, "OwnModule");
  // The program's entry is untouched by the library's.
  char mine[16] = "";
  EXPECT_EQ(ifDL(86, 1, mine), 1);
  EXPECT_STREQ(mine, "BrevoranMenu");
  dlclose(module);
}

}  // namespace
