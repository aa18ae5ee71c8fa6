#include "adapters/standard/doc_find.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "adapters/framework/find_support.h"
#include "adapters/standard/doc_requests.h"

namespace {

// Below this a buffer is not worth halving for.
constexpr int64_t kSmallestFindBuffer = 1024;
// The previous-iteration phase before the first iteration: one no phase takes.
constexpr int32_t kNoPhase = 997;

enum FindPhase : int32_t {
  kPhaseExpected = 0,  // the text checked at the expected place
  kPhaseDetour = 1,    // the same check in a wider window (the boundary test needs more text)
  kPhaseScan = 2,      // the window scanned for every occurrence
  kPhaseDone = 3,
};

struct FindBufferState {
  char* buffer = nullptr;
  int64_t capacity = 0;  // the count granted; the buffer holds one byte more
  bool buffered = false;
  int64_t bufferedStart = 0;
  int64_t bufferedEnd = 0;
  FindReallocFn reallocate = nullptr;
};

FindBufferState g_find;

void* Reallocate(void* block, size_t size) {
  return g_find.reallocate != nullptr ? g_find.reallocate(block, size) : realloc(block, size);
}

FindWindow Clamp(FindWindow window, int64_t storyLength) {
  window.start = std::clamp<int64_t>(window.start, 0, storyLength);
  window.end = std::clamp<int64_t>(window.end, 0, storyLength);
  if (window.end < window.start) window.start = window.end;
  return window;
}

FindWindow Widened(const FindWindow& window, int64_t by) {
  return FindWindow{window.start - by, window.end + by};
}

// How far the next chunk reaches back into this one: at least the text and its margin, else
// the bytes after the chunk's last CR, or after the first space met scanning back from the
// end; with neither, the whole chunk.
int64_t ChunkOverlap(const char* chunk, int64_t size, int64_t least) {
  int64_t tail = size;
  if (const void* cr = memrchr(chunk, '\r', size_t(size)); cr != nullptr) {
    tail = size - (static_cast<const char*>(cr) - chunk + 1);
  } else if (const void* space = memrchr(chunk, ' ', size_t(size)); space != nullptr) {
    tail = size - (static_cast<const char*>(space) - chunk + 1);
  }
  return std::max(least, tail);
}

struct ScanOutcome {
  int32_t result = kCandidateRejected;  // the boundary result that ended the scan
  int64_t found = -1;
  int64_t candidate = -1;   // the candidate whose line needs more text
  int64_t chunkStart = -1;  // the chunk that held it
};

// The scan of one window, chunk by chunk (see eFiT). resumeAfter >= 0: the scan goes on from
// resumeChunk, past the candidate at resumeAfter.
ScanOutcome ScanWindow(FindRecord* record, int32_t story, char* buffer, int64_t granted,
                       const FindWindow& window, int64_t storyLength, int64_t margin,
                       int64_t resumeChunk, int64_t resumeAfter) {
  ScanOutcome outcome;
  const int64_t length = record->length;
  const bool noBoundary = (record->flags & kFindNoBoundary) != 0;
  int64_t chunkStart = resumeAfter >= 0 ? resumeChunk : window.start;
  while (chunkStart < window.end) {
    const int64_t chunkEnd = std::min(chunkStart + granted, window.end);
    const int64_t size = chunkEnd - chunkStart;
    if (DOC_ReadWindow(record->document, story, buffer, chunkStart, size) != kDocServed) {
      return outcome;
    }
    // The chunk searched as text: zero bytes inside it do not end it.
    buffer[size] = '\0';
    for (char* zero = static_cast<char*>(memchr(buffer, 0, size_t(size))); zero != nullptr;
         zero = static_cast<char*>(memchr(zero, 0, size_t(buffer + size - zero)))) {
      *zero = '\x01';
    }
    int64_t from = chunkStart == 0 ? 0 : margin;
    bool search = true;
    if (resumeAfter >= 0) {
      search = resumeAfter >= chunkStart && resumeAfter < chunkEnd;
      from = resumeAfter + length - chunkStart;
      resumeAfter = -1;
    }
    while (search && from + length <= size) {
      const void* hit = memmem(buffer + from, size_t(size - from), record->text, size_t(length));
      if (hit == nullptr) break;
      char* candidate = static_cast<char*>(const_cast<void*>(hit));
      const int64_t offset = candidate - buffer;
      const int64_t q = chunkStart + offset;
      // Its right neighbour is in the next chunk, which overlaps this one.
      if (offset + length == size && chunkEnd != storyLength && !noBoundary) break;
      const int32_t r = DOC_FindBoundaryTest(buffer, size, candidate, length, q, record, window,
                                             storyLength, kPhaseScan);
      if (r == kCandidateAccepted) {
        outcome.result = r;
        outcome.found = q;
        return outcome;
      }
      if (r == kCandidateNeedsLeft || r == kCandidateNeedsRight) {
        outcome.result = r;
        outcome.candidate = q;
        outcome.chunkStart = chunkStart;
        return outcome;
      }
      from = offset + length;
    }
    if (chunkEnd >= window.end) break;
    int64_t overlap = ChunkOverlap(buffer, size, length + margin);
    if (overlap >= size) overlap = length + margin;
    // A chunk that cannot hold more than the text makes no progress.
    if (overlap >= size) break;
    chunkStart = chunkEnd - overlap;
  }
  return outcome;
}

void SelectMatch(const FindRecord* record, int32_t story, int64_t position) {
  DocAccessRequest request{};
  request.opcode = kDocSetSelection;
  request.subCode = 2;
  request.document = record->document;
  request.story = story;
  request.start = int32_t(position);
  request.length = record->length;
  DOC_SendRequest(&request);
}

int64_t Find(FindRecord* record, int32_t story, int64_t expected, int64_t storyLength) {
  const int64_t length = record->length;
  const int16_t flags = record->flags;
  const bool lineMode = (flags & kFindLineMode) != 0;
  const int64_t margin = (flags & kFindNoBoundary) != 0 ? 0 : 1;

  FindWindow window = lineMode ? FindWindow{expected - kFindLineReach, expected + kFindLineReach}
                               : FindWindow{expected - margin, expected + length + margin};
  int32_t phase = kPhaseExpected;
  DOC_ForgetBufferedRange();
  int32_t previousPhase = kNoPhase;
  FindWindow previousWindow{0, 0};
  int32_t widenings = 0;
  int64_t checked = expected;  // where phases 0 and 1 look
  FindWindow savedWindow{0, 0};
  int64_t savedChunk = -1;
  int64_t resumeAfter = -1;
  int64_t found = -1;

  while (phase != kPhaseDone) {
    window = Clamp(window, storyLength);
    const bool wholeStory = window.start == 0 && window.end == storyLength;
    if (phase == previousPhase && window == previousWindow) break;
    previousPhase = phase;
    previousWindow = window;

    const int64_t wanted = window.end - window.start;
    int64_t granted = wanted;
    char* buffer = DOC_GrowFindBuffer(&granted);
    if (buffer == nullptr) break;
    if (phase != kPhaseScan && granted < wanted) break;

    int32_t r = kCandidateRejected;
    int64_t candidate = -1;
    int64_t candidateChunk = -1;
    if (phase != kPhaseScan) {
      if (DOC_ReadWindow(record->document, story, buffer, window.start, wanted) != kDocServed) {
        break;
      }
      if (checked >= window.start && checked + length <= window.end &&
          memcmp(buffer + (checked - window.start), record->text, size_t(length)) == 0) {
        r = DOC_FindBoundaryTest(buffer, wanted, buffer + (checked - window.start), length, checked,
                                 record, window, storyLength, phase);
        if (r == kCandidateAccepted) found = checked;
      }
    } else {
      const ScanOutcome scan = ScanWindow(record, story, buffer, granted, window, storyLength,
                                          margin, savedChunk, resumeAfter);
      resumeAfter = -1;
      r = scan.result;
      found = scan.found;
      candidate = scan.candidate;
      candidateChunk = scan.chunkStart;
    }
    if (found >= 0) break;

    const bool needsMore = r == kCandidateNeedsLeft || r == kCandidateNeedsRight;
    switch (phase) {
      case kPhaseExpected:
      case kPhaseDetour:
        if (phase == kPhaseExpected && needsMore) {
          phase = kPhaseDetour;
          window = Widened(window, kFindWidenStep);
        } else if (phase == kPhaseDetour && needsMore) {
          window = DOC_WidenWindow(window, r, 1, checked);
        } else if (phase == kPhaseDetour && widenings > 0) {
          // Back to the scan the detour left, past the candidate it looked at.
          phase = kPhaseScan;
          window = savedWindow;
          resumeAfter = checked;
        } else {
          phase = (flags & kFindScan) != 0 ? kPhaseScan : kPhaseDone;
          widenings = 1;
          if (!lineMode) window = Widened(window, kFindWidenStep);
        }
        break;
      case kPhaseScan:
        if (needsMore) {
          savedChunk = candidateChunk;
          savedWindow = window;
          checked = candidate;
          window = DOC_WidenWindow(window, r, kPhaseScan, candidate);
          phase = kPhaseDetour;
        } else if (wholeStory) {
          phase = kPhaseDone;
        } else if (++widenings < 3) {
          window = Widened(window, kFindScanWiden);
        } else {
          window = FindWindow{0, storyLength};
        }
        break;
      default: phase = kPhaseDone;
    }
  }
  DOC_FreeFindBuffer();
  return found;
}

}  // namespace

