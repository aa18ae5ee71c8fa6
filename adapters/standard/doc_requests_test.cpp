// Document requests as the standard adapter sends them to its caller's callback.
#include "adapters/standard/doc_requests.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "adapters/standard/testdata/request_server.h"
#include "standins/testenv/private_folders.h"

using std_testing::CurrentServer;
using std_testing::RequestServer;
using std_testing::ServerCallback;

namespace {

// The program's own runtime, data and temporary folders: the window system's state and the
// shared memory never land in the user's real ones.
const auto* const g_privateFolders = brev_testing::InstallPrivateFolders();

// Each test gets a fresh RequestServer as the callback's target, no caller options, tables without
// overrides and line ends off. TearDown frees the tables and unhooks the callback so that no later
// test reaches a destroyed server_.
class DocRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentServer() = &server_;
    DOC_SetCallback(&ServerCallback);
    DOC_SetCallerOptions(0);
    ASSERT_EQ(DOC_BuildCharTables(nullptr), 1);
    DOC_SetLineEndKind(kLineEndsNone);
  }
  void TearDown() override {
    DOC_FreeCharTables();
    DOC_SetCallback(nullptr);
    CurrentServer() = nullptr;
  }
  // Opcode 2 as the engine asks it; the copy is given back with opcode 3.
  std::string WholeText(int16_t* status, int32_t* length, int16_t* answer) {
    DocAccessRequest r{};
    r.opcode = kDocWholeText;
    r.document = 7;
    *status = DOC_SendRequest(&r);
    *length = r.length;
    *answer = r.answer;
    // Copies by the returned length rather than up to the first zero, so tests can see the
    // embedded and trailing zeros of the adapter's copy.
    std::string text = r.buffer ? std::string(r.buffer, size_t(r.length)) : std::string();
    // The adapter's copy goes back at once with kDocReleaseText, and that release is expected to
    // be served.
    if (r.buffer) {
      DocAccessRequest give{};
      give.opcode = kDocReleaseText;
      give.buffer = r.buffer;
      EXPECT_EQ(DOC_SendRequest(&give), kDocServed);
    }
    return text;
  }
  RequestServer server_;
};

TEST_F(DocRequests, WholeTextServedIsCopiedUntranslatedAndReleasedAtOnce) {
  server_.document = "Bonjour";
  // Overrides are in force here, yet the expected text still holds the raw 0x80.
  ASSERT_EQ(DOC_BuildCharTables(reinterpret_cast<const uint8_t*>("\x80\x7F")), 1);
  server_.document = std::string("a\x80z", 3);
  int16_t status, answer;
  int32_t length;
  const std::string text = WholeText(&status, &length, &answer);
  EXPECT_EQ(status, kDocServed);
  EXPECT_EQ(answer, 1);
  // Three bytes of "a\x80z" plus the added zero give length 4.
  EXPECT_EQ(length, 4);
  EXPECT_EQ(text, std::string("a\x80z\0", 4));  // no translation on this road
  // The single kDocReleaseText in the log is the adapter's own, sent for the caller's buffer while
  // the whole-text request is served.
  EXPECT_EQ(server_.released, 1);
  // The engine's give-back never reaches the caller.
  EXPECT_EQ(server_.Opcodes(), (std::vector<int16_t>{kDocWholeText, kDocReleaseText}));
}

// Length 6 is the five bytes plus the zero. It is kept as it is rather than cut to strlen, which
// stays 5.
TEST_F(DocRequests, WholeTextFiveBytesWithLengthSixKeepsLengthSix) {
  server_.document = "abcde";
  int16_t status, answer;
  int32_t length;
  const std::string text = WholeText(&status, &length, &answer);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(strlen(text.c_str()), 5u);
}

// The copy stops at the zero after "ab" and fills the rest of the length with zeros; the length
// stays 6, five bytes plus one.
TEST_F(DocRequests, WholeTextZeroInsideEndsTheCopy) {
  server_.document = std::string("ab\0cd", 5);
  int16_t status, answer;
  int32_t length;
  const std::string text = WholeText(&status, &length, &answer);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(text, std::string("ab\0\0\0\0", 6));
}

// When the caller does not serve the whole text, the adapter asks for the selection and reads that
// range translated. Start 2 and length 10 give "23456789\x80\x7F"; 0x80 becomes 0x90 (144) and
// 0x7F becomes 0x8F (143), and the added zero makes 11.
TEST_F(DocRequests, WholeTextNotServedReadsTheSelectionTranslated) {
  server_.serveWholeText = false;
  server_.document = std::string("0123456789\x80\x7F", 12);
  server_.selectionStart = 2;
  server_.selectionLength = 10;
  ASSERT_EQ(DOC_BuildCharTables(reinterpret_cast<const uint8_t*>("\x80\x7F")), 1);
  int16_t status, answer;
  int32_t length;
  const std::string text = WholeText(&status, &length, &answer);
  EXPECT_EQ(status, kDocServed);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(length, 11);
  EXPECT_EQ(text, std::string("23456789\x90\x8F\0", 11));
  EXPECT_EQ(server_.Opcodes(), (std::vector<int16_t>{kDocWholeText, kDocSelection, kDocReadRange}));
}

