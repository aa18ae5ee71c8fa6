// The document on the HTML view.
#include "adapters/outlook/html_document.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/outlook/net_engine.h"
#include "adapters/outlook/net_errors.h"
#include "standins/htmldoc/htmldoc.h"
#include "standins/objects/control_host.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_codepage.h"

namespace {

using htmldoc::IHTMLBodyElement;
using htmldoc::IHTMLControlRange;
using htmldoc::IHTMLDocument2;
using htmldoc::IHTMLElement;
using htmldoc::IHTMLSelectionObject;
using htmldoc::IHTMLTxtRange;
using htmldoc::IMarkupPointer;
using htmldoc::IMarkupServices;
using objects::HResult;

// Unit name for every move, moveStart and moveEnd here, so each offset the engine sees counts the
// view's own character steps: a letter, a break or an image is one step.
constexpr char16_t kCharacter[] = u"character";
// A move this large runs a range edge to the end of the body, so the reported `moved` is the
// edge's distance from the end.
constexpr int32_t kAllUnits = 0x7FFFFFFF;
// Mode values passed on to ConvertEndLines; host to engine turns CR LF into the single engine line
// end, engine to host turns it back.
constexpr int32_t kToEngine = 16;
constexpr int32_t kToHost = 17;
// The one byte a paragraph or line break occupies in engine text; HtmlReadRangeText compares
// against it when deciding which side supplies a run's first character.
constexpr char kEngineLineEnd = '\r';

// One reference on an interface, released when it goes.
template <class T>
class Com {
 public:
  Com() = default;
  Com(Com&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() { Reset(); }
  void Reset() {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }
  // Releases any reference still held before handing out the slot, so filling the same Com twice
  // through an out-parameter call does not leak the first interface.
  T** Out() {
    Reset();
    return &p_;
  }
  void** VoidOut() { return reinterpret_cast<void**>(Out()); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// A wide string freed when it goes.
class Str {
 public:
  Str() = default;
  explicit Str(objects::Bstr s) : s_(s) {}
  Str(const Str&) = delete;
  Str& operator=(const Str&) = delete;
  ~Str() { objects::SysFreeString(s_); }
  // Frees the previous string first, for the same reason as Com::Out: refilling a Str never leaks.
  objects::Bstr* Out() {
    objects::SysFreeString(s_);
    s_ = nullptr;
    return &s_;
  }
  objects::Bstr get() const { return s_; }
  std::u16string text() const {
    // A null string reads as empty, so a call that answers no string gives "" rather than failing.
    return std::u16string(s_ != nullptr ? s_ : u"", objects::SysStringLen(s_));
  }

 private:
  objects::Bstr s_ = nullptr;
};

void Check(HResult result) {
  // Every failed COM result becomes the COM error carrying that result; callers never see a raw
  // failure code.
  if (objects::Failed(result)) throw AdInternetErr::FromHresult(result);
}

// Queries `from` for an interface: false when it has none, a COM error for other failures.
template <class T>
bool Query(objects::Unknown* from, const objects::Guid& iid, Com<T>* out) {
  const HResult result = from->QueryInterface(iid, out->VoidOut());
  // Only "no such interface" is an answer; any other failure is raised, and a success that yields
  // a null pointer still answers false.
  if (result == objects::kNoInterface) return false;
  Check(result);
  return static_cast<bool>(*out);
}

// A handle is the document interface pointer itself, as Attach returns it; no lookup is involved.
IHTMLDocument2* Doc(DocHandle handle) { return reinterpret_cast<IHTMLDocument2*>(handle); }

bool BodyElement(IHTMLDocument2* doc, Com<IHTMLBodyElement>* out) {
  Com<IHTMLElement> body;
  Check(doc->get_body(body.Out()));
  // False both when the document has no body and when its body is not a body element; GetLength
  // turns this into length 0, the other callers into kNetErrNotBody.
  return body && Query(body.get(), htmldoc::kIidHtmlBodyElement, out);
}

// A text range over the whole body.
Com<IHTMLTxtRange> BodyRange(IHTMLDocument2* doc, const char* notBodyMessage = nullptr) {
  Com<IHTMLBodyElement> element;
  // With no message the error carries none; SetSelection passes its own name so its failure is
  // told apart.
  if (!BodyElement(doc, &element)) throw AdInternetErr(kNetErrNotBody, notBodyMessage);
  Com<IHTMLTxtRange> range;
  Check(element->createTextRange(range.Out()));
  if (!range) throw AdInternetErr(kNetErrNoTextRange);
  return range;
}

// The range over units [start, end).
void Span(IHTMLTxtRange* range, int32_t start, int32_t end) {
  int32_t moved = 0;
  // Starting from the whole-body range, this leaves an empty range `start` units in; moveEnd then
  // widens it by end - start. Moves stop at the body's end, so a span past the end comes out
  // shorter: 12..40 over a 14-unit text covers only units 12 and 13.
  Check(range->move(kCharacter, start, &moved));
  Check(range->moveEnd(kCharacter, end - start, &moved));
}

void RunCommand(IHTMLDocument2* doc, const char16_t* command) {
  objects::VariantBool enabled = objects::kVariantFalse;
  Check(doc->queryCommandEnabled(command, &enabled));
  // A disabled command is raised before anything runs, so Copy or Cut with nothing selected fails
  // with kNetErrCommandDisabled and changes nothing.
  if (enabled == objects::kVariantFalse) throw AdInternetErr(kNetErrCommandDisabled);
  objects::Variant missing;
  objects::VariantInit(&missing);
  // An error variant holding "parameter not found" is the COM way to leave an optional argument
  // out; the command runs without a value and without its own dialog.
  missing.vt = objects::VT_ERROR;
  missing.scode = objects::kParamNotFound;
  objects::VariantBool done = objects::kVariantFalse;
  Check(doc->execCommand(command, objects::kVariantFalse, missing, &done));
}

Com<IHTMLSelectionObject> SelectionOf(IHTMLDocument2* doc) {
  Com<IHTMLSelectionObject> selection;
  Check(doc->get_selection(selection.Out()));
  return selection;
}

// The engine's line-end conversion; without the engine the bytes go as they are (a result
// of -1 would otherwise count unwritten room as text).
int32_t ConvertLineEnds(const char* text, int32_t length, char* output, int32_t room,
                        int32_t mode) {
  // No input or no room writes nothing, so callers may resize to the answer directly.
  if (length <= 0 || room <= 0) return 0;
  if (!net_engine::ConvertEndLinesBound()) {
    const int32_t n = std::min(length, room);
    // Without the engine the bytes are copied unchanged, cut at `room`.
    std::memcpy(output, text, static_cast<size_t>(n));
    return n;
  }
  const int32_t written = net_engine::ConvertEndLines(text, length, output, room, mode);
  // Otherwise the answer is clamped so a caller never counts more bytes than fit in `room`.
  return written == -1 ? room : std::clamp(written, 0, room);
}

int32_t HostToEngineText(const char* text, int32_t length, char* output, int32_t room) {
  return ConvertLineEnds(text, length, output, room, kToEngine);
}

// The view's string as engine text.
std::string BstrToEngineText(const std::u16string& text) {
  const std::string ansi = winsys::Utf16ToCp1252(text);
  // The room passed is the input size, since host-to-engine conversion here only merges CR LF into
  // CR: "a\r\nb" (4 bytes) becomes "a\rb" (3).
  std::string out(ansi.size() * 2 + 1, '\0');
  const int32_t written = HostToEngineText(ansi.data(), static_cast<int32_t>(ansi.size()),
                                           out.data(), static_cast<int32_t>(ansi.size()));
  out.resize(
      static_cast<size_t>(std::clamp<int32_t>(written, 0, static_cast<int32_t>(ansi.size()))));
  return out;
}

// The text of the k units after `cursor`, one byte per unit in their order, an object (a unit
// without text) as a filler byte. A gap holding both objects and breaks reads unit by unit:
// the gap's text alone would not say where its objects lie.
std::string GapUnitsInOrder(IMarkupServices* markup, IMarkupPointer* cursor, IHTMLTxtRange* d,
                            int32_t k) {
  // Collapses d onto the cursor so each moveEnd below adds exactly one unit.
  Check(markup->MoveRangeToPointers(cursor, cursor, d));
  std::string units;
  size_t before = 0;
  for (int32_t i = 0; i < k; ++i) {
    int32_t moved = 0;
    Check(d->moveEnd(kCharacter, 1, &moved));
    // The document ended early; the padding at the end fills the rest.
    if (moved == 0) break;
    Str text;
    Check(d->get_text(text.Out()));
    const std::string now = BstrToEngineText(text.text());
    // A step that adds no byte is an object. For an image followed by a paragraph break, the first
    // step leaves the text "" (filler) and the second gives "\r", so the gap reads "\x01\r".
    units.push_back(now.size() > before ? now[before] : kFillerByte);
    before = now.size();
  }
  // Pads the gap to exactly k bytes, keeping every later unit at its own offset.
  units.resize(static_cast<size_t>(k), kFillerByte);
  return units;
}

// Reads up to n units of the range as engine text into `output`; answers the bytes written.
int32_t HtmlReadRangeText(IHTMLDocument2* doc, IHTMLTxtRange* range, int32_t n, char* output) {
  Com<IMarkupServices> markup;
  if (!Query(doc, htmldoc::kIidMarkupServices, &markup))
    throw AdInternetErr(kNetErrMissingInterface, "IMarkupServices");
  Com<IHTMLTxtRange> d;
  // The walk moves d, so a duplicate keeps the caller's range where it was.
  Check(range->duplicate(d.Out()));
  Com<IMarkupPointer> runStart, runEnd, cursor, probe;
  Check(markup->CreateMarkupPointer(runStart.Out()));
  Check(markup->CreateMarkupPointer(runEnd.Out()));
  Check(markup->CreateMarkupPointer(cursor.Out()));
  Check(markup->CreateMarkupPointer(probe.Out()));
  // The first pointer takes the range's start, so runEnd, where the walk begins, sits at the start
  // of the span; runStart is reset on every pass anyway.
  Check(markup->MovePointersToRange(range, runEnd.get(), runStart.get()));
  // The cursor marks the first unit not yet written; everything between it and the next text run
  // is a gap of breaks and objects.
  Check(cursor->MoveToPointer(runEnd.get()));
  std::vector<char16_t> w(static_cast<size_t>(n));
  int32_t count = 0;
  while (count < n) {
    // Remembers where this step starts, so the gap walk below can tell when it reaches the run's
    // first character.
    Check(runStart->MoveToPointer(runEnd.get()));
    const int32_t room = n - count;
    htmldoc::MarkupContext context = htmldoc::CONTEXT_TYPE_None;
    Com<IHTMLElement> element;
    int32_t cch = room;
    // Moves runEnd over the next piece of markup; for text it reads at most `room` characters into
    // w and reports their number in cch.
    Check(runEnd->Right(objects::kVariantTrue, &context, element.Out(), &cch, w.data()));
    // Tags, images and breaks are passed over here without counting; the cursor stays put, so
    // their units are counted as part of the next gap.
    if (context == htmldoc::CONTEXT_TYPE_EnterScope || context == htmldoc::CONTEXT_TYPE_ExitScope ||
        context == htmldoc::CONTEXT_TYPE_NoScope)
      continue;  // a bare boundary counts nothing
    // No context means the end of the document: there is no run, only the gap from the cursor to
    // the end.
    if (context == htmldoc::CONTEXT_TYPE_None) cch = 0;
    cch = std::clamp(cch, 0, room);
    // The units from the cursor up to and including the run's first character.
    Check(markup->MoveRangeToPointers(cursor.get(), cursor.get(), d.get()));
    int32_t k = 0;
    // Widens d from the cursor one unit at a time, counting k, until its end passes runStart, that
    // is until it takes in the run's first character; at the document's end it counts every
    // remaining unit.
    for (;;) {
      int32_t moved = 0;
      Check(d->moveEnd(kCharacter, 1, &moved));
      if (moved == 0) {
        if (cch == 0) break;
        // The run's first character was never reached, so the units of the walk and of the range
        // disagree.
        throw AdInternetErr(kNetErrConversion);
      }
      ++k;
      Check(markup->MovePointersToRange(d.get(), cursor.get(), probe.get()));
      if (cch == 0) continue;
      objects::VariantBool right = objects::kVariantFalse;
      // Right of runStart means the latest step crossed into the run.
      Check(probe->IsRightOf(runStart.get(), &right));
      if (right != objects::kVariantFalse) break;
    }
    Str between;
    Check(d->get_text(between.Out()));
    std::string text = BstrToEngineText(between.text());
    if (cch > 0) {
      if (k == 0) throw AdInternetErr(kNetErrHtmlTextRun);
      // The run's first character is counted with the run, not the gap, so it leaves k.
      --k;
      // The run supplies its own first character, unless that is a line end the text lacks.
      const bool keep = w[0] == 0x0D && (text.empty() || text.back() != kEngineLineEnd);
      if (!keep) {
        if (text.empty()) throw AdInternetErr(kNetErrHtmlTextRun);
        text.pop_back();
      }
    }
    // Decided on the whole gap: a read that ends inside it still needs its units in order.
    if (text.size() > 0 && static_cast<int32_t>(text.size()) < k)
      text = GapUnitsInOrder(markup.get(), cursor.get(), d.get(), k);
    // A read that ends inside the gap keeps only the units that fit.
    k = std::min(k, n - count);
    const int32_t t = std::min(static_cast<int32_t>(text.size()), k);
    std::memcpy(output + count, text.data(), static_cast<size_t>(t));
    // Units with no byte of their own (objects) become filler, so two images give "\x01\x01".
    std::memset(output + count + t, kFillerByte, static_cast<size_t>(k - t));
    count += k;
    if (count < n && cch > 0) {
      // The run's characters follow their gap; the conversion raises if any character would not
      // stay one byte.
      int32_t written = OL_WideToEngineText(w.data(), cch, output + count, n - count);
      if (written == -1) written = n - count;
      count += written;
    }
    if (context == htmldoc::CONTEXT_TYPE_None) break;
    // The next gap starts right after this run.
    Check(cursor->MoveToPointer(runEnd.get()));
  }
  return count;
}

}  // namespace

int32_t OL_EngineTextToWide(const char* text, int32_t length, std::u16string* out) {
  out->clear();
  if (length == 0) return 0;
  // The terminator then counts as a unit and is converted with the text.
  if (length == -1) length = static_cast<int32_t>(std::strlen(text)) + 1;
  if (length < 0) return 0;
  // Engine-to-host conversion can at most double the text, one CR becoming CR LF: "a\rb" (3) needs
  // 4 of its 6 bytes.
  const int32_t room = 2 * length;
  std::string host(static_cast<size_t>(room) + 1, '\0');
  const int32_t written = ConvertLineEnds(text, length, host.data(), room, kToHost);
  host.resize(static_cast<size_t>(written));
  *out = winsys::Cp1252ToUtf16(host);
  return written;
}

int32_t OL_WideToEngineText(const char16_t* units, int32_t count, char* output, int32_t room) {
  if (count <= 0) return 0;
  const std::string ansi =
      winsys::Utf16ToCp1252(std::u16string_view(units, static_cast<size_t>(count)));
  // Every unit must stay one byte or later offsets would shift, so any difference in count is
  // raised.
  if (ansi.size() != static_cast<size_t>(count)) throw AdInternetErr(kNetErrConversion);
  return HostToEngineText(ansi.data(), count, output, room);
}

bool AdHtmlDocument::GetSelection(DocHandle document, int32_t* story, int32_t* start,
                                  int32_t* end) {
  *story = 0;
  IHTMLDocument2* doc = Doc(document);
  Com<IHTMLSelectionObject> selection = SelectionOf(doc);
  if (!selection) return false;
  Str type;
  Check(selection->get_type(type.Out()));
  // Anything but a text selection or a caret, such as a selected image, answers false, with no
  // error.
  if (type.text() != u"Text" && type.text() != u"None") return false;
  Com<objects::Unknown> created;
  Com<IHTMLTxtRange> range;
  // A selection that gives no text range also answers false rather than raising.
  if (objects::Failed(selection->createRange(created.Out())) || !created ||
      objects::Failed(created->QueryInterface(htmldoc::kIidHtmlTxtRange, range.VoidOut())) ||
      !range)
    return false;
  const int32_t length = GetLength(document, 0);
  int32_t moved = 0;
  // The end moves first: moving the start to the document's end first would drag the end along.
  // For kMail (14 units) selected 9..12, the end moves 2 (end 12), then the start moves 5 (start
  // 9).
  Check(range->moveEnd(kCharacter, kAllUnits, &moved));
  *end = length - moved;
  Check(range->moveStart(kCharacter, kAllUnits, &moved));
  *start = length - moved;
  return true;
}

void AdHtmlDocument::SetSelection(DocHandle document, int32_t story, int32_t start, int32_t end) {
  DOCI_CheckStory(story);
  // Compared as unsigned, so a reversed span does nothing; a negative value counts as larger than
  // any non-negative one.
  if (static_cast<uint32_t>(end) < static_cast<uint32_t>(start)) return;
  Com<IHTMLTxtRange> range = BodyRange(Doc(document), "SetSelection");
  Span(range.get(), start, end);
  // Selects first, then scrolls, so the user sees the new selection.
  Check(range->select());
  Check(range->scrollIntoView(objects::kVariantTrue));
}

void AdHtmlDocument::GetStories(DocHandle, StoryList* list) { DOCI_SingleStory(list); }

// The length is the number of character moves across the body: collapse to the start, then run the
// end to the end.
int32_t AdHtmlDocument::GetLength(DocHandle document, int32_t story) {
  DOCI_CheckStory(story);
  Com<IHTMLBodyElement> element;
  // A document without a body element has length 0 rather than raising.
  if (!BodyElement(Doc(document), &element)) return 0;
  Com<IHTMLTxtRange> range;
  Check(element->createTextRange(range.Out()));
  if (!range) throw AdInternetErr(kNetErrNoTextRange);
  Check(range->collapse(objects::kVariantTrue));
  int32_t moved = 0;
  Check(range->moveEnd(kCharacter, kAllUnits, &moved));
  return moved;
}

int32_t AdHtmlDocument::EditScope(DocHandle, uint8_t, uint8_t, int32_t) {
  return DOCI_EmptyScope();
}

intptr_t AdHtmlDocument::GetWindow(DocHandle) { DOCI_NoWindow(); }

int32_t AdHtmlDocument::GetText(DocHandle document, int32_t story, int32_t start, int32_t end,
                                char* buffer) {
  DOCI_CheckStory(story);
  // An empty or reversed span writes nothing and does not touch the document.
  if (end <= start) return 0;
  IHTMLDocument2* doc = Doc(document);
  Com<IHTMLTxtRange> range = BodyRange(doc);
  // The buffer must hold end - start bytes; past the document's end fewer are written, and the
  // answer says how many.
  Span(range.get(), start, end);
  const int32_t n = end - start;
  const int32_t count = HtmlReadRangeText(doc, range.get(), n, buffer);
  if (count > n) throw AdInternetErr(kNetErrConversion);
  return count;
}

bool AdHtmlDocument::ReplaceText(DocHandle document, int32_t story, int32_t start, int32_t end,
                                 const char* text, int32_t length, int32_t) {
  DOCI_CheckStory(story);
  // A reversed span answers false before the document is touched.
  if (static_cast<uint32_t>(end) < static_cast<uint32_t>(start)) return false;
  // The body range is taken before the text is looked at, so a missing body or text range raises
  // even for an empty replacement.
  Com<IHTMLTxtRange> range = BodyRange(Doc(document));
  // The terminator is no text of the replacement.
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  const char filler = kFillerByte;
  // Leading and trailing fillers are dropped and inner ones become spaces:
  // "\x01\x01Hello\x01there\x01" writes "Hello there".
  while (length > 0 && text[0] == filler) {
    ++text;
    --length;
  }
  while (length > 0 && text[length - 1] == filler) --length;
  std::string copy;
  if (length > 0 && std::memchr(text, filler, static_cast<size_t>(length)) != nullptr) {
    // Fillers are replaced in a copy, so the caller's buffer stays as it was.
    copy.assign(text, static_cast<size_t>(length));
    std::replace(copy.begin(), copy.end(), filler, ' ');
    text = copy.c_str();
  }
  Span(range.get(), start, end);
  std::u16string wide;
  // A length of 0 gives the empty string, so the span is deleted; the engine's CR becomes CR LF, a
  // break in the document.
  OL_EngineTextToWide(text, length, &wide);
  Str value(objects::SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size())));
  Check(range->put_text(value.get()));
  return true;
}

DocHandle AdHtmlDocument::Attach(intptr_t window) {
  if (!objects::AtlAxWinInit()) throw AdInternetErr(kNetErrControlHost, "IHTMLDocument2");
  // The host window answers this registered message with its control.
  const uint32_t getControl = winsys::RegisterWindowMessage(objects::kGetControlMessage);
  auto* control = reinterpret_cast<objects::Unknown*>(
      winsys::SendMessage(static_cast<winsys::Window>(window), getControl, 0, 0));
  Com<IHTMLDocument2> doc;
  // A window with no control, or a control that is no HTML document, is kNetErrMissingInterface.
  if (control == nullptr || !Query(control, htmldoc::kIidHtmlDocument2, &doc))
    throw AdInternetErr(kNetErrMissingInterface, "IHTMLDocument2");
  IHTMLDocument2* held = doc.get();
  held->AddRef();  // the handle's own reference, kept until Release
  return reinterpret_cast<DocHandle>(held);
}

void AdHtmlDocument::Release(DocHandle document) {
  // A zero handle is ignored.
  if (document != 0) Doc(document)->Release();
}

void AdHtmlDocument::Copy(DocHandle document, uint8_t whole) {
  IHTMLDocument2* doc = Doc(document);
  std::u16string type;
  Com<objects::Unknown> remembered;
  // For the whole document the user's selection is saved, everything is selected and copied, and
  // the saved selection is then selected again.
  if (whole != 0) {
    Com<IHTMLSelectionObject> selection = SelectionOf(doc);
    if (!selection) throw AdInternetErr(kNetErrNoTextRange);
    Str t;
    Check(selection->get_type(t.Out()));
    type = t.text();
    // A caret gives no range to save, so afterwards the whole document stays selected.
    if (type != u"None") Check(selection->createRange(remembered.Out()));
    RunCommand(doc, u"SelectAll");
  }
  RunCommand(doc, u"Copy");
  if (whole == 0 || type == u"None") return;
  if (type == u"Text") {
    Com<IHTMLTxtRange> range;
    // A text selection is put back as a text range, anything else below as a control range, such
    // as a selected image.
    if (!remembered || !Query(remembered.get(), htmldoc::kIidHtmlTxtRange, &range))
      throw AdInternetErr(kNetErrMissingInterface, "IHTMLTxtRange on selection");
    Check(range->select());
  } else {
    Com<IHTMLControlRange> range;
    if (!remembered || !Query(remembered.get(), htmldoc::kIidHtmlControlRange, &range))
      throw AdInternetErr(kNetErrMissingInterface, "IHTMLControlRange on selection");
    Check(range->select());
  }
}

void AdHtmlDocument::Cut(DocHandle document) { RunCommand(Doc(document), u"Cut"); }

void AdHtmlDocument::Paste(DocHandle document, uint8_t whole) {
  IHTMLDocument2* doc = Doc(document);
  // Replacing the whole document still needs a selection object; then everything is selected, so
  // the paste replaces all of it.
  if (whole != 0) {
    if (!SelectionOf(doc)) throw AdInternetErr(kNetErrNoTextRange);
    RunCommand(doc, u"SelectAll");
  }
  RunCommand(doc, u"Paste");
}
