/*
 * Finds a text again near an expected position by reading the document in chunks through the
 * adapter's reader and testing each occurrence found. ADAPT_StyledFind runs a phase loop: a check
 * at the expected position, a detour that widens the window while a line-mode candidate still
 * needs text on one side, and a scan that walks the window chunk by chunk through ScanWindow,
 * widening up to the whole known story. StyledSearch is the state that the reader, the candidate
 * test and the scan share: the buffer, the window, the end bound (lowered by the first short
 * read), the text sought and the style report. gServices holds the adapter's three services; until
 * they are set it holds services that answer nothing.
 */
#include "adapters/framework/styled_find.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/bound_slot.h"

namespace {

// With this reader the first read comes up short at its own start, so the end bound drops to that
// start and the find returns -1.
int16_t ReadNothing(intptr_t, uint32_t, uint32_t, char*, uint32_t* read) {
  if (read != nullptr) *read = 0;
  return 0;
}
int32_t SamePosition(int32_t*, int32_t position) { return position; }
// With zero runs, StyleRunsPass compares the report's runs only among themselves.
int32_t NoStyleRuns(int32_t, void*) { return 0; }

StyledFindServices gServices{&ReadNothing, &SamePosition, &NoStyleRuns};

constexpr int32_t kPhaseCheck = 0;
constexpr int32_t kPhaseDetour = 1;
constexpr int32_t kPhaseScan = 2;
constexpr int32_t kPhaseDone = 3;
// Starts previousPhase so that the first round never matches the stall check.
constexpr int32_t kPhaseNone = 997;  // a phase no iteration takes
constexpr int64_t kBufferHalvingFloor = 1024;
constexpr int64_t kWideningCap = 0x7FFFFFFF;
// A candidate beyond this is never tested, since the result leaves as an int32_t.
constexpr int64_t kLastPosition = std::numeric_limits<int32_t>::max();

// What one find keeps; handed to the reader and the candidate test.
struct StyledSearch {
  intptr_t document = 0;
  FindRecord* record = nullptr;
  const char* text = nullptr;
  int64_t length = 0;
  // Bytes of context kept on each side of a match: 0 with kFindNoBoundary, else 1.
  int64_t margin = 1;
  char* buffer = nullptr;
  int64_t capacity = 0;  // bytes the buffer holds room for, its extra byte included
  int64_t held = 0;      // bytes read into it
  FindWindow window{0, 0};
  // Only lowered, never raised, by ADAPT_StyledRead when a read comes up short.
  int64_t endBound = kStyledEndUnknown;
  ReportStyleRun* report = nullptr;
  int32_t runCount = 0;
  // Set when the text holds 0x01, which turns off the zero-byte mapping in ScanWindow.
  bool textHoldsOne = false;

