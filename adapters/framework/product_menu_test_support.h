// For the product menu tests: a host main window with a menu bar, the framework's state as
// an open would leave it (engine fixture loaded, engine queries answered by the test), and
// the adapter side's functions recording what the framework asked.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/framework_test_env.h"
#include "adapters/framework/product_menu.h"
#include "platform/system/sys_library.h"
#include "platform/system/sys_path.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_gdi.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_test.h"

namespace product_menu_testing {

using namespace winsys;

// What the adapter side and the engine's queries saw.
struct SideLog {
  std::vector<std::string> calls;
  int32_t document = 77;
  int32_t documentCheck = 1;
  int32_t scopeChanged = 0;
  void Add(const std::string& s) { calls.push_back(s); }
};
inline SideLog& Side() {
  static SideLog log;
  return log;
}

inline intptr_t Request(int32_t code, intptr_t argument) {
  if (code == kReqCurrentDocument) {
    Side().Add("request 5 " + std::to_string(argument));
    return Side().document;
  }
  return 0;
}
inline int32_t Bracketed(int32_t (*fn)(intptr_t), intptr_t argument) {
  Side().Add("bracket in");
  const int32_t r = fn(argument);
  Side().Add("bracket out");
  return r;
}
inline int32_t CheckDocument(int32_t* document, int32_t command) {
  Side().Add("check " + std::to_string(*document) + " " + std::to_string(command));
  return Side().documentCheck;
}
inline int32_t ScopeStates(int16_t index) {
  Side().Add("scopes " + std::to_string(index));
  return Side().scopeChanged;
}
inline int16_t Print(intptr_t document) {
  Side().Add("ePrt " + std::to_string(document));
  return 0;
}

// ifXR(44, command, 0): the engine's code of a command (0 for commands it does not know).
inline intptr_t EngineQuery(int32_t selector, int32_t first, int32_t second) {
  Side().Add("ifXR " + std::to_string(selector) + " " + std::to_string(first) + " " +
             std::to_string(second));
  if (selector != kIfxrCommandOf) return 0;
  if (first >= 0x1000 && first < 0x1100) return static_cast<int32_t>(0x50000 | (first & 0xFF));
  if (first == 0x2001) return 1;  // the product menu's default item
  if (first >= 0xF100 && first <= 0xF1FF) return static_cast<int32_t>(0x60000 | (first & 0xFF));
  return 0;
}

inline std::string FixturePath(const char* name) {
  return std::string(FRAMEWORK_FIXTURES) + "/" + name;
}

inline SysLibrary* LoadFixture(const char* name) {
  SysPath* path = PATH_FromUtf8(FixturePath(name).c_str());
  SysLibrary* library = DLIB_Load(path);
  PATH_Free(path);
  return library;
}

inline std::string EngineLog(SysLibrary* engine) {
  using LogFn = const char* (*)();
  auto log = reinterpret_cast<LogFn>(DLIB_GetSymbol(engine, "MenuEngineLog"));
  return log != nullptr ? log() : "";
}
inline void ResetEngine(SysLibrary* engine, int32_t keyTaken) {
  using ResetFn = void (*)(int32_t);
  auto reset = reinterpret_cast<ResetFn>(DLIB_GetSymbol(engine, "MenuEngineReset"));
  if (reset != nullptr) reset(keyTaken);
}

inline Menu Popup(uint32_t first, uint32_t last) {
  Menu m = CreatePopupMenu();
  for (uint32_t id = first; id <= last; ++id) {
    AppendMenu(m, MF_STRING, id, ("Item " + std::to_string(id)).c_str());
  }
  return m;
}

// The engine's menu: three commands 0x1000-0x1002 and a submenu with 0x1010.
inline Menu EngineMenu() {
  Menu m = CreatePopupMenu();
  AppendMenu(m, MF_STRING, 0x1000, "&Verifier");
  AppendMenu(m, MF_STRING, 0x1001, "&Dictionnaires");
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  Menu sub = CreatePopupMenu();
  AppendMenu(sub, MF_STRING, 0x1010, "Portee");
  AppendMenu(m, MF_POPUP, sub, "&Options");
  AppendMenu(m, MF_STRING, 0x1002, "&Aide");
  return m;
}

// The framework's side of a test: state as after an open, the adapter side's table.
class ProductMenuFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    framework_testing::Folders();
    Side() = SideLog{};
    AdapterSideRecord side{};
    side.request = Request;
    side.callBracketed = Bracketed;
    side.checkDocument = CheckDocument;
    side.scopeNameStates = ScopeStates;
    side.print = Print;
    ADAPT_ModuleEntry(&side, nullptr, kModuleAttach);
    engine_ = LoadFixture("menu_engine.dll");
    ASSERT_NE(engine_, nullptr);
    ResetEngine(engine_, 0);
    FW() = FrameworkState{};
    FW().engine = engine_;
    FW().ifXR = EngineQuery;
    FW().state = kStateOpen;
    ADAPT_SetCommandShift(16);
    ADAPT_SetMenuResourceModule(nullptr);
  }
  void TearDown() override {
    if (FW().mainWindow != 0 && IsWindow(FW().mainWindow)) DestroyWindow(FW().mainWindow);
    ADAPT_FreeMenuBitmaps();
    PM() = ProductMenuState{};
    FW() = FrameworkState{};
    ADAPT_ModuleEntry(nullptr, nullptr, kModuleDetach);
    DLIB_Unload(engine_);
  }

  // A host main window with the bar "&Fichier" (1-20), "&Edition" (100-110) and a last
  // item without text (as an MDI child's system icon).
  Window MakeHost(WindowProc proc, const char* className) {
    WndClass wc;
    wc.proc = proc;
    wc.className = className;
    RegisterClass(wc);
    Window w = CreateWindow(0, className, "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                            0, 0, nullptr, nullptr);
    Menu bar = CreateMenu();
    AppendMenu(bar, MF_POPUP, Popup(1, 20), "&Fichier");
    AppendMenu(bar, MF_POPUP, Popup(100, 110), "&Edition");
    AppendMenu(bar, MF_STRING, 900, "");
    SetMenu(w, bar);
    FW().mainWindow = w;
    return w;
  }

  void Open(uint32_t mode, const char* name = "Correcteur") {
    FW().options = (FW().options & ~kOptMenuModeMask) | mode;
    ASSERT_EQ(ADAPT_OpenProductMenu(name, "feoclrtx", 0), 1);
  }

  std::vector<std::string> BarTexts() {
    std::vector<std::string> out;
    Menu bar = GetMenu(FW().mainWindow);
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
      char text[256] = {};
      GetMenuString(bar, static_cast<uint32_t>(i), text, sizeof text, MF_BYPOSITION);
      out.push_back(text);
    }
    return out;
  }

  SysLibrary* engine_ = nullptr;
};

}  // namespace product_menu_testing
