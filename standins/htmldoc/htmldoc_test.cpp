#include "standins/htmldoc/htmldoc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "standins/htmldoc/htmldoc_test_api.h"
#include "standins/objects/control_host.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_clipboard.h"
#include "standins/winsys/winsys_test.h"

namespace htmldoc {
namespace {

// Called during static initialization, so it runs before any test; the pointer is kept only so
// that the call happens.
[[maybe_unused]] auto* const gFolders = brev_testing::InstallPrivateFolders();

using objects::kOk;

// Copies the string by its counted length rather than up to a terminator, then frees it, so s must
// not be used afterwards; a null s points the copy at an empty literal instead of at null.
std::u16string Take(Bstr s) {
  std::u16string text(s != nullptr ? s : u"", objects::SysStringLen(s));
  objects::SysFreeString(s);
  return text;
}

// Dispatches every queued message without waiting and returns once the queue is empty; the
// document loads by posting itself messages, so readyState reaches complete only after a pump.
void Pump() {
  winsys::Msg m;
  while (winsys::PeekMessage(&m, 0, 0, 0, winsys::PM_REMOVE)) {
    winsys::TranslateMessage(&m);
    winsys::DispatchMessage(&m);
  }
}

// Answers empty when the clipboard cannot be opened or holds nothing in the format; strnlen is
// bounded by the block size, so a block without a terminating null is not read past its end.
std::string ClipboardBytes(uint32_t format) {
  std::string bytes;
  if (!winsys::OpenClipboard(0)) return bytes;
  if (winsys::GlobalBlock b = winsys::GetClipboardData(format); b != 0) {
    const char* data = static_cast<const char*>(winsys::GlobalLock(b));
    bytes.assign(data, strnlen(data, winsys::GlobalSize(b)));
    winsys::GlobalUnlock(b);
  }
  winsys::CloseClipboard();
  return bytes;
}

// Empties the clipboard first, so the given format is the only one present afterwards; the
// text-only paste below relies on this, since no HTML block is left to be preferred. The copied
// size includes the terminating null.
void PutClipboard(uint32_t format, const std::string& bytes) {
  ASSERT_TRUE(winsys::OpenClipboard(0));
  winsys::EmptyClipboard();
  winsys::GlobalBlock b = winsys::GlobalAlloc(winsys::GMEM_MOVEABLE, bytes.size() + 1);
  std::memcpy(winsys::GlobalLock(b), bytes.c_str(), bytes.size() + 1);
  winsys::GlobalUnlock(b);
  winsys::SetClipboardData(format, b);
  winsys::CloseClipboard();
}

class HtmlDocTest : public ::testing::Test {
 protected:
  // Resets the knobs before anything else and records the live-object count that TearDown compares
  // against. The control is fetched from the host window through the registered message, and the
  // document interface is then queried from it; doc_ holds one reference owned by the fixture.
  void SetUp() override {
    test::SetKnobs(test::Knobs{});
    live_ = objects::test::LiveObjects();
    ASSERT_TRUE(objects::AtlAxWinInit());
    host_ = winsys::CreateWindow(0, objects::kControlHostClass,
                                 "mshtml:", winsys::WS_POPUP | winsys::WS_VISIBLE, 0, 0, 400, 300,
                                 0, 0, nullptr, nullptr);
    ASSERT_NE(host_, 0u);
    auto* control = reinterpret_cast<Unknown*>(winsys::SendMessage(
        host_, winsys::RegisterWindowMessage(objects::kGetControlMessage), 0, 0));
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->QueryInterface(kIidHtmlDocument2, reinterpret_cast<void**>(&doc_)), kOk);
  }
  // The document is released before its window is destroyed, and the pump lets messages posted
  // during destruction run before the leak check; knobs and injected faults are reset so they
  // cannot carry into the next test.
  void TearDown() override {
    if (doc_ != nullptr) doc_->Release();
    winsys::DestroyWindow(host_);
    Pump();
    test::SetKnobs(test::Knobs{});
    objects::test::ClearFaults();
    EXPECT_EQ(objects::test::LiveObjects(), live_);
  }