  // Owns the buffer and the conversion report; the report goes back through the frRp slot when
  // that slot is bound.
  ~StyledSearch() {
    std::free(buffer);
    if (report != nullptr) {
      auto release = ADAPT_BoundSlot<StyledReportFreeFn>(ADAPT_FindEngineSlots().frRp);
      if (release != nullptr) release(report);
    }
  }
};

bool IsNeeded(int32_t r) { return r == kCandidateNeedsLeft || r == kCandidateNeedsRight; }

// Room for n bytes and one more: the granted n (halved after each failure while at least
// 1024), or -1.
int64_t GrowBuffer(StyledSearch* s, int64_t n) {
  // Example of the halving: a failed request for 0x80000 retries at 0x40000 and so on; a failure
  // at 1024 tries 512 once more, then gives -1.
  if (s->capacity >= n + 1) return n;
  for (;;) {
    void* grown = std::realloc(s->buffer, static_cast<size_t>(n + 1));
    if (grown != nullptr) {
      s->buffer = static_cast<char*>(grown);
      s->capacity = n + 1;
      return n;
    }
    if (n < kBufferHalvingFloor) return -1;
    n /= 2;
  }
}

// Reads count bytes from start into the buffer: the reader's status. A short read fixes the
// end bound; the count read becomes the bytes held.
int16_t ADAPT_StyledRead(StyledSearch* s, int64_t start, int64_t count) {
  uint32_t read = 0;
  const int16_t status = gServices.reader(s->document, static_cast<uint32_t>(start),
                                          static_cast<uint32_t>(count), s->buffer, &read);
  if (status != 0) return status;
  const int64_t got = std::min<int64_t>(read, count);
  // Example: start 1000, count 4096 and 300 bytes read set the end bound to 1300, unless it is
  // already lower.
  if (got < count && start + got < s->endBound) s->endBound = start + got;
  s->held = got;
  return 0;
}

// The document's style runs against the report's: false when a style bit that counts
// differs where the two overlap.
bool StyleRunsPass(StyledSearch* s, int64_t position) {
  const AdapterInfosModuleFn infos = ADAPT_Side().infosModule;
  const int32_t ignored = infos != nullptr ? infos(kInfosStyleMask, kFindConvert, 0) : 0;
  // Only the low 15 bits count, less those the InfosModule selector names; with ignored 0x0003 the
  // mask is 0x7FFC.
  const uint16_t mask = static_cast<uint16_t>(~ignored) & 0x7FFF;
  StyleRunRequest request{};
  request.document = static_cast<int32_t>(s->document);
  request.position = static_cast<int32_t>(position);
  request.length = static_cast<int32_t>(s->length);
  request.limit = kStyleRunLimit;
  const int32_t count = gServices.styleService(kStyleRunsFetch, &request);
  // A failed fetch rejects the candidate.
  if (count < 0) return false;
  bool pass = true;
  const DocumentStyleRun* docs = request.runs;
  const int32_t docCount = docs != nullptr ? count : 0;
  if (count > 0 && docs == nullptr) pass = false;  // runs announced, none handed over
  uint16_t accumulated = 0;
  int32_t i = 0, j = 0, entered = -1;
  while (pass && i < s->runCount) {
    const ReportStyleRun& run = s->report[i];
    const uint16_t style = static_cast<uint16_t>(run.style);
    // Each report run's counted bits join accumulated once, so it holds the bits of every run up
    // to i.
    if (entered != i) {
      accumulated |= style & mask;
      entered = i;
    }
    const int64_t runStart = run.start;
    const int64_t runEnd = runStart + run.length;
    if (docCount == 0) {
      // accumulated already holds this run's own bits, so any run with a counted bit fails when
      // the document hands over no runs.
      if ((accumulated & style) != 0) pass = false;
      ++i;
      continue;
    }
    if (j >= docCount) {
      ++i;
      continue;
    }
    const DocumentStyleRun& doc = docs[j];
    // Makes the document run's start relative to the candidate, as the report's starts are
    // relative to the text.
    const int64_t docStart = int64_t{doc.start} - position;
    const int64_t docEnd = docStart + doc.length;
    // The document run touches when its first or last byte lies inside the report run; with the
    // run at [2, 6), a document run at position + 4 of length 5 touches.
    const bool touches = doc.length != 0 && ((docStart >= runStart && docStart < runEnd) ||
                                             (docEnd - 1 >= runStart && docEnd - 1 < runEnd));
    if (touches && (accumulated & (static_cast<uint16_t>(doc.style) ^ style)) != 0) pass = false;
    // A merge walk: the run that ends first advances, and on a tie the report run advances.
    if (docEnd < runEnd)
      ++j;
    else
      ++i;
  }
  if (count >= 0) gServices.styleService(kStyleRunsRelease, &request);
  return pass;
}

// The candidate at position inside the chunk [chunk, chunk + size) of the buffer.
int32_t ADAPT_StyledCandidateTest(StyledSearch* s, char* chunk, int64_t size, char* candidate,
                                  int64_t position) {
  FindRecord* record = s->record;
  // DOC_NeighboursPass decides first, before any style or line work.
  if (!DOC_NeighboursPass(chunk, size, candidate, s->length, record)) return kCandidateRejected;
  const auto flags = static_cast<uint16_t>(record->flags);
  // Styles are compared only for a converted text that came with a report of runs.
  if ((flags & kFindConvert) != 0 && s->report != nullptr && s->runCount > 0 &&
      !StyleRunsPass(s, position))
    return kCandidateRejected;
  if ((flags & kFindLineMode) == 0) return kCandidateAccepted;
  char* lineStart = nullptr;
  char* lineEnd = nullptr;
  // A null start or end is taken as a line edge not found inside the chunk.
  DOC_LineAround(chunk, size, candidate, s->length, true, &lineStart, &lineEnd);
  if (lineStart == nullptr) {
    // Asks for text on the left only while the window can still grow there and the candidate lies
    // within kStyledLineEdgeReach of its start; otherwise the chunk's start serves as the line's
    // start.
    if (s->window.start != 0 && position - s->window.start < kStyledLineEdgeReach)
      return kCandidateNeedsLeft;
    lineStart = chunk;
  }
  if (lineEnd == nullptr) {
    // The same for the right, bounded by the story's known end.
    if (s->window.end < s->endBound && s->window.end - position < kStyledLineEdgeReach)
      return kCandidateNeedsRight;
    lineEnd = chunk + size;
  }
  // Without a story slot, a local copy gives the mapper a valid pointer.
  int32_t story = record->story != nullptr ? *record->story : 0;
  const int32_t reported = gServices.positionMapper(
      record->story != nullptr ? record->story : &story, static_cast<int32_t>(position));
  return DOC_ValidateLine(record, lineStart, lineEnd, candidate, position, reported);
}

// Where the next chunk starts: back to this chunk's last line end (else its first space from
// the end), by at least length + 2m - 1 bytes, and always past the chunk's start.
int64_t NextChunkStart(const StyledSearch* s, int64_t chunkPos) {
  const char* data = s->buffer;
  int64_t overlap = -1;
  // Overlap is the count of bytes from the last CR or LF to the chunk's end: with 100 held and the
  // last LF at 90 it is 10.
  for (int64_t k = s->held - 1; k >= 0 && overlap < 0; --k)
    if (data[k] == '\r' || data[k] == '\n') overlap = s->held - k;
  for (int64_t k = s->held - 1; k >= 0 && overlap < 0; --k)
    if (data[k] == ' ') overlap = s->held - k;
  // Example: length 5 and margin 1 give at least 6 bytes of overlap, so a match cut at the chunk's
  // end reappears whole in the next chunk.
  const int64_t least = s->length + 2 * s->margin - 1;
  if (overlap < least) overlap = least;
  // A chunk without line end or space would otherwise be read again from its own start.
  if (overlap >= s->held) overlap = std::min(least, s->held - 1);
  // Example of the clamp: 4 bytes held and a least of 6 give an overlap of 3, so the next chunk
  // starts one byte further on.
  return chunkPos + s->held - std::max<int64_t>(overlap, 0);
}

// Carries a scan's place across rounds of the phase loop, so that after a detour the scan resumes
// where the candidate stopped it.
struct ScanState {
  bool resuming = false;
  int64_t chunkPos = 0;     // where the resumed scan reads from
  int64_t resumeAfter = 0;  // the candidate the resumed scan starts after
  int64_t candidate = -1;   // the last candidate that needed more text
};

// One scan of the window; the found position or -1, *result the last decisive test result.
int64_t ScanWindow(StyledSearch* s, int64_t granted, ScanState* scan, int32_t* result) {
  int64_t chunkPos = scan->resuming ? scan->chunkPos : s->window.start;
  bool resuming = scan->resuming;
  // Cleared here so that only one call resumes.
  scan->resuming = false;
  *result = kCandidateRejected;
  while (chunkPos < s->window.end && chunkPos < s->endBound) {
    const int64_t count = std::min(granted, s->window.end - chunkPos);
    if (ADAPT_StyledRead(s, chunkPos, count) != 0 || s->held == 0) break;
    char* chunk = s->buffer;
    const int64_t held = s->held;
    // Zero bytes become 0x01 so that the chunk reads as text; not for a text that holds 0x01
    // itself, which would then match where the story holds zeros.
    if (!s->textHoldsOne)
      for (int64_t k = 0; k < held; ++k)
        if (chunk[k] == '\0') chunk[k] = '\x01';
    // The terminator goes into the extra byte that GrowBuffer reserves.
    chunk[held] = '\0';
    const int64_t chunkEnd = chunkPos + held;
    // Skips the margin at the chunk's start, where the overlap already searched, but not at the
    // story's start: with margin 1, a chunk at 0 searches from 0.
    int64_t from = chunkPos >= s->margin && held >= s->margin ? s->margin : 0;
    bool search = true;
    if (resuming) {
      // A resumed chunk is searched only when the candidate lies in it, and then right after the
      // candidate; otherwise the scan goes on to the next chunk.
      search = scan->resumeAfter >= chunkPos && scan->resumeAfter < chunkEnd;
      from = scan->resumeAfter + 1 - chunkPos;
      resuming = false;
    }
    while (search && from + s->length <= held) {
      const void* hit = memmem(chunk + from, static_cast<size_t>(held - from), s->text,
                               static_cast<size_t>(s->length));
      if (hit == nullptr) break;
      const int64_t at = static_cast<const char*>(hit) - chunk;
      const int64_t q = chunkPos + at;
      const int64_t reach = q + s->length + s->margin;
      // Example: chunkEnd 100, q 97, length 3 and margin 1 give a reach of 101, so the match is
      // left for the overlapping next chunk.
      if (reach > chunkEnd && reach <= s->endBound) break;  // the next chunk holds it whole
      if (q > kLastPosition) break;
      const int32_t r = ADAPT_StyledCandidateTest(s, chunk, held, chunk + at, q);
      if (r == kCandidateAccepted) return q;
      if (IsNeeded(r)) {
        *result = r;
        // Kept so that the detour knows where to look and the scan where to resume.
        scan->candidate = q;
        scan->chunkPos = chunkPos;
        return -1;
      }
      // Goes on after the match, so matches do not overlap.
      from = at + s->length;
    }
    if (chunkEnd >= s->window.end || chunkEnd >= s->endBound) break;
    chunkPos = NextChunkStart(s, chunkPos);
  }
  return -1;
}

// Twice the distance, at least kFindWidenStep and at most kWideningCap: a distance of three steps
// widens by six.
int64_t WideningAmount(int64_t d) {
  if (d < kFindWidenStep) return kFindWidenStep;
  return 2 * d > kWideningCap ? kWideningCap : 2 * d;
}

void WidenAdaptively(StyledSearch* s, int32_t r, int64_t q) {
  // The end always grows; the start grows only for a candidate that needs text on the left.
  if (r == kCandidateNeedsLeft) s->window.start -= WideningAmount(q - s->window.start);
  s->window.end += WideningAmount(s->window.end - q);
  if (s->window.start < 0) s->window.start = 0;
  if (s->window.end > kWideningCap) s->window.end = kWideningCap;
}

void WidenBy(StyledSearch* s, int64_t amount) {
  s->window.start = std::max<int64_t>(0, s->window.start - amount);
  // The end is clamped to the end bound at the top of the next round.
  s->window.end += amount;
}

// The text to find: the record's, or its conversion by the engine. False when the find fails.
bool PrepareText(StyledSearch* s, char* converted) {
  FindRecord* record = s->record;
  const auto flags = static_cast<uint16_t>(record->flags);
  if (record->text == nullptr) return false;
  // Unconverted, the record's text is used in place, and an empty text fails.
  if ((flags & kFindConvert) == 0) {
    s->text = record->text;
    s->length = record->length;
    return s->length > 0;
  }
  // The conversion needs room for the terminator within kStyledTextMax.
  if (record->length >= kStyledTextMax) return false;
  auto convert = ADAPT_BoundSlot<StyledConvertFn>(ADAPT_FindEngineSlots().SSTTR);
  if (convert == nullptr) return false;
  std::memcpy(converted, record->text, record->length);
  converted[record->length] = '\0';
  ReportStyleRun* report = nullptr;
  const int32_t r = convert(converted, (flags & kFindNoStyleReport) != 0 ? nullptr : &report);
  s->report = report;  // released with the search
  if (r < 0) return false;
  // 0 means no report is needed, so any report handed back is released at once.
  if (r == 0 && report != nullptr) {
    auto release = ADAPT_BoundSlot<StyledReportFreeFn>(ADAPT_FindEngineSlots().frRp);
    if (release != nullptr) release(report);
    s->report = nullptr;
  }
  // A positive count without a report never reaches StyleRunsPass, whose caller checks the report.
  s->runCount = r;
  // Forces a terminator before strlen, in case the conversion left none.
  converted[kStyledTextMax - 1] = '\0';
  s->text = converted;
  // The converted length may differ from the record's.
  s->length = static_cast<int64_t>(std::strlen(converted));
  return s->length > 0;
}

}  // namespace

