// The rich edit document.
#include "adapters/outlook/rich_edit_document.h"

#include <cstring>
#include <vector>

#include "adapters/outlook/net_errors.h"
#include "standins/richedit/richedit.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_clipboard.h"

namespace {

// Clipboard format ids, registered on the first whole paste and cached; 0 means not registered
// yet.
uint32_t g_rtfFormat = 0;
uint32_t g_objectsFormat = 0;

// The document handle is the rich edit window itself, since Attach returns the window unchanged.
winsys::Window Win(DocHandle document) { return static_cast<winsys::Window>(document); }

// Reads the control's current selection through EM_EXGETSEL.
richedit::CharRange Selection(DocHandle document) {
  richedit::CharRange range;
  winsys::SendMessage(Win(document), richedit::EM_EXGETSEL, 0,
                      reinterpret_cast<winsys::LParam>(&range));
  return range;
}

void Select(DocHandle document, int32_t start, int32_t end) {
  richedit::CharRange range{start, end};
  winsys::SendMessage(Win(document), richedit::EM_EXSETSEL, 0,
                      reinterpret_cast<winsys::LParam>(&range));
}

// Read position over the locked clipboard block; StreamOut gets it back through the stream's
// cookie.
struct StreamCursor {
  const uint8_t* data;
  size_t size;
  size_t at;
};

// EM_STREAMIN callback: hands the control the next bytes of the block and reports their count in
// *pcb. Once at reaches size the count is 0, which ends the stream. For example, with a 30-byte
// block and cb 4096, the first call gives 30 bytes and the next gives 0.
uint32_t StreamOut(uintptr_t cookie, uint8_t* buffer, int32_t cb, int32_t* pcb) {
  auto* cursor = reinterpret_cast<StreamCursor*>(cookie);
  const size_t left = cursor->size - cursor->at;
  // n is cb when cb is positive and smaller than what is left; otherwise it is everything that is
  // left.
  const size_t n = cb > 0 && static_cast<size_t>(cb) < left ? static_cast<size_t>(cb) : left;
  std::memcpy(buffer, cursor->data + cursor->at, n);
  cursor->at += n;
  *pcb = static_cast<int32_t>(n);
  return 0;
}

// Replaces the whole content with the clipboard's rich text; false when there is none or it
// cannot be read.
bool StreamRichText(DocHandle document) {
  // Both ids are registered lazily and kept for later calls.
  if (g_rtfFormat == 0) g_rtfFormat = winsys::RegisterClipboardFormat("Rich Text Format");
  if (g_objectsFormat == 0)
    g_objectsFormat = winsys::RegisterClipboardFormat("RichEdit Text and Objects");
  // The clipboard is opened with the document window as owner; if it cannot be opened, nothing is
  // streamed.
  if (!winsys::OpenClipboard(Win(document))) return false;
  bool done = false;
  // The "RichEdit Text and Objects" format is preferred, with plain RTF as the fallback.
  winsys::GlobalBlock block = winsys::GetClipboardData(g_objectsFormat);
  if (block == 0) block = winsys::GetClipboardData(g_rtfFormat);
  if (block != 0) {
    const void* data = winsys::GlobalLock(block);
    if (data != nullptr) {
      StreamCursor cursor{static_cast<const uint8_t*>(data), winsys::GlobalSize(block), 0};
      richedit::EditStream stream;
      stream.dwCookie = reinterpret_cast<uintptr_t>(&cursor);
      stream.pfnCallback = &StreamOut;
      // SF_RTF without a selection flag streams over the whole content, not just the selection.
      winsys::SendMessage(Win(document), richedit::EM_STREAMIN, richedit::SF_RTF,
                          reinterpret_cast<winsys::LParam>(&stream));
      // done stays false when the block is missing, cannot be locked, or the stream reports an
      // error.
      done = stream.dwError == 0;
      // The block is only unlocked; it stays the clipboard's, and the clipboard is closed on every
      // path after a successful open.
      winsys::GlobalUnlock(block);
    }
  }
  winsys::CloseClipboard();
  return done;
}

}  // namespace

// GTL_NUMCHARS with codepage 0 asks for the length in characters. On failure *length is left
// untouched.
bool OL_RichEditLength(intptr_t window, int32_t* length) {
  richedit::GetTextLengthEx request;
  request.flags = richedit::GTL_NUMCHARS;
  request.codepage = 0;
  const intptr_t answer =
      winsys::SendMessage(static_cast<winsys::Window>(window), richedit::EM_GETTEXTLENGTHEX,
                          reinterpret_cast<winsys::WParam>(&request), 0);
  // Both the control's invalid-argument answer and any negative answer count as failure.
  if (answer == richedit::kEInvalidArg || answer < 0) return false;
  *length = static_cast<int32_t>(answer);
  return true;
}

