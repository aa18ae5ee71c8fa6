#include "adapters/framework/boot_errors.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "adapters/framework/framework_test_env.h"
#include "interfaces/engine_records.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_test.h"

namespace {

using namespace framework_testing;

// Windows-1252 bytes, as the installation keeps them.
const char kBootErrors[] =
    "[FR]\r\n"
    "title=Erreur de ^0\r\n"
    "1=Pas de moteur pour ^0|^0 doit \xEAtre r\xE9install\xE9\r\n"
    "2=Version %s requise\r\n"
    "3=^x reste, ^ aussi^\r\n"
    "[UK]\r\n"
    "title=Error in ^0\r\n"
    "1=No engine for ^0\r\n"
    "2=Version %s needed, not %d (%x %n %5d %%)\r\n";

// Cleared by SetUp. While it is empty the integrator refuses every request, and the tests then
// expect the file beside the configuration path to be read.
std::string g_requestPath;  // what the integrator answers for the default special file

// Answers only the default special-file selector, copying the path with its terminating zero. It
// returns -10002 for any other selector or when no path is set. It returns -10012 when the path
// and its terminator would not fit: a 10-character path needs a size of at least 11.
int32_t Integrator(int32_t, int32_t selector, void* buffer, int32_t size) {
  if (selector != kGetSpecialBrevFileDefault || g_requestPath.empty()) return -10002;
  if (static_cast<int32_t>(g_requestPath.size()) >= size) return -10012;
  std::memcpy(buffer, g_requestPath.c_str(), g_requestPath.size() + 1);
  return 0;
}

// Owns every record the engine record points into, so those pointers stay valid for the object's
// lifetime. The configuration string is a member because the integrator keeps a pointer into its
// characters.
struct Installation {
  IntegratorRecord integrator{};
  InstallationInfo info[2]{};
  EngineRecord record{};
  std::string config;

  // Only the second of the two installation slots is filled, and selectedIndex names it; the first
  // slot stays zeroed. The product pointer is stored as given, so it must outlive the object.
  Installation(const std::string& configPath, const char* product, int32_t kind)
      : config(configPath) {
    integrator.version = kIntegratorRecordVersion;
    integrator.request = Integrator;
    integrator.configPath = config.data();
    info[1].productName = const_cast<char*>(product);
    info[1].kind = kind;
    record.version = kEngineRecordVersion;
    record.integrator = &integrator;
    record.selectedKind = kind;
    record.installations = info;
    record.installCount = 2;
    record.selectedIndex = 1;
  }
};

class BootErrorsTest : public ::testing::Test {
 protected:
  // Every test starts from the same state: a fresh folder with the sample file, a French LANG, no
  // integrator path, a reset module, no recorded boxes, and an answerer that returns 1 for every
  // box so none waits. LC_ALL and LC_MESSAGES are removed because POSIX locale lookup lets them
  // take precedence over LANG.
  void SetUp() override {
    folder_ = NewFolder("boot");
    // Spelled as on the sample installation; the set-up asks for "BootErrors.INI".
    WriteAll(folder_ + "/BootErrors.ini", kBootErrors);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "fr_FR.UTF-8", 1);
    g_requestPath.clear();
    ADAPT_ResetErrorMessages();
    winsys::test::SetMessageBoxAnswerer([](const winsys::test::MessageBoxShown&) { return 1; });
    winsys::test::ClearRecords();
  }
  // Builds the installation around a configuration path in the test folder, passed through Win,
  // and hands its engine record to the module. The record is kept in install_ so it outlives the
  // call.
  void InitFromConfigFolder(const char* product = "Scribane", int32_t kind = 0) {
    install_ = std::make_unique<Installation>(Win(folder_ + "/dummy.ini"), product, kind);
    ADAPT_InitErrorMessages(&install_->record);
  }
  // Reads a text into a buffer of the full limit. The function's own result goes to answer when
  // asked; the tests expect 1 when a text was found and 0 otherwise.
  std::string Text(int32_t number, int32_t* answer = nullptr) {
    char buffer[kBootTextLimit];
    int32_t r = ADAPT_GetErrorText(number, buffer, sizeof buffer);
    if (answer != nullptr) *answer = r;
    return buffer;
  }
  // Returns a default-constructed box when none was shown, so expectations on its fields fail
  // instead of reading an empty list.
  winsys::test::MessageBoxShown LastBox() {
    auto boxes = winsys::test::ShownMessageBoxes();
    return boxes.empty() ? winsys::test::MessageBoxShown() : boxes.back();
  }

