// The rich edit document on a "RichEdit20A" control of this process, with the user's
// clipboard.
#include "adapters/outlook/rich_edit_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "adapters/outlook/net_errors.h"
#include "standins/richedit/richedit.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_clipboard.h"

namespace {

// Runs during static initialization, before any test; the pointer itself is not used.
[[maybe_unused]] auto* const gFolders = brev_testing::InstallPrivateFolders();

class RichEditDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh ANSI rich edit popup whose text limit is raised to 0x1000000, the
    // same limit utility windows use.
    ASSERT_TRUE(richedit::RegisterRichEditClasses());
    window_ = winsys::CreateWindow(0, richedit::kClassA, "", winsys::WS_POPUP, 0, 0, 200, 100, 0, 0,
                                   nullptr, nullptr);
    ASSERT_NE(window_, 0u);
    winsys::SendMessage(window_, richedit::EM_EXLIMITTEXT, 0, 0x1000000);
  }
  void TearDown() override { winsys::DestroyWindow(window_); }
  // WM_SETTEXT replaces the whole content, which resets the text between cases.
  void SetText(const char* text) {
    winsys::SendMessage(window_, winsys::WM_SETTEXT, 0, reinterpret_cast<winsys::LParam>(text));
  }
  // Empties the clipboard, then hands it a moveable block holding data plus its terminating zero,
  // so earlier formats do not linger.
  static void PutOnClipboard(uint32_t format, const std::string& data) {
    ASSERT_TRUE(winsys::OpenClipboard(0));
    winsys::EmptyClipboard();
    winsys::GlobalBlock block = winsys::GlobalAlloc(winsys::GMEM_MOVEABLE, data.size() + 1);
    std::memcpy(winsys::GlobalLock(block), data.c_str(), data.size() + 1);
    winsys::GlobalUnlock(block);
    winsys::SetClipboardData(format, block);
    winsys::CloseClipboard();
  }
  winsys::Window window_ = 0;
};

// Replacing 5..8 by five characters: a selection after the range moves by the two gained, one
// touching it ends up collapsed after the new text, one before it stays.
TEST_F(RichEditDocumentTest, ReplacementShiftsOrCollapsesTheSelectionByWhereItLies) {
  // s0..s1 is the selection before the replacement; e0..e1 is the selection expected after it.
  struct Case {
    const char* label;
    int32_t s0, s1;
    int32_t e0, e1;
  };
  const Case cases[] = {{"after the range", 10, 12, 12, 14},
                        {"touching the range", 6, 7, 10, 10},
                        {"before the range", 2, 5, 2, 5}};
  // Each case restores the original text, so replacements never pile up; the text check after the
  // loop sees only the last one.
  for (const Case& c : cases) {
    AdBoundRichEditDocument doc(window_);
    SetText("0123456789ABCDEF");
    doc.SetSelection(0, 0, c.s0, c.s1);
    EXPECT_TRUE(doc.ReplaceText(0, 0, 5, 8, "abcde", 5, 0)) << c.label;
    int32_t story = 0, start = 0, end = 0;
    doc.GetSelection(0, &story, &start, &end);
    EXPECT_EQ(start, c.e0) << c.label;
    EXPECT_EQ(end, c.e1) << c.label;
  }
  AdBoundRichEditDocument doc(window_);
  int32_t n = doc.GetLength(0, 0);
  // The buffer has room for n characters plus the control's terminating zero, then is cut to the
  // count GetText returns.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  text.resize(static_cast<size_t>(doc.GetText(0, 0, 0, n, text.data())));
  // "01234", then the five new characters, then "89ABCDEF", which follow the replaced 5..8.
  EXPECT_EQ(text, "01234abcde89ABCDEF");
}

