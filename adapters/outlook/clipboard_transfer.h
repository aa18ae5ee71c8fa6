// Text transfer through the clipboard: the adapter never reads or writes the host's editor
// directly. The copy out selects the whole message in the host window and copies it with
// synthetic keys, then pastes the clipboard into the utility window; the paste back first
// checks with a clipboard fingerprint that the host text did not change, then copies the
// corrected text and pastes it over the whole host message. Keys are processed only while
// the host's message loop runs, so every transfer suspends the engine request on the worker
// coroutine and a 1 ms timer resumes it. A clipboard viewer window tells whether a copy
// changed the clipboard.
//
// TransferDocument is the adapter's document object: its handle is a DocumentRecord, and it
// forwards every operation to the record's utility document, masking the text the engine
// reads. Host user-interface thread only.
#pragma once
#include <cstdint>

#include "adapters/outlook/ad_internet.h"
#include "adapters/outlook/doc_interface.h"
#include "standins/winsys/winsys_types.h"

// Document kinds from the host window's class (low 6 bits: 4 rich edit, 5 HTML).
enum DocumentKind : int32_t {
  kKindRichEdit = 0x1D04,
  kKindHtml = 0x1D05,
};
inline constexpr int32_t kKindMask = 0x3F;

inline constexpr const char kUtilityClass[] = "BrevInternetAdaptUtil";
inline constexpr const char kViewerClass[] = "BrevInternetAdaptCBSpyer";
inline constexpr const char kProbeText[] = "DummyText_CheckCBSpyChain";

// Change flag values.
enum ClipboardChange : int32_t {
  kChangeNone = 0,
  kChangeSeen = 1,
  kChangeChainBroken = -1,
};

// The utility document of a record, as the transfer document forwards to it.
AdWindowDocument* OL_BoundDocument(const DocumentRecord* record);

class TransferDocument : public AdTextDocument {
 public:
  // Registers the two window classes (AdInternetErr 0xC0001) and joins the clipboard viewer
  // chain (AdInternetErr 0x60001).
  TransferDocument();
  ~TransferDocument() override;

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

  // Refuses (false) a callback while one is set; reports whether one was set.
  bool SetChangeCallback(void (*callback)(intptr_t), intptr_t data, bool* hadCallback);
  winsys::Window viewer() const { return viewer_; }

 private:
  winsys::Window viewer_ = 0;
};

TransferDocument* OL_TransferDocument();

int32_t OL_ClassifyDocumentWindow(const DocumentRecord* record);
// Copies the host text out into the record's utility window, or pastes it back.
void OL_TransferText(DocumentRecord* record, bool copyOut);
// Plays the keys (count of them) and waits for the host; answers the resume value.
bool OL_SendKeysAndWait(bool watch, int32_t count, const uint32_t* keys);
// Keys: modifiers down (Alt, Shift, Ctrl), the key down and up, modifiers up.
void OL_SendKeys(const uint32_t* keys, int32_t count);
ClipboardFingerprint OL_TakeFingerprint(bool open);
bool OL_SameFingerprint(const ClipboardFingerprint& a, const ClipboardFingerprint& b);
bool OL_PutProbeText();
int32_t OL_ClipboardChangedSinceProbe();
// The transfer state (tests).
int32_t OL_ChangeFlag();
int32_t OL_WaitingFlag();
// Ends a waiting transfer's timer (the shutdown).
void OL_KillTransferTimer();
