// The document on the HTML view, over the HTML document library's view in a control host
// window, with the engine's line-end conversion in its bound slot.
#include "adapters/outlook/html_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "adapters/outlook/brev_net_adapter_bindings/bound_functions.h"
#include "adapters/outlook/net_errors.h"
#include "standins/htmldoc/htmldoc.h"
#include "standins/htmldoc/htmldoc_test_api.h"
#include "standins/objects/control_host.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_clipboard.h"

namespace {

// Installed during static initialization, before any test runs; the value itself is never used.
[[maybe_unused]] auto* const gFolders = brev_testing::InstallPrivateFolders();

// The engine's conversion: CR LF (or LF) to CR, and CR to CR LF.
int32_t TestConvertEndLines(const char* source, int32_t length, char* destination, int32_t room,
                            int32_t mode) {
  // Example: mode 16 turns "a\r\nb" into "a\rb"; mode 17 turns it back, and drops the LF when only
  // one byte of room is left.
  int32_t out = 0;
  for (int32_t i = 0; i < length && out < room; ++i) {
    const char c = source[i];
    if (mode == 16 && c == '\r' && i + 1 < length && source[i + 1] == '\n') ++i;
    if (mode == 16 && c == '\n') {
      destination[out++] = '\r';
    } else if (mode == 17 && c == '\r') {
      destination[out++] = '\r';
      if (out < room) destination[out++] = '\n';
    } else {
      destination[out++] = c;
    }
  }
  return out;
}

// A different exception type is not caught and fails the test on its own.
template <typename Fn>
void ExpectError(int32_t code, const char* message, Fn&& fn) {
  // Passes only if fn raises AdInternetErr with this code, and with a message exactly when one is
  // expected.
  try {
    fn();
    ADD_FAILURE() << "no error, expected " << std::hex << code;
  } catch (const AdInternetErr& e) {
    EXPECT_EQ(e.code(), code);
    EXPECT_EQ(e.hasMessage(), message != nullptr);
    if (message != nullptr) {
      EXPECT_EQ(e.message(), message);
    }
  }
}

class HtmlDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The conversion is bound before Attach, so every conversion in the test goes through the
    // engine path.
    bound::ConvertEndLines = reinterpret_cast<BoundFunction>(&TestConvertEndLines);
    htmldoc::test::SetKnobs(htmldoc::test::Knobs{});
    // Counts live objects now, so TearDown can check that the test left no reference behind.
    live_ = objects::test::LiveObjects();
    ASSERT_TRUE(objects::AtlAxWinInit());
    host_ = winsys::CreateWindow(0, objects::kControlHostClass, "mshtml:", winsys::WS_POPUP, 0, 0,
                                 300, 200, 0, 0, nullptr, nullptr);
    ASSERT_NE(host_, 0u);
    handle_ = doc_.Attach(host_);
  }
  void TearDown() override {
    // The handle is released before its window is destroyed.
    doc_.Release(handle_);
    winsys::DestroyWindow(host_);
    winsys::Msg m;
    while (winsys::PeekMessage(&m, 0, 0, 0, winsys::PM_REMOVE)) winsys::DispatchMessage(&m);
    htmldoc::test::SetKnobs(htmldoc::test::Knobs{});
    objects::test::ClearFaults();
    bound::ConvertEndLines = nullptr;
    EXPECT_EQ(objects::test::LiveObjects(), live_);
  }
  // The handle is the document interface, so the library's test calls can take it directly.
  objects::Unknown* Unknown() const { return reinterpret_cast<objects::Unknown*>(handle_); }
  void Load(const std::string& html) { ASSERT_TRUE(htmldoc::test::SetHtml(Unknown(), html)); }
  std::string Text(int32_t start, int32_t end) {
    // Eight guard bytes past the span show any write beyond the count GetText reports.
    std::string buffer(static_cast<size_t>(end > start ? end - start : 0) + 8, '#');
    const int32_t n = doc_.GetText(handle_, 0, start, end, buffer.data());
    EXPECT_LE(n, std::max(0, end - start));
    EXPECT_EQ(buffer[static_cast<size_t>(std::max(n, 0))], '#') << "wrote past its count";
    return buffer.substr(0, static_cast<size_t>(std::max(n, 0)));
  }
  static void Knobs(void (*set)(htmldoc::test::Knobs*)) {
    // Each call starts from default knobs, so it replaces any earlier fault instead of adding to
    // it.
    htmldoc::test::Knobs k;
    set(&k);
    htmldoc::test::SetKnobs(k);
  }

  long live_ = 0;
  winsys::Window host_ = 0;
  AdHtmlDocument doc_;
  DocHandle handle_ = 0;
};

