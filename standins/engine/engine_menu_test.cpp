// The engine stand-in's menu entries and its endpoint outside the menu host.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interfaces/engine_menu.h"
#include "interfaces/engine_records.h"
#include "standins/engine/standin_script.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/rpc/rpc_test_env.h"

namespace {

namespace fs = std::filesystem;

// The runtime it installs supplies root(), the folder under which each test makes its own.
[[maybe_unused]] auto* const gRuntime = rpc::test::InstallPrivateRuntime();

// One answer of emXR: its return value, the submenu and command it writes through pointers, and
// the label; the defaulted == lets whole menus compare as vectors.
struct Item {
  int32_t answer, submenu, command;
  std::string label;
  bool operator==(const Item&) const = default;
};

class EngineMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter gives each test its own folder (menu1, menu2, ...), so no test reads another's
    // script or log.
    static int n = 0;
    dir_ = fs::path(gRuntime->root()) / ("menu" + std::to_string(++n));
    fs::create_directories(dir_);
    setenv(engine_standin::kScriptVariable, (dir_ / "script.txt").c_str(), 1);
    setenv(engine_standin::kLogVariable, (dir_ / "calls.log").c_str(), 1);
    handle_ = dlopen(ENGINE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    emxr_ = reinterpret_cast<emXREntry>(dlsym(handle_, kEntryemXR));
    mexr_ = reinterpret_cast<meXREntry>(dlsym(handle_, kEntrymeXR));
    ASSERT_TRUE(emxr_ && mexr_);
  }
  void TearDown() override {
    if (handle_ != nullptr) dlclose(handle_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // Asks for items 1 to 19 of menu id and stops at the first answer 0, so Menu(7) is empty;
  // submenu and command start at -1, so a field left unwritten shows as -1.
  std::vector<Item> Menu(int32_t id) {
    std::vector<Item> out;
    for (int32_t i = 1; i < 20; ++i) {
      char label[kEngineMenuLabelSize];
      Item it{0, -1, -1, ""};
      it.answer = emxr_(id, i, label, &it.submenu, &it.command);
      if (it.answer == 0) break;
      it.label = label;
      out.push_back(it);
    }
    return out;
  }
  fs::path dir_;
  void* handle_ = nullptr;
  emXREntry emxr_ = nullptr;
  meXREntry mexr_ = nullptr;
};

TEST_F(EngineMenu, DefaultMenuIsOnePopupWithTheFourKindsOfItem) {
  // Item 1 of menu 0 names submenu 1, the popup listed next.
  EXPECT_EQ(Menu(0), (std::vector<Item>{{1, 1, 0, "Brevoran"}}));
  EXPECT_EQ(Menu(1), (std::vector<Item>{{1, 0, 0x10000, "Correcteur/6000056"},
                                        {1, 0, 0x20000, "(Brevoran 1.0"},
                                        {1, 0, 0, "-"},
                                        {1, 0, 0x30001, "Analyse du presse-papiers"}}));
  EXPECT_TRUE(Menu(7).empty());
  char label[kEngineMenuLabelSize] = "x";
  int32_t submenu = 5, command = 5;
  EXPECT_EQ(emxr_(0, 0, label, &submenu, &command), 0);  // items count from 1
  EXPECT_EQ(label[0], '\0');
}

TEST_F(EngineMenu, ScriptedMenuAndLoggedCommands) {
  // Menu lines read as menu, submenu, command, label; the malformed last line adds no item.
  std::ofstream(dir_ / "script.txt") << "[answers]\n"
                                        "meXR 7\n"
                                        "[menu]\n"
                                        "0 2 0 Racine\n"
                                        "2 0 0x00050100 Un libell\xE9 long/4000041\n"
                                        "not a line\n";
  EXPECT_EQ(Menu(0), (std::vector<Item>{{1, 2, 0, "Racine"}}));
  EXPECT_EQ(Menu(2), (std::vector<Item>{{1, 0, 0x50100, "Un libell\xE9 long/4000041"}}));
  EXPECT_EQ(mexr_(0, 5, 256), 7);
  std::ifstream in(dir_ / "calls.log");
  std::string line;
  std::getline(in, line);
  // The log's first line holds meXR's three arguments.
  EXPECT_EQ(line, "meXR 0 5 256");
}

TEST_F(EngineMenu, NoEndpointOutsideTheMenuHost) {
  auto inxr = reinterpret_cast<inXREntry>(dlsym(handle_, kEntryinXR));
  auto fixr = reinterpret_cast<fiXREntry>(dlsym(handle_, kEntryfiXR));
  ASSERT_TRUE(inxr && fixr);
  // The test program is not the menu host, so the open starts no endpoint and nothing answers on
  // its name; fixr(0) then ends the session.
  EXPECT_EQ(inxr(kInxrFirstArgument, 0, nullptr), 0);
  EXPECT_FALSE(ipc_peer::Answers("BrevMenuEngine"));
  fixr(0);
}

}  // namespace
