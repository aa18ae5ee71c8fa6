// The HTML document library: file "MSHTML.DLL". While loaded it serves the control class
// "mshtml" to the control host window (standins/objects/control_host.h): a host titled
// "mshtml:" gets a new, empty, editable document whose view is a child window of class
// "Internet Explorer_Server". The document is reached through the interfaces below, queried
// by id from the control. Strings are wide strings (objects::Bstr); truth is VariantBool.
//
// Character units (what text ranges move over and count):
// - each character of text is one unit;
// - a line break (BR) is one unit with text "\r\n", and so is the break between two
//   consecutive blocks (P, DIV and the other block elements);
// - an image (IMG, and the other empty elements) is one unit with empty text;
// - inline elements (B, I, SPAN, A, FONT, ...) make no unit.
// Markup pointers walk the markup itself: each tag is a scope context, each text run a text
// context, and the end of the body is CONTEXT_TYPE_None.
//
// The view takes Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V and typing (WM_CHAR; Enter makes a line
// break). Copy puts CF_TEXT and "HTML Format" on the clipboard; Paste prefers "HTML Format",
// then CF_TEXT. Replacing a range's text removes its characters, breaks (BR) and images; the
// boundaries of blocks stay.
//
// Loading: a new document posts itself a few messages to its view; its readyState is
// "loading" until they are dispatched, then "complete". All calls on the thread that made
// the document.
#pragma once
#include <cstdint>

#include "standins/objects/objects.h"
#include "standins/objects/objects_values.h"