constexpr char kMail[] = "<p>Helo <b>you</b></p><p>a<img src=\"s.png\">b<br>c</p>";
// Units: "Helo you" 0..7, paragraph break 8, "a" 9, image 10, "b" 11, line break 12, "c" 13.
constexpr char kMailText[] =
    "Helo you\ra\x01"
    "b\rc";  // 14 units, one byte each

TEST_F(HtmlDocumentTest, EveryUnitIsOneByteAtItsOwnOffset) {
  Load(kMail);
  const std::string whole = kMailText;
  const auto length = static_cast<int32_t>(whole.size());
  EXPECT_EQ(doc_.GetLength(handle_, 0), length);
  EXPECT_EQ(Text(0, length), whole);
  // Any span reads the same bytes as the whole text holds there.
  for (int32_t s = 0; s < length; ++s)
    for (int32_t e = s + 1; e <= length; ++e)
      ASSERT_EQ(Text(s, e), whole.substr(static_cast<size_t>(s), static_cast<size_t>(e - s)))
          << s << ".." << e;
  // Past the end: fewer bytes, never more; an empty or reversed span reads nothing.
  EXPECT_EQ(Text(12, 40), "\rc");
  EXPECT_EQ(Text(5, 5), "");
  EXPECT_EQ(Text(6, 2), "");
}

TEST_F(HtmlDocumentTest, LeadingObjectsAndBreaksStayAligned) {
  struct Case {
    const char* html;
    const char* text;
  };
  // Each pair is markup and the engine text it must read as; objects and breaks at the start, at
  // the end and nested must stay one byte each.
  const Case cases[] = {
      {"<img src=x>ab",
       "\x01"
       "ab"},
      {"<br>ab", "\rab"},
      {"ab<img src=x><img src=y>", "ab\x01\x01"},
      {"<p>a</p><div><p>b</p></div><br><img src=z>", "a\rb\r\r\x01"},
      {"", ""},
      // Objects and breaks in one gap keep their order.
      {"<p>a<img src=x><p>b", "a\x01\rb"},
      {"<p>a<img src=x><br><img src=y><p><img src=z>b",
       "a\x01\r\x01\r\x01"
       "b"},
  };
  for (const Case& c : cases) {
    Load(c.html);
    const auto length = static_cast<int32_t>(std::strlen(c.text));
    EXPECT_EQ(doc_.GetLength(handle_, 0), length) << c.html;
    EXPECT_EQ(Text(0, length), c.text) << c.html;
  }
  // A read that ends inside such a gap keeps the order too.
  Load("<p>a<img src=x><p>b");
  // Units 0..1 end inside the gap of image and break; the unit-by-unit read is cut to its first
  // byte.
  EXPECT_EQ(Text(0, 2), "a\x01");
}

TEST_F(HtmlDocumentTest, SelectionsAreSetAndReadInUnits) {
  Load(kMail);
  // 9..12 covers "a", the image and "b".
  doc_.SetSelection(handle_, 0, 9, 12);
  int32_t story = 7, start = 0, end = 0;
  ASSERT_TRUE(doc_.GetSelection(handle_, &story, &start, &end));
  EXPECT_EQ(story, 0);
  EXPECT_EQ(start, 9);
  EXPECT_EQ(end, 12);
  doc_.SetSelection(handle_, 0, 5, 2);  // reversed: nothing happens
  ASSERT_TRUE(doc_.GetSelection(handle_, &story, &start, &end));
  EXPECT_EQ(start, 9);
  doc_.SetSelection(handle_, 0, 4, 4);
  ASSERT_TRUE(doc_.GetSelection(handle_, &story, &start, &end));
  EXPECT_EQ(start, 4);
  EXPECT_EQ(end, 4);

  // Unit 10 is the image; a control selection answers false.
  ASSERT_TRUE(htmldoc::test::SelectObject(Unknown(), 10));  // the image
  EXPECT_FALSE(doc_.GetSelection(handle_, &story, &start, &end));
  Knobs([](htmldoc::test::Knobs* k) { k->noSelectionObject = true; });
  EXPECT_FALSE(doc_.GetSelection(handle_, &story, &start, &end));
}

