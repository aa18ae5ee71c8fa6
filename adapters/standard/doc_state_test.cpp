// The document state kept between the engine's document switches and closes, and the
// module-information answers.
#include "adapters/standard/doc_state.h"

#include <gtest/gtest.h>

#include "adapters/standard/doc_requests.h"
#include "adapters/standard/testdata/request_server.h"

using std_testing::CurrentServer;
using std_testing::RequestServer;
using std_testing::ServerCallback;

namespace {

// Each test opens the document state with no overrides, host kind 4 and window-of-document off,
// and releases it afterwards.
class DocStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentServer() = &server_;
    DOC_SetCallback(&ServerCallback);
    ASSERT_TRUE(DOC_InitDocState(nullptr, 4, false));
  }
  void TearDown() override {
    DOC_ReleaseDocState();
    DOC_SetCallback(nullptr);
    CurrentServer() = nullptr;
  }
  // The switch selector reads the document through a pointer, so the address of the local is
  // passed.
  static int32_t Switch(int32_t document) {
    return InfosModule(kInfosDocumentSwitch, reinterpret_cast<intptr_t>(&document), 0);
  }
  RequestServer server_;
};

// After switches to 5 and 6, closing 6 returns to 5 and clears previous. Closing 5 while 6 is
// current keeps 6.
TEST_F(DocStateTest, SwitchesAndClosesKeepCurrentAndPrevious) {
  EXPECT_EQ(DOC_LineEndKind(), kLineEndsNone);
  Switch(5);
  EXPECT_EQ(DOC_LineEndKind(), kLineEndsDetect);
  Switch(6);
  EXPECT_EQ(DS().current, 6);
  EXPECT_EQ(DS().previous, 5);
  InfosModule(kInfosDocumentClosed, 6, 0);  // back to the previous one
  EXPECT_EQ(DS().current, 5);
  EXPECT_EQ(DS().previous, 0);
  EXPECT_EQ(DOC_LineEndKind(), kLineEndsNone);
  Switch(6);
  InfosModule(kInfosDocumentClosed, 5, 0);  // the previous one closed: current stays
  EXPECT_EQ(DS().current, 6);
  EXPECT_EQ(DS().previous, 0);
  EXPECT_EQ(
      server_.Notifications(),
      (std::vector<int32_t>{kNotifyDocumentSwitched, kNotifyDocumentSwitched, kNotifyDocumentClosed,
                            kNotifyDocumentSwitched, kNotifyDocumentClosed}));
  // The document numbers ride on the notifications: the first switch carries 5 and the first close
  // carries 6.
  EXPECT_EQ(server_.log[0].document, 5);
  EXPECT_EQ(server_.log[2].document, 6);
}

TEST_F(DocStateTest, SelectorAnswers) {
  int16_t word = 77;
  EXPECT_EQ(InfosModule(kInfosClearWord, -1, reinterpret_cast<intptr_t>(&word)), 1);
  EXPECT_EQ(word, 0);
  EXPECT_EQ(InfosModule(kInfosClearWord, 0, 0), 0);
  EXPECT_EQ(InfosModule(kInfosAnswerOne, -1, 0), 1);
  EXPECT_EQ(InfosModule(kInfosAnswerOne, 3, 0), 0);
  // Host kind 4 from SetUp gives 0x10000 + 4.
  EXPECT_EQ(InfosModule(kInfosHostKind, 0, 0), 0x10004);
  EXPECT_EQ(InfosModule(kInfosHostKind, 1, 0), 0);
  // With b zero the engine-menu selector answers 1 without any notification. With b nonzero it
  // answers whether the notification was served.
  EXPECT_EQ(InfosModule(kInfosEngineMenu, 0, 0), 1);
  EXPECT_TRUE(server_.log.empty());
  EXPECT_EQ(InfosModule(kInfosEngineMenu, 0, 1), 1);
  server_.refused.insert(kDocNotify);
  EXPECT_EQ(InfosModule(kInfosEngineMenu, 0, 1), 0);
  server_.refused.clear();
  EXPECT_EQ(InfosModule(kInfosShortcut, 0x0200'0041, 123), 0);
  EXPECT_EQ(server_.log.back().subCode, kNotifyShortcut);
  // An unknown selector such as 70 answers 0.
  EXPECT_EQ(InfosModule(70, 0, 0), 0);
}

// Flag 1 registers id 3 as 3 and flag 0 as -3, both for document 9. ePrt sends its value as the
// document number.
TEST_F(DocStateTest, RegisterAndPrintRequests) {
  ExternalRegister(9, 3, 1);
  ExternalRegister(9, 3, 0);
  ePrt(12);
  ASSERT_EQ(server_.log.size(), 3u);
  EXPECT_EQ(server_.log[0].opcode, kDocRegister);
  EXPECT_EQ(server_.log[0].subCode, 3);
  EXPECT_EQ(server_.log[1].subCode, -3);
  EXPECT_EQ(server_.log[1].document, 9);
  EXPECT_EQ(server_.log[2].opcode, kDocPrint);
  EXPECT_EQ(server_.log[2].document, 12);
}

}  // namespace