char* DOC_GrowFindBuffer(int64_t* count) {
  int64_t n = std::max<int64_t>(*count, 0);
  if (g_find.buffer != nullptr && g_find.capacity >= n) return g_find.buffer;
  for (;;) {
    if (auto* grown = static_cast<char*>(Reallocate(g_find.buffer, size_t(n) + 1))) {
      g_find.buffer = grown;
      g_find.capacity = n;
      // Bytes beyond what the buffer now holds are no longer buffered.
      g_find.bufferedEnd = std::min(g_find.bufferedEnd, g_find.bufferedStart + n);
      *count = n;
      return grown;
    }
    if (n < kSmallestFindBuffer) return nullptr;
    n /= 2;
  }
}

int16_t DOC_ReadWindow(int32_t document, int32_t story, char* buffer, int64_t start,
                       int64_t count) {
  const int64_t end = start + count;
  const int64_t bs = g_find.bufferedStart;
  const int64_t be = g_find.bufferedEnd;
  const bool held = g_find.buffered && be > bs;
  int64_t readStart = start;
  int64_t readCount = count;
  char* into = buffer;
  if (held && end > bs && end <= be && start >= bs) {
    memmove(buffer, buffer + (start - bs), size_t(count));
    readCount = 0;
  } else if (held && end > bs && end <= be) {
    memmove(buffer + (bs - start), buffer, size_t(end - bs));
    readCount = bs - start;
  } else if (held && start >= bs && start < be && end > be) {
    memmove(buffer, buffer + (start - bs), size_t(be - start));
    into = buffer + (be - start);
    readStart = be;
    readCount = end - be;
  }
  int16_t status = kDocServed;
  if (readCount > 0) {
    // The caller may end what it writes with a zero: the byte after the part is kept.
    const char after = into[readCount];
    DocAccessRequest request{};
    request.opcode = kDocReadRange;
    request.document = document;
    request.story = story;
    request.start = int32_t(readStart);
    request.length = int32_t(readCount);
    request.buffer = into;
    status = DOC_SendRequest(&request);
    into[readCount] = after;
    if (status == kDocServed) DOC_AfterRead(into, int32_t(readCount));
  }
  if (status != kDocServed) {
    // Bytes not read are never reused by a later window.
    DOC_ForgetBufferedRange();
    return status;
  }
  g_find.buffered = true;
  g_find.bufferedStart = start;
  g_find.bufferedEnd = end;
  return status;
}

