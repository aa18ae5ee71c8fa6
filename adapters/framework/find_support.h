// Find support shared by the adapters' finds (eFiT of the standard adapter, the styled find of
// styled_find.h, the editor's and the mail adapter's finds): the candidate's word-boundary
// and line test, the line around a candidate, and the widening of a find window. Windows are
// 64-bit, so that widening near the ends of a 32-bit story never wraps.
//
// The engine's line validation (vaXR) is reached through a slot the adapter side hands over
// at module entry (filled when the engine binds the adapter's names). Host's user-interface
// thread only.
#pragma once
#include <cstdint>

#include "interfaces/adapter_find.h"

// Addresses of the adapter's bound engine slots that the finds call (a NULL entry is a
// function never bound).
struct FindEngineSlots {
  void** vaXR;         // FindValidateFn: validates a candidate in its line
  void** SSTTR;        // StyledConvertFn (styled_find.h)
  void** frRp;         // StyledReportFreeFn
  void** mySetCursor;  // CursorFn
  void** veXR;         // EnginePendingFn
  void** glXR;         // EngineGlobalFn
};
void ADAPT_SetFindEngineSlots(const FindEngineSlots& slots);
// The find's slots filled from an adapter module's bound names, generated in the namespace ns
// (as for ADAPT_BOUND_ENGINE_SLOTS).
// clang-format off
#define ADAPT_BOUND_FIND_SLOTS(ns)                               \
  FindEngineSlots {                                              \
    .vaXR = reinterpret_cast<void**>(&ns::vaXR),                 \
    .SSTTR = reinterpret_cast<void**>(&ns::SSTTR),               \
    .frRp = reinterpret_cast<void**>(&ns::frRp),                 \
    .mySetCursor = reinterpret_cast<void**>(&ns::mySetCursor),   \
    .veXR = reinterpret_cast<void**>(&ns::veXR),                 \
    .glXR = reinterpret_cast<void**>(&ns::glXR),                 \
  }
// clang-format on
const FindEngineSlots& ADAPT_FindEngineSlots();

// A find window [start, end) of story positions.
struct FindWindow {
  int64_t start;
  int64_t end;
};
inline bool operator==(const FindWindow& a, const FindWindow& b) {
  return a.start == b.start && a.end == b.end;
}

// Results of the boundary test, and of the styled find's candidate test.
enum FindCandidateResult : int32_t {
  kCandidateAccepted = 0,
  kCandidateRejected = -1,
  kCandidateNeedsLeft = 1,   // the line's start lies before the chunk
  kCandidateNeedsRight = 2,  // the line's end lies after the chunk
};

// What finds widen by.
inline constexpr int64_t kFindLineReach = 1000;  // line mode's window around the position
inline constexpr int64_t kFindWidenStep = 1000;
inline constexpr int64_t kFindScanWiden = 8000;

// True when the candidate's neighbours inside the chunk pass the word-boundary test of the
// record's flags (always with kFindNoBoundary): without kFindInverse a word character next
// to the candidate fails it, with kFindInverse a separator does. A neighbour outside the
// chunk is not tested. A record without a class table has only separators.
bool DOC_NeighboursPass(const char* chunk, int64_t chunkSize, const char* candidate, int64_t length,
                        const FindRecord* record);

// The line around the candidate inside the chunk: from the byte after the previous line end
// to the next line end at or after the candidate's end (the byte that ends it). Line ends
// are CR, and LF as well when lfEndsLines. kCandidateAccepted with both edges; else
// kCandidateNeedsLeft when the start is missing (*lineStart NULL), kCandidateNeedsRight when
// only the end is (*lineEnd NULL).
int32_t DOC_LineAround(char* chunk, int64_t chunkSize, char* candidate, int64_t length,
                       bool lfEndsLines, char** lineStart, char** lineEnd);

// The engine's verdict on a candidate in the line [lineStart, lineEnd): the byte at lineEnd
// is 0 for the call and restored after it; the record gets the line, the candidate, the
// story index and the position, and its position field reportedPosition.
// kCandidateAccepted or kCandidateRejected (also when vaXR is not bound).
int32_t DOC_ValidateLine(FindRecord* record, char* lineStart, char* lineEnd, char* candidate,
                         int64_t position, int64_t reportedPosition);

// eFiT's candidate test (see the find's phases): boundaries, then in line mode the line and
// the engine's validation. A line edge outside the chunk answers kCandidateNeedsLeft/Right
// when the window does not cover [0, storyLength] and, for widening types 1 and 2, the
// window the find would use next (DOC_WidenWindow, clamped) differs from this one; otherwise
// the chunk's edge stands for the line's. The chunk needs one byte after its end that the
// validation may set to 0 for the call (find buffers hold size + 1 bytes).
int32_t DOC_FindBoundaryTest(char* chunk, int64_t chunkSize, char* candidate, int64_t length,
                             int64_t position, FindRecord* record, const FindWindow& window,
                             int64_t storyLength, int32_t wideningType);

// The window a find uses next after a result r (1 or 2) at widening type 0, 1 or 2 around
// candidate position q: type 0 both sides by 1000; type 1: r = 1 both sides, r = 2 the end;
// type 2: r = 1 [start - 1000, q + 1000], r = 2 [q - 1000, end + 1000]; other types and
// results leave it. Not clamped.
FindWindow DOC_WidenWindow(const FindWindow& window, int32_t r, int32_t wideningType, int64_t q);
