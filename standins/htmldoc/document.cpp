/*
 * Implements the editable HTML document and the objects it hands out: body, text ranges, control
 * ranges, selection objects, elements and markup pointers. The document owns a token vector and a
 * unit list that is rebuilt only when needed. Ranges and markup pointers hold token positions that
 * they register with Track and unregister on destruction, so Replace can shift them after each
 * edit. Each handed-out object except Element holds a DocumentRef, so the document outlives it.
 * Edits from put_text, Cut, Paste and typing all go through Replace, and most entry points first
 * ask CallFault by interface-and-method name, returning its failure.
 */
#include "standins/htmldoc/document.h"

#include <algorithm>
#include <cstring>

#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_clipboard.h"
#include "standins/winsys/winsys_codepage.h"

namespace htmldoc {
namespace {

using objects::Guid;
using objects::kInvalidArg;
using objects::kNoInterface;
using objects::kOk;
using objects::kPointer;

// Private interface ids that let RangeOf and MarkupPointer::Of recover the concrete class behind
// an interface pointer handed back by a caller.
constexpr objects::Guid kIidRangeSelf = {
    0x7A3C1E71, 0x5B2D, 0x4E11, {0x9C, 0x01, 0x42, 0x72, 0x65, 0x76, 0x48, 0x71}};
constexpr objects::Guid kIidPointerSelf = {
    0x7A3C1E72, 0x5B2D, 0x4E11, {0x9C, 0x01, 0x42, 0x72, 0x65, 0x76, 0x48, 0x72}};

// When objects::CallFault reports a failure for the given name, the method returns that result
// before touching any argument or state. It expands to a bare if statement, so use it only as a
// whole statement at the start of a body.
#define HTMLDOC_FAULT(name) \
  if (HResult fault = objects::CallFault(name); objects::Failed(fault)) return fault

// Copies exactly the view's length, so the view need not be null-terminated and embedded nulls are
// kept.
Bstr NewString(std::u16string_view text) {
  return objects::SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
}

// A null wide string reads as empty, so every comparison of a command, unit or value name below is
// defined.
std::u16string StringOf(const char16_t* text) { return text != nullptr ? text : u""; }

// Only the exact spelling "character" passes; move, moveStart and moveEnd return kInvalidArg for
// anything else, null included.
bool IsCharacterUnit(const char16_t* unit) { return StringOf(unit) == u"character"; }

// Holds one reference on the document while it lives.
class DocumentRef {
 public:
  // AddRef on construction and Release on destruction keep the document alive exactly as long as
  // the holder; copying is deleted so the count is never released twice.
  explicit DocumentRef(Document* document) : document_(document) { document_->AddRef(); }
  ~DocumentRef() { document_->Release(); }
  DocumentRef(const DocumentRef&) = delete;
  DocumentRef& operator=(const DocumentRef&) = delete;
  Document* get() const { return document_; }

 private:
  Document* document_;
};

template <class T>
HResult Give(T* object, const Guid& iid, void** out) {
  const HResult r = object->QueryInterface(iid, out);
  object->Release();
  return r;
}

class Element final : public objects::RefCounted<Element, IHTMLElement, kIidHtmlElement> {
 public:
  explicit Element(std::string tag) : tag_(std::move(tag)) {}
  HResult get_tagName(Bstr* out) override {
    if (out == nullptr) return kPointer;
    std::u16string upper;
    // Only ASCII a to z are upper-cased by subtracting 32, so "span" gives "SPAN"; other bytes are
    // widened unchanged.
    for (char c : tag_) upper.push_back(static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 32 : c));
    *out = NewString(upper);
    return kOk;
  }

