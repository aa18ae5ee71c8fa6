// The exception module stand-in's address finder, and its ExIN as a language module calls it:
// the script's answers first, the finder without one.
#include "standins/engine/address_finder.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "interfaces/english_check.h"
#include "standins/engine/standin_script.h"
#include "standins/testenv/private_folders.h"

namespace {

const auto* const kFolders = brev_testing::InstallPrivateFolders();

using engine_standin::FindAddressEnd;
using engine_standin::kAddressReach;

struct Case {
  const char* text;     // a token first, then the text after it
  const char* address;  // what the finder takes of it, or "" for none
};

// The address the finder answers at the first '.', ':' or '@' of the text's first token at
// which it answers one (the check asks at each in turn), or "".
std::string Found(const std::string& text) {
  const char* token = text.c_str();
  for (const char* p = token; *p != 0 && *p != ' '; ++p) {
    if (std::strchr(".:@", *p) == nullptr) continue;
    if (const char* end = FindAddressEnd(p, token, nullptr)) return std::string(token, end);
  }
  return "";
}

TEST(AddressFinder, TakesWebAndMailAddressesWithoutTheTextAroundThem) {
  const Case cases[] = {
      {"http://www.example.org/page for", "http://www.example.org/page"},
      {"https://www.example.com/path/to/page.html now",
       "https://www.example.com/path/to/page.html"},
      {"ftp://ftp.example.net/pub/file.tar.gz", "ftp://ftp.example.net/pub/file.tar.gz"},
      {"http://localhost:8080/status here", "http://localhost:8080/status"},
      {"file:///home/user/notes.txt", "file:///home/user/notes.txt"},
      {"https://user:secret@host.example.com:8443/a",
       "https://user:secret@host.example.com:8443/a"},
      {"https://www.example.com/search?q=term&lang=en#top.",
       "https://www.example.com/search?q=term&lang=en#top"},
      {"www.example.com today", "www.example.com"},
      {"example.com is", "example.com"},
      {"gnome.org,", "gnome.org"},
      {"mail.example.co.uk;", "mail.example.co.uk"},
      {"Example.COM", "Example.COM"},
      {"caf\xE9.example.fr/menu", "caf\xE9.example.fr/menu"},  // letters beyond ASCII
      {"https://caf\xE9.fr", "https://caf\xE9.fr"},
      {"teh.com now", "teh.com"},
      {"example.com/teh?x=1 now", "example.com/teh?x=1"},
      {"example.com:8080 now", "example.com:8080"},
      {"example.com:port", "example.com"},
      {"someone@example.com for", "someone@example.com"},
      {"jane.doe@mail.example.co.uk, or", "jane.doe@mail.example.co.uk"},
      {"John@Example.org", "John@Example.org"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      // The text around it: a sentence's full stop, brackets, quotes, a question.
      {"https://example.org.", "https://example.org"},
      {"example.com.", "example.com"},
      {"www.example.com/fin. Next", "www.example.com/fin"},
      {"https://en.example.org/wiki/Page_Name) for", "https://en.example.org/wiki/Page_Name"},
      {"https://en.example.org/wiki/Name_(band)) for", "https://en.example.org/wiki/Name_(band)"},
      {"https://example.org/a]", "https://example.org/a"},
      {"https://example.org/a's", "https://example.org/a's"},
      {"https://example.org/a'", "https://example.org/a"},
      {"example.com?", "example.com"},
      {"https://example.org/a\x94 said", "https://example.org/a"},
      {"https://example.org/<b>", "https://example.org/"},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(c.text), c.address) << c.text;
}

TEST(AddressFinder, LeavesWordsThatAreNoAddressesToTheCheck) {
  const Case cases[] = {
      {"teh. The", ""},              // a sentence's end
      {"end.start of", ""},          // a missing space: "start" is no top-level domain
      {"file.txt", ""},              // a file name
      {"e.g. this", ""},             // an abbreviation
      {"a.m", ""},                   // a one-letter last label
      {"example.com\xE9t\xE9", ""},  // a last label that is no top-level domain
      {"example.com_x", ""},         // a domain that runs on into a word
      {"-example.com", ""},          // a label that begins with a hyphen
      {"example-.com", ""},          // ... or ends with one
      {"example.com-based", ""},
      {"someone@example", ""},         // a mail domain of one label
      {"someone@example.c0m", ""},     // ... whose last label is not alphabetic
      {".someone@example.com", ""},    // a local part that begins with a full stop
      {"http:teh.then", ""},           // a scheme without its slashes, then no domain
      {"//www.example.org/page", ""},  // an address must begin the token
      {"note:", ""},
      {"mailto:someone", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(c.text), c.address) << c.text;
}

TEST(AddressFinder, KnowsTheTopLevelDomainsOfThePublicSuffixList) {
  for (const char* tld : {"com", "org", "net", "uk", "de", "io", "dev", "museum", "COM"})
    EXPECT_TRUE(engine_standin::IsTopLevelDomain(tld)) << tld;
  for (const char* word :
       {"txt", "the", "start", "", "c", "co.uk",
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})
    EXPECT_FALSE(engine_standin::IsTopLevelDomain(word)) << word;
}

// Names and limits: a label of 64 characters, a domain of more than 253, a local part of more
// than 64 are none; the longest of each is one.
TEST(AddressFinder, KeepsToTheLimitsOfNames) {
  const std::string label63(63, 'a'), label64(64, 'a');
  EXPECT_EQ(Found(label63 + ".com"), label63 + ".com");
  EXPECT_EQ(Found(label64 + ".com"), "");
  std::string domain;
  while (domain.size() + 4 + 4 <= 253) domain += "abc.";
  EXPECT_EQ(Found(domain + "com"), domain + "com");
  EXPECT_EQ(Found("ab" + domain + "abcd.com"), "");
  EXPECT_EQ(Found(std::string(64, 'a') + "@example.com"), std::string(64, 'a') + "@example.com");
  EXPECT_EQ(Found(std::string(65, 'a') + "@example.com"), "");
}

// A page followed by one that cannot be read: text placed at the end of the first shows any
// read past it.
class GuardedPage {
 public:
  GuardedPage() {
    size_ = size_t(::sysconf(_SC_PAGESIZE));
    if (size_ < 2 * kAddressReach + 64) size_ = 4 * kAddressReach;
    void* map =
        ::mmap(nullptr, 2 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return;
    base_ = static_cast<char*>(map);
    if (::mprotect(base_ + size_, size_, PROT_NONE) != 0) {
      ::munmap(base_, 2 * size_);
      base_ = nullptr;
    }
  }
  ~GuardedPage() {
    if (base_ != nullptr) ::munmap(base_, 2 * size_);
  }
  // Copies text so that its last character is the page's last: no zero after it.
  char* Place(const std::string& text) {
    char* at = base_ + size_ - text.size();
    std::memcpy(at, text.data(), text.size());
    return at;
  }
  bool ok() const { return base_ != nullptr; }
  size_t size() const { return size_; }

 private:
  char* base_ = nullptr;
  size_t size_ = 0;
};

// However long the run of address characters after the position, the finder reads at most
// kAddressReach characters past it: a path that runs on ends at the reach, a run of labels too
// long for a domain is none, and a token that began further back is none before any read.
TEST(AddressFinder, ReadsAtMostItsReachPastThePosition) {
  GuardedPage page;
  ASSERT_TRUE(page.ok());
  // A path: "a.com/aaa..." with exactly the reach after the full stop, ending at the page's end.
  std::string text = "a.com/" + std::string(kAddressReach - 4, 'a');
  ASSERT_EQ(text.size(), 1 + 1 + kAddressReach);
  char* t = page.Place(text);
  EXPECT_EQ(FindAddressEnd(t + 1, t, nullptr), t + text.size());
  // Full stops without end: "ab.ab.ab..." to the page's end, asked at every full stop.
  std::string run;
  while (run.size() < page.size() - 3) run += "ab.";
  t = page.Place(run);
  for (size_t i = 2; i < run.size(); i += 3) ASSERT_EQ(FindAddressEnd(t + i, t, nullptr), nullptr) << i;
  // A path of a whole page after a host, asked from its start.
  text = "http://example.com/" + std::string(page.size() - 19, 'x');
  t = page.Place(text);
  EXPECT_EQ(FindAddressEnd(t + 4, t, nullptr), t + 4 + kAddressReach + 1);
}

// Given the text's end, the finder reads nothing at or after it: an address that ends the text
// ends there whatever follows in memory (a buffer's room after its text, or nothing readable).
TEST(AddressFinder, ReadsNothingAtOrPastTheTextsEnd) {
  GuardedPage page;
  ASSERT_TRUE(page.ok());
  const Case cases[] = {
      {"example.com", "example.com"},
      {"teh@example.org", "teh@example.org"},
      {"https://example.org/page", "https://example.org/page"},
      {"www.example.it", "www.example.it"},
      {"example.it/", "example.it/"},
      {"recieve.it", ""},
      {"end.", ""},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    const char* t = page.Place(text);
    const char* end = t + text.size();
    std::string found;
    for (const char* p = t; p < end && found.empty(); ++p)
      if (std::strchr(".:@", *p) != nullptr)
        if (const char* e = FindAddressEnd(p, t, end)) found.assign(t, e);
    EXPECT_EQ(found, c.address) << c.text;
  }
  // Letters after the end are not the text's: the domain ends with it.
  static const char kRoom[] = "Visit example.comxyzxyz";
  const char* token = kRoom + 6;
  EXPECT_EQ(FindAddressEnd(token + 7, token, token + 11), token + 11);
  EXPECT_EQ(FindAddressEnd(token + 7, token, nullptr), nullptr) << "read on: example.comxyzxyz";
  EXPECT_EQ(FindAddressEnd(token + 7, token, token + 7), nullptr) << "the position is past it";
}

// A bare domain whose last label is also a common English word is a misspelt word or a missing
// space after a full stop unless something shows it is a domain: "www.", a public suffix of two
// labels, a port or a path. A scheme or a mail address needs nothing more.
TEST(AddressFinder, ABareDomainEndingInACommonWordNeedsWhatShowsIt) {
  const Case cases[] = {
      // Misspellings and missing spaces: left to the check.
      {"recieve.it was late", ""},
      {"recieve.in time", ""},
      {"recieve.now", ""},
      {"teh.me", ""},
      {"good.it was bad", ""},
      {"stopped.so did I", ""},
      {"home.at last", ""},
      {"agree.no doubt", ""},
      {"GOOD.IT WAS", ""},
      {"teh.me?", ""},
      {"news.example.it", ""},  // three labels, but no public suffix of two
      // Domains whose last label is no common word.
      {"example.com", "example.com"},
      {"gnome.org,", "gnome.org"},
      {"bbc.co.uk.", "bbc.co.uk"},
      {"duckduckgo.com", "duckduckgo.com"},
      {"example.de", "example.de"},
      {"janedoe.net,", "janedoe.net"},  // the generic domains are read as such whatever they spell
      {"EXAMPLE.COM", "EXAMPLE.COM"},
      // What shows a domain under a common word.
      {"www.example.it", "www.example.it"},
      {"WWW.EXAMPLE.IT", "WWW.EXAMPLE.IT"},
      {"example.co.in", "example.co.in"},
      {"shop.com.my", "shop.com.my"},
      {"example.it/page now", "example.it/page"},
      {"example.me:8080 now", "example.me:8080"},
      {"https://example.no/page", "https://example.no/page"},
      {"http://example.it", "http://example.it"},
      {"anna@example.it", "anna@example.it"},
      {"mailto:anna@example.it", "mailto:anna@example.it"},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(c.text), c.address) << c.text;
}

// ExIN as a language module calls it, from the library the engine loads.
class ExceptionModule : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(std::getenv("TMPDIR")) /
           ("mrlg-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    library_ = ::dlopen(MRLG_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << ::dlerror();
    exin_ = reinterpret_cast<ExceptionTestFunction>(::dlsym(library_, "ExIN"));
    ASSERT_NE(exin_, nullptr);
  }
  void TearDown() override {
    ::unsetenv(engine_standin::kScriptVariable);
    ::unsetenv(engine_standin::kLogVariable);
    if (library_ != nullptr) ::dlclose(library_);
    std::filesystem::remove_all(dir_);
  }
  void Script(const std::string& text) {
    const std::filesystem::path file = dir_ / "script";
    std::ofstream(file) << text;
    ::setenv(engine_standin::kScriptVariable, file.c_str(), 1);
  }
  // Starts the call log; its path.
  std::string Log() {
    const std::filesystem::path file = dir_ / "log";
    ::setenv(engine_standin::kLogVariable, file.c_str(), 1);
    return file.string();
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path dir_;
  void* library_ = nullptr;
  ExceptionTestFunction exin_ = nullptr;
};

// The texts below are static, each its own: ExIN keeps the last question's token, and a test's
// text must never take the place of another's.
TEST_F(ExceptionModule, WithoutAScriptLineFindsTheAddress) {
  Script("[answers]\nMRLG.ExCT 1\n");
  static const char kText[] = "see https://www.example.org/page. Next";
  const char* token = kText + 4;
  const char* end = exin_(token + 5, token);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(std::string(token, end), "https://www.example.org/page");
  EXPECT_EQ(exin_(std::strstr(kText, ". Next"), token + 25), nullptr);
}

// The language module tells ExIN where the text under check ends (ExTE), and ExIN reads nothing
// at or past it; without it, the text ends in its zero.
TEST_F(ExceptionModule, ReadsNoFurtherThanTheEndItIsTold) {
  Script("[answers]\nMRLG.ExCT 1\n");
  auto exte = reinterpret_cast<ExceptionTextEndFunction>(::dlsym(library_, "ExTE"));
  ASSERT_NE(exte, nullptr);
  static const char kText[] = "Visit example.comxyz";
  const char* token = kText + 6;
  exte(token + 11);
  const char* end = exin_(token + 7, token);
  exte(nullptr);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(std::string(token, end), "example.com");
  EXPECT_EQ(exin_(token + 7, kText + 6), nullptr) << "no end told: example.comxyz is none";
}

TEST_F(ExceptionModule, AScriptLineAnswersInsteadAndTheCallIsLogged) {
  Script("[answers]\nMRLG.ExIN 0\nMRLG.ExIN 4\n");
  const std::string log = Log();
  static const char kText[] = "www.example.com ab.cdefgh";
  const char* ab = kText + 16;
  EXPECT_EQ(exin_(kText + 3, kText), nullptr);  // the first line: none
  EXPECT_EQ(exin_(ab + 2, ab), ab + 6);         // the second: 4 after it
  EXPECT_EQ(ReadAll(log), "MRLG.ExIN \"www.\"\nMRLG.ExIN \"ab.\"\n");
}

// The log shows a long token's last characters only: a run of full stops asks at each.
TEST_F(ExceptionModule, TheLogShowsTheEndOfALongToken) {
  Script("[answers]\nMRLG.ExCT 1\n");
  const std::string log = Log();
  static char run[301];
  for (size_t i = 0; i < 300; ++i) run[i] = i % 3 == 2 ? '.' : 'a' + static_cast<char>(i % 3);
  EXPECT_EQ(exin_(run + 299, run), nullptr);
  EXPECT_EQ(ReadAll(log), "MRLG.ExIN \"..." + std::string(run + 220, 80) + "\"\n");
}

// Questions about one token, further on in it, take the script as the token's first question
// read it: a run of full stops costs no look at the file at each. The next token's first
// question reads the script again.
TEST_F(ExceptionModule, TheScriptIsReadOncePerToken) {
  Script("[answers]\nMRLG.ExCT 1\n");
  static const char kText[] = "www.example.com www.example.org";
  const char* second = kText + 16;
  ASSERT_NE(exin_(kText + 3, kText), nullptr);  // the finder answers
  Script("[answers]\nMRLG.ExIN 0\nMRLG.ExCT 1\n");
  EXPECT_NE(exin_(kText + 11, kText), nullptr) << "the same token, further on";
  EXPECT_EQ(exin_(second + 3, second), nullptr) << "another token: the script's line";
  EXPECT_EQ(exin_(kText + 3, kText), nullptr) << "the first token again, from its start";
}

}  // namespace