namespace htmldoc {

using objects::Bstr;
using objects::HResult;
using objects::Unknown;
using objects::VariantBool;

inline constexpr char kLibraryFile[] = "MSHTML.DLL";
inline constexpr char kControlClass[] = "mshtml";
inline constexpr char kViewClass[] = "Internet Explorer_Server";

inline constexpr objects::Guid kIidHtmlDocument2 = {
    0x7A3C1E01, 0x5B2D, 0x4E11, {0x9C, 0x01, 0x42, 0x72, 0x65, 0x76, 0x48, 0x01}};
inline constexpr objects::Guid kIidHtmlElement = {
    0x7A3C1E02, 0x5B2D, 0x4E11, {0x9C, 0x01, 0x42, 0x72, 0x65, 0x76, 0x48, 0x02}};
inline constexpr objects::Guid kIidHtmlBodyElement = {
    0x7A3C1E03, 0x5B2D, 0x4E11, {0x9C, 0x01, 0x42, 0x72, 0x65, 0x76, 0x48, 0x03}};
inline constexpr objects::Guid kIidHtmlTxtRange = {
    0x7A3C1E04, 0x5B2D, 0x4E11, {0x9C, 0x01, 0x42, 0x72, 0x65, 0x76, 0x48, 0x04}};
inline constexpr objects::Guid kIidHtmlControlRange = {
    0x7A3C1E05, 0x5B2D, 0x4E11, {0x9C, 0x01, 0x42, 0x72, 0x65, 0x76, 0x48, 0x05}};
inline constexpr objects::Guid kIidHtmlSelectionObject = {
    0x7A3C1E06, 0x5B2D, 0x4E11, {0x9C, 0x01, 0x42, 0x72, 0x65, 0x76, 0x48, 0x06}};
inline constexpr objects::Guid kIidMarkupServices = {
    0x7A3C1E07, 0x5B2D, 0x4E11, {0x9C, 0x01, 0x42, 0x72, 0x65, 0x76, 0x48, 0x07}};
inline constexpr objects::Guid kIidMarkupPointer = {
    0x7A3C1E08, 0x5B2D, 0x4E11, {0x9C, 0x01, 0x42, 0x72, 0x65, 0x76, 0x48, 0x08}};

struct IHTMLElement : Unknown {
  virtual HResult get_tagName(Bstr* out) = 0;  // upper case
};

// A range over character units; `unit` must be "character" (else kInvalidArg). Moves answer
// the units actually moved. A range whose end moves before its start takes the start
// along, and the other way round.
struct IHTMLTxtRange : Unknown {
  virtual HResult get_text(Bstr* out) = 0;
  virtual HResult put_text(const char16_t* text) = 0;  // the range ends after the new text
  virtual HResult duplicate(IHTMLTxtRange** out) = 0;
  virtual HResult collapse(VariantBool toStart) = 0;
  virtual HResult move(const char16_t* unit, int32_t count, int32_t* moved) = 0;  // collapses
  virtual HResult moveStart(const char16_t* unit, int32_t count, int32_t* moved) = 0;
  virtual HResult moveEnd(const char16_t* unit, int32_t count, int32_t* moved) = 0;
  virtual HResult select() = 0;
  virtual HResult scrollIntoView(VariantBool alignToTop) = 0;
};

// The selected object (an image) of a control selection.
struct IHTMLControlRange : Unknown {
  virtual HResult select() = 0;
  virtual HResult get_length(int32_t* out) = 0;
};

// type: "None" (a caret), "Text" or "Control"; createRange gives an object that serves
// IHTMLTxtRange for the first two and IHTMLControlRange for the last.
struct IHTMLSelectionObject : Unknown {
  virtual HResult get_type(Bstr* out) = 0;
  virtual HResult createRange(Unknown** out) = 0;
};

struct IHTMLBodyElement : Unknown {
  virtual HResult createTextRange(IHTMLTxtRange** out) = 0;  // the whole body
  virtual HResult put_scroll(const char16_t* value) = 0;
  virtual HResult get_scroll(Bstr* out) = 0;
};

// Commands: "SelectAll", "Copy", "Cut", "Paste". Copy and Cut are enabled with a selection
// that is not empty, the others always. execCommand's value is not read.
struct IHTMLDocument2 : Unknown {
  virtual HResult get_body(IHTMLElement** out) = 0;
  virtual HResult get_selection(IHTMLSelectionObject** out) = 0;
  virtual HResult get_readyState(Bstr* out) = 0;
  virtual HResult put_designMode(const char16_t* value) = 0;  // "On" or "Off"
  virtual HResult get_designMode(Bstr* out) = 0;
  virtual HResult queryCommandEnabled(const char16_t* command, VariantBool* out) = 0;
  virtual HResult execCommand(const char16_t* command, VariantBool showUi, objects::Variant value,
                              VariantBool* done) = 0;
};

enum MarkupContext : int32_t {
  CONTEXT_TYPE_None = 0,
  CONTEXT_TYPE_Text = 1,
  CONTEXT_TYPE_EnterScope = 2,
  CONTEXT_TYPE_ExitScope = 3,
  CONTEXT_TYPE_NoScope = 4,
};

// A position in the markup of one document, placed before use (kUnexpected otherwise).
struct IMarkupPointer : Unknown {
  virtual HResult MoveToPointer(IMarkupPointer* other) = 0;
  virtual HResult IsRightOf(IMarkupPointer* other, VariantBool* out) = 0;
  // What lies right of the pointer: a tag (its element, one reference, when `element` is
  // given) or a text run, of which at most *count characters are copied to `text` (when
  // given) and *count is set to the number read. `move` steps over it.
  virtual HResult Right(VariantBool move, MarkupContext* context, IHTMLElement** element,
                        int32_t* count, char16_t* text) = 0;
};

struct IMarkupServices : Unknown {
  virtual HResult CreateMarkupPointer(IMarkupPointer** out) = 0;
  virtual HResult MovePointersToRange(IHTMLTxtRange* range, IMarkupPointer* start,
                                      IMarkupPointer* end) = 0;
  virtual HResult MoveRangeToPointers(IMarkupPointer* start, IMarkupPointer* end,
                                      IHTMLTxtRange* range) = 0;
};

}  // namespace htmldoc
