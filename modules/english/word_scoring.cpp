/*
 * Scores each candidate form of a word search against a pattern, in one of many modes chosen from
 * bits of a kind word. SRCH_ScorerSetUp must run before scoring in the draw, grid and
 * random-window modes, because it fills g_state from the whole pattern text. SRCH_ScoreCandidate
 * then routes each candidate to the matching test, and the approximate mode can replay distances
 * kept by the memo across passes. SRCH_RandomWord is separate: it walks the word list's node runs,
 * picking each branch with a weight from its size, and appends the word it builds.
 */
#include "modules/english/word_scoring.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "modules/english/capitalisation.h"
#include "modules/english/char_tables.h"
#include "modules/english/code_forms.h"
#include "modules/english/engine_calls.h"
#include "modules/wordlist/word_query.h"

namespace {

constexpr uint8_t kLigatureAe = 0xE6;  // 'æ'
constexpr uint8_t kLigatureOe = 0x9C;  // 'œ'
constexpr uint8_t kTypoApostrophe = 0x92;
constexpr int kLetters = 26;
constexpr int kBlank = 26;
constexpr int kCounters = 30;

// Casts to an unsigned byte so that bytes above 127 index the 256-entry tables without going
// negative.
uint8_t U(char c) { return static_cast<uint8_t>(c); }
uint8_t Fold(char c) { return ENG_CharTables().folding[U(c)]; }
int8_t Class(uint8_t c) { return ENG_CharTables().classes[c]; }
// Maps 'a' to 'z' onto 0 to 25. Every other byte, uppercase included, gives -1.
int LetterIndex(uint8_t c) { return c >= 'a' && c <= 'z' ? c - 'a' : -1; }

// counters holds the copies of each drawn letter, with index kBlank for blanks and -1 for a letter
// excluded by '-'. size counts every tile, jokers included. exactLength, slack, required and
// forbidden come from the "/=", "/<", "/+" and "/-" options, and noBlank from a leading ':'.
struct DrawState {
  int8_t counters[kCounters];
  int16_t size;
  int16_t jokers;
  int16_t exactLength;
  int16_t slack;
  uint8_t required;
  uint8_t forbidden;
  int16_t noBlank;
};

constexpr int kGridCells = 16;
constexpr int kGridRow = 9;
constexpr int kCellList = 16;
// cells[letter][0] holds how many grid cells carry that letter, and the cell numbers follow it.
// Each row of neighbours holds 8 direction bytes and a terminating zero.
struct GridState {
  uint8_t option;
  uint8_t cells[kLetters][kCellList];
  uint8_t neighbours[kGridCells * kGridRow];
};
// Directions of a neighbour row: up-left, up, up-right, right, down-right, down, down-left, left.
constexpr int kRowStep[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
constexpr int kColumnStep[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
// The index step of each direction in a row-major 4-by-4 grid, equal to row step times 4 plus
// column step. Up-left from cell 5 is 5 - 5 = 0.
constexpr int kCellOffset[8] = {-5, -4, -3, 1, 5, 4, 3, -1};

constexpr int kHistorySize = 100;
// The list size assumed until a search has counted more than kLearnAbove candidates.
constexpr int32_t kUnknownListSize = 424400;
constexpr int32_t kLearnAbove = 400000;
// Picks below this must not be in the history. Larger picks are always accepted.
constexpr int32_t kSmallPick = 500;
constexpr int32_t kWindow = 100;
constexpr int kRedrawLimit = 1000;
// counter counts the candidates scored since the last set-up, so at the next set-up it holds the
// previous search's count. first and last bound the window, and history keeps up to 100 small
// picks.
struct WindowState {
  int32_t counter;
  int32_t listSize;
  int32_t first;
  int32_t last;
  int16_t history[kHistorySize];
  int16_t historyCount;
};

struct ScorerState {
  DrawState draw;
  GridState grid;
  WindowState window;
  int32_t tolerance;
};
ScorerState g_state{};
int32_t (*g_random)() = nullptr;

// The distances of the approximate mode's passes, in scoring order (see SRCH_ApproxMemoBegin).
struct ApproxMemo {
  bool active = false;
  size_t cursor = 0;
  std::vector<int16_t> distances;
};
ApproxMemo g_memo;

// Inactive, this just computes the distance. Active, the first pass appends each distance, and a
// later pass replays them by position without looking at pattern or candidate. So every pass must
// score the same candidates in the same order.
int16_t MemoDistance(const char* pattern, int16_t length, const char* candidate) {
  if (!g_memo.active) return SRCH_ApproxDistance(pattern, length, candidate);
  if (g_memo.cursor < g_memo.distances.size()) return g_memo.distances[g_memo.cursor++];
  const int16_t d = SRCH_ApproxDistance(pattern, length, candidate);
  g_memo.distances.push_back(d);
  ++g_memo.cursor;
  return d;
}

// Draw set-up: letters, blanks, jokers and the '/' options of the whole pattern.
void SetUpDraw(const char* p) {
  DrawState& s = g_state.draw;
  s = DrawState{};
  if (*p == ':') {
    s.noBlank = 1;
    ++p;
  }
  for (; *p != 0; ++p) {
    const uint8_t c = U(*p);
    if (c == kLigatureAe || c == kLigatureOe) {
      ++s.counters[c == kLigatureAe ? 0 : 'o' - 'a'];
      ++s.counters['e' - 'a'];
      s.size += 2;
    } else if (Class(c) == kClassLower) {
      const int i = LetterIndex(Fold(*p));
      if (i >= 0) {
        ++s.counters[i];
        ++s.size;
      }
    } else if (Class(c) == kClassSpace) {
      ++s.counters[kBlank];
      ++s.size;
    } else if (c == '-') {
      // A trailing '-' with no letter after it ends the scan.
      if (p[1] == 0) break;
      ++p;
      const int i = Class(U(*p)) == kClassLower ? LetterIndex(Fold(*p)) : -1;
      // A letter already drawn keeps its copies. A later copy of an excluded letter raises -1 to
      // 0, which lifts the exclusion.
      if (i >= 0 && s.counters[i] == 0) s.counters[i] = -1;
    } else if (c == '?') {
      ++s.jokers;
      ++s.size;
    } else if (c == '/') {
      // With fewer than two characters after '/', the one that follows, if any, is skipped, and
      // the loop's own step moves past it.
      if (p[1] == 0 || p[2] == 0) {
        if (p[1] != 0) ++p;
        continue;
      }
      const char what = p[1], value = p[2];
      // A single digit only. "/=0" leaves exactLength at 0, which means no length rule, and "/<0"
      // likewise means no slack.
      if (what == '=' && value >= '0' && value <= '9') {
        s.exactLength = static_cast<int16_t>(value - '0');
        p += 2;
      } else if (what == '+') {
        s.required = Fold(value);
        p += 2;
      } else if (what == '-') {
        s.forbidden = Fold(value);
        p += 2;
      } else if (what == '<' && value >= '0' && value <= '9') {
        s.slack = static_cast<int16_t>(value - '0');
        p += 2;
      } else {
        // The option's value character is then read on the next pass as an ordinary pattern
        // character.
        ++p;  // the character after '/' is skipped
      }
    }
  }
}

// One drawn letter (index, or kBlank, or -1 for a letter outside a to z) against the copies.
bool UseLetter(const DrawState& s, int i, bool second, int8_t* counters, int* remaining,
               int* jokers) {
  // A letter outside a to z has no counter and is treated like a letter not in the draw.
  const int8_t counter = i >= 0 ? counters[i] : 0;
  if (counter > 0) {
    --counters[i];
    --*remaining;
    return true;
  }
  // Without slack, a letter not in the draw is allowed and uses no tile, and only an excluded
  // letter (-1) fails.
  if (s.slack == 0) return counter >= 0;
  // The second half of a ligature can never take a joker.
  if (second || *jokers == 0) return false;
  --*jokers;
  --*remaining;  // the joker stands for the letter
  return true;
}

// Counts the form's tiles first, a ligature counting two, then checks its length. With "abc/<1"
// (size 3, slack 1) only 2 or 3 tiles pass, and without any option at least 3.
int16_t ScoreDraw(const char* candidate) {
  const DrawState& s = g_state.draw;
  int n = 0;
  for (const char* p = candidate; *p != 0; ++p) {
    const uint8_t f = Fold(*p);
    n += (f == kLigatureAe || f == kLigatureOe) ? 2 : 1;
  }
  if (s.exactLength != 0) {
    if (n != s.exactLength) return 0;
  } else if (s.slack != 0) {
    if (n < s.size - s.slack || n > s.size) return 0;
  } else if (n < s.size) {
    return 0;
  }
  int8_t counters[kCounters];
  std::memcpy(counters, s.counters, sizeof counters);
  int remaining = s.size, jokers = s.jokers;
  // Adds the required letter to the draw as one extra tile. A form may then use it without a
  // joker, and a form that lacks it ends up one tile further short.
  if (s.required != 0 && s.slack != 0) {
    const int i = LetterIndex(s.required);
    if (i >= 0) ++counters[i];
    ++remaining;
  }
  for (const char* p = candidate; *p != 0; ++p) {
    const uint8_t f = Fold(*p);
    int first, second = -2;
    if (f == kLigatureAe || f == kLigatureOe) {
      first = f == kLigatureAe ? 0 : 'o' - 'a';
      second = 'e' - 'a';
    } else if (Class(U(*p)) == kClassSpace) {
      if (s.noBlank) return 0;
      first = kBlank;
    } else if (Class(U(*p)) == kClassLower || Class(U(*p)) == kClassUpper) {
      first = LetterIndex(f);
    } else {
      return 0;
    }
    if (!UseLetter(s, first, false, counters, &remaining, &jokers)) return 0;
    if (second != -2 && !UseLetter(s, second, true, counters, &remaining, &jokers)) return 0;
  }
  // Leftover jokers are unused tiles only when a slack lets a joker stand for a letter.
  const int unused = s.slack != 0 ? remaining : remaining - jokers;
  // In "*8ab?/<1" the form "as" uses a, then a joker for s, which leaves remaining at 1. That is
  // within the slack of 1, so it scores 1.
  if (unused > s.slack) return 0;
  // When both options are given, only the required letter is checked.
  if (s.required != 0) {
    bool found = false;
    for (const char* p = candidate; *p != 0 && !found; ++p) found = Fold(*p) == s.required;
    if (!found) return 0;
  } else if (s.forbidden != 0) {
    for (const char* p = candidate; *p != 0; ++p)
      if (Fold(*p) == s.forbidden) return 0;
  }
  return 1;
}

void SetUpGrid(const char* pattern) {
  GridState& g = g_state.grid;
  g = GridState{};
  const char* p = pattern;
  // After the prefix: '*' and its mode character, or a ':' form.
  if (*p == '*' || *p == ':') p += p[1] != 0 ? 2 : 1;
  char cells[kGridCells];
  std::memset(cells, ' ', sizeof cells);
  int cell = 0;
  for (; *p != 0; ++p) {
    if (*p == '/' && p[1] == ':') {
      // The option is the lowercased character after "/:", and the scan stops there.
      if (p[2] != 0) g.option = ENG_CharTables().lowerCase[U(p[2])];
      break;
    }
    if (cell >= kGridCells) continue;  // only the first 16 characters form the grid
    cells[cell] = *p;
    const int i = LetterIndex(U(*p));
    // At most 15 cells are listed per letter, since slot 0 holds the count.
    if (i >= 0 && g.cells[i][0] < kCellList - 1)
      g.cells[i][++g.cells[i][0]] = static_cast<uint8_t>(cell);
    ++cell;
    // A character outside a to z, uppercase included, is stored as a cell and ends the scan, so an
    // option written after it is never read.
    if (i < 0) break;
  }
  // With no option, no neighbour table is built, and ScoreGrid rejects every form.
  if (g.option == 0) return;
  // Off-grid directions stay as spaces. Cell 0 of "abcd…p" gets "   bfe  ", because only right,
  // down-right and down exist.
  for (int c = 0; c < kGridCells; ++c) {
    uint8_t* row = g.neighbours + c * kGridRow;
    std::memset(row, ' ', kGridRow - 1);
    row[kGridRow - 1] = 0;
    for (int dir = 0; dir < 8; ++dir) {
      const int r = c / 4 + kRowStep[dir], col = c % 4 + kColumnStep[dir];
      if (r >= 0 && r < 4 && col >= 0 && col < 4) row[dir] = U(cells[r * 4 + col]);
    }
  }
}

// Ligatures are spelt out as two letters before the length rule. '4' to '6' need that exact
// length, 'b' at least 3 and 'l' at least 4. Any other option matches nothing.
int16_t ScoreGrid(const char* candidate) {
  const GridState& g = g_state.grid;
  if (g.option == 0) return 0;
  char word[kMorphFormSize];
  size_t n = 0;
  for (const char* p = candidate; *p != 0; ++p) {
    const uint8_t c = U(*p);
    if (c == ' ' || c == '\'' || c == kTypoApostrophe || c == '-' || c == '.') return 0;
    if (n + 2 >= sizeof word) return 0;
    if (c == kLigatureOe || c == kLigatureAe) {
      word[n++] = c == kLigatureOe ? 'o' : 'a';
      word[n++] = 'e';
    } else {
      word[n++] = *p;
    }
  }
  word[n] = 0;
  switch (g.option) {
    case '4':
    case '5':
    case '6':
      if (n != static_cast<size_t>(g.option - '0')) return 0;
      break;
    case 'b':
      if (n < 3) return 0;
      break;
    case 'l':
      if (n < 4) return 0;
      break;
    default: return 0;
  }
  const int first = LetterIndex(Fold(word[0]));
  if (first < 0) return 0;
  // Tries the first letter's cells from the last listed down. Only option 'b' passes a mask, so
  // with 'l' a cell may be reused.
  for (int k = g.cells[first][0]; k >= 1; --k) {
    uint16_t mask = 0;
    if (SRCH_GridPathFrom(g.cells[first][k], word + 1, g.neighbours,
                          g.option == 'b' ? &mask : nullptr))
      return 1;
  }
  return 0;
}

void SetUpWindow() {
  WindowState& w = g_state.window;
  // The size is learned once. Until SRCH_ResetScorerState, later counts do not change it.
  if (w.listSize == 0 && w.counter > kLearnAbove) w.listSize = w.counter;
  const int32_t size = w.listSize != 0 ? w.listSize : kUnknownListSize;
  int32_t pick = 1;
  // Zero is always drawn again. A small pick is drawn again while it is in the history, or at
  // every try once the history is full. After 1000 tries the last pick stands.
  for (int tries = 0; tries < kRedrawLimit; ++tries) {
    pick = SRCH_ClockRandom() % size;
    if (pick == 0) continue;
    if (pick >= kSmallPick) break;
    bool seen = w.historyCount >= kHistorySize;
    for (int i = 0; i < w.historyCount && !seen; ++i) seen = w.history[i] == pick;
    if (seen) continue;
    w.history[w.historyCount++] = static_cast<int16_t>(pick);
    break;
  }
  if (pick == 0) pick = 1;
  w.first = pick;
  // A pick of 12345 makes candidates 12345 to 12444 score 1.
  w.last = pick + kWindow - 1;
  w.counter = 0;
}

bool StartsWith(const char* text, const char* pattern, size_t n) {
  return std::strncmp(text, pattern, n) == 0;
}

// Finds the first occurrence in the lowercased candidate, which is cut at kMorphFormSize - 1
// bytes. The pattern itself is not lowercased. "at" scores 1 in "atom", 2 in "cats" and 3 in
// "cat". A first occurrence inside the word scores 2 even if a later one ends it.
int16_t PositionGroup(const char* pattern, size_t n, const char* candidate) {
  char lower[kMorphFormSize];
  const size_t length = strnlen(candidate, sizeof lower - 1);
  for (size_t i = 0; i < length; ++i)
    lower[i] = static_cast<char>(ENG_CharTables().lowerCase[U(candidate[i])]);
  lower[length] = 0;
  if (n == 0 || n > length) return 0;
  for (size_t i = 0; i + n <= length; ++i) {
    if (std::memcmp(lower + i, pattern, n) != 0) continue;
    if (i == 0) return 1;
    return i + n == length ? 3 : 2;
  }
  return 0;
}

}  // namespace

SearchMode SRCH_ModeFromDigit(char c) {
  switch (c) {
    case '1': return kModePrefix;
    case '2': return kModeSubstring;
    case '3': return kModeSuffix;
    case '4': return kModeInOrder;
    case '5': return kModeLetterSet;
    case '6': return kModeApproximate;
    case '7': return kModeCrossword;
    case '8': return kModeDraw;
    case '9': return kModeWideningDraw;
    case ':': return kModeRandomWindow;
    case ';': return kModePlainDraw;
    case '<': return kModeGrid;
    case '=': return kModePositionGroups;
    case '>': return kModeRandomWord;
    default: return kModeJoker;
  }
}

void SRCH_ScorerSetUp(SearchMode mode, const char* wholePattern) {
  // A null pattern is read as empty. For the draw and grid modes this clears their state.
  const char* p = wholePattern != nullptr ? wholePattern : "";
  switch (mode) {
    case kModeDraw:
    case kModeWideningDraw:
    case kModePlainDraw: SetUpDraw(p); break;
    case kModeGrid: SetUpGrid(p); break;
    case kModeRandomWindow: SetUpWindow(); break;
    default: break;
  }
}

void SRCH_ScorerSetTolerance(int32_t tolerance) { g_state.tolerance = tolerance; }

void SRCH_ApproxMemoBegin() {
  g_memo.distances.clear();
  g_memo.cursor = 0;
  g_memo.active = true;
}
void SRCH_ApproxMemoRewind() { g_memo.cursor = 0; }
void SRCH_ApproxMemoEnd() {
  g_memo.active = false;
  g_memo.cursor = 0;
  // Swapping with an empty vector releases the capacity, which clear alone would keep.
  std::vector<int16_t>().swap(g_memo.distances);
}

int16_t SRCH_ScoreCandidate(const char* pattern, int16_t length, const char* candidate,
                            int32_t kind) {
  // Folding applies to the candidate only. Pattern bytes are compared as they are, so they must
  // already be folded.
  if (pattern == nullptr || candidate == nullptr || length < 0) return 0;
  const size_t n = static_cast<size_t>(length);
  const size_t size = std::strlen(candidate);
  switch (static_cast<SearchMode>((kind >> kScoreModeShift) & kScoreModeMask)) {
    case kModeJoker:
    case kModeCrossword: {
      const bool crossword = ((kind >> kScoreModeShift) & kScoreModeMask) == kModeCrossword;
      if (size != n) return 0;
      for (size_t i = 0; i < n; ++i) {
        // The crossword mode rejects a space or hyphen even under a '?'.
        if (crossword && (candidate[i] == ' ' || candidate[i] == '-')) return 0;
        if (pattern[i] != '?' && U(pattern[i]) != Fold(candidate[i])) return 0;
      }
      return 1;
    }
    // Prefix, substring and suffix compare raw bytes without folding, and an empty pattern matches
    // every form.
    case kModePrefix: return size >= n && StartsWith(candidate, pattern, n) ? 1 : 0;
    case kModeSubstring: {
      if (n == 0) return 1;
      for (size_t i = 0; i + n <= size; ++i)
        if (std::memcmp(candidate + i, pattern, n) == 0) return 1;
      return 0;
    }
    case kModeSuffix:
      return size >= n && std::memcmp(candidate + size - n, pattern, n) == 0 ? 1 : 0;
    // Takes the leftmost match for each pattern letter, after the previous one. "wlk" finds w at
    // 0, l at 2 and k at 3 in "walk".
    case kModeInOrder: {
      size_t at = 0;
      for (size_t i = 0; i < n; ++i) {
        while (at < size && Fold(candidate[at]) != U(pattern[i])) ++at;
        if (at == size) return 0;
        ++at;
      }
      return 1;
    }
    // Each pattern letter takes a candidate position not yet taken, in any order. "aab" fails on
    // "cab" because its one 'a' cannot serve twice.
    case kModeLetterSet: {
      char used[kMorphFormSize] = {};
      if (size >= sizeof used) return 0;
      for (size_t i = 0; i < n; ++i) {
        size_t at = 0;
        while (at < size && (used[at] || Fold(candidate[at]) != U(pattern[i]))) ++at;
        if (at == size) return 0;
        used[at] = 1;
      }
      return 1;
    }
    case kModeApproximate:
      // A match needs a distance strictly below the tolerance.
      return MemoDistance(pattern, length, candidate) < g_state.tolerance ? 1 : 0;
    case kModeDraw:
    case kModeWideningDraw:
    case kModePlainDraw: return ScoreDraw(candidate);
    case kModeRandomWindow: {
      WindowState& w = g_state.window;
      ++w.counter;
      // The candidate text is ignored; only the call count decides. The random-word mode falls to
      // the default case and always scores 0 here.
      return w.counter >= w.first && w.counter <= w.last ? 1 : 0;
    }
    case kModeGrid: return ScoreGrid(candidate);
    case kModePositionGroups: return PositionGroup(pattern, n, candidate);
    default: return 0;
  }
}

// A found pattern letter costs the candidate characters skipped to reach it, and a missing one
// costs the characters still unread plus the pattern letters still to come. Unmatched trailing
// characters then add 2·left·(left+1). For "abc" against "abcde", left is 2, so the distance is
// 12.
int16_t SRCH_ApproxDistance(const char* pattern, int16_t length, const char* candidate) {
  if (pattern == nullptr || candidate == nullptr || length < 0) return 0;
  const int32_t size = static_cast<int32_t>(std::strlen(candidate));
  // Called for every form of the list in every pass: the table is fetched once.
  const uint8_t* fold = ENG_CharTables().folding;
  int32_t sum = 0, at = 0;
  for (int32_t i = 0; i < length; ++i) {
    const int32_t r = length - i;
    const uint8_t wanted = U(pattern[i]);
    int32_t k = at;
    while (k < size && fold[U(candidate[k])] != wanted) ++k;
    if (k < size) {
      sum += k - at;
      at = k + 1;
    } else {
      sum += (size - at) + r;
    }
  }
  const int64_t left = size - at;
  const int64_t total = sum + 2 * left * (left + 1);
  // Clamped so that the narrowing cast cannot wrap.
  return static_cast<int16_t>(total > INT16_MAX ? INT16_MAX : total);
}

// With a mask, the starting cell is marked and a used cell fails. The last letter's cell is
// checked but not marked, so after "bf" from cell 0 only cells 0 and 1 are added.
int16_t SRCH_GridPathFrom(int cell, const char* rest, const uint8_t* neighbours, uint16_t* mask) {
  if (cell < 0 || cell >= kGridCells || rest == nullptr || neighbours == nullptr) return 0;
  const uint16_t saved = mask != nullptr ? *mask : 0;
  if (mask != nullptr) {
    if (*mask & (1u << cell)) return 0;
    *mask = static_cast<uint16_t>(*mask | (1u << cell));
  }
  if (*rest == 0) return 1;
  const uint8_t letter = Fold(*rest);
  const uint8_t* row = neighbours + cell * kGridRow;
  for (int dir = 0; dir < 8; ++dir) {
    if (row[dir] != letter) continue;
    const int next = cell + kCellOffset[dir];
    if (next < 0 || next >= kGridCells) continue;
    if (rest[1] != 0) {
      const uint16_t before = mask != nullptr ? *mask : 0;
      if (SRCH_GridPathFrom(next, rest + 1, neighbours, mask)) return 1;
      // Restores the mask between directions, so a failed branch leaves no cells marked.
      if (mask != nullptr) *mask = before;
    } else if (mask == nullptr || !(*mask & (1u << next))) {
      return 1;
    }
  }
  // On failure the mask is returned to its value at entry.
  if (mask != nullptr) *mask = saved;
  return 0;
}

int32_t SRCH_ClockRandom() {
  if (g_random != nullptr) return g_random();
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // The last six decimal digits of the count, in reverse order.
  uint64_t count =
      static_cast<uint64_t>(t.tv_nsec / 1000) + static_cast<uint64_t>(t.tv_sec) * 1000000u;
  int32_t out = 0;
  for (int i = 0; i < 6; ++i) {
    out = out * 10 + static_cast<int32_t>(count % 10);
    count /= 10;
  }
  return out;
}

void SRCH_SetRandomSource(int32_t (*source)()) { g_random = source; }

// This also forgets the learned list size and the pick history. The approximate memo is not
// touched.
void SRCH_ResetScorerState() { g_state = ScorerState{}; }

const uint8_t* SRCH_GridNeighbours() { return g_state.grid.neighbours; }

void SRCH_RandomWord(DictDescriptor* d, const WordList* list, TextBuffer* output) {
  if (list == nullptr || list->data == nullptr || output == nullptr) return;
  const uint8_t* pos = list->data;
  const uint8_t* end = list->data + list->dataSize;
  char word[kMorphFormSize] = {};
  size_t length = 0;
  const uint8_t* node = nullptr;
  bool nodeHasEntries = false;
  while (pos < end) {
    char letters[kNodeCodeCount + 1], marks[kNodeCodeCount + 1];
    int32_t sizes[kNodeCodeCount];
    const int16_t n =
        WL_DecodeNodeRun(pos, end, list->codeToChar, list->charToCode, letters, sizes, marks);
    int64_t total = 0;
    for (int i = 0; i < n; ++i) total += sizes[i];
    if (n == 0 || total <= 0) break;
    // Picks a branch with weight equal to its size. With sizes {5, 3} and r = 6, the loop leaves
    // chosen = 1 and r = -2, and adding sizes[1] gives the offset 1 inside that branch.
    int64_t r = SRCH_ClockRandom() % total;
    int chosen = 0;
    if (r > 0) {
      for (int i = 0; i < n && r > 0; ++i) {
        r -= sizes[i];
        chosen = i;
      }
      r += sizes[chosen];
    }
    const uint8_t* at = pos;
    const uint8_t* regionEnd = end;
    // Narrows the walk to the chosen letter's region. If the step fails, the word built so far is
    // kept.
    if (WL_StepChar(U(letters[chosen]), list->charToCode, &at, &regionEnd, kWLStepNarrowRegion) !=
        kWLFound)
      break;
    // Stops while one byte is still free for the terminating zero.
    if (length + 1 >= sizeof word) break;
    char letter = letters[chosen];
    // A digit is stored as the escape followed by the letter 49 places above it.
    if (length > 0 && word[length - 1] == '\\' && U(letter) >= '0' + 49 && U(letter) <= '9' + 49) {
      word[length - 1] = static_cast<char>(U(letter) - 49);
    } else {
      word[length++] = letter;
    }
    node = at;
    nodeHasEntries = marks[chosen] == '1';
    // At a node that has entries, a small offset ends the walk there, and otherwise the walk goes
    // down to the children.
    if (nodeHasEntries && r < 10) break;
    const int32_t skip = WL_NodeQuery(list, at, regionEnd, kNodeQueryEntriesEnd);
    // Skips the node's entries to reach its child runs, and stops when nothing follows inside the
    // region.
    if (skip <= 0 || at + skip >= regionEnd) break;
    pos = at + skip;
    end = regionEnd;
  }
  word[length] = 0;
  if (length == 0) return;  // an empty list gives nothing
  const uint8_t* entry = nullptr;
  if (node != nullptr && nodeHasEntries) {
    const int32_t header =
        WL_NodeQuery(list, node, list->data + list->dataSize, kNodeQueryHeaderLength);
    const uint8_t* listEnd = list->data + list->dataSize;
    const uint8_t* e = header > 0 ? node + header : nullptr;
    const int32_t count = e != nullptr ? WL_NodeQuery(list, e, listEnd, kNodeQueryEntryCount) : 0;
    if (count > 0) {
      // Steps over a random number of entries by their lengths. A step that fails or reaches the
      // list end leaves no entry, so no ending is added.
      int32_t skip = SRCH_ClockRandom() % count;
      while (skip-- > 0 && e != nullptr) {
        const int32_t step = WL_NodeQuery(list, e, listEnd, kNodeQueryEntryLength);
        e = step > 0 && e + step < listEnd ? e + step : nullptr;
      }
      entry = e;
    }
  }
  if (entry != nullptr && d != nullptr) {
    // entry[0] chooses a fixed-size termination record, whose text, when present, is appended as
    // the ending.
    const uint8_t* record = d->terminations + kWQTerminationRecordSize * entry[0];
    char ending[kWQTerminationRecordSize + 1] = {};
    std::memcpy(ending, record, kWQTerminationRecordSize);  // may be unterminated
    if (ending[0] != 0) {
      const size_t e = std::strlen(ending);
      if (length + e < sizeof word) {
        std::memcpy(word + length, ending, e + 1);
        length += e;
      }
    } else if (record[1] == '_') {
      char sub[kMorphFormSize] = {};
      if (MORPH_CodeSubText(d, entry[0], entry[1], sub) &&
          length + std::strlen(sub) < sizeof word) {
        std::strcat(word, sub);
        length = std::strlen(word);
      }
    }
  }
  // Every '+' in the stored form is written out as a hyphen.
  for (char* p = word; *p != 0; ++p)
    if (*p == '+') *p = '-';
  if (entry != nullptr && WL_CodeIsMarked(list, entry[0])) CAP_ApplyCaseMode(word, list->tailText, entry[1]);
  ENG_AppendBytes(output, word, static_cast<int32_t>(std::strlen(word) + 1));
}
