// The document on a rich edit window: every operation is one or a few rich edit messages to
// the window that is its handle. Positions are the control's positions; the engine text is
// the control's own 8-bit text, without line-end conversion. AdBoundRichEditDocument keeps
// its window and ignores the handle it is called with. Host user-interface thread only (the
// thread that owns the window).
#pragma once
#include <cstdint>

#include "adapters/outlook/bound_document.h"
#include "adapters/outlook/doc_interface.h"

class AdRichEditDocument : public AdWindowDocument {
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
  DocHandle Attach(intptr_t window) override { return window; }
  void Release(DocHandle) override {}
  void Copy(DocHandle document, uint8_t whole) override;
  void Cut(DocHandle document) override;
  void Paste(DocHandle document, uint8_t whole) override;
};

class AdBoundRichEditDocument : public AdBoundDocument<AdRichEditDocument> {
 public:
  using AdBoundDocument::AdBoundDocument;
};

// The character count of a rich edit window; false when the request fails.
bool OL_RichEditLength(intptr_t window, int32_t* length);
