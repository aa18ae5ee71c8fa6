/*
 * Checks that the language id follows the locale variables in their order of precedence, and that
 * the C entry can be found by name in the already loaded "kernel32.dll". Every case sets or clears
 * all three variables before reading, so no case inherits another's setting.
 */
#include <dlfcn.h>

#include <cstdlib>

#include "standins/kernel/kernel.h"
#include "standins/kernel/kernel_test_env.h"

namespace {

struct LanguageCase {
  const char* label;
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  uint16_t expected;
};

// A null value removes the variable, which is not the same as setting it to "" (see the empty
// LC_ALL case).
void SetOrUnset(const char* name, const char* value) {
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}

TEST(LanguageTest, FromTheLocaleVariables) {
  const LanguageCase cases[] = {
      {"nothing set", nullptr, nullptr, nullptr, 0x0409},
      {"french from LANG", nullptr, nullptr, "fr_FR.UTF-8", 0x040C},
      {"LC_MESSAGES before LANG", nullptr, "de_DE.UTF-8", "fr_FR.UTF-8", 0x0407},
      {"LC_ALL first", "it_IT", "de_DE", "fr_FR", 0x0410},
      {"empty LC_ALL ignored", "", nullptr, "es_ES.UTF-8", 0x0C0A},
      {"canadian french", nullptr, nullptr, "fr_CA.UTF-8", 0x0C0C},
      {"british english", nullptr, nullptr, "en_GB", 0x0809},
      {"unknown region takes the default", nullptr, nullptr, "fr_XX", 0x040C},
      {"dutch", nullptr, nullptr, "nl_NL.UTF-8", 0x0413},
      {"japanese", nullptr, nullptr, "ja_JP.UTF-8", 0x0411},
      {"C locale", "C", nullptr, "fr_FR", 0x0409},
      {"POSIX locale", nullptr, nullptr, "POSIX", 0x0409},
      {"language only with modifier", nullptr, nullptr, "fr@euro", 0x040C},
      {"unknown language", nullptr, nullptr, "xx_YY", 0x0409},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.label);
    SetOrUnset("LC_ALL", c.lcAll);
    SetOrUnset("LC_MESSAGES", c.lcMessages);
    SetOrUnset("LANG", c.lang);
    EXPECT_EQ(kernel::GetUserDefaultUILanguage(), c.expected);
    EXPECT_EQ(kernel::GetUserDefaultLangID(), c.expected);
  }
}

TEST(LanguageTest, FoundByNameInTheLoadedKernelModule) {
  // The library is already loaded (the test links it): found by its file name, without a
  // second load, and its entry found by its plain name.
  void* module = dlopen("kernel32.dll", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  using LanguageFn = uint16_t (*)();
  // The extern "C" entry carries no mangling, so its plain name finds it.
  auto entry = reinterpret_cast<LanguageFn>(dlsym(module, "GetUserDefaultUILanguage"));
  ASSERT_NE(entry, nullptr);
  setenv("LC_ALL", "fr_BE.UTF-8", 1);
  EXPECT_EQ(entry(), 0x080C);
  // Cleared so the French locale does not steer later tests in this process.
  unsetenv("LC_ALL");
  // Balances the reference the RTLD_NOLOAD open took; the library stays loaded because the test
  // links it.
  dlclose(module);
}

}  // namespace