void DOC_BufferedRange(int64_t* start, int64_t* end) {
  *start = g_find.buffered ? g_find.bufferedStart : 0;
  *end = g_find.buffered ? g_find.bufferedEnd : 0;
}

void DOC_ForgetBufferedRange() {
  g_find.buffered = false;
  g_find.bufferedStart = g_find.bufferedEnd = 0;
}

void DOC_FreeFindBuffer() {
  free(g_find.buffer);
  g_find.buffer = nullptr;
  g_find.capacity = 0;
  DOC_ForgetBufferedRange();
}

void DOC_SetFindRealloc(FindReallocFn function) { g_find.reallocate = function; }

BREV_EXPORT int32_t eFiT(FindRecord* record) {
  if (record == nullptr || record->position == nullptr) return -1;
  const int32_t story = record->story != nullptr ? *record->story : 0;
  const int32_t expected = *record->position;
  DocAccessRequest request{};
  request.opcode = kDocStoryLength;
  request.document = record->document;
  request.story = story;
  if (DOC_SendRequest(&request) != kDocServed || request.length <= 0) {
    *record->position = expected;
    return expected;
  }
  int64_t found = -1;
  if (record->text != nullptr && record->length > 0) {
    found = Find(record, story, expected, request.length);
  }
  if (found >= 0 && (record->flags & kFindSelect) != 0) SelectMatch(record, story, found);
  *record->position = int32_t(found);
  return int32_t(found);
}