 private:
  std::string tag_;
};

class TxtRange final : public objects::RefCounted<TxtRange, IHTMLTxtRange, kIidHtmlTxtRange> {
 public:
  // Both positions are registered so that Replace moves them with the content; the destructor body
  // unregisters them before the DocumentRef member releases the document.
  TxtRange(Document* document, size_t start, size_t end)
      : document_(document), start_(start), end_(end) {
    document->Track(&start_);
    document->Track(&end_);
  }
  ~TxtRange() {
    document_.get()->Untrack(&start_);
    document_.get()->Untrack(&end_);
  }
  HResult QueryInterface(const Guid& iid, void** out) override {
    if (out != nullptr && iid == kIidRangeSelf) {
      *out = this;  // no reference: the caller holds the range already
      return kOk;
    }
    return RefCounted::QueryInterface(iid, out);
  }

  HResult get_text(Bstr* out) override {
    HTMLDOC_FAULT("IHTMLTxtRange.text");
    if (out == nullptr) return kPointer;
    Clamp();
    Document* d = document_.get();
    *out = NewString(UnitText(d->tokens(), d->units(), start_, end_));
    return kOk;
  }
  HResult put_text(const char16_t* text) override {
    HTMLDOC_FAULT("IHTMLTxtRange.put_text");
    Clamp();
    // Replace keeps the tags inside the span and returns the position just after the inserted
    // text, where the range then collapses.
    const size_t after = document_.get()->Replace(start_, end_, TextTokens(StringOf(text)));
    start_ = end_ = after;
    return kOk;
  }
  HResult duplicate(IHTMLTxtRange** out) override {
    HTMLDOC_FAULT("IHTMLTxtRange.duplicate");
    if (out == nullptr) return kPointer;
    *out = new TxtRange(document_.get(), start_, end_);
    return kOk;
  }
  HResult collapse(VariantBool toStart) override {
    if (toStart != 0)
      end_ = start_;
    else
      start_ = end_;
    return kOk;
  }
  HResult move(const char16_t* unit, int32_t count, int32_t* moved) override {
    HTMLDOC_FAULT("IHTMLTxtRange.move");
    if (!IsCharacterUnit(unit)) return kInvalidArg;
    Clamp();
    // Collapsing first makes the move count from start and leave an empty range where it lands.
    end_ = start_;
    const int32_t n = MoveByUnits(document_.get()->units(), &start_, count);
    end_ = start_;
    if (moved != nullptr) *moved = n;
    return kOk;
  }
  HResult moveStart(const char16_t* unit, int32_t count, int32_t* moved) override {
    HTMLDOC_FAULT("IHTMLTxtRange.moveStart");
    if (!IsCharacterUnit(unit)) return kInvalidArg;
    Clamp();
    const int32_t n = MoveByUnits(document_.get()->units(), &start_, count);
    // A start pushed past the end drags the end along; moveEnd mirrors this for an end moved
    // before the start.
    if (start_ > end_) end_ = start_;
    if (moved != nullptr) *moved = n;
    return kOk;
  }
  HResult moveEnd(const char16_t* unit, int32_t count, int32_t* moved) override {
    HTMLDOC_FAULT("IHTMLTxtRange.moveEnd");
    if (!IsCharacterUnit(unit)) return kInvalidArg;
    Clamp();
    const int32_t n = MoveByUnits(document_.get()->units(), &end_, count);
    if (end_ < start_) start_ = end_;
    if (moved != nullptr) *moved = n;
    return kOk;
  }
  HResult select() override {
    HTMLDOC_FAULT("IHTMLTxtRange.select");
    Clamp();
    // Replaces any control selection with a text selection over this range's tokens.
    document_.get()->selection() = {false, start_, end_};
    return kOk;
  }
  HResult scrollIntoView(VariantBool) override { return kOk; }

  Document* document() const { return document_.get(); }
  size_t start() const { return start_; }
  size_t end() const { return end_; }
  // Orders the two positions, so a caller may pass them either way round and still get start <=
  // end.
  void Place(size_t start, size_t end) {
    start_ = std::min(start, end);
    end_ = std::max(start, end);
  }