TEST_F(RichEditDocumentTest, OtherStoriesAndTheWindowAreRefused) {
  AdBoundRichEditDocument doc(window_);
  char buffer[8];
  struct Case {
    const char* label;
    std::function<void()> call;
    int32_t code;
  };
  // Each call must throw AdInternetErr with the listed code; a call that returns counts as a
  // failure.
  const Case cases[] = {
      {"GetText", [&] { doc.GetText(0, 1, 0, 2, buffer); }, kNetErrStory},
      {"GetLength", [&] { doc.GetLength(0, 2); }, kNetErrStory},
      {"SetSelection", [&] { doc.SetSelection(0, 1, 0, 0); }, kNetErrStory},
      {"ReplaceText", [&] { doc.ReplaceText(0, 1, 0, 0, "", 0, 0); }, kNetErrStory},
      {"GetWindow", [&] { doc.GetWindow(0); }, kNetErrNoWindow},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.label;
    } catch (const AdInternetErr& e) {
      EXPECT_EQ(e.code(), c.code) << c.label;
    }
  }
  // The list starts non-empty to show that GetStories replaces its content instead of appending.
  StoryList stories{5, 6};
  doc.GetStories(0, &stories);
  EXPECT_EQ(stories, StoryList{0});
  // EditScope gives 0 whatever phase and flag it gets.
  EXPECT_EQ(doc.EditScope(0, 0, 1, 0), 0);
}

TEST_F(RichEditDocumentTest, WholeCopyKeepsTheUserSelection) {
  AdBoundRichEditDocument doc(window_);
  SetText("Bonjour Helo");
  // The selection 2..4 must survive a whole copy.
  doc.SetSelection(0, 0, 2, 4);
  doc.Copy(0, 1);
  int32_t story = 0, start = 0, end = 0;
  doc.GetSelection(0, &story, &start, &end);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 4);
  ASSERT_TRUE(winsys::OpenClipboard(0));
  winsys::GlobalBlock block = winsys::GetClipboardData(winsys::CF_TEXT);
  ASSERT_NE(block, 0u);
  // The clipboard holds all twelve characters even though only 2..4 were selected.
  EXPECT_STREQ(static_cast<const char*>(winsys::GlobalLock(block)), "Bonjour Helo");
  winsys::GlobalUnlock(block);
  winsys::CloseClipboard();
}

TEST_F(RichEditDocumentTest, WholePasteStreamsRichTextElsePastesPlainTextOverAll) {
  AdBoundRichEditDocument doc(window_);
  SetText("ancien texte");
  // A whole paste streams this RTF over "ancien texte"; read back as text, only its characters
  // remain.
  PutOnClipboard(winsys::RegisterClipboardFormat("Rich Text Format"),
                 "{\\rtf1\\ansi {\\b Gras} et simple}");
  doc.Paste(0, 1);
  int32_t n = doc.GetLength(0, 0);
  std::string text(static_cast<size_t>(n) + 1, '\0');
  text.resize(static_cast<size_t>(doc.GetText(0, 0, 0, n, text.data())));
  EXPECT_EQ(text, "Gras et simple");

  // PutOnClipboard empties the clipboard first, so neither rich format is left and Paste falls
  // back to selecting everything and pasting.
  PutOnClipboard(winsys::CF_TEXT, "nouveau");
  doc.Paste(0, 1);
  n = doc.GetLength(0, 0);
  text.assign(static_cast<size_t>(n) + 1, '\0');
  text.resize(static_cast<size_t>(doc.GetText(0, 0, 0, n, text.data())));
  EXPECT_EQ(text, "nouveau");

  // Without whole: over the selection only, never streamed.
  PutOnClipboard(winsys::RegisterClipboardFormat("Rich Text Format"), "{\\rtf1 X}");
  // Selects "nou" of "nouveau" so the paste replaces just those three characters.
  doc.SetSelection(0, 0, 0, 3);
  doc.Paste(0, 0);
  n = doc.GetLength(0, 0);
  text.assign(static_cast<size_t>(n) + 1, '\0');
  text.resize(static_cast<size_t>(doc.GetText(0, 0, 0, n, text.data())));
  EXPECT_EQ(text, "Xveau");
}

}  // namespace
