// The standard adapter's document exports against the in-process document server: the
// requests each one sends and what it hands back to the engine.
#include "adapters/standard/doc_exports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "adapters/framework/product_menu.h"
#include "adapters/standard/brev_std_adapter_bindings/bound_functions.h"
#include "adapters/standard/doc_requests.h"
#include "adapters/standard/doc_state.h"
#include "adapters/standard/testdata/request_server.h"

using std_testing::CurrentServer;
using std_testing::LoggedRequest;
using std_testing::RequestServer;
using std_testing::ServerCallback;

namespace {

// Names of the bound engine functions called during a test, in call order; SetUp clears it so each
// test sees only its own calls.
std::vector<std::string> g_engineCalls;

// Writes "Portée" and the item number into the engine's 256-byte buffer and answers its byte
// count. The list and item are logged so a test can check which list eScN falls back to.
int32_t IndString(intptr_t, char* buffer, int32_t list, int32_t item) {
  g_engineCalls.push_back("myGetIndString " + std::to_string(list) + " " + std::to_string(item));
  snprintf(buffer, 256, "Portée %d", item);
  return int32_t(strlen(buffer));
}

// Maps only selector 44 with argument 0x20003, to 0x1234; anything else answers 0.
// MenuCommandsReachTheCallerMapped relies on both outcomes.
intptr_t IfXR(int32_t selector, intptr_t a, intptr_t) {
  g_engineCalls.push_back("ifXR " + std::to_string(selector) + " " + std::to_string(a));
  return selector == 44 && a == 0x20003 ? 0x1234 : 0;
}

// The frame (10, 20, 110, 220) gives eWwP a position of (10, 20) and a size of (110 - 10, 220 -
// 20) = (100, 200), as WindowPositionCommands expects.
int32_t WindowFrame(intptr_t window, int16_t* frame) {
  g_engineCalls.push_back("WindowFrame " + std::to_string(window));
  frame[0] = 10;   // top
  frame[1] = 20;   // left
  frame[2] = 110;  // bottom
  frame[3] = 220;  // right
  return 0;
}

// Each test runs against a fresh in-process server with the callback and three engine bindings
// installed. TearDown clears every one of them again, so no test sees another's server or
// functions.
class DocExports : public ::testing::Test {
 protected:
  void SetUp() override {
    g_engineCalls.clear();
    CurrentServer() = &server_;
    DOC_SetCallback(&ServerCallback);
    ASSERT_TRUE(DOC_InitDocState(nullptr, 3, false));
    bound::myGetIndString = &IndString;
    // ifXR has its own pointer type, so the function is first cast to BoundFunction and from there
    // to that type.
    bound::ifXR = reinterpret_cast<decltype(bound::ifXR)>(reinterpret_cast<BoundFunction>(&IfXR));
    bound::WindowFrame = reinterpret_cast<BoundFunction>(&WindowFrame);
  }
  void TearDown() override {
    DOC_ReleaseDocState();
    bound::myGetIndString = nullptr;
    bound::ifXR = nullptr;
    bound::WindowFrame = nullptr;
    DOC_SetCallback(nullptr);
    CurrentServer() = nullptr;
  }
  // Sends the engine's document-switch message for document. Until one arrives, egTR hands LF text
  // back unchanged.
  static void Switch(int32_t document) {
    InfosModule(kInfosDocumentSwitch, reinterpret_cast<intptr_t>(&document), 0);
  }
  // Reads document 7, story 0 through egTR. Answers "<null>" when egTR handed back no buffer;
  // otherwise it checks the zero after the count and frees the buffer with free.
  std::string Read(int32_t start, int32_t end, int32_t* count) {
    // A non-null start value, so "<null>" can only come from egTR writing NULL.
    char* text = reinterpret_cast<char*>(1);
    *count = egTR(7, 0, start, end, 0, &text);
    if (text == nullptr) return "<null>";
    std::string out(text, size_t(*count));
    EXPECT_EQ(text[*count], '\0');
    free(text);
    return out;
  }
  RequestServer server_;
};

// With the 16-byte story, end 99 is cut to 16 and the read returns "monde". Start 17 lies past the
// story, and a negative start or an end before the start is refused without a read.
TEST_F(DocExports, ReadRangeCutsAndRefuses) {
  server_.document = "Bonjour le monde";
  struct Case {
    const char* label;
    int32_t start, end;
    std::string want;
    bool readSent;
  };
  const Case cases[] = {
      {"inside", 8, 10, "le", true},
      {"end beyond the story", 11, 99, "monde", true},
      {"end before start", 5, 4, "<null>", false},
      {"negative start", -1, 4, "<null>", false},
      {"start beyond the story", 17, 20, "<null>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    server_.log.clear();
    int32_t count = 0;
    EXPECT_EQ(Read(c.start, c.end, &count), c.want);
    EXPECT_EQ(count, c.want == "<null>" ? 0 : int32_t(c.want.size()));
    // Each read first asks for the story length, so a read sends two requests and a refused range
    // only one.
    EXPECT_EQ(server_.log.size(), c.readSent ? 2u : 1u);
  }
  // Refusing either the range read or the story length leaves the engine without a text.
  server_.refused = {kDocReadRange};
  int32_t count = 0;
  EXPECT_EQ(Read(0, 3, &count), "<null>");
  server_.refused = {kDocStoryLength};
  EXPECT_EQ(Read(0, 3, &count), "<null>");
}

TEST_F(DocExports, LfDocumentsReadWithCrOnlyAfterASwitchAndWriteLf) {
  server_.document = "un\ndeux\n";
  int32_t count = 0;
  EXPECT_EQ(Read(0, 8, &count), "un\ndeux\n");  // no switch yet: unchanged
  Switch(7);
  EXPECT_EQ(Read(0, 8, &count), "un\rdeux\r");
  EXPECT_EQ(DOC_LineEndKind(), kLineEndsLf);
  // Replaces [2, 3), the first "\n", with two CRs. They reach the caller as "\n\n", giving
  // "un\n\ndeux\n".
  EXPECT_EQ(eChT(7, 0, 2, 3, "\r\r", 2), 1);
  EXPECT_EQ(server_.log.back().text, "\n\n");
  EXPECT_EQ(server_.document, "un\n\ndeux\n");
}

// The flag 0x4 sits in the high 16 bits of the length argument; 5 is the byte count of "allé".
TEST_F(DocExports, CorrectionSequenceNotifiesOnceAndEndsOnStatusOne) {
  server_.document = "Je suis alé au marché.";
  const int32_t correction = 0x4 << 16;
  EXPECT_EQ(eChT(7, 0, 8, 12, "allé", correction | 5), 1);
  EXPECT_EQ(eChT(7, 0, 0, 2, "Tu", correction | 2), 1);
  eCaT(7, 0);  // not the end: the sequence stays open
  EXPECT_EQ(server_.Notifications(), (std::vector<int32_t>{kNotifyCorrectionBegins}));
  // Status 1 closes the open sequence. The second call finds nothing open and sends no further
  // notification.
  eCaT(7, 1);
  eCaT(7, 1);  // nothing open any more
  EXPECT_EQ(server_.Notifications(),
            (std::vector<int32_t>{kNotifyCorrectionBegins, kNotifyCorrectionEnds}));
  EXPECT_EQ(server_.document, "Tu suis allé au marché.");
  // Without the flag no sequence opens.
  EXPECT_EQ(eChT(7, 0, 0, 2, "Il", 2), 1);
  // The unflagged replacement still succeeds, but the notification list keeps its two entries.
  EXPECT_EQ(server_.Notifications().size(), 2u);
}

// A text of 600 bytes reaches the caller whole, while "yz\0w" with length 4 stops at its zero byte
// and sends "yz".
TEST_F(DocExports, ReplacementsAreNeverCutAndEndAtAZero) {
  server_.document = "abc";
  const std::string longText(600, 'x');
  EXPECT_EQ(eChT(7, 0, 1, 2, longText.c_str(), int32_t(longText.size())), 1);
  EXPECT_EQ(server_.log.back().text, longText);
  EXPECT_EQ(eChT(7, 0, 0, 1, "yz\0w", 4), 1);
  EXPECT_EQ(server_.log.back().text, "yz");
  EXPECT_EQ(eChT(7, 0, 0, 1, "q", 1), 1);
  EXPECT_EQ(server_.log.back().text, "q");  // exactly the length given
  server_.refused = {kDocReplaceRange};
  EXPECT_EQ(eChT(7, 0, 0, 1, "q", 1), 0);
  server_.log.clear();
  // A refused range answers 0 like a refused request, but sends nothing at all.
  EXPECT_EQ(eChT(7, 0, 3, 1, "q", 1), 0);  // a range ending before it starts
  EXPECT_TRUE(server_.log.empty());
}

// eGeT answers 1 with the text and its length, and eFrP takes that same pointer back. An empty
// document answers 0 and leaves the pointer NULL.
TEST_F(DocExports, WholeTextAndItsGiveBack) {
  server_.document = "Bonjour";
  char* text = nullptr;
  int32_t length = 0;
  ASSERT_EQ(eGeT(7, &text, &length), 1);
  EXPECT_EQ(length, 7);
  EXPECT_STREQ(text, "Bonjour");
  EXPECT_EQ(eFrP(text), 0);
  server_.document = "";
  text = nullptr;
  EXPECT_EQ(eGeT(7, &text, &length), 0);
  EXPECT_EQ(text, nullptr);
  server_.refused = {kDocWholeText, kDocSelection};
  EXPECT_EQ(eGeT(7, &text, &length), 0);
}

TEST_F(DocExports, StoryLength) {
  server_.document = "Bonjour";
  EXPECT_EQ(eCtC(7, 0), 7);
  EXPECT_EQ(server_.log.back().opcode, kDocStoryLength);
  server_.refused = {kDocStoryLength};
  EXPECT_EQ(eCtC(7, 0), 0);
}

// The end is derived from the caller's start and length: 8 + 2 = 10. The story comes back as 0.
TEST_F(DocExports, GetSelectionFindsTheDocumentFirst) {
  server_.document = "Bonjour le monde";
  server_.selectionStart = 8;
  server_.selectionLength = 2;
  int32_t document = 0, story = -1, start = -1, end = -1;
  EXPECT_EQ(eGSP(&document, &story, &start, &end), 0);
  EXPECT_EQ(document, 7);  // the caller's current document
  EXPECT_EQ(story, 0);
  EXPECT_EQ(start, 8);
  EXPECT_EQ(end, 10);
  EXPECT_EQ(server_.Opcodes(), (std::vector<int16_t>{kDocWhichDocument, kDocSelection}));

  server_.log.clear();
  document = 9;  // given: no look-up
  EXPECT_EQ(eGSP(&document, &story, &start, &end), 0);
  EXPECT_EQ(server_.Opcodes(), (std::vector<int16_t>{kDocSelection}));

  // With no current document eGSP answers 1 and leaves *document at 0.
  server_.currentDocument = 0;  // the caller says it has none
  document = 0;
  EXPECT_EQ(eGSP(&document, &story, &start, &end), 1);
  EXPECT_EQ(document, 0);
  server_.refused = {kDocSelection};
  document = 9;
  EXPECT_NE(eGSP(&document, &story, &start, &end), 0);
}

// Every case answers 0, even the two that send no selection, so only the request log shows whether
// a selection was made.
TEST_F(DocExports, SetSelectionSelectsOnlyAfterTheStart) {
  struct Case {
    const char* label;
    int32_t document, start, end;
    int16_t want;
    bool selected;
  };
  const Case cases[] = {
      {"a range", 7, 3, 8, 0, true},
      {"start 0 selects nothing", 7, 0, 8, 0, false},
      {"end before start", 7, 5, 4, 0, false},
      {"document 0 looked up, sent as 0", 0, 2, 4, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    server_.log.clear();
    EXPECT_EQ(eSSP(c.document, 2, c.start, c.end), c.want);
    const bool selected = !server_.log.empty() && server_.log.back().opcode == kDocSetSelection;
    EXPECT_EQ(selected, c.selected);
    if (selected) {
      const LoggedRequest& r = server_.log.back();
      // eSSP sends sub-code 1 and turns [start, end) into a start and a length: 3 to 8 becomes 3
      // with length 5.
      EXPECT_EQ(r.subCode, 1);
      EXPECT_EQ(r.document, c.document);
      EXPECT_EQ(r.start, c.start);
      EXPECT_EQ(r.length, c.end - c.start);
    }
  }
  // With no current document either, document 0 fails with 1.
  server_.currentDocument = 0;
  EXPECT_EQ(eSSP(0, 0, 2, 4), 1);
}

// Only the caller's answer to sub-code 3 names document 5; the written-back value replaces the
// whole slot, flag included.
TEST_F(DocExports, DocumentAtAPosition) {
  // The caller answers 16 sub 3 with document 5, and 16 sub 1 with its current 7.
  server_.onServe = [](DocAccessRequest* r) {
    if (r->opcode == kDocWhichDocument && r->subCode == 3) r->document = 5;
  };
  int32_t slot = 0;
  EXPECT_EQ(eCbV(1, 2, &slot), 1);
  EXPECT_EQ(slot, 0);  // without flag 0x2 nothing is written back
  EXPECT_EQ(server_.log[0].subCode, 3);
  slot = 0x2;
  EXPECT_EQ(eCbV(1, 2, &slot), 1);
  EXPECT_EQ(slot, 5);
  // No document at the position: the caller cleared the sub-code.
  server_.currentDocument = 0;
  server_.onServe = nullptr;
  slot = 0x2;
  EXPECT_EQ(eCbV(1, 2, &slot), 0);
  EXPECT_EQ(slot, 0x2);
}

// Each small export sends one request and answers 0. eCEd notifies "edit begins" for 1 and "edit
// ends" for 0; 2 adds nothing.
TEST_F(DocExports, SmallRequests) {
  EXPECT_EQ(eCUn(), 0);
  EXPECT_EQ(server_.log.back().opcode, kDocUndoPoint);
  int marker = 0;
  EXPECT_EQ(ePal(&marker, 9), 0);
  EXPECT_EQ(server_.log.back().opcode, kDocPal);
  EXPECT_EQ(server_.log.back().subCode, 9);
  EXPECT_EQ(eCEd(0, 1), 0);
  EXPECT_EQ(eCEd(0, 0), 0);
  EXPECT_EQ(eCEd(0, 2), 0);
  EXPECT_EQ(server_.Notifications(), (std::vector<int32_t>{kNotifyEditBegins, kNotifyEditEnds}));
  // AuMy answers 0 for 0 and 1 for 5.
  EXPECT_EQ(AuMy(0), 0);
  EXPECT_EQ(AuMy(5), 1);
  server_.refused = {kDocUndoPoint};
  EXPECT_NE(eCUn(), 0);
}

TEST_F(DocExports, ScopeNamesFallBackToTheEngineStrings) {
  char buffer[256] = {};
  // Not served: scope 1 comes from the engine's list, other scopes answer 0.
  server_.refused = {kDocScopeName};
  // The answer is the text's byte count, measured with strlen as the engine function measures it.
  EXPECT_EQ(eScN(1, buffer), int16_t(strlen("Portée 1")));
  EXPECT_STREQ(buffer, "Portée 1");
  EXPECT_EQ(eScN(2, buffer), 0);
  EXPECT_EQ(g_engineCalls, (std::vector<std::string>{"myGetIndString 20000 1"}));
  // Served with -1: the engine's text; served with a word: the word.
  server_.refused.clear();
  server_.onServe = [](DocAccessRequest* r) {
    if (r->opcode == kDocScopeName) r->answer = r->subCode == 3 ? -1 : 1;
  };
  // An answer of -1 makes eScN fetch scope 3's text from the engine; any other answer, such as 1
  // for scope 4, is handed back as it stands.
  EXPECT_EQ(eScN(3, buffer), int16_t(strlen("Portée 3")));
  EXPECT_EQ(eScN(4, buffer), 1);
}

// Scopes 3 to 6 get no answer, since the handler returns without setting one.
TEST_F(DocExports, ScopeNameStatesReportChanges) {
  // The caller names scopes 1 and 2; scope 2 shows a pending count "(3)".
  std::string names[7] = {"", "Document", "Sélection (3)", "", "", "", ""};
  server_.onServe = [&names](DocAccessRequest* r) {
    if (r->opcode != kDocScopeName) return;
    const std::string& name = names[r->subCode];
    if (name.empty()) return;
    strcpy(r->buffer, name.c_str());
    r->answer = 1;
  };
  // "Sélection (3)" holds a '(' and so keeps state 0, while "Document" is plain and changes scope
  // 1 to state 1.
  EXPECT_EQ(DOC_ScopeNameStates(0), 1);  // scope 1 became plain
  EXPECT_EQ(DOC_ScopeNameStates(1), 1);
  EXPECT_EQ(DOC_ScopeNameStates(2), 0);
  EXPECT_EQ(DOC_ScopeNameStates(0), 0);  // nothing changed since
  names[2] = "Sélection";
  // The byte 0x01 turns scope 1's state back to 0, while scope 2's name lost its '(' and becomes
  // 1. Both changes make the next look answer 1.
  names[1] = "Doc\x01";
  EXPECT_EQ(DOC_ScopeNameStates(0), 1);
  EXPECT_EQ(DOC_ScopeNameStates(1), 0);
  EXPECT_EQ(DOC_ScopeNameStates(2), 1);
  // Index 7 lies outside 1 to 6 and answers 0.
  EXPECT_EQ(DOC_ScopeNameStates(7), 0);
}

// Every command reaches the caller as one shortcut notification, and only the item differs.
TEST_F(DocExports, MenuCommandsReachTheCallerMapped) {
  // With base 0x4000, the command 0x4000 + 2048 + 5 is an engine menu command and is passed on as
  // its index, 5.
  PM().base = 0x4000;
  intptr_t item = 0;
  server_.onServe = [&item](DocAccessRequest* r) { item = r->item; };
  struct Case {
    const char* label;
    int32_t command;
    intptr_t wantItem;
  };
  const Case cases[] = {
      {"plain command", 42, 42},
      {"engine menu command: its index", 0x4000 + 2048 + 5, 5},
      {"high half mapped by the engine first", 0x20003, 0x1234},
      {"high half the engine does not map", 0x30003, 0x30003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    server_.log.clear();
    // 0x20003 has a high half, so the engine's mapping is asked first and answers 0x1234. For
    // 0x30003 the mapping answers 0, and the command is passed on unchanged.
    eCMn(0x8000, c.command, 0, 0);
    ASSERT_EQ(server_.log.size(), 1u);
    EXPECT_EQ(server_.log[0].opcode, kDocNotify);
    EXPECT_EQ(server_.log[0].subCode, kNotifyShortcut);
    EXPECT_EQ(item, c.wantItem);
  }
  // Sets the base back to 0xFFFF, so no later test meets the 0x4000 set here.
  PM().base = 0xFFFF;
}

// With the last init argument false, eGDW answers the document number itself and sends nothing.
// With true, it asks the caller and answers 0 when refused.
TEST_F(DocExports, WindowOfADocumentFollowsTheSwitch) {
  EXPECT_EQ(eGDW(7), 7);
  EXPECT_TRUE(server_.log.empty());
  DOC_ReleaseDocState();
  ASSERT_TRUE(DOC_InitDocState(nullptr, 3, true));
  server_.onServe = [](DocAccessRequest* r) {
    if (r->opcode == kDocWindowOfDocument) r->document = 0x99;
  };
  EXPECT_EQ(eGDW(7), 0x99);
  server_.refused = {kDocWindowOfDocument};
  EXPECT_EQ(eGDW(7), 0);
}

TEST_F(DocExports, WindowPositionCommands) {
  server_.onServe = [](DocAccessRequest* r) {
    if (r->opcode == kDocWindowState && r->subCode == 0) r->subCode = 3;
  };
  int16_t position[2] = {}, size[2] = {}, state = 0, failed = -1;
  // The expected 19 is the caller's state 3 plus 16, matching the set case below, where a state of
  // 16 + 2 reaches the caller as 2.
  eWwP(kWwpGet, 7, 0, position, size, &state, &failed);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(state, 19);
  EXPECT_EQ(position[0], 10);
  EXPECT_EQ(position[1], 20);
  EXPECT_EQ(size[0], 100);
  EXPECT_EQ(size[1], 200);
  EXPECT_EQ(g_engineCalls.back(), "WindowFrame 7");
  // Document 0 makes the get fail and sets the failure flag to 1.
  eWwP(kWwpGet, 0, 0, position, size, &state, &failed);
  EXPECT_EQ(failed, 1);

  // kWwpHasDocument needs no position, size or state, so null pointers are passed for them.
  eWwP(kWwpHasDocument, 0, 0, nullptr, nullptr, nullptr, &failed);
  EXPECT_EQ(failed, 1);
  eWwP(kWwpHasDocument, 7, 0, nullptr, nullptr, nullptr, &failed);
  EXPECT_EQ(failed, 0);

  server_.log.clear();
  int16_t where[2] = {30, 40}, extent[2] = {50, 60};
  state = 16 + 2;
  // The rectangle is set first, with the value 6 as its sub-code; the state request follows it.
  eWwP(kWwpSetAndState, 7, 6, where, extent, &state, &failed);
  EXPECT_EQ(failed, 0);
  ASSERT_EQ(server_.log.size(), 2u);
  EXPECT_EQ(server_.log[0].opcode, kDocSetWindowRect);
  EXPECT_EQ(server_.log[0].subCode, 6);
  EXPECT_EQ(server_.log[1].opcode, kDocWindowState);
  EXPECT_EQ(server_.log[1].subCode, 2);

  // Command 11 sets the rectangle too: when the caller refuses that request, the command fails
  // with 1.
  server_.refused = {kDocSetWindowRect};
  eWwP(11, 7, 6, where, nullptr, nullptr, &failed);
  EXPECT_EQ(failed, 1);
}

}  // namespace
