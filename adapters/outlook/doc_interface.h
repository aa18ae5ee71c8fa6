// The document interface of the mail adapter: what the adapter object reads and writes the
// text under check through. AdDocument and AdTextDocument are what the export layer needs;
// AdWindowDocument adds what a document on a window of the adapter's own offers (attach,
// clipboard commands). A DocHandle is pointer-sized: a record's address, an interface
// pointer or a window, depending on the implementation. Every story but 0 is refused.
// Host user-interface thread only.
#pragma once
#include <cstdint>
#include <vector>

using DocHandle = intptr_t;
using StoryList = std::vector<int32_t>;

class AdDocument {
 public:
  virtual ~AdDocument() = default;
  virtual bool GetSelection(DocHandle document, int32_t* story, int32_t* start, int32_t* end) = 0;
  virtual void SetSelection(DocHandle document, int32_t story, int32_t start, int32_t end) = 0;
  virtual void GetStories(DocHandle document, StoryList* list) = 0;
  virtual int32_t GetLength(DocHandle document, int32_t story) = 0;
  // Around a scoped operation: phase 0 with token 0 at its start, phase 1 with the start's
  // answer at its end.
  virtual int32_t EditScope(DocHandle document, uint8_t phase, uint8_t flag, int32_t token) = 0;
  virtual intptr_t GetWindow(DocHandle document) = 0;
};

class AdTextDocument : public AdDocument {
 public:
  // Writes at most end - start bytes (no terminator) and answers the count.
  virtual int32_t GetText(DocHandle document, int32_t story, int32_t start, int32_t end,
                          char* buffer) = 0;
  virtual bool ReplaceText(DocHandle document, int32_t story, int32_t start, int32_t end,
                           const char* text, int32_t length, int32_t value) = 0;
};

class AdWindowDocument : public AdTextDocument {
 public:
  virtual DocHandle Attach(intptr_t window) = 0;
  virtual void Release(DocHandle document) = 0;
  virtual void Copy(DocHandle document, uint8_t whole) = 0;
  virtual void Cut(DocHandle document) = 0;
  virtual void Paste(DocHandle document, uint8_t whole) = 0;
};

// What both window documents share: the one story 0, a scope that does nothing, and no
// window of their own (raises AdInternetErr 0x50001).
void DOCI_SingleStory(StoryList* list);
int32_t DOCI_EmptyScope();
[[noreturn]] void DOCI_NoWindow();
// Raises AdInternetErr 0x70001 for a story other than 0.
void DOCI_CheckStory(int32_t story);
