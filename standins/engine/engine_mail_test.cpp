// The mail adapter's toolbox functions of the engine library, called by name as the adapter
// does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "standins/engine/standin_script.h"
#include "standins/richedit/richedit.h"
#include "standins/winsys/winsys.h"

namespace {

using ConvertFn = int32_t (*)(const char*, int32_t, char*, int32_t, int32_t);
using NewEditorFn = intptr_t (*)(const int16_t*, const int16_t*, int32_t, int32_t, int32_t);
using DisposeFn = void (*)(intptr_t);

class EngineMailToolbox : public ::testing::Test {
 protected:
  void SetUp() override {
    // The controls' library stays loaded when the engine goes, as in a host that has it.
    ASSERT_TRUE(richedit::RegisterRichEditClasses());
    std::string tmpl = std::filesystem::temp_directory_path() / "brevmail.XXXXXX";
    dir_ = mkdtemp(tmpl.data());
    script_ = dir_ + "/script.txt";
    setenv(engine_standin::kScriptVariable, script_.c_str(), 1);
    setenv(engine_standin::kLogVariable, (dir_ + "/calls.log").c_str(), 1);
    engine_ = dlopen(ENGINE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (engine_ != nullptr) dlclose(engine_);
    unsetenv(engine_standin::kScriptVariable);
    unsetenv(engine_standin::kLogVariable);
    std::filesystem::remove_all(dir_);
  }
  template <typename F>
  F Entry(const char* name) {
    return reinterpret_cast<F>(dlsym(engine_, name));
  }
  // The first two lines of the engine's call log.
  std::pair<std::string, std::string> FirstTwoCalls() const {
    std::ifstream log(dir_ + "/calls.log");
    std::string first, second;
    std::getline(log, first);
    std::getline(log, second);
    return {first, second};
  }
  std::string dir_, script_;
  void* engine_ = nullptr;
};

TEST_F(EngineMailToolbox, LineEndsConvertBothWaysWithinTheRoom) {
  auto convert = Entry<ConvertFn>("ConvertEndLines");
  ASSERT_NE(convert, nullptr);
  struct Case {
    const char* label;
    std::string source;
    int32_t room, mode;
    std::string expected;
  };
  const Case cases[] = {
      {"host to engine", "a\r\nb\nc\rd", 16, 16, "a\rb\rc\rd"},
      {"engine to host", "a\rb\r\nc", 16, 17, "a\r\nb\r\nc"},
      {"no room for a whole line end", "ab\r", 3, 17, "ab"},
      {"cut at the room", "abcdef", 4, 16, "abcd"},
  };
  for (const Case& c : cases) {
    char out[32] = {};
    const int32_t n =
        convert(c.source.data(), static_cast<int32_t>(c.source.size()), out, c.room, c.mode);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.expected) << c.label;
  }
  char out[4];
  EXPECT_EQ(convert("x", 1, out, 4, 3), -1);
}

TEST_F(EngineMailToolbox, TheEditorIsARichEditPopupAtTheRectangle) {
  auto make = Entry<NewEditorFn>("myTENewEx");
  auto dispose = Entry<DisposeFn>("myTEDispose");
  ASSERT_NE(make, nullptr);
  ASSERT_NE(dispose, nullptr);
  const int16_t rect[4] = {20, 10, 120, 210};  // top, left, bottom, right
  const auto editor = static_cast<winsys::Window>(make(rect, rect, 12, 9, 0x2004));
  ASSERT_NE(editor, 0u);
  EXPECT_EQ(winsys::ClassNameOf(editor), "RichEdit20A");
  winsys::Rect r{};
  ASSERT_TRUE(winsys::GetWindowRect(editor, &r));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 210);
  EXPECT_EQ(r.bottom, 120);
  dispose(static_cast<intptr_t>(editor));
  EXPECT_FALSE(winsys::IsWindow(editor));
  const auto [first, second] = FirstTwoCalls();
  EXPECT_EQ(first, "myTENewEx 20 10 120 210 12 9 flags=0x00002004");
  EXPECT_EQ(second, "myTEDispose");