// A refused selection or read gives status 1. A negative length, or INT32_MAX whose +1 would
// overflow int32, gives kDocBadLength. In every case no answer and no buffer are handed back.
TEST_F(DocRequests, WholeTextFallbackFailures) {
  struct Case {
    const char* label;
    int16_t refuse;
    int32_t selectionLength;
    int16_t wantStatus;
  };
  const Case cases[] = {
      {"selection refused", kDocSelection, 3, 1},
      {"read refused", kDocReadRange, 3, 1},
      {"negative selection length", 0, -5, kDocBadLength},
      {"selection length whose +1 overflows", 0, INT32_MAX, kDocBadLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The log and the refusals are cleared for each case, so one case's refusal does not carry
    // into the next.
    server_.log.clear();
    server_.refused.clear();
    server_.serveWholeText = false;
    server_.document = "abc";
    server_.selectionLength = c.selectionLength;
    if (c.refuse) server_.refused.insert(c.refuse);
    DocAccessRequest r{};
    r.opcode = kDocWholeText;
    EXPECT_EQ(DOC_SendRequest(&r), c.wantStatus);
    EXPECT_EQ(r.answer, 0);
    EXPECT_EQ(r.buffer, nullptr);
  }
}

// A served length of -1 or INT32_MAX is not used: the caller's buffer is still released once, and
// the text comes from the selection instead.
TEST_F(DocRequests, WholeTextWithUnusableServedLengthFallsBackAndReleases) {
  for (int32_t bad : {-1, INT32_MAX}) {
    SCOPED_TRACE(bad);
    server_.log.clear();
    server_.released = 0;
    server_.document = "abc";
    server_.wholeTextLength = bad;
    int16_t status, answer;
    int32_t length;
    const std::string text = WholeText(&status, &length, &answer);
    EXPECT_EQ(status, kDocServed);
    EXPECT_EQ(length, 4);  // from the selection: 3 bytes and the zero
    EXPECT_EQ(text, std::string("abc\0", 4));
    EXPECT_EQ(server_.released, 1);
  }
}

// Overrides "\x80\x7F" pair host 0x80 with engine 144 and host 0x7F with engine 143. Host 144,
// whose partner 0x80 is taken, maps to '?' in both directions. A zero second byte leaves 143
// mapped to itself.
TEST_F(DocRequests, TranslationTables) {
  struct Case {
    const char* label;
    const char* overrides;
    uint8_t host, wantEngine;
    uint8_t engine, wantHost;
  };
  const Case cases[] = {
      {"no overrides", nullptr, 0x80, 0x80, 0x90, 0x90},
      {"host 0x80 reads as 144", "\x80\x7F", 0x80, 144, 144, 0x80},
      {"host 0x7F reads as 143", "\x80\x7F", 0x7F, 143, 143, 0x7F},
      {"host 144 lost its partner", "\x80\x7F", 144, '?', 0x80, '?'},
      {"untouched byte", "\x80\x7F", 'a', 'a', 'a', 'a'},
      {"one override only", "\x80\0", 0x80, 144, 143, 143},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(DOC_BuildCharTables(reinterpret_cast<const uint8_t*>(c.overrides)), 1);
    EXPECT_EQ(DOC_HostToEngine(c.host), c.wantEngine);
    EXPECT_EQ(DOC_EngineToHost(c.engine), c.wantHost);
  }
  // Without overrides every byte goes both ways unchanged.
  ASSERT_EQ(DOC_BuildCharTables(nullptr), 1);
  // Rebuilding with no overrides must undo the earlier overrides for all 256 bytes.
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(DOC_HostToEngine(uint8_t(i)), i);
    ASSERT_EQ(DOC_EngineToHost(uint8_t(i)), i);
  }
}

// With overrides "\x80\x7F", the served read "x\x80y" reaches the engine as "x\x90y". The
// replacement "\x90\x80" goes out as "\x80?", because engine 0x80 has no host partner.
TEST_F(DocRequests, ReadTranslatesWhenServedAndReplaceTranslatesBeforeSending) {
  ASSERT_EQ(DOC_BuildCharTables(reinterpret_cast<const uint8_t*>("\x80\x7F")), 1);
  server_.document = std::string("x\x80y", 3);
  char buffer[4] = {};
  DocAccessRequest read{};
  read.opcode = kDocReadRange;
  read.buffer = buffer;
  read.length = 3;
  ASSERT_EQ(DOC_SendRequest(&read), kDocServed);
  EXPECT_EQ(std::string(buffer, 3), "x\x90y");

  char replacement[] = "\x90\x80";
  DocAccessRequest write{};
  write.opcode = kDocReplaceRange;
  write.buffer = replacement;
  write.start = 0;
  write.length = 1;
  ASSERT_EQ(DOC_SendRequest(&write), kDocServed);
  EXPECT_EQ(server_.log.back().text, "\x80?");

  // A length written back by the caller changes nothing of what is translated.
  server_.onServe = [](DocAccessRequest* r) {
    if (r->opcode == kDocReadRange) r->length = 1 << 30;
  };
  memcpy(buffer, "\x80\x80\x80\x80", 4);
  ASSERT_EQ(DOC_SendRequest(&read), kDocServed);  // the document is now "\x80?\x80y"
  // Only the three requested bytes are translated: "\x80?\x80" becomes "\x90?\x90", and the fourth
  // byte keeps its 0x80.
  EXPECT_EQ(std::string(buffer, 4), "\x90?\x90\x80");
  server_.onServe = nullptr;
  // The hook may have written its length into read itself, so it is set back to 3 before the
  // request is reused.
  read.length = 3;

  // A refused read leaves the caller's bytes untranslated.
  server_.refused.insert(kDocReadRange);
  memcpy(buffer, "\x80\x80\x80", 3);
  // A refused read must not translate, so the bytes the caller left in the buffer stay as they
  // were.
  EXPECT_NE(DOC_SendRequest(&read), kDocServed);
  EXPECT_EQ(std::string(buffer, 3), "\x80\x80\x80");
}