// There is a single story, so *story is always 0 and the call always succeeds.
bool AdRichEditDocument::GetSelection(DocHandle document, int32_t* story, int32_t* start,
                                      int32_t* end) {
  const richedit::CharRange range = Selection(document);
  *story = 0;
  *start = range.cpMin;
  *end = range.cpMax;
  return true;
}

void AdRichEditDocument::SetSelection(DocHandle document, int32_t story, int32_t start,
                                      int32_t end) {
  // A story other than 0 raises AdInternetErr kNetErrStory.
  DOCI_CheckStory(story);
  Select(document, start, end);
  winsys::SendMessage(Win(document), richedit::EM_HIDESELECTION, 0, 0);
}

void AdRichEditDocument::GetStories(DocHandle, StoryList* list) { DOCI_SingleStory(list); }

int32_t AdRichEditDocument::GetLength(DocHandle document, int32_t story) {
  DOCI_CheckStory(story);
  int32_t length = 0;
  // A failed length request reads as an empty document.
  return OL_RichEditLength(document, &length) ? length : 0;
}

int32_t AdRichEditDocument::EditScope(DocHandle, uint8_t, uint8_t, int32_t) {
  return DOCI_EmptyScope();
}

intptr_t AdRichEditDocument::GetWindow(DocHandle) { DOCI_NoWindow(); }

// Returns the count the control copied. An empty or reversed range returns 0 and leaves the buffer
// untouched. For example, 0..5 needs a 6-byte buffer.
int32_t AdRichEditDocument::GetText(DocHandle document, int32_t story, int32_t start, int32_t end,
                                    char* buffer) {
  DOCI_CheckStory(story);
  if (end <= start) return 0;
  // The control writes the count and a terminating zero: the caller's buffer holds
  // end - start + 1 bytes.
  richedit::TextRange range;
  range.chrg = {start, end};
  range.lpstrText = buffer;
  const intptr_t count = winsys::SendMessage(Win(document), richedit::EM_GETTEXTRANGE, 0,
                                             reinterpret_cast<winsys::LParam>(&range));
  return static_cast<int32_t>(count);
}

bool AdRichEditDocument::ReplaceText(DocHandle document, int32_t story, int32_t start, int32_t end,
                                     const char* text, int32_t length, int32_t) {
  DOCI_CheckStory(story);
  // EM_REPLACESEL takes a zero-terminated string and text need not be terminated, so a copy is
  // made with one extra zero byte; a length of 0 or less gives an empty string.
  std::vector<char> copy(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  if (length > 0) std::memcpy(copy.data(), text, static_cast<size_t>(length));
  // The user's selection is saved before the selection is moved onto the range being replaced.
  richedit::CharRange kept = Selection(document);
  Select(document, start, end);
  winsys::SendMessage(Win(document), richedit::EM_REPLACESEL, 1,
                      reinterpret_cast<winsys::LParam>(copy.data()));
  // The positions are compared as unsigned, so a negative position ranks above every valid one. A
  // selection ending at or before start stays put. One starting at or after end shifts by the
  // growth. Any overlap collapses to just after the new text. For example, replacing 5..8 with 5
  // characters gives a shift of 2: 10..12 becomes 12..14, 6..7 becomes 10..10, and 2..5 stays.
  const uint32_t s0 = static_cast<uint32_t>(kept.cpMin), s1 = static_cast<uint32_t>(kept.cpMax);
  const uint32_t b = static_cast<uint32_t>(start), e = static_cast<uint32_t>(end);
  if (s1 > b) {
    if (s0 >= e) {
      const int32_t shift = length - (end - start);
      kept.cpMin += shift;
      kept.cpMax += shift;
    } else {
      kept.cpMin = kept.cpMax = start + length;
    }
  }
  Select(document, kept.cpMin, kept.cpMax);
  return true;
}

// With whole set, the entire text is selected for WM_COPY and the user's selection is restored
// afterwards. kept is read only in that case. If the length request fails, nothing is copied.
void AdRichEditDocument::Copy(DocHandle document, uint8_t whole) {
  richedit::CharRange kept;
  if (whole != 0) {
    kept = Selection(document);
    int32_t count = 0;
    if (!OL_RichEditLength(document, &count)) return;
    Select(document, 0, count);
  }
  winsys::SendMessage(Win(document), winsys::WM_COPY, 0, 0);
  if (whole != 0) Select(document, kept.cpMin, kept.cpMax);
}

void AdRichEditDocument::Cut(DocHandle document) {
  winsys::SendMessage(Win(document), winsys::WM_CUT, 0, 0);
}

// With whole set, rich text on the clipboard is streamed over everything. Without it, everything
// is selected, so WM_PASTE replaces all the text. Without whole, the paste goes over the current
// selection.
void AdRichEditDocument::Paste(DocHandle document, uint8_t whole) {
  if (whole != 0) {
    if (StreamRichText(document)) return;
    int32_t count = 0;
    if (!OL_RichEditLength(document, &count)) return;
    Select(document, 0, count);
  }
  winsys::SendMessage(Win(document), winsys::WM_PASTE, 0, 0);
}
