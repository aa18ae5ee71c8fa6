/*
 * Decides whether a found candidate stands as a match. First the bytes just outside it must pass
 * the record's word-boundary test. In line mode the line around the candidate is then found in the
 * chunk and handed to the engine's vaXR validation. When a line edge lies outside the chunk and
 * the window does not yet cover the story, DOC_FindBoundaryTest answers kCandidateNeedsLeft/Right
 * so that the caller can widen with DOC_WidenWindow. The slots live in one file-level copy, which
 * ADAPT_SetFindEngineSlots must fill before any validation can run.
 */
#include "adapters/framework/find_support.h"

#include <algorithm>

#include "adapters/framework/bound_slot.h"

namespace {

// Zero-initialised, so every slot address stays NULL until ADAPT_SetFindEngineSlots copies the
// adapter's slots in.
FindEngineSlots gSlots{};

bool IsWordCharacter(const FindRecord* record, char c) {
  if (record->classes == nullptr) return false;
  // The unsigned cast keeps bytes above 0x7F from indexing before the table. A class above 0 is a
  // word character; 0 or below is a separator.
  return record->classes[static_cast<unsigned char>(c)] > 0;
}

bool IsLineEnd(char c, bool lfEndsLines) { return c == '\r' || (lfEndsLines && c == '\n'); }

}  // namespace

void ADAPT_SetFindEngineSlots(const FindEngineSlots& slots) { gSlots = slots; }
const FindEngineSlots& ADAPT_FindEngineSlots() { return gSlots; }

bool DOC_NeighboursPass(const char* chunk, int64_t chunkSize, const char* candidate, int64_t length,
                        const FindRecord* record) {
  if ((record->flags & kFindNoBoundary) != 0) return true;
  const bool inverse = (record->flags & kFindInverse) != 0;
  // Without the inverse flag a word character next to the candidate fails it; with it, a
  // separator does.
  auto fails = [&](char c) { return IsWordCharacter(record, c) != inverse; };
  // Only neighbours inside the chunk are tested, so a candidate at the chunk's first byte has no
  // left neighbour that could fail it.
  if (candidate > chunk && fails(candidate[-1])) return false;
  const char* after = candidate + length;
  if (after < chunk + chunkSize && fails(*after)) return false;
  return true;
}

int32_t DOC_LineAround(char* chunk, int64_t chunkSize, char* candidate, int64_t length,
                       bool lfEndsLines, char** lineStart, char** lineEnd) {
  *lineStart = nullptr;
  *lineEnd = nullptr;
  // The walk goes left from the candidate and looks at p[-1], so the line starts just after the
  // line end it finds. In "\rmot\r" with the candidate at 1, lineStart is 1.
  for (char* p = candidate; p > chunk; --p) {
    if (IsLineEnd(p[-1], lfEndsLines)) {
      *lineStart = p;
      break;
    }
  }
  char* const end = chunk + chunkSize;
  for (char* p = candidate + length; p < end; ++p) {
    if (IsLineEnd(*p, lfEndsLines)) {
      *lineEnd = p;
      break;
    }
  }
  // The missing start is checked first, so a chunk with neither edge answers kCandidateNeedsLeft.
  if (*lineStart == nullptr) return kCandidateNeedsLeft;
  if (*lineEnd == nullptr) return kCandidateNeedsRight;
  return kCandidateAccepted;
}

int32_t DOC_ValidateLine(FindRecord* record, char* lineStart, char* lineEnd, char* candidate,
                         int64_t position, int64_t reportedPosition) {
  auto validate = ADAPT_BoundSlot<FindValidateFn>(gSlots.vaXR);
  // Without the engine's validation a line-mode candidate cannot be confirmed.
  if (validate == nullptr) return kCandidateRejected;
  // The engine reads the line as a zero-terminated string, so the byte at lineEnd is cut for the
  // call and put back afterwards. lineEnd may be chunk + chunkSize, which is why find buffers
  // carry one extra byte.
  const char kept = *lineEnd;
  *lineEnd = '\0';
  record->lineStart = lineStart;
  record->match = candidate;
  record->matchStory = record->story != nullptr ? *record->story : 0;
  record->matchPosition = static_cast<int32_t>(position);
  if (record->position != nullptr) *record->position = static_cast<int32_t>(reportedPosition);
  const int32_t verdict = validate(record);
  *lineEnd = kept;
  // Any nonzero verdict accepts.
  return verdict != 0 ? kCandidateAccepted : kCandidateRejected;
}

FindWindow DOC_WidenWindow(const FindWindow& window, int32_t r, int32_t wideningType, int64_t q) {
  FindWindow next = window;
  switch (wideningType) {
    case 0:
      next.start -= kFindWidenStep;
      next.end += kFindWidenStep;
      break;
    case 1:
      if (r == kCandidateNeedsLeft) {
        next.start -= kFindWidenStep;
        next.end += kFindWidenStep;
      } else if (r == kCandidateNeedsRight) {
        next.end += kFindWidenStep;
      }
      break;
    case 2:
      if (r == kCandidateNeedsLeft) {
        next.start -= kFindWidenStep;
        next.end = q + kFindWidenStep;
      } else if (r == kCandidateNeedsRight) {
        next.start = q - kFindWidenStep;
        next.end += kFindWidenStep;
      }
      break;
    default: break;
  }
  return next;
}

int32_t DOC_FindBoundaryTest(char* chunk, int64_t chunkSize, char* candidate, int64_t length,
                             int64_t position, FindRecord* record, const FindWindow& window,
                             int64_t storyLength, int32_t wideningType) {
  if (!DOC_NeighboursPass(chunk, chunkSize, candidate, length, record)) return kCandidateRejected;
  if ((record->flags & kFindLineMode) == 0) return kCandidateAccepted;
  char* lineStart = nullptr;
  char* lineEnd = nullptr;
  const int32_t r =
      DOC_LineAround(chunk, chunkSize, candidate, length, false, &lineStart, &lineEnd);
  // A window that already spans [0, storyLength] cannot grow, so its chunk edges are the line's
  // edges.
  const bool wholeStory = window.start <= 0 && window.end >= storyLength;
  if (r != kCandidateAccepted && !wholeStory) {
    if (wideningType != 1 && wideningType != 2) return r;
    FindWindow next = DOC_WidenWindow(window, r, wideningType, position);
    next.start = std::clamp<int64_t>(next.start, 0, storyLength);
    next.end = std::clamp<int64_t>(next.end, 0, storyLength);
    // The caller only gets a widening request when the clamped next window differs. Example:
    // window {2000, 2012} in a story of 10000, type 1, kCandidateNeedsLeft gives {1000, 3012},
    // which differs, so kCandidateNeedsLeft is returned.
    if (!(next == window)) return r;
  }
  // A line edge that is still missing falls back to the chunk's edge.
  if (lineStart == nullptr) lineStart = chunk;
  if (lineEnd == nullptr) lineEnd = chunk + chunkSize;
  return DOC_ValidateLine(record, lineStart, lineEnd, candidate, position, position);
}