  // The script can refuse the editor.
  std::ofstream(script_) << "myTENewEx -1\n";
  EXPECT_EQ(make(rect, rect, 12, 9, 4), 0);
}

using SystemInfoFn = intptr_t (*)(int32_t, int32_t);
using GetResourceFn = void* (*)(intptr_t, uint32_t, int32_t);
using ResourceSizeFn = int32_t (*)(intptr_t, void*);
using ProcAddressFn = void* (*)(intptr_t, const char*);
using VerifyFn = int16_t (*)(intptr_t, int32_t, char*, char*, int32_t, intptr_t*);

constexpr uint32_t kTextType = 0x54455854;  // 'TEXT'

TEST_F(EngineMailToolbox, ResourceModuleHoldsTheSmileysInMacOsRoman) {
  // As adapters bind them: through the engine's name resolver.
  auto resolve = Entry<void* (*)(intptr_t, const char*)>("EngineResolveName");
  ASSERT_NE(resolve, nullptr);
  auto info = reinterpret_cast<SystemInfoFn>(resolve(0, "myGetSystemInfo"));
  auto get = reinterpret_cast<GetResourceFn>(resolve(0, "myGetResource"));
  auto size = reinterpret_cast<ResourceSizeFn>(resolve(0, "myGetResourceSize"));
  ASSERT_NE(info, nullptr);
  ASSERT_NE(get, nullptr);
  ASSERT_NE(size, nullptr);
  const intptr_t module = info(11, 0);
  ASSERT_NE(module, 0);
  EXPECT_EQ(info(9, 0), 0) << "other selectors answer nothing";
  void* smileys = get(module, kTextType, 1);
  ASSERT_NE(smileys, nullptr);
  const int32_t n = size(module, smileys);
  // Every entry ends with a tab; the bullets are Mac OS Roman's 0xA5.
  EXPECT_EQ(std::string(static_cast<const char*>(smileys), static_cast<size_t>(n)),
            ":-)\t;-)\t:-(\t(\xA5_\xA5)\t");
  EXPECT_EQ(get(module, kTextType, 2), nullptr);
  EXPECT_EQ(get(module + 1, kTextType, 1), nullptr) << "another module's resources";

  std::ofstream(script_) << "[mail]\nno smileys\n";
  EXPECT_EQ(get(module, kTextType, 1), nullptr);
}

TEST_F(EngineMailToolbox, TheEngineContextFindsTheToolbox) {
  auto find = Entry<ProcAddressFn>("myGetProcAddress");
  ASSERT_NE(find, nullptr);
  constexpr intptr_t kContext = 0x454E47;
  EXPECT_EQ(find(kContext, "myTENewEx"), dlsym(engine_, "myTENewEx"));
  EXPECT_EQ(find(kContext, "myTEDispose"), dlsym(engine_, "myTEDispose"));
  EXPECT_EQ(find(kContext, "NoSuchFunction"), nullptr);
  EXPECT_EQ(find(kContext + 1, "myTENewEx"), nullptr) << "not a context the engine gave out";
}

TEST_F(EngineMailToolbox, VerificationRecordsTheTextAndAnswersTheScript) {
  auto verify = Entry<VerifyFn>("veXR");
  ASSERT_NE(verify, nullptr);
  char block[16] = "Helo \x01\x01\\";
  intptr_t handle = 0;
  // Without a caller nothing is corrected; the story is accepted.
  EXPECT_EQ(verify(0, 0, block, block, 8, &handle), 1);
  std::ofstream(script_) << "veXR -2\n";
  EXPECT_EQ(verify(0, 3, block, block, 4, &handle), -2);
  const auto [first, second] = FirstTwoCalls();
  EXPECT_EQ(first, "veXR 0 8 Helo \\x01\\x01\\x5C");
  EXPECT_EQ(second, "veXR 3 4 Helo");
}

}  // namespace
