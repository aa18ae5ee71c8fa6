/*
 * Tests Documents against a fresh temporary 22-byte file shown as document 77. The tests cover
 * reads, selection and replacement with the file rewritten after each change, requests that must
 * not be served, handing out and taking back the whole text, and the which-document answer. Each
 * test gets its own directory, file and Documents. The Documents log lines are collected in log_
 * so their exact text can be compared.
 */
#include "standins/hosts/texthost/text_documents.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class TextDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    char base[] = "/tmp/texthost-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    dir_ = base;
    file_ = dir_ + "/doc.txt";
    // The first line takes 9 bytes and the second 13, where the \xE9 byte counts as one, giving 22
    // in all.
    std::ofstream(file_, std::ios::binary) << "Bonjour,\nJe suis al\xE9.\n";
    ASSERT_TRUE(docs_.Add(77, file_));
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string FileText() {
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  DocAccessRequest Request(int16_t opcode, int32_t start = 0, int32_t length = 0,
                           char* buffer = nullptr) {
    DocAccessRequest r{};
    r.opcode = opcode;
    // Every request names document 77, so Answer falls back to current only where a test clears
    // this field.
    r.document = 77;
    r.start = start;
    r.length = length;
    r.buffer = buffer;
    return r;
  }

  std::string dir_, file_;
  std::vector<std::string> log_;
  texthost::Documents docs_{[this](const std::string& l) { log_.push_back(l); }};
};

TEST_F(TextDocuments, ReadsSelectsAndReplacesAndSavesEachChange) {
  DocAccessRequest r = Request(kDocStoryLength);
  ASSERT_EQ(docs_.Serve(&r), 0);
  EXPECT_EQ(r.length, 22);
  char buf[5] = {};
  // Offset 9 is the first byte after "Bonjour,\n".
  r = Request(kDocReadRange, 9, 4, buf);
  ASSERT_EQ(docs_.Serve(&r), 0);
  EXPECT_EQ(std::string(buf, 4), "Je s");
  // Bytes 17 to 19 are "al" and the \xE9 byte. Sub-code 2 only shows up in the log line checked
  // below.
  r = Request(kDocSetSelection, 17, 3);
  r.subCode = 2;
  ASSERT_EQ(docs_.Serve(&r), 0);
  char right[] = "all\xE9";
  // Four bytes replace three, so the story grows to 23 bytes and the caret stands at 21.
  r = Request(kDocReplaceRange, 17, 3, right);
  ASSERT_EQ(docs_.Serve(&r), 0);
  EXPECT_EQ(FileText(), "Bonjour,\nJe suis all\xE9.\n");
  // The caret stands after the replacement; typing goes in there.
  docs_.Type(77, '!');
  EXPECT_EQ(FileText(), "Bonjour,\nJe suis all\xE9!.\n");
  r = Request(kDocSelection);
  ASSERT_EQ(docs_.Serve(&r), 0);
  // The caret is at 21 after the replacement, plus one for the typed character.
  EXPECT_EQ(r.start, 22);
  EXPECT_EQ(r.length, 0);
  // Entries 0 and 1 are the length and read requests. The Type line comes after entry 3.
  EXPECT_EQ(log_[2], "request 7 sub=2 doc=77 story=0 start=17 length=3");
  EXPECT_EQ(log_[3], "request 8 sub=0 doc=77 story=0 start=17 length=3 text=all\xE9");
}

// Ranges outside the story, other stories, unknown documents and refused opcodes are not served
// and change nothing; notifications are logged as such.
TEST_F(TextDocuments, BadRequestsAreNotServed) {
  char buf[64] = {};
  struct Row {
    const char* label;
    DocAccessRequest request;
  } rows[] = {
      {"read past the end", Request(kDocReadRange, 20, 5, buf)},
      {"negative start", Request(kDocReadRange, -1, 2, buf)},
      {"negative length", Request(kDocReplaceRange, 2, -1, buf)},
      {"read without buffer", Request(kDocReadRange, 0, 2)},
      {"whole text not offered", Request(kDocWholeText)},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_NE(docs_.Serve(&row.request), 0);
  }
  DocAccessRequest other = Request(kDocStoryLength);
  // Document 78 was never added, so Find fails whatever current holds.
  other.document = 78;
  docs_.current = 0;
  EXPECT_NE(docs_.Serve(&other), 0);
  other = Request(kDocStoryLength);
  other.story = 1;
  EXPECT_NE(docs_.Serve(&other), 0);
  docs_.refused.insert(kDocStoryLength);
  other = Request(kDocStoryLength);
  EXPECT_NE(docs_.Serve(&other), 0);
  // None of the refused requests above rewrote the file.
  EXPECT_EQ(FileText(), "Bonjour,\nJe suis al\xE9.\n");

  DocAccessRequest note = Request(kDocNotify);
  note.subCode = kNotifyCorrectionBegins;
  EXPECT_EQ(docs_.Serve(&note), 0);
  EXPECT_EQ(log_.back(), "notify 5 doc=77 story=0 start=0 length=0");
}

// The whole text is the caller's own copy, given back by opcode 3 (only once).
TEST_F(TextDocuments, WholeTextIsHandedOutAndTakenBack) {
  docs_.wholeText = true;
  DocAccessRequest r = Request(kDocWholeText);
  ASSERT_EQ(docs_.Serve(&r), 0);
  EXPECT_EQ(r.answer, 1);
  // 22 text bytes plus the NUL.
  EXPECT_EQ(r.length, 23);
  EXPECT_EQ(std::string(r.buffer), "Bonjour,\nJe suis al\xE9.\n");
  DocAccessRequest back = Request(kDocReleaseText, 0, 0, r.buffer);
  EXPECT_EQ(docs_.Serve(&back), 0);
  // The pointer was already freed and dropped, so the second release is not served.
  EXPECT_NE(docs_.Serve(&back), 0);
}

// Which document: the current one, or none (sub-code 0).
TEST_F(TextDocuments, WhichDocumentAnswersTheCurrentOne) {
  DocAccessRequest r = Request(kDocWhichDocument);
  r.document = 0;
  r.subCode = 1;
  ASSERT_EQ(docs_.Serve(&r), 0);
  EXPECT_EQ(r.document, 77);
  // With a current document, the sub-code keeps the value sent.
  EXPECT_EQ(r.subCode, 1);
  docs_.current = 0;
  r.subCode = 1;
  ASSERT_EQ(docs_.Serve(&r), 0);
  // With current at 0, the answered document is 0 as well.
  EXPECT_EQ(r.subCode, 0);
}

}  // namespace