  std::string folder_;
  std::unique_ptr<Installation> install_;
};

// Without ADAPT_InitErrorMessages the module answers 0 with the fixed not-initialised text. A box
// then shows a fixed English caption and message as a topmost, task-modal error box.
TEST_F(BootErrorsTest, BeforeTheSetUp) {
  int32_t answer = -1;
  EXPECT_EQ(Text(1, &answer), kNotInitializedText);
  EXPECT_EQ(answer, 0);
  ADAPT_ErrorBox(0, 1, nullptr, 0);
  EXPECT_EQ(LastBox().caption, "Fatal Error !");
  EXPECT_EQ(LastBox().text, "Death library hasn't been initialized.");
  EXPECT_EQ(LastBox().type, winsys::MB_TOPMOST | winsys::MB_TASKMODAL | winsys::MB_ICONERROR);
}

// The two-letter section follows LANG's language. French variants use FR; English, Dutch and
// Japanese fall back to UK. de, es and it keep their own codes even though the sample has no such
// sections, so text 1 comes back empty with answer 0.
TEST_F(BootErrorsTest, SectionOfTheInterfaceLanguage) {
  InitFromConfigFolder();
  struct Case {
    const char* lang;
    const char* section;
    const char* text;
  } cases[] = {
      {"fr_FR.UTF-8", "FR", "Pas de moteur pour Scribane\nScribane doit \xEAtre r\xE9install\xE9"},
      {"fr_CA.UTF-8", "FR", "Pas de moteur pour Scribane\nScribane doit \xEAtre r\xE9install\xE9"},
      {"en_US.UTF-8", "UK", "No engine for Scribane"},
      {"nl_NL.UTF-8", "UK", "No engine for Scribane"},
      {"ja_JP.UTF-8", "UK", "No engine for Scribane"},
      {"de_DE.UTF-8", "DE", ""},
      {"es_ES.UTF-8", "ES", ""},
      {"it_IT.UTF-8", "IT", ""},
  };
  // LANG changes inside the loop after a single set-up, so the language must be looked up at every
  // call. Text 1 also shows ^0 replaced by the product at each occurrence and the bar turned into
  // a line break.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    char code[3];
    ADAPT_GetUILanguageCode(code);
    EXPECT_STREQ(code, c.section);
    int32_t answer = -1;
    EXPECT_EQ(Text(1, &answer), c.text);
    EXPECT_EQ(answer, c.text[0] != 0 ? 1 : 0);
  }
}

// Only ^0 is replaced; ^x, a lone caret and a trailing caret are copied unchanged. A buffer of 8
// keeps the first 7 characters plus the terminator, and the answer is still 1 because the text was
// found.
TEST_F(BootErrorsTest, ProductNameLineBreaksAndCaret) {
  InitFromConfigFolder();
  EXPECT_EQ(Text(3), "^x reste, ^ aussi^");
  // A text cut by a small buffer.
  char small[8];
  EXPECT_EQ(ADAPT_GetErrorText(1, small, sizeof small), 1);
  EXPECT_STREQ(small, "Pas de ");
}

// Text 2 fills %s with the text argument, and the title line, with ^0 substituted, becomes the
// caption. A number with no entry, or a missing file, falls back to the English generic text
// naming the product and the number under the fixed caption.
TEST_F(BootErrorsTest, BoxesWithAndWithoutTheirMessage) {
  InitFromConfigFolder();
  const BootErrorArg version[] = {{BootErrorArg::kText, "4.83", 0}};
  ADAPT_ErrorBox(0, 2, version, 1);
  EXPECT_EQ(LastBox().caption, "Erreur de Scribane");
  EXPECT_EQ(LastBox().text, "Version 4.83 requise");
  // A missing number: the generic text with the product and the number.
  ADAPT_ErrorBox(0, 99, nullptr, 0);
  EXPECT_EQ(LastBox().caption, "Fatal Error !");
  EXPECT_EQ(LastBox().text, "Cannot load Scribane (error 99 raised).");
  // No file at all: the same.
  std::filesystem::remove(folder_ + "/BootErrors.ini");
  ADAPT_ErrorBox(0, 1, nullptr, 0);
  EXPECT_EQ(LastBox().text, "Cannot load Scribane (error 1 raised).");
}

