// Every module of the sample installation leaves the process at its last dlclose. The menu
// host and the engine unload adapters and modules while they run (a reload, an adapter
// dropped at a host's exit); one the loader keeps (a symbol of gcc's STB_GNU_UNIQUE binding
// marks its library "nodelete") never runs its end, and a window procedure or callback left
// behind still reaches code that should be gone. The process is linked with the stand-in
// libraries, as the hosts are, so a symbol they define first is bound as in a host.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "standins/sample/sample_installation.h"
#include "standins/testenv/private_folders.h"

namespace {

namespace fs = std::filesystem;

const auto* const kFolders = brev_testing::InstallPrivateFolders();

// The installation's modules: every "*.dll" under its folder, in a stable order.
std::vector<fs::path> Modules(const fs::path& root) {
  std::vector<fs::path> out;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (entry.is_regular_file() && extension == ".dll") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Whether a file is mapped into this process.
bool Mapped(const fs::path& file) {
  std::ifstream maps("/proc/self/maps");
  const std::string wanted = " " + file.string();
  for (std::string line; std::getline(maps, line);)
    if (line.size() >= wanted.size() &&
        line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0)
      return true;
  return false;
}

TEST(SampleInstallationUnload, EveryModuleLeavesTheProcessAtItsLastClose) {
  const std::vector<fs::path> modules = Modules(sample_installation::Folder());
  ASSERT_FALSE(modules.empty()) << "no module in " << sample_installation::Folder();
  std::vector<std::string> kept;
  for (const fs::path& module : modules) {
    const fs::path file = fs::canonical(module);
    ASSERT_FALSE(Mapped(file)) << file << " is mapped before it is loaded";
    // As the platform library loads a module.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      ADD_FAILURE() << file << " does not load: " << dlerror();
      continue;
    }
    EXPECT_TRUE(Mapped(file)) << file;
    ASSERT_EQ(dlclose(handle), 0) << file << ": " << dlerror();
    void* again = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (again != nullptr) {
      dlclose(again);
      kept.push_back(file.lexically_relative(fs::canonical(sample_installation::Folder())));
    } else {
      EXPECT_FALSE(Mapped(file)) << file << " is unloaded but still mapped";
    }
  }
  EXPECT_TRUE(kept.empty()) << "stay loaded after their last dlclose: "
                            << ::testing::PrintToString(kept);
}

}  // namespace
