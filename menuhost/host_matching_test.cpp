/*
 * Exercises INTEG_MatchWildcard through a table of texts and patterns, then
 * INTEG_FindAdapterForHost and INTEG_FindStandardAdapter against blocks filled by
 * ADREG_AddRegistration. The registration data is laid out as text, zero, flags, zero. StockBlock
 * registers three adapters in order, so they take indices 0, 1 and 2. Each lookup case checks the
 * result code and, on success, the adapter file name and the host flags copied from the chosen
 * host entry. The tests spell the result codes as 0 for success, -1 for a failed host lookup and 6
 * for a missing standard adapter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "menuhost/adapter_registry.h"
#include "menuhost/integration_data.h"

namespace {

TEST(Wildcard, Matches) {
  // Each row gives the text, the pattern, the case flag and whether a zero return, meaning a
  // match, is expected. "" against "*" has no prefix and no segment, and the pattern ends in '*',
  // so it matches; "prefix" against "prefixes*" fails the nine-byte prefix comparison.
  struct Case {
    const char* text;
    const char* pattern;
    bool ignoreCase;
    bool match;
  } cases[] = {
      {"OUTLOOK.EXE", "*Outlook*.exe", true, true},
      {"outlook.exe", "*Outlook*.exe", false, true},  // segments never care for case
      {"MyOutlookX.exe", "*Outlook*.exe", true, true},
      {"Outlook.exe.bak", "*Outlook*.exe", true, false},
      {"a.exe.exe", "*.exe", true, false},  // first occurrence taken, text remains
      {"a.exe", "*.exe", true, true},
      {"msimn.exe", "msimn.exe", true, true},
      {"MSIMN.EXE", "msimn.exe", true, true},
      {"MSIMN.EXE", "msimn.exe", false, false},
      {"Thunderbird", "Thunder*", false, true},
      {"thunderbird", "Thunder*", false, false},  // the prefix keeps its case
      {"anything", "*", true, true},
      {"", "*", true, true},
      {"abc", "a**c", true, false},  // an empty segment ends the list
      {"a", "a**", true, true},
      {"xy", "x*y*", true, true},
      {"prefix", "prefixes*", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(INTEG_MatchWildcard(c.text, c.pattern, c.ignoreCase) == 0, c.match)
        << c.text << " / " << c.pattern << " / " << c.ignoreCase;
  }
}

// block is passed by address so ADREG_AddRegistration can update it, and the destructor frees it.
struct StockBlock {
  IntegrationData* block = INTEG_NewData();
  StockBlock() {
    Add("MailAdapter.dll",
        "Internet=\"*Outlook*.exe/InternalName:Outlook\"(9-, 0x100), \"msimn.exe\"(5-, 0x101)",
        "0");
    Add("StdAdapter.dll", "Standard32=*", "0");
    Add("NetAdapter.dll", "Thunderbird2=\"Thunderbird.exe/InternalName:Thunderbird\"(1-)",
        "0x00000008");
  }
  ~StockBlock() { INTEG_FreeData(block); }
  void Add(const char* file, const std::string& text, const std::string& flags) {
    // ASSERT_EQ inside this void helper returns only from the helper on failure, not from the
    // calling test.
    std::string data = text + '\0' + flags + '\0';
    ASSERT_EQ(ADREG_AddRegistration(&block, file, data.data(), data.size()), 0);
  }
};

// strcpy writes into the fixed path and identity arrays, so the literals used must fit them.
HostDescription Host(const char* path, uint32_t version, const char* identity) {
  HostDescription h{};
  std::strcpy(h.path, path);
  h.version = version;
  std::strcpy(h.identity, identity);
  return h;
}

TEST(HostMatching, StockAdapters) {
  StockBlock s;
  // Versions carry the major number in the high 16 bits: 0x0B0000 is 11, inside Outlook's 9-,
  // while 0x080000 is 8 and falls below it. Identity "outlook" fails because qualifiers compare
  // with case. An empty identity skips the qualifier, so the /opt path still matches. notepad
  // matches no pattern, and the empty-pattern Standard32 entry takes only a host that gives an
  // identity, at version 0.
  struct Case {
    HostDescription host;
    int32_t result;
    const char* file;
    uint32_t hostFlags;
  } cases[] = {
      {Host("Z:\\Program Files\\Office\\OUTLOOK.EXE", 0x0B0000, "Outlook"), 0, "MailAdapter.dll",
       0x100},
      {Host("/opt/office/outlook.exe", 0x0B0000, ""), 0, "MailAdapter.dll", 0x100},
      {Host("C:\\x\\outlook.exe", 0x080000, "Outlook"), -1, "", 0},  // too old
      {Host("C:\\x\\outlook.exe", 0x0B0000, "outlook"), -1, "", 0},  // qualifier keeps case
      {Host("C:\\x\\msimn.exe", 0x060000, ""), 0, "MailAdapter.dll", 0x101},
      {Host("C:\\x\\Thunderbird.exe", 0x020000, "Thunderbird"), 0, "NetAdapter.dll", 0},
      {Host("C:\\x\\notepad.exe", 0x050000, ""), -1, "", 0},
      {Host("", 0, "Standard32"), -1, "", 0},  // no path
      {Host("C:\\x\\anything.exe", 0, "Standard32"), 0, "StdAdapter.dll",
       0},  // empty pattern, identity given
  };
  for (const Case& c : cases) {
    // Zeroed for each case, so fields from an earlier match do not carry over.
    AdapterEntry out{};
    EXPECT_EQ(INTEG_FindAdapterForHost(s.block, &c.host, &out), c.result) << c.host.path;
    if (c.result == 0) {
      EXPECT_STREQ(out.fileName, c.file) << c.host.path;
      EXPECT_EQ(out.hostFlags, c.hostFlags) << c.host.path;
    }
  }
}

TEST(HostMatching, NarrowerRangeWins) {
  IntegrationData* block = INTEG_NewData();
  std::string data = std::string(
                         "Multi=\"app.exe\"(1-), \"app.exe\"(3-, 0x3), \"app.exe\"(3-5, 0x35), "
                         "\"app.exe\"(3-5, 0x99)") +
                     '\0' + "0" + '\0';
  ASSERT_EQ(ADREG_AddRegistration(&block, "multi.dll", data.data(), data.size()), 0);
  AdapterEntry out{};
  // At version 4.0 all four entries match. The choice moves from 1- to 3- (higher lowest), then to
  // the first 3-5 (lower highest), and the second 3-5 does not replace it.
  HostDescription h = Host("C:\\app.exe", 0x40000, "");
  ASSERT_EQ(INTEG_FindAdapterForHost(block, &h, &out), 0);
  EXPECT_EQ(out.hostFlags,
            0x35u);  // higher lowest, then lower highest; equal ranges keep the first
  // At 2.0 only the 1- entry matches, and its host flags are 0.
  h.version = 0x20000;
  ASSERT_EQ(INTEG_FindAdapterForHost(block, &h, &out), 0);
  EXPECT_EQ(out.hostFlags, 0u);
  INTEG_FreeData(block);
}

// Without parentheses, lowest and highest stay 0, so the range holds only version 0.
TEST(HostMatching, PatternWithoutVersionsMatchesVersionZeroOnly) {
  IntegrationData* block = INTEG_NewData();
  std::string data = std::string("Plain=\"plain.exe\"") + '\0' + "0" + '\0';
  ASSERT_EQ(ADREG_AddRegistration(&block, "plain.dll", data.data(), data.size()), 0);
  AdapterEntry out{};
  HostDescription h = Host("C:\\plain.exe", 0, "");
  EXPECT_EQ(INTEG_FindAdapterForHost(block, &h, &out), 0);
  h.version = 0x10000;
  EXPECT_EQ(INTEG_FindAdapterForHost(block, &h, &out), -1);
  INTEG_FreeData(block);
}

TEST(HostMatching, HostEntryWithBadAdapterIndexIsRefused) {
  IntegrationData* block = INTEG_NewData();
  // Added directly with adapter index 3 while the block holds no adapters, so both lookups find
  // the entry and then fail in INTEG_GetAdapter.
  HostEntry host{};
  host.adapterIndex = 3;
  std::strcpy(host.pattern, "x.exe");
  std::strcpy(host.qualifier, "Standard32");
  host.highest = 0xFFFFFFFF;
  ASSERT_EQ(INTEG_AddHost(&block, &host), 0);
  AdapterEntry out{};
  HostDescription h = Host("x.exe", 1, "");
  EXPECT_EQ(INTEG_FindAdapterForHost(block, &h, &out), -1);
  EXPECT_EQ(INTEG_FindStandardAdapter(block, "Standard32", &out), 6);
  INTEG_FreeData(block);
}

TEST(StandardAdapter, FoundByExactName) {
  StockBlock s;
  // StandardTuvo goes through the same standard-name branch as Standard32, and its flags text 0x20
  // becomes adapterFlags.
  s.Add("Tuvo.dll", "StandardTuvo=*", "0x20");
  AdapterEntry out{};
  ASSERT_EQ(INTEG_FindStandardAdapter(s.block, "Standard32", &out), 0);
  EXPECT_STREQ(out.fileName, "StdAdapter.dll");
  ASSERT_EQ(INTEG_FindStandardAdapter(s.block, "StandardTuvo", &out), 0);
  EXPECT_STREQ(out.fileName, "Tuvo.dll");
  EXPECT_EQ(out.adapterFlags, 0x20u);
  // Names compare exactly, so lower case misses; a null block returns kIntegDataNoAdapter before
  // any search.
  EXPECT_EQ(INTEG_FindStandardAdapter(s.block, "standard32", &out), 6);
  EXPECT_EQ(INTEG_FindStandardAdapter(nullptr, "Standard32", &out), 6);
}

}  // namespace