  // Goes from the body to the body element to a text range, releasing each intermediate interface;
  // the caller owns the returned range. Only usable with the default knobs for the body element
  // and the text range.
  IHTMLTxtRange* BodyRange() {
    IHTMLElement* body = nullptr;
    EXPECT_EQ(doc_->get_body(&body), kOk);
    IHTMLBodyElement* element = nullptr;
    EXPECT_EQ(body->QueryInterface(kIidHtmlBodyElement, reinterpret_cast<void**>(&element)), kOk);
    body->Release();
    IHTMLTxtRange* range = nullptr;
    EXPECT_EQ(element->createTextRange(&range), kOk);
    element->Release();
    return range;
  }
  // Counts the body's units: the range is collapsed to its start and its end is pushed as far as
  // it can go, so the reported move equals the number of units, 8 for the two-paragraph document
  // below.
  int32_t Length() {
    IHTMLTxtRange* r = BodyRange();
    int32_t moved = 0;
    r->collapse(objects::kVariantTrue);
    r->moveEnd(u"character", 0x7FFFFFFF, &moved);
    r->Release();
    return moved;
  }
  std::u16string SelectionType() {
    IHTMLSelectionObject* s = nullptr;
    EXPECT_EQ(doc_->get_selection(&s), kOk);
    Bstr type = nullptr;
    s->get_type(&type);
    s->Release();
    return Take(type);
  }
  // True only when execCommand succeeds and also reports that the command ran; a disabled command
  // gives false.
  bool Run(const char16_t* command) {
    VariantBool done = 0;
    objects::Variant none;
    objects::VariantInit(&none);
    return doc_->execCommand(command, 0, none, &done) == kOk && done != 0;
  }