// An English LANG selects the UK section. Fields are filled left to right only by an argument of
// the matching kind: %s takes kText, %d kSigned and %u kUnsigned. Fields left without such an
// argument (here %x, %n and %5d) stay as written, %% becomes one %, and a text argument's own
// percent signs are never interpreted.
TEST_F(BootErrorsTest, ArgumentsFillOnlyTheTextFieldsTheyMatch) {
  InitFromConfigFolder();
  setenv("LANG", "en_GB.UTF-8", 1);
  // Fewer arguments than fields: the rest stays as written; other forms are copied.
  const BootErrorArg one[] = {{BootErrorArg::kText, "4.83", 0}};
  ADAPT_ErrorBox(0, 2, one, 1);
  EXPECT_EQ(LastBox().text, "Version 4.83 needed, not %d (%x %n %5d %)");
  const BootErrorArg two[] = {{BootErrorArg::kText, "4.83", 0},
                              {BootErrorArg::kSigned, nullptr, -3}};
  ADAPT_ErrorBox(0, 2, two, 2);
  EXPECT_EQ(LastBox().text, "Version 4.83 needed, not -3 (%x %n %5d %)");
  EXPECT_EQ(LastBox().caption, "Error in Scribane");

  struct Case {
    const char* label;
    const char* text;
    std::vector<BootErrorArg> args;
    std::string expected;
  } cases[] = {
      {"no arguments", "%s and %d", {}, "%s and %d"},
      {"a number where a text is wanted", "%s", {{BootErrorArg::kSigned, nullptr, 5}}, "%s"},
      {"a text where a number is wanted", "%d", {{BootErrorArg::kText, "x", 0}}, "%d"},
      {"unsigned", "%u", {{BootErrorArg::kUnsigned, nullptr, 4000000000LL}}, "4000000000"},
      {"percent at the end", "100%", {}, "100%"},
      {"a text with fields of its own", "%s", {{BootErrorArg::kText, "%s%n", 0}}, "%s%n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    char out[64];
    ADAPT_FormatBootText(c.text, c.args.data(), static_cast<int32_t>(c.args.size()), out,
                         sizeof out);
    EXPECT_EQ(std::string(out), c.expected);
  }
  // Cut to the buffer.
  char out[kBootTextLimit];
  // A 1000-character argument is cut so that the output holds kBootTextLimit - 1 characters plus
  // its terminator.
  const std::string longText(1000, 'y');
  const BootErrorArg big[] = {{BootErrorArg::kText, longText.c_str(), 0}};
  ADAPT_FormatBootText("%s", big, 1, out, sizeof out);
  EXPECT_EQ(std::string(out), std::string(kBootTextLimit - 1, 'y'));
}

// When the integrator answers the default special-file request, the file it names is read instead
// of the one in the configuration folder. A later set-up of the same kind changes nothing, even
// with another product name. A record of kind 2 keeps the file already chosen but takes the new
// product name.
TEST_F(BootErrorsTest, PathFromTheIntegratorAndTheProductOfANewKind) {
  // The integrator names another file; the configuration folder's is not read then.
  const std::string other = NewFolder("boot-other") + "/Errs.ini";
  WriteAll(other, "[FR]\r\n1=Autre ^0\r\n");
  g_requestPath = Win(other);
  InitFromConfigFolder();
  EXPECT_EQ(Text(1), "Autre Scribane");
  // Set up already: only a record of another kind changes anything, and only the product.
  g_requestPath.clear();
  Installation again(Win(folder_ + "/dummy.ini"), "Scribane Pro", 0);
  ADAPT_InitErrorMessages(&again.record);
  EXPECT_EQ(Text(1), "Autre Scribane");
  Installation kind2(Win(folder_ + "/dummy.ini"), "Scribane Pro", 2);
  ADAPT_InitErrorMessages(&kind2.record);
  EXPECT_EQ(Text(1), "Autre Scribane Pro");
}

}  // namespace