// Each null service falls back to the one that answers nothing.
void ADAPT_SetStyledFindServices(const StyledFindServices& services) {
  const StyledFindServices empty = ADAPT_EmptyStyledFindServices();
  gServices.reader = services.reader != nullptr ? services.reader : empty.reader;
  gServices.positionMapper =
      services.positionMapper != nullptr ? services.positionMapper : empty.positionMapper;
  gServices.styleService =
      services.styleService != nullptr ? services.styleService : empty.styleService;
}

StyledFindServices ADAPT_EmptyStyledFindServices() {
  return {&ReadNothing, &SamePosition, &NoStyleRuns};
}

int32_t ADAPT_StyledFind(FindRecord* record, int32_t expected, int32_t scan, intptr_t document,
                         uint16_t* outLength) {
  if (record == nullptr || expected < 0) return -1;
  StyledSearch s;
  s.document = document;
  s.record = record;
  // s.text may point into this buffer, so it lives as long as the search.
  char converted[kStyledTextMax];
  if (!PrepareText(&s, converted)) return -1;
  s.textHoldsOne = std::memchr(s.text, '\x01', static_cast<size_t>(s.length)) != nullptr;
  const auto flags = static_cast<uint16_t>(record->flags);
  const bool lineMode = (flags & kFindLineMode) != 0;
  s.margin = (flags & kFindNoBoundary) != 0 ? 0 : 1;
  const int64_t p = expected;
  // Example outside line mode: p 100, length 5 and margin 1 give the window [99, 106).
  if (lineMode)
    s.window = {std::max<int64_t>(0, p - kFindLineReach), p + kFindLineReach};
  else
    s.window = {std::max<int64_t>(0, p - s.margin), p + s.length + s.margin};

  int32_t phase = kPhaseCheck;
  int32_t previousPhase = kPhaseNone;
  FindWindow previousWindow{0, 0};
  int32_t widenings = 0;
  bool detour = false;  // phase 1 came from the scan
  int64_t checkAt = p;  // where phases 0 and 1 look
  FindWindow savedWindow{0, 0};
  ScanState scanState;
  int64_t found = -1;
  while (phase != kPhaseDone) {
    s.window.end = std::min(s.window.end, s.endBound);
    s.window.start = std::min(s.window.start, s.window.end);
    // The same phase over the same window as the round before would repeat its result, so the loop
    // stops.
    if (phase == previousPhase && s.window == previousWindow) break;
    previousPhase = phase;
    previousWindow = s.window;
    const int64_t want = std::min(s.window.end - s.window.start, kStyledChunkMax);
    const int64_t granted = GrowBuffer(&s, want);
    // The check and the detour need their whole window in one read; only the scan works with a
    // smaller buffer.
    if (granted < 0 || (phase != kPhaseScan && granted < want)) break;

    int32_t r = kCandidateRejected;
    bool textAtCheck = true;
    if (phase == kPhaseCheck || phase == kPhaseDetour) {
      if (ADAPT_StyledRead(&s, s.window.start, granted) != 0) break;
      const int64_t offset = checkAt - s.window.start;
      // The text must lie wholly within what was read at checkAt.
      textAtCheck = offset >= 0 && offset + s.length <= s.held &&
                    std::memcmp(s.buffer + offset, s.text, static_cast<size_t>(s.length)) == 0;
      if (textAtCheck) {
        r = ADAPT_StyledCandidateTest(&s, s.buffer, s.held, s.buffer + offset, checkAt);
        if (r == kCandidateAccepted) found = checkAt;
      }
    } else {
      found = ScanWindow(&s, granted, &scanState, &r);
    }
    if (found >= 0) break;

    // From the check, or from a detour that the check started, a needed side keeps the detour
    // going; any other result moves on to the scan or ends the find.
    if (phase == kPhaseCheck || (phase == kPhaseDetour && !detour)) {
      if (IsNeeded(r)) {
        if (phase == kPhaseCheck)
          WidenBy(&s, kFindWidenStep);
        else
          WidenAdaptively(&s, r, checkAt);
        phase = kPhaseDetour;
      } else {
        phase = scan != 0 ? kPhaseScan : kPhaseDone;
        if (phase == kPhaseScan) {
          auto cursor = ADAPT_BoundSlot<CursorFn>(ADAPT_FindEngineSlots().mySetCursor);
          if (cursor != nullptr) cursor(kBusyCursor);
        }
        widenings = 1;
        // Outside line mode, the first scan covers one step beyond the check's window.
        if (!lineMode) WidenBy(&s, kFindWidenStep);
      }
    } else if (phase == kPhaseDetour) {
      // A detour from the scan widens until the verdict no longer asks for text, then restores the
      // scan's window.
      if (IsNeeded(r)) {
        WidenAdaptively(&s, r, checkAt);
      } else {
        // Back to the scan where it stopped: after the candidate, or from the window's start
        // when the candidate is no longer there.
        phase = kPhaseScan;
        detour = false;
        s.window = savedWindow;
        scanState.resuming = textAtCheck;
        scanState.resumeAfter = checkAt;
      }
    } else if (IsNeeded(r)) {
      const int64_t q = scanState.candidate;
      savedWindow = s.window;
      detour = true;
      checkAt = q;
      phase = kPhaseDetour;
      // Example: the window [5000, 9000) and a candidate at 8000 needing the left give [5000 -
      // step, 8000 + step).
      if (r == kCandidateNeedsLeft)
        s.window = {std::max<int64_t>(0, s.window.start - kFindWidenStep), q + kFindWidenStep};
      else
        s.window = {std::max<int64_t>(0, q - kFindWidenStep), s.window.end + kFindWidenStep};
    } else if (s.window.start == 0 && s.window.end >= s.endBound) {
      phase = kPhaseDone;
    } else if (++widenings < 3) {
      WidenBy(&s, kFindScanWiden);
    } else {
      s.window = {0, s.endBound};
    }
  }
  if (found < 0) return -1;
  // The length of the text actually sought, converted or not.
  if (outLength != nullptr) *outLength = static_cast<uint16_t>(s.length);
  return static_cast<int32_t>(found);
}

// Calls the veXR slot with zero arguments when it is bound, then reads a 32-bit word at the
// address that the glXR slot answers for each index; a missing slot or a null word counts as 0, so
// 5 - 5 + 1 gives 1.
int32_t ADAPT_EngineHasPending() {
  const FindEngineSlots& slots = ADAPT_FindEngineSlots();
  auto pending = ADAPT_BoundSlot<EnginePendingFn>(slots.veXR);
  if (pending != nullptr) pending(0, 0, 0, 0, 0, 0);
  auto global = ADAPT_BoundSlot<EngineGlobalFn>(slots.glXR);
  auto counter = [&](int32_t index) -> int64_t {
    if (global == nullptr) return 0;
    const auto* word = reinterpret_cast<const int32_t*>(global(index));
    return word != nullptr ? *word : 0;
  };
  return counter(2) - counter(3) + counter(27) > 0 ? 1 : 0;
}