 private:
  // Keeps both positions within the token count and the end not before the start; with 5 tokens,
  // start 7 and end 3 become 5 and 5.
  void Clamp() {
    const size_t size = document_.get()->tokens().size();
    start_ = std::min(start_, size);
    end_ = std::clamp(end_, start_, size);
  }
  DocumentRef document_;
  size_t start_, end_;
};

// Only ranges made in this file answer kIidRangeSelf, so any other implementation yields null; the
// result carries no reference of its own.
TxtRange* RangeOf(IHTMLTxtRange* range) {
  void* self = nullptr;
  if (range == nullptr || objects::Failed(range->QueryInterface(kIidRangeSelf, &self)))
    return nullptr;
  return static_cast<TxtRange*>(self);
}

class ControlRange final
    : public objects::RefCounted<ControlRange, IHTMLControlRange, kIidHtmlControlRange> {
 public:
  ControlRange(Document* document, size_t at) : document_(document), at_(at) {}
  HResult select() override {
    HTMLDOC_FAULT("IHTMLControlRange.select");
    // A control selection covers the one token of its object, from at_ to at_ + 1.
    document_.get()->selection() = {true, at_, at_ + 1};
    return kOk;
  }
  HResult get_length(int32_t* out) override {
    if (out == nullptr) return kPointer;
    *out = 1;
    return kOk;
  }

 private:
  DocumentRef document_;
  size_t at_;
};

class SelectionObject final
    : public objects::RefCounted<SelectionObject, IHTMLSelectionObject, kIidHtmlSelectionObject> {
 public:
  explicit SelectionObject(Document* document) : document_(document) {}
  HResult get_type(Bstr* out) override {
    HTMLDOC_FAULT("IHTMLSelectionObject.type");
    if (out == nullptr) return kPointer;
    Document* d = document_.get();
    *out = NewString(d->selection().control ? u"Control" : d->SelectionEmpty() ? u"None" : u"Text");
    return kOk;
  }
  HResult createRange(Unknown** out) override {
    HTMLDOC_FAULT("IHTMLSelectionObject.createRange");
    if (out == nullptr) return kPointer;
    // Copied, so the new range keeps these positions even when the document's selection moves
    // later.
    const Document::Selection s = document_.get()->selection();
    if (s.control)
      *out = static_cast<IHTMLControlRange*>(new ControlRange(document_.get(), s.start));
    else
      *out = static_cast<IHTMLTxtRange*>(new TxtRange(document_.get(), s.start, s.end));
    return kOk;
  }

 private:
  DocumentRef document_;
};

// Serves IHTMLElement and IHTMLBodyElement from one object; QueryInterface picks the interface
// pointer, and the bodyNotBodyElement knob hides the body interface.
class Body final : public objects::RefCounted<Body, IHTMLElement, kIidHtmlElement>,
                   public IHTMLBodyElement {
 public:
  explicit Body(Document* document) : document_(document) {}
  HResult QueryInterface(const Guid& iid, void** out) override {
    if (out == nullptr) return kPointer;
    *out = nullptr;
    if (iid == objects::kIidUnknown || iid == kIidHtmlElement) {
      *out = static_cast<IHTMLElement*>(this);
    } else if (iid == kIidHtmlBodyElement && !CurrentKnobs().bodyNotBodyElement) {
      *out = static_cast<IHTMLBodyElement*>(this);
    } else {
      return kNoInterface;
    }
    AddRef();
    return kOk;
  }
  // One count for both interfaces.
  uint32_t AddRef() override { return RefCounted::AddRef(); }
  uint32_t Release() override { return RefCounted::Release(); }
  HResult get_tagName(Bstr* out) override {
    if (out == nullptr) return kPointer;
    *out = NewString(u"BODY");
    return kOk;
  }
  HResult createTextRange(IHTMLTxtRange** out) override {
    HTMLDOC_FAULT("IHTMLBodyElement.createTextRange");
    if (out == nullptr) return kPointer;
    // The body's text starts inside its first block, at its first unit.
    Document* d = document_.get();
    // The range ends at the token count, after any closing tags; with no units at all it starts at
    // 0.
    const size_t start = d->units().empty() ? 0 : d->units().front().begin;
    *out = CurrentKnobs().noTextRange ? nullptr : new TxtRange(d, start, d->tokens().size());
    return kOk;
  }
  HResult put_scroll(const char16_t* value) override {
    HTMLDOC_FAULT("IHTMLBodyElement.put_scroll");
    scroll_ = StringOf(value);
    return kOk;
  }
  HResult get_scroll(Bstr* out) override {
    if (out == nullptr) return kPointer;
    *out = NewString(scroll_);
    return kOk;
  }

 private:
  DocumentRef document_;
  // Starts as "yes"; put_scroll stores any string without checking it.
  std::u16string scroll_ = u"yes";
};

class MarkupPointer final
    : public objects::RefCounted<MarkupPointer, IMarkupPointer, kIidMarkupPointer> {
 public:
  // Tracked like a range's positions, but unusable until Place sets placed_.
  explicit MarkupPointer(Document* document) : document_(document) { document->Track(&at_); }
  ~MarkupPointer() { document_.get()->Untrack(&at_); }
  HResult QueryInterface(const Guid& iid, void** out) override {
    if (out != nullptr && iid == kIidPointerSelf) {
      *out = this;  // no reference: the caller holds the pointer already
      return kOk;
    }
    return RefCounted::QueryInterface(iid, out);
  }

  HResult MoveToPointer(IMarkupPointer* other) override {
    MarkupPointer* o = Of(other);
    // Both pointers must belong to this document and the source must be placed; the copied
    // position then follows edits through this pointer's own registration.
    if (o == nullptr || o->document_.get() != document_.get()) return kInvalidArg;
    if (!o->placed_) return objects::kUnexpected;
    Place(o->at_);
    return kOk;
  }
  HResult IsRightOf(IMarkupPointer* other, VariantBool* out) override {
    MarkupPointer* o = Of(other);
    if (o == nullptr || out == nullptr || o->document_.get() != document_.get()) return kInvalidArg;
    if (!placed_ || !o->placed_) return objects::kUnexpected;
    *out = at_ > o->at_ ? objects::kVariantTrue : objects::kVariantFalse;
    return kOk;
  }
  HResult Right(VariantBool move, MarkupContext* context, IHTMLElement** element, int32_t* count,
                char16_t* text) override {
    HTMLDOC_FAULT("IMarkupPointer.Right");
    if (!placed_) return objects::kUnexpected;
    if (element != nullptr) *element = nullptr;
    const std::vector<Token>& tokens = document_.get()->tokens();
    at_ = std::min(at_, tokens.size());
    MarkupContext what = CONTEXT_TYPE_None;
    size_t step = 0;
    int32_t read = 0;
    // At the end of the tokens the context stays CONTEXT_TYPE_None, *count becomes 0 and nothing
    // moves.
    if (at_ < tokens.size()) {
      const Token& t = tokens[at_];
      if (t.kind == TokenKind::kText) {
        size_t run = 0;
        while (at_ + run < tokens.size() && tokens[at_ + run].kind == TokenKind::kText) ++run;
        // A null or negative count means no limit, so the whole run is taken; with *count 3 and a
        // run of 5, three characters are copied, *count becomes 3 and a move advances 3.
        const size_t limit = count != nullptr && *count >= 0 ? static_cast<size_t>(*count) : run;
        step = std::min(run, limit);
        for (size_t k = 0; text != nullptr && k < step; ++k) text[k] = tokens[at_ + k].ch;
        read = static_cast<int32_t>(step);
        what = CONTEXT_TYPE_Text;
      } else {
        step = 1;
        // Any other token is a single step: start tags enter, end tags exit, and other kinds
        // report NoScope.
        what = t.kind == TokenKind::kStart ? CONTEXT_TYPE_EnterScope
               : t.kind == TokenKind::kEnd ? CONTEXT_TYPE_ExitScope
                                           : CONTEXT_TYPE_NoScope;
        // A fresh Element is made on each call, holding only the tag name.
        if (element != nullptr) *element = new Element(t.tag);
      }
    }
    if (context != nullptr) *context = what;
    if (count != nullptr) *count = read;
    if (move != 0) at_ += step;
    return kOk;
  }

  Document* document() const { return document_.get(); }
  size_t at() const { return at_; }
  bool placed() const { return placed_; }
  void Place(size_t at) {
    at_ = at;
    placed_ = true;
  }
  static MarkupPointer* Of(IMarkupPointer* pointer) {
    void* self = nullptr;
    if (pointer == nullptr || objects::Failed(pointer->QueryInterface(kIidPointerSelf, &self)))
      return nullptr;
    return static_cast<MarkupPointer*>(self);
  }

 private:
  DocumentRef document_;
  size_t at_ = 0;
  bool placed_ = false;
};

}  // namespace

