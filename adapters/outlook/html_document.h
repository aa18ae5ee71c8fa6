// The document on the HTML view: the engine sees the message as 8-bit text in which every
// byte is one character unit of the view's document (a unit without text, such as an image,
// is the filler byte 0x01; a paragraph or line break is the engine's line end). Lengths,
// selections and replacements are placed with character moves of text ranges; the text is
// rebuilt by walking the markup. The handle is the view's document interface, on which
// Attach takes one reference and Release gives it back. Every failure is raised as
// AdInternetErr; a failed call on the document as the COM error it was. Host user-interface
// thread only (the thread of the view).
#pragma once
#include <cstdint>
#include <string>

#include "adapters/outlook/bound_document.h"
#include "adapters/outlook/doc_interface.h"
#include "adapters/outlook/mail_masking.h"

class AdHtmlDocument : public AdWindowDocument {
 public:
  bool GetSelection(DocHandle document, int32_t* story, int32_t* start, int32_t* end) override;
  void SetSelection(DocHandle document, int32_t story, int32_t start, int32_t end) override;
  void GetStories(DocHandle document, StoryList* list) override;
  int32_t GetLength(DocHandle document, int32_t story) override;
  int32_t EditScope(DocHandle document, uint8_t phase, uint8_t flag, int32_t token) override;
  intptr_t GetWindow(DocHandle document) override;
  int32_t GetText(DocHandle document, int32_t story, int32_t start, int32_t end,
                  char* buffer) override;
  bool ReplaceText(DocHandle document, int32_t story, int32_t start, int32_t end, const char* text,
                   int32_t length, int32_t value) override;
  // The window is the ActiveX host window of the HTML view.
  DocHandle Attach(intptr_t window) override;
  void Release(DocHandle document) override;
  void Copy(DocHandle document, uint8_t whole) override;
  void Cut(DocHandle document) override;
  void Paste(DocHandle document, uint8_t whole) override;
};

class AdBoundHtmlDocument : public AdBoundDocument<AdHtmlDocument> {
 public:
  using AdBoundDocument::AdBoundDocument;
};

// Conversions between the engine's text and the view's strings, through the engine's
// ConvertEndLines (16: host to engine, 17: engine to host). Each answers the bytes or units
// it made.
// Engine text to a view string: length 0 gives the empty string, -1 means the text and its
// terminator.
int32_t OL_EngineTextToWide(const char* text, int32_t length, std::u16string* out);
// At most `room` bytes of engine text from UTF-16 units, one byte per unit before the
// line-end conversion (a unit the code page lacks becomes '?').
int32_t OL_WideToEngineText(const char16_t* units, int32_t count, char* output, int32_t room);