// With no callback, every opcode is answered as not served, and no buffer or server call results.
TEST_F(DocRequests, NoCallbackAnswersNotServedWithoutACall) {
  DOC_SetCallback(nullptr);
  for (int16_t opcode : {kDocWholeText, kDocReadRange, kDocNotify, kDocSelection}) {
    DocAccessRequest r{};
    r.opcode = opcode;
    EXPECT_NE(DOC_SendRequest(&r), kDocServed) << opcode;
    EXPECT_EQ(r.buffer, nullptr);
  }
  EXPECT_TRUE(server_.log.empty());
}

// The first line end found decides the kind. A CR followed by anything but LF gives CR, and a CR
// as the last counted byte also gives CR. With no line end at all the kind stays kLineEndsDetect.
TEST(DocLineEnds, Detection) {
  struct Case {
    const char* label;
    std::string text;
    LineEndKind want;
  };
  const Case cases[] = {
      {"CR then a letter", "ab\rcd\r\n", kLineEndsCr},
      {"CR LF", "ab\r\ncd\r", kLineEndsCrLf},
      {"LF only", "ab\ncd", kLineEndsLf},
      {"CR as the last byte", "ab\r", kLineEndsCr},
      {"no line end", "abcd", kLineEndsDetect},
      {"CR LF cut by the count", "ab\r\n", kLineEndsCr},  // counted 3 bytes below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Counting only 3 of the 4 bytes hides the LF, so that case detects CR.
    const int32_t count =
        std::string(c.label) == "CR LF cut by the count" ? 3 : int32_t(c.text.size());
    EXPECT_EQ(DOC_DetectLineEnds(c.text.data(), count), c.want);
  }
}

// Only kLineEndsLf converts: LF becomes CR after a read, and CR becomes LF before a write. Every
// other kind leaves both texts unchanged.
TEST(DocLineEnds, OnlyKindTwoChangesBytes) {
  for (LineEndKind kind : {kLineEndsNone, kLineEndsCr, kLineEndsLf, kLineEndsCrLf}) {
    SCOPED_TRACE(int(kind));
    DOC_SetLineEndKind(kind);
    char read[] = "a\nb\rc";
    DOC_AfterRead(read, 5);
    char write[] = "a\nb\rc";
    DOC_BeforeWrite(write);
    if (kind == kLineEndsLf) {
      EXPECT_STREQ(read, "a\rb\rc");
      EXPECT_STREQ(write, "a\nb\nc");
    } else {
      EXPECT_STREQ(read, "a\nb\rc");
      EXPECT_STREQ(write, "a\nb\rc");
    }
  }
  // Detection at the next read, then conversion of that same read.
  DOC_SetLineEndKind(kLineEndsDetect);
  char text[] = "x\ny";
  DOC_AfterRead(text, 3);
  EXPECT_EQ(DOC_LineEndKind(), kLineEndsLf);
  EXPECT_STREQ(text, "x\ry");
  DOC_SetLineEndKind(kLineEndsNone);
}

// Each bracketed level adds 1 to 40, so depth 2 gives 42 through nested DOC_CallBracketed calls.
int32_t Nested(intptr_t depth) {
  if (depth > 0) return DOC_CallBracketed(&Nested, depth - 1) + 1;
  return 40;
}

// With bracketing on, only the outermost call sends the begin and end notifications, and the depth
// returns to 0. With bracketing off, nothing reaches the caller.
TEST_F(DocRequests, OnePairOfNotificationsAroundTheOutermostCall) {
  DOC_SetCallerOptions(kEmOptBracketing);
  EXPECT_EQ(DOC_CallBracketed(&Nested, 2), 42);
  EXPECT_EQ(server_.Notifications(),
            (std::vector<int32_t>{kNotifyBracketBegins, kNotifyBracketEnds}));
  EXPECT_EQ(DOC_BracketDepth(), 0);
  server_.log.clear();
  DOC_SetCallerOptions(0);
  EXPECT_EQ(DOC_CallBracketed(&Nested, 2), 42);
  EXPECT_TRUE(server_.log.empty());
}

}  // namespace