Document::Document() { objects::ObjectMade(); }

Document::~Document() {
  // view_ is cleared before ForgetView and DestroyWindow run, so anything they reach sees a
  // document without a view.
  if (const winsys::Window view = view_; view != 0) {
    view_ = 0;
    ForgetView(view);
    winsys::DestroyWindow(view);
  }
  objects::ObjectGone();
}

// refs_ starts at 1 for the creator; at zero the object deletes itself, and the remaining count is
// returned.
uint32_t Document::Release() {
  const uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

HResult Document::QueryInterface(const Guid& iid, void** out) {
  if (out == nullptr) return kPointer;
  *out = nullptr;
  if (iid == kIidDocumentSelf) {
    *out = this;  // no reference: for the stand-in's own use
    return kOk;
  }
  // kIidDocumentSelf above answers without AddRef; every id accepted here adds a reference, and
  // markup services are refused while the noMarkupServices knob is set.
  if (iid == objects::kIidUnknown || iid == kIidHtmlDocument2) {
    *out = static_cast<IHTMLDocument2*>(this);
  } else if (iid == kIidMarkupServices && !CurrentKnobs().noMarkupServices) {
    *out = static_cast<IMarkupServices*>(this);
  } else {
    return kNoInterface;
  }
  AddRef();
  return kOk;
}

// Only Document::QueryInterface answers kIidDocumentSelf, so other objects yield null; no
// reference is added.
Document* DocumentOf(Unknown* object) {
  void* self = nullptr;
  if (object == nullptr || objects::Failed(object->QueryInterface(kIidDocumentSelf, &self)))
    return nullptr;
  return static_cast<Document*>(self);
}

// Rebuilt from the tokens on first use after an edit; Replace and SetContent only clear
// unitsValid_, so the reference stays valid until the next edit.
const std::vector<Unit>& Document::units() {
  if (!unitsValid_) {
    units_ = ComputeUnits(tokens_);
    unitsValid_ = true;
  }
  return units_;
}

bool Document::SelectionEmpty() {
  if (selection_.control) return false;
  const std::vector<Unit>& all = units();
  // Finds the first unit beginning at or after the selection start; with units [3,4) and [4,5),
  // selection 3..3 is empty because that unit ends at 4, beyond 3, while 3..4 holds it.
  auto it = std::lower_bound(all.begin(), all.end(), selection_.start,
                             [](const Unit& u, size_t p) { return u.begin < p; });
  return it == all.end() || it->end > selection_.end;
}

size_t Document::Replace(size_t begin, size_t end, const std::vector<Token>& inserted) {
  end = std::min(end, tokens_.size());
  begin = std::min(begin, end);
  std::vector<Token> replacement;
  size_t lead = 0;
  bool removedAny = false;
  // Tags in the span survive; lead counts those before the first removed token, so new content
  // lands where that token was.
  for (size_t i = begin; i < end; ++i) {
    const Token& t = tokens_[i];
    if (t.kind == TokenKind::kStart || t.kind == TokenKind::kEnd) {
      replacement.push_back(t);
      if (!removedAny) ++lead;
    } else {
      removedAny = true;
    }
  }
  // Text goes where the first removed unit was, or at the start when nothing was removed.
  if (!removedAny) lead = 0;
  replacement.insert(replacement.begin() + static_cast<std::ptrdiff_t>(lead), inserted.begin(),
                     inserted.end());
  tokens_.erase(tokens_.begin() + static_cast<std::ptrdiff_t>(begin),
                tokens_.begin() + static_cast<std::ptrdiff_t>(end));
  tokens_.insert(tokens_.begin() + static_cast<std::ptrdiff_t>(begin), replacement.begin(),
                 replacement.end());
  unitsValid_ = false;
  const size_t removed = end - begin;
  const size_t added = replacement.size();
  // Positions at or after end shift by the size change, positions strictly inside collapse to
  // begin, earlier ones stay; replacing [2,6) by 3 tokens moves 8 to 7, 6 to 5 and 4 to 2.
  auto follow = [&](size_t* p) {
    if (*p >= end)
      *p = *p - removed + added;
    else if (*p > begin)
      *p = begin;
  };
  for (size_t* p : tracked_) follow(p);
  follow(&selection_.start);
  follow(&selection_.end);
  // A control selection collapsed to a point no longer covers an object, so it becomes a caret.
  if (selection_.control && selection_.start == selection_.end) selection_.control = false;
  // With a start tag at 2 and text at 3 to 5, inserting 3 tokens gives lead 1 and answers 2 + 1 +
  // 3 = 6.
  return begin + lead + inserted.size();
}

// Old positions mean nothing in new content, so every tracked position and the selection go back
// to 0.
void Document::SetContent(std::vector<Token> tokens) {
  tokens_ = std::move(tokens);
  unitsValid_ = false;
  for (size_t* p : tracked_) *p = 0;
  selection_ = {};
}

void Document::LoadStep() {
  // Counts down the messages set by StartLoading and never below zero; readyState reads complete
  // at zero unless the neverComplete knob is set.
  if (pendingLoad_ > 0) --pendingLoad_;
}

// Each call makes a new Body holding its own reference to the document.
HResult Document::get_body(IHTMLElement** out) {
  HTMLDOC_FAULT("IHTMLDocument2.body");
  if (out == nullptr) return kPointer;
  *out = new Body(this);
  return kOk;
}

HResult Document::get_selection(IHTMLSelectionObject** out) {
  HTMLDOC_FAULT("IHTMLDocument2.selection");
  if (out == nullptr) return kPointer;
  *out = CurrentKnobs().noSelectionObject ? nullptr : new SelectionObject(this);
  return kOk;
}

HResult Document::get_readyState(Bstr* out) {
  HTMLDOC_FAULT("IHTMLDocument2.readyState");
  if (out == nullptr) return kPointer;
  const bool loading = pendingLoad_ > 0 || CurrentKnobs().neverComplete;
  *out = NewString(loading ? u"loading" : u"complete");
  return kOk;
}

HResult Document::put_designMode(const char16_t* value) {
  HTMLDOC_FAULT("IHTMLDocument2.put_designMode");
  const std::u16string v = StringOf(value);
  // Only "On" and "Off" exactly, case included; anything else leaves designMode_ unchanged.
  if (v != u"On" && v != u"Off") return kInvalidArg;
  designMode_ = v == u"On";
  return kOk;
}

HResult Document::get_designMode(Bstr* out) {
  if (out == nullptr) return kPointer;
  *out = NewString(designMode_ ? u"On" : u"Off");
  return kOk;
}

bool Document::CommandEnabled(const std::u16string& command) {
  // A command is enabled unless its bit is set in the disabledCommands knob; Copy and Cut also
  // need a non-empty selection, and unknown names are never enabled.
  const uint32_t disabled = CurrentKnobs().disabledCommands;
  if (command == u"SelectAll") return (disabled & test::kSelectAll) == 0;
  if (command == u"Copy") return (disabled & test::kCopy) == 0 && !SelectionEmpty();
  if (command == u"Cut") return (disabled & test::kCut) == 0 && !SelectionEmpty();
  if (command == u"Paste") return (disabled & test::kPaste) == 0;
  return false;
}

HResult Document::queryCommandEnabled(const char16_t* command, VariantBool* out) {
  HTMLDOC_FAULT("IHTMLDocument2.queryCommandEnabled");
  if (out == nullptr) return kPointer;
  *out = CommandEnabled(StringOf(command)) ? objects::kVariantTrue : objects::kVariantFalse;
  return kOk;
}

HResult Document::execCommand(const char16_t* command, VariantBool, objects::Variant,
                              VariantBool* done) {
  HTMLDOC_FAULT("IHTMLDocument2.execCommand");
  const bool ran = RunCommand(StringOf(command));
  if (done != nullptr) *done = ran ? objects::kVariantTrue : objects::kVariantFalse;
  // A command that did not run sets *done false and returns kFail; showUi and value are not read.
  return ran ? kOk : objects::kFail;
}

bool Document::RunCommand(const std::u16string& command) {
  // CommandEnabled answers false for unknown names, so the final branch is reached only for Paste.
  if (!CommandEnabled(command)) return false;
  if (command == u"SelectAll") {
    // Selects every token, tags included.
    selection_ = {false, 0, tokens_.size()};
    return true;
  }
  if (command == u"Copy") return CopySelection();
  if (command == u"Cut") {
    // Deletes only after the clipboard was written, so a failed open leaves the content untouched.
    if (!CopySelection()) return false;
    DeleteSelection();
    return true;
  }
  return PasteClipboard();
}

bool Document::CopySelection() {
  // Both formats are built before the clipboard opens: text from the units, HTML from the token
  // span passed through MakeHtmlFormat.
  const std::u16string text = UnitText(tokens_, units(), selection_.start, selection_.end);
  const std::string html = MakeHtmlFormat(WriteHtml(tokens_, selection_.start, selection_.end));
  if (!winsys::OpenClipboard(view_)) return false;
  winsys::EmptyClipboard();
  auto put = [](uint32_t format, const std::string& bytes) {
    winsys::GlobalBlock block = winsys::GlobalAlloc(winsys::GMEM_MOVEABLE, bytes.size() + 1);
    if (block == 0) return;
    // Each block has room for the terminating null, so the copy writes size + 1 bytes.
    std::memcpy(winsys::GlobalLock(block), bytes.c_str(), bytes.size() + 1);
    winsys::GlobalUnlock(block);
    winsys::SetClipboardData(format, block);
  };
  // CF_TEXT gets the text converted from UTF-16 to code page 1252.
  put(winsys::CF_TEXT, winsys::Utf16ToCp1252(text));
  put(winsys::RegisterClipboardFormat("HTML Format"), html);
  winsys::CloseClipboard();
  return true;
}

void Document::DeleteSelection() {
  const size_t after = Replace(selection_.start, selection_.end, {});
  selection_ = {false, after, after};
}

bool Document::PasteClipboard() {
  if (!winsys::OpenClipboard(view_)) return false;
  std::vector<Token> pasted;
  bool found = false;
  auto read = [&](uint32_t format, std::string* bytes) {
    winsys::GlobalBlock block = winsys::GetClipboardData(format);
    if (block == 0) return false;
    const auto* data = static_cast<const char*>(winsys::GlobalLock(block));
    if (data == nullptr) return false;
    // Takes the whole block as GlobalSize reports it, which can run past the stored string.
    bytes->assign(data, winsys::GlobalSize(block));
    winsys::GlobalUnlock(block);
    return true;
  };
  std::string bytes;
  std::string fragment;
  // HTML Format is preferred; if it is absent or ReadHtmlFormat rejects it, CF_TEXT is tried.
  if (read(winsys::RegisterClipboardFormat("HTML Format"), &bytes) &&
      ReadHtmlFormat(bytes, &fragment)) {
    pasted = ParseHtml(fragment);
    found = true;
  } else if (read(winsys::CF_TEXT, &bytes)) {
    // Text stops at the first null; when there is none, find returns npos and min keeps the whole
    // block.
    bytes.resize(std::min(bytes.size(), bytes.find('\0')));
    pasted = TextTokens(winsys::Cp1252ToUtf16(bytes));
    found = true;
  }
  // Closed on both paths, before any edit is made.
  winsys::CloseClipboard();
  if (!found) return false;
  const size_t after = Replace(selection_.start, selection_.end, pasted);
  selection_ = {false, after, after};
  return true;
}

void Document::TypeCharacter(char16_t c) {
  if (c == 0x08) {
    // Backspace with a caret first moves the start back one unit, so the unit before the caret is
    // deleted; a text or control selection is deleted as it is.
    if (SelectionEmpty() && !selection_.control) MoveByUnits(units(), &selection_.start, -1);
    DeleteSelection();
    return;
  }
  // Other control characters are dropped; carriage return passes on to TextTokens.
  if (c != u'\r' && c < 0x20) return;
  const std::u16string text(1, c);
  const size_t after = Replace(selection_.start, selection_.end, TextTokens(text));
  selection_ = {false, after, after};
}

HResult Document::CreateMarkupPointer(IMarkupPointer** out) {
  HTMLDOC_FAULT("IMarkupServices.CreateMarkupPointer");
  if (out == nullptr) return kPointer;
  *out = new MarkupPointer(this);
  return kOk;
}

HResult Document::MovePointersToRange(IHTMLTxtRange* range, IMarkupPointer* start,
                                      IMarkupPointer* end) {
  HTMLDOC_FAULT("IMarkupServices.MovePointersToRange");
  TxtRange* r = RangeOf(range);
  MarkupPointer* s = MarkupPointer::Of(start);
  MarkupPointer* e = MarkupPointer::Of(end);
  // The range must be one made here for this document; a null pointer is left alone, but a pointer
  // of another document is rejected before anything moves.
  if (r == nullptr || r->document() != this) return kInvalidArg;
  if ((s != nullptr && s->document() != this) || (e != nullptr && e->document() != this))
    return kInvalidArg;
  // Positions are clamped to the token count, and Place marks each pointer usable.
  if (s != nullptr) s->Place(std::min(r->start(), tokens_.size()));
  if (e != nullptr) e->Place(std::min(r->end(), tokens_.size()));
  return kOk;
}

HResult Document::MoveRangeToPointers(IMarkupPointer* start, IMarkupPointer* end,
                                      IHTMLTxtRange* range) {
  HTMLDOC_FAULT("IMarkupServices.MoveRangeToPointers");
  TxtRange* r = RangeOf(range);
  MarkupPointer* s = MarkupPointer::Of(start);
  MarkupPointer* e = MarkupPointer::Of(end);
  if (r == nullptr || s == nullptr || e == nullptr || r->document() != this ||
      s->document() != this || e->document() != this)
    return kInvalidArg;
  // Unplaced pointers give kUnexpected; since Place orders the two positions, an end before the
  // start still yields a forward range.
  if (!s->placed() || !e->placed()) return objects::kUnexpected;
  r->Place(s->at(), e->at());
  return kOk;
}

}  // namespace htmldoc