  // Live-object count taken in SetUp; TearDown expects the same count back.
  long live_ = 0;
  winsys::Window host_ = 0;
  IHTMLDocument2* doc_ = nullptr;
};

TEST_F(HtmlDocTest, LoadsByItsOwnMessagesIntoAnEmptyEditableView) {
  Bstr state = nullptr;
  ASSERT_EQ(doc_->get_readyState(&state), kOk);
  // Before any pump the document still reports loading, because its load runs on messages it
  // posted to itself.
  EXPECT_EQ(Take(state), u"loading");
  Pump();
  ASSERT_EQ(doc_->get_readyState(&state), kOk);
  EXPECT_EQ(Take(state), u"complete");
  // A freshly completed document has an empty body with no units.
  EXPECT_EQ(Length(), 0);
  const winsys::Window view = test::View(doc_);
  EXPECT_EQ(view, winsys::GetWindow(host_, winsys::GW_CHILD));
  EXPECT_EQ(winsys::ClassNameOf(view), kViewClass);
  EXPECT_EQ(doc_->put_designMode(u"On"), kOk);
  EXPECT_EQ(doc_->put_designMode(u"Maybe"), objects::kInvalidArg);

  // The knob: a document that never completes.
  test::Knobs never;
  never.neverComplete = true;
  test::SetKnobs(never);
  // The knob takes effect on a document that had already completed: after the pump, readyState
  // reads loading again.
  Pump();
  ASSERT_EQ(doc_->get_readyState(&state), kOk);
  EXPECT_EQ(Take(state), u"loading");
}

TEST_F(HtmlDocTest, RangesMoveOverUnitsAndReplaceText) {
  ASSERT_TRUE(test::SetHtml(doc_, "<p>ab<img src=x>c</p><p>d<br>e</p>"));
  EXPECT_EQ(Length(), 8);  // a b img c break d br e
  IHTMLTxtRange* r = BodyRange();
  int32_t moved = 0;
  // move collapses the range and steps past a and b, leaving both ends at unit 2; moveEnd by 4
  // then covers the image, c, the paragraph break and d.
  ASSERT_EQ(r->move(u"character", 2, &moved), kOk);
  EXPECT_EQ(moved, 2);
  ASSERT_EQ(r->moveEnd(u"character", 4, &moved), kOk);
  Bstr text = nullptr;
  ASSERT_EQ(r->get_text(&text), kOk);
  EXPECT_EQ(Take(text), u"c\r\nd");  // the image gives no text
  // Only character is accepted as a unit here; word is rejected.
  EXPECT_EQ(r->move(u"word", 1, &moved), objects::kInvalidArg);

  // A second range after the replaced span follows the edit.
  IHTMLTxtRange* after = BodyRange();
  // Seven characters in is the position just before e, so this range covers e alone.
  after->move(u"character", 7, &moved);
  after->moveEnd(u"character", 1, &moved);
  ASSERT_EQ(r->put_text(u"XY"), kOk);
  EXPECT_EQ(test::Text(doc_), "abXY\r\n\r\ne");
  ASSERT_EQ(after->get_text(&text), kOk);
  EXPECT_EQ(Take(text), u"e");
  after->Release();

  // Moving the end before the start takes the start along; select shows the range.
  r->moveEnd(u"character", -100, &moved);
  // After moveEnd by -100 both ends sit at 0; moving the start by one pushes the end along with
  // it, and moveEnd by one then gives units [1, 2).
  EXPECT_EQ(r->moveStart(u"character", 1, &moved), kOk);
  r->moveEnd(u"character", 1, &moved);
  ASSERT_EQ(r->select(), kOk);
  int32_t s = 0, e = 0;
  ASSERT_TRUE(test::Selection(doc_, &s, &e));
  EXPECT_EQ(s, 1);
  EXPECT_EQ(e, 2);
  EXPECT_EQ(SelectionType(), u"Text");
  // Collapsing to the end and selecting leaves a caret, which reports None.
  r->collapse(objects::kVariantFalse);
  r->select();
  EXPECT_EQ(SelectionType(), u"None");
  r->Release();
}

TEST_F(HtmlDocTest, MarkupPointersWalkTagsAndTextRuns) {
  ASSERT_TRUE(test::SetHtml(doc_, "<p>abc</p><p><img>d</p>"));
  IMarkupServices* markup = nullptr;
  ASSERT_EQ(doc_->QueryInterface(kIidMarkupServices, reinterpret_cast<void**>(&markup)), kOk);
  IMarkupPointer* p = nullptr;
  IMarkupPointer* q = nullptr;
  ASSERT_EQ(markup->CreateMarkupPointer(&p), kOk);
  ASSERT_EQ(markup->CreateMarkupPointer(&q), kOk);
  MarkupContext context{};
  EXPECT_EQ(p->Right(objects::kVariantTrue, &context, nullptr, nullptr, nullptr),
            objects::kUnexpected);  // not placed yet
  IHTMLTxtRange* whole = BodyRange();
  // p goes to the range's start and q to its end.
  ASSERT_EQ(markup->MovePointersToRange(whole, p, q), kOk);

  // room is the count handed to Right, which limits how many characters of a text run it may copy;
  // text is what it should copy back.
  struct Step {
    MarkupContext context;
    const char* tag;
    std::u16string text;
    int32_t room;
  };
  // Text runs are split by room: 2 takes ab and leaves c for the next step, and after the last
  // exit Right keeps answering None at the end.
  const Step steps[] = {
      {CONTEXT_TYPE_Text, nullptr, u"ab", 2},  // the body's range starts at its first unit
      {CONTEXT_TYPE_Text, nullptr, u"c", 9},  {CONTEXT_TYPE_ExitScope, "P", u"", 0},
      {CONTEXT_TYPE_EnterScope, "P", u"", 0}, {CONTEXT_TYPE_NoScope, "IMG", u"", 0},
      {CONTEXT_TYPE_Text, nullptr, u"d", 9},  {CONTEXT_TYPE_ExitScope, "P", u"", 0},
      {CONTEXT_TYPE_None, nullptr, u"", 9},   {CONTEXT_TYPE_None, nullptr, u"", 9},
  };
  for (const Step& step : steps) {
    IHTMLElement* element = nullptr;
    char16_t text[16] = {};
    int32_t count = step.room;
    ASSERT_EQ(p->Right(objects::kVariantTrue, &context, &element, &count, text), kOk);
    EXPECT_EQ(context, step.context);
    EXPECT_EQ(std::u16string(text, static_cast<size_t>(count)), step.text);
    if (step.tag != nullptr) {
      ASSERT_NE(element, nullptr);
      Bstr tag = nullptr;
      element->get_tagName(&tag);
      EXPECT_EQ(Take(tag), std::u16string(step.tag, step.tag + std::strlen(step.tag)));
      element->Release();
    } else {
      EXPECT_EQ(element, nullptr);
    }
  }
  VariantBool right = 0;
  ASSERT_EQ(p->IsRightOf(q, &right), kOk);
  EXPECT_EQ(right, objects::kVariantFalse);  // both at the end
  // A range placed by two pointers: from before "c" to the end.
  ASSERT_EQ(markup->MovePointersToRange(whole, p, nullptr), kOk);
  int32_t count = 2;
  // With count 2 and no buffer, Right only advances p past a and b, leaving it before c.
  p->Right(objects::kVariantTrue, &context, nullptr, &count, nullptr);
  ASSERT_EQ(markup->MoveRangeToPointers(p, q, whole), kOk);
  Bstr text = nullptr;
  whole->get_text(&text);
  // The paragraph break between c and d gives CRLF, and the image before d gives no text.
  EXPECT_EQ(Take(text), u"c\r\nd");
  ASSERT_EQ(q->IsRightOf(p, &right), kOk);
  EXPECT_EQ(right, objects::kVariantTrue);
  whole->Release();
  p->Release();
  q->Release();
  markup->Release();
}

TEST_F(HtmlDocTest, CopyPutsTextAndHtmlAndPastePrefersHtml) {
  ASSERT_TRUE(test::SetHtml(doc_, "<p>Helo <b>world</b></p><p>x</p>"));
  VariantBool enabled = 0;
  ASSERT_EQ(doc_->queryCommandEnabled(u"Copy", &enabled), kOk);
  EXPECT_EQ(enabled, objects::kVariantFalse);  // nothing selected
  ASSERT_TRUE(Run(u"SelectAll"));
  ASSERT_TRUE(Run(u"Copy"));
  // Plain text carries CRLF for the paragraph break; the HTML block keeps the markup between its
  // fragment markers.
  EXPECT_EQ(ClipboardBytes(winsys::CF_TEXT), "Helo world\r\nx");
  const std::string html = ClipboardBytes(winsys::RegisterClipboardFormat("HTML Format"));
  EXPECT_NE(html.find("<!--StartFragment--><p>Helo <b>world</b></p><p>x</p><!--EndFragment-->"),
            std::string::npos)
      << html;

  // Paste over "world": HTML first (its paragraphs break the one pasted into).
  ASSERT_TRUE(test::SelectUnits(doc_, 5, 10));
  ASSERT_TRUE(Run(u"Paste"));
  // The pasted first paragraph ends the one pasted into, and the pasted x paragraph comes before
  // the original x.
  EXPECT_EQ(test::Text(doc_), "Helo \r\nHelo world\r\nx\r\nx");
  int32_t s = 0, e = 0;
  ASSERT_TRUE(test::Selection(doc_, &s, &e));
  EXPECT_EQ(s, e);  // a caret after what was pasted

  // Only text on the clipboard: its line ends become breaks.
  PutClipboard(winsys::CF_TEXT, "a\r\nb");
  ASSERT_TRUE(Run(u"SelectAll"));
  ASSERT_TRUE(Run(u"Paste"));
  // SelectAll made the paste replace everything, and the CRLF came back as a break.
  EXPECT_EQ(test::Text(doc_), "a\r\nb");

  // Cut takes the selection away; a disabled command does not run.
  ASSERT_TRUE(test::SelectUnits(doc_, 0, 1));
  ASSERT_TRUE(Run(u"Cut"));
  // Only a was cut; the break after it remains.
  EXPECT_EQ(test::Text(doc_), "\r\nb");
  EXPECT_EQ(ClipboardBytes(winsys::CF_TEXT), "a");
  test::Knobs knobs;
  knobs.disabledCommands = test::kPaste;
  test::SetKnobs(knobs);
  // With Paste disabled the enabled query answers false as well.
  ASSERT_EQ(doc_->queryCommandEnabled(u"Paste", &enabled), kOk);
  EXPECT_EQ(enabled, objects::kVariantFalse);
  EXPECT_FALSE(Run(u"Paste"));
  EXPECT_EQ(test::Text(doc_), "\r\nb");
}

TEST_F(HtmlDocTest, ViewTakesEditKeysAndTyping) {
  // Lets the load finish before the content is set and keys are sent.
  Pump();
  ASSERT_TRUE(test::SetHtml(doc_, "<p>abc</p>"));
  const winsys::Window view = test::View(doc_);
  // The host is made foreground and the view is focused, so the synthetic keys reach the view.
  winsys::test::SetForeground(host_);
  winsys::SetFocus(view);
  // Sends one Ctrl chord and pumps, so its effect is visible before the next check.
  auto ctrl = [](uint32_t vk) {
    winsys::test::KeyDown(winsys::VK_CONTROL);
    winsys::test::TypeKey(vk);
    winsys::test::KeyUp(winsys::VK_CONTROL);
    Pump();
  };
  ctrl('A');
  ctrl('C');
  EXPECT_EQ(ClipboardBytes(winsys::CF_TEXT), "abc");
  // Typing replaces the whole selection; the keys arrive as lower-case x and y, and Backspace
  // removes y, leaving x.
  winsys::test::TypeKey('X');
  winsys::test::TypeKey('Y');
  winsys::test::TypeKey(winsys::VK_BACK);
  Pump();
  EXPECT_EQ(test::Text(doc_), "x");
  ctrl('V');
  EXPECT_EQ(test::Text(doc_), "x\r\nabc");  // the copied paragraph
  ctrl('A');
  ctrl('X');
  EXPECT_EQ(test::Text(doc_), "");
}

TEST_F(HtmlDocTest, SelectionsOfAnObjectAreControlSelections) {
  ASSERT_TRUE(test::SetHtml(doc_, "a<img src=x>b"));
  // Unit 0 is a, not an object, so no control selection is made.
  EXPECT_FALSE(test::SelectObject(doc_, 0));
  ASSERT_TRUE(test::SelectObject(doc_, 1));
  EXPECT_EQ(SelectionType(), u"Control");
  IHTMLSelectionObject* s = nullptr;
  ASSERT_EQ(doc_->get_selection(&s), kOk);
  Unknown* range = nullptr;
  ASSERT_EQ(s->createRange(&range), kOk);
  s->Release();
  void* text = nullptr;
  // The range made from a control selection is a control range only and does not serve the text
  // range interface.
  EXPECT_EQ(range->QueryInterface(kIidHtmlTxtRange, &text), objects::kNoInterface);
  IHTMLControlRange* control = nullptr;
  ASSERT_EQ(range->QueryInterface(kIidHtmlControlRange, reinterpret_cast<void**>(&control)), kOk);
  range->Release();
  // A caret replaces the control selection first, so that select() on the control range is seen to
  // restore it.
  test::SelectUnits(doc_, 0, 0);
  ASSERT_EQ(control->select(), kOk);
  EXPECT_EQ(SelectionType(), u"Control");
  control->Release();
}

TEST_F(HtmlDocTest, KnobsAndInjectedFaults) {
  test::Knobs knobs;
  knobs.noSelectionObject = true;
  knobs.bodyNotBodyElement = true;
  knobs.noMarkupServices = true;
  test::SetKnobs(knobs);
  IHTMLSelectionObject* s = nullptr;
  // With the knob set the call still succeeds but yields no selection object.
  ASSERT_EQ(doc_->get_selection(&s), kOk);
  EXPECT_EQ(s, nullptr);
  IHTMLElement* body = nullptr;
  ASSERT_EQ(doc_->get_body(&body), kOk);
  void* element = nullptr;
  EXPECT_EQ(body->QueryInterface(kIidHtmlBodyElement, &element), objects::kNoInterface);
  body->Release();
  EXPECT_EQ(doc_->QueryInterface(kIidMarkupServices, &element), objects::kNoInterface);

  knobs = {};
  knobs.noTextRange = true;
  test::SetKnobs(knobs);
  ASSERT_EQ(doc_->get_body(&body), kOk);
  IHTMLBodyElement* b = nullptr;
  ASSERT_EQ(body->QueryInterface(kIidHtmlBodyElement, reinterpret_cast<void**>(&b)), kOk);
  body->Release();
  // Preset to a non-null value so the test sees createTextRange overwrite it with null.
  IHTMLTxtRange* range = reinterpret_cast<IHTMLTxtRange*>(1);
  ASSERT_EQ(b->createTextRange(&range), kOk);
  EXPECT_EQ(range, nullptr);
  b->Release();

  test::SetKnobs(test::Knobs{});
  // Fails the second moveEnd call made after this point; BodyRange makes no moveEnd call, so the
  // first call below succeeds and the second fails.
  objects::test::FailCall("IHTMLTxtRange.moveEnd", 2, objects::kOutOfMemory);
  range = BodyRange();
  int32_t moved = 0;
  EXPECT_EQ(range->moveEnd(u"character", 1, &moved), kOk);
  EXPECT_EQ(range->moveEnd(u"character", 1, &moved), objects::kOutOfMemory);
  range->Release();
}

}  // namespace
}  // namespace htmldoc