TEST_F(HtmlDocumentTest, ReplacementDropsOuterFillersAndKeepsTheCallersText) {
  Load(kMail);
  char replacement[] = "\x01\x01Hello\x01there\x01";
  const std::string before = replacement;
  // The length 14 includes the fillers, so the outer ones must be dropped and the inner one turned
  // into a space.
  ASSERT_TRUE(doc_.ReplaceText(handle_, 0, 0, 8, replacement, 14, 0));
  EXPECT_EQ(std::string(replacement), before);
  EXPECT_EQ(Text(0, doc_.GetLength(handle_, 0)),
            "Hello there\ra\x01"
            "b\rc");
  // Every unit after the span is where the new length puts it.
  EXPECT_EQ(Text(12, 17),
            "a\x01"
            "b\rc");
  // The engine's line end becomes a break of the document.
  ASSERT_TRUE(doc_.ReplaceText(handle_, 0, 0, 5, "a\rb", 3, 0));
  // The document's own text shows the engine's CR as CR LF.
  EXPECT_EQ(htmldoc::test::Text(Unknown()).substr(0, 4), "a\r\nb");
  EXPECT_FALSE(doc_.ReplaceText(handle_, 0, 5, 2, "x", 1, 0));
}

TEST_F(HtmlDocumentTest, CopyKeepsTheUsersSelectionAndPasteReplacesTheWhole) {
  Load(kMail);
  htmldoc::test::SelectUnits(Unknown(), 5, 8);
  // whole = 1 copies the whole document; the clipboard's text has no byte for the image.
  doc_.Copy(handle_, 1);
  int32_t story = 0, start = 0, end = 0;
  ASSERT_TRUE(doc_.GetSelection(handle_, &story, &start, &end));
  EXPECT_EQ(start, 5);
  EXPECT_EQ(end, 8);
  ASSERT_TRUE(winsys::OpenClipboard(0));
  winsys::GlobalBlock text = winsys::GetClipboardData(winsys::CF_TEXT);
  ASSERT_NE(text, 0u);
  EXPECT_STREQ(static_cast<const char*>(winsys::GlobalLock(text)), "Helo you\r\nab\r\nc");
  winsys::GlobalUnlock(text);
  winsys::CloseClipboard();

  // A caret: the whole document stays selected.
  htmldoc::test::SelectUnits(Unknown(), 3, 3);
  doc_.Copy(handle_, 1);
  ASSERT_TRUE(doc_.GetSelection(handle_, &story, &start, &end));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 14);

  // A control selection is put back as it was.
  ASSERT_TRUE(htmldoc::test::SelectObject(Unknown(), 10));
  doc_.Copy(handle_, 1);
  EXPECT_FALSE(doc_.GetSelection(handle_, &story, &start, &end));

  // After loading new markup, pasting over the whole document brings back kMail's text, image
  // included.
  Load("<p>new</p>");
  doc_.Paste(handle_, 1);
  EXPECT_EQ(Text(0, doc_.GetLength(handle_, 0)),
            "Helo you\ra\x01"
            "b\rc");
  htmldoc::test::SelectUnits(Unknown(), 0, 5);
  // Cutting units 0..4, "Helo ", leaves "you" at the start.
  doc_.Cut(handle_);
  EXPECT_EQ(Text(0, 3), "you");
}

