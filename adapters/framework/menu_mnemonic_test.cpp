/*
 * Checks mnemonic selection. One test covers the letters collected from a menu bar, with a
 * Windows-1252 capital and a buffer that truncates. Another covers where the '&' lands under
 * preference order, used letters, case, existing ampersands, letters absent from the title, and a
 * buffer one byte short. A last group checks fixed entries of the lower-case table.
 */
#include "adapters/framework/menu_mnemonic.h"

#include <cstring>
#include <string>

#include "adapters/framework/framework_test_env.h"
#include "standins/winsys/winsys_menu.h"

using namespace winsys;

namespace {

[[maybe_unused]] auto* g_env = framework_testing::Folders();

TEST(MenuMnemonicTest, UsedLettersOfTheMenuBar) {
  Menu bar = CreateMenu();
  AppendMenu(bar, MF_STRING, 1, "&Fichier");
  AppendMenu(bar, MF_STRING, 2,
             "\xC9&\xC9"
             "dition");  // the letter after '&': E acute
  AppendMenu(bar, MF_STRING, 3, "Sans lettre");
  AppendMenu(bar, MF_STRING, 4, "A&ffichage");
  char used[16];
  // The item without a '&' adds nothing, so three of the four items count. The second gives 0xC9 +
  // 0x20 = 0xE9.
  EXPECT_EQ(ADAPT_UsedMnemonics(bar, used, sizeof used), 3);
  EXPECT_EQ(std::string(used),
            "f\xE9"
            "f");
  char small[2];
  // Two bytes hold one letter plus the terminator, so the collection stops after the first item.
  EXPECT_EQ(ADAPT_UsedMnemonics(bar, small, sizeof small), 1);
  EXPECT_STREQ(small, "f");
  DestroyMenu(bar);
}

TEST(MenuMnemonicTest, TheFirstFreePreferredLetterOfTheTitle) {
  struct Case {
    const char* label;
    const char* title;
    const char* preference;
    const char* used;
    const char* expected;
  } cases[] = {
      {"first preferred letter", "Scribane", "sbcrianx", "", "&Scribane"},
      {"used letters are passed over", "Scribane", "sbcrianx", "sf", "Scri&bane"},
      {"case never matters", "SCRIBANE", "bcrianex", "", "SCRI&BANE"},
      {"existing '&' removed first", "S&cri&bane", "ixxxxxxx", "", "Scr&ibane"},
      {"a free letter absent from the title", "Scribane", "zsbcrian", "", "Scribane"},
      {"every preferred letter used", "Scribane", "sb", "sb", "Scribane"},
      {"Windows-1252 capitals",
       "\xC9"
       "crire",
       "\xE9"
       "crixxxx",
       "",
       "&\xC9"
       "crire"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    char title[64];
    // Each case starts from a fresh copy in a 64-byte buffer, which is roomy enough for every
    // insertion.
    std::strcpy(title, c.title);
    ADAPT_ChooseMenuMnemonic(title, sizeof title, c.preference, c.used);
    EXPECT_EQ(std::string(title), c.expected);
  }
  // No room for the '&': left without one.
  char tight[9] = "Scribane";
  // Nine bytes hold the 8 letters and the terminator but not the '&', so the call answers 0.
  EXPECT_EQ(ADAPT_ChooseMenuMnemonic(tight, sizeof tight, "s", ""), 0);
  EXPECT_STREQ(tight, "Scribane");
  // The fixed table, whatever the locale.
  EXPECT_EQ(ADAPT_LowerCp1252(0x8C), 0x9C);
  EXPECT_EQ(ADAPT_LowerCp1252(0x9F), 0xFF);
  // 0xD7 is the byte excluded from the capital range, and 0xDF lies past it; both stay unchanged.
  EXPECT_EQ(ADAPT_LowerCp1252(0xD7), 0xD7);
  EXPECT_EQ(ADAPT_LowerCp1252(0xDF), 0xDF);
}

}  // namespace