TEST_F(HtmlDocumentTest, EachFailureRaisesItsCode) {
  Load(kMail);
  char buffer[16];
  ExpectError(kNetErrStory, nullptr, [&] { doc_.GetLength(handle_, 1); });
  ExpectError(kNetErrStory, nullptr, [&] { doc_.GetText(handle_, 2, 0, 1, buffer); });
  ExpectError(kNetErrStory, nullptr, [&] { doc_.SetSelection(handle_, 1, 0, 1); });
  ExpectError(kNetErrStory, nullptr, [&] { doc_.ReplaceText(handle_, 1, 0, 1, "x", 1, 0); });
  ExpectError(kNetErrNoWindow, nullptr, [&] { doc_.GetWindow(handle_); });
  StoryList stories{4, 5};
  doc_.GetStories(handle_, &stories);
  EXPECT_EQ(stories, StoryList{0});
  EXPECT_EQ(doc_.EditScope(handle_, 0, 0, 0), 0);

  // Copy with nothing selected: the command is not enabled.
  htmldoc::test::SelectUnits(Unknown(), 2, 2);
  ExpectError(kNetErrCommandDisabled, nullptr, [&] { doc_.Copy(handle_, 0); });
  ExpectError(kNetErrCommandDisabled, nullptr, [&] { doc_.Cut(handle_); });

  Knobs([](htmldoc::test::Knobs* k) { k->bodyNotBodyElement = true; });
  // A body that is no body element gives length 0, yet raises for SetSelection and GetText.
  EXPECT_EQ(doc_.GetLength(handle_, 0), 0);
  ExpectError(kNetErrNotBody, "SetSelection", [&] { doc_.SetSelection(handle_, 0, 0, 1); });
  ExpectError(kNetErrNotBody, nullptr, [&] { doc_.GetText(handle_, 0, 0, 1, buffer); });
  Knobs([](htmldoc::test::Knobs* k) { k->noTextRange = true; });
  ExpectError(kNetErrNoTextRange, nullptr, [&] { doc_.GetLength(handle_, 0); });
  ExpectError(kNetErrNoTextRange, nullptr, [&] { doc_.ReplaceText(handle_, 0, 0, 1, "x", 1, 0); });
  Knobs([](htmldoc::test::Knobs* k) { k->noMarkupServices = true; });
  ExpectError(kNetErrMissingInterface, "IMarkupServices",
              [&] { doc_.GetText(handle_, 0, 0, 1, buffer); });
  Knobs([](htmldoc::test::Knobs* k) { k->noSelectionObject = true; });
  ExpectError(kNetErrNoTextRange, nullptr, [&] { doc_.Copy(handle_, 1); });
  ExpectError(kNetErrNoTextRange, nullptr, [&] { doc_.Paste(handle_, 1); });
  Knobs([](htmldoc::test::Knobs* k) { k->disabledCommands = htmldoc::test::kSelectAll; });
  ExpectError(kNetErrCommandDisabled, nullptr, [&] { doc_.Paste(handle_, 1); });
  htmldoc::test::SetKnobs(htmldoc::test::Knobs{});

  // A failed call on the document is the COM error, with its result.
  objects::test::FailCall("IHTMLTxtRange.moveEnd", 2, objects::kOutOfMemory);
  try {
    doc_.GetText(handle_, 0, 0, 4, buffer);
    ADD_FAILURE() << "no error";
  } catch (const AdInternetErr& e) {
    EXPECT_EQ(e.code(), kNetErrCom);
    EXPECT_EQ(e.value(), objects::kOutOfMemory);
  }

  // A window that hosts no document.
  winsys::Window empty =
      winsys::CreateWindow(0, objects::kControlHostClass, "none:", winsys::WS_POPUP, 0, 0, 10, 10,
                           0, 0, nullptr, nullptr);
  ExpectError(kNetErrMissingInterface, "IHTMLDocument2", [&] { doc_.Attach(empty); });
  winsys::DestroyWindow(empty);
}

TEST_F(HtmlDocumentTest, TheBoundFormUsesItsOwnHandleAndReleasesIt) {
  Load("<p>abc</p>");
  {
    // A second attachment to the same host gives the same interface pointer with one more
    // reference.
    AdBoundHtmlDocument bound(host_);
    EXPECT_EQ(bound.handle(), handle_);  // the same document, one more reference
    EXPECT_EQ(bound.GetLength(0, 0), 3);
    bound.SetSelection(0, 0, 1, 2);
    int32_t story = 0, start = 0, end = 0;
    ASSERT_TRUE(bound.GetSelection(0, &story, &start, &end));
    EXPECT_EQ(start, 1);
    // Replacing "b" (1..2) with "XY" gives four units.
    ASSERT_TRUE(bound.ReplaceText(0, 0, 1, 2, "XY", 2, 0));
    // Zeroed, so the four bytes written read as a C string.
    char buffer[8] = {};
    EXPECT_EQ(bound.GetText(0, 0, 0, 4, buffer), 4);
    EXPECT_STREQ(buffer, "aXYc");
  }
  // Only the handle's own reference is left.
  EXPECT_EQ(doc_.GetLength(handle_, 0), 4);
}

}  // namespace
