/*
 * Builds the letter games on a game lexicon's letter tree. LengthLevel and StepInto walk from the
 * root through a length mark into a level of sibling nodes, and Decode lists a level's siblings
 * with their byte lengths and whether each ends a word. DrawRandomWord walks down one level at a
 * time, picking siblings weighted by their byte lengths. SearchLetterWords runs a LetterSearch
 * that tries every pool letter at every level, writing the words it finds into a copy of the
 * output's text. PlayPuzzle takes or draws a puzzle word, searches it, may run DedupeWordList, and
 * counts the answers from the text's length; the C random generator, seeded once, is the only
 * shared state.
 */
#include "modules/games/letter_games.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "modules/games/game_tables.h"
#include "modules/games/games_engine.h"
#include "modules/wordlist/word_list.h"
#include "modules/wordlist/word_list_format.h"

namespace {

// One level of the letter tree: its sibling nodes between start and end.
struct Level {
  const uint8_t* start;
  const uint8_t* end;
};

// The decoded siblings of one level, with index j matching across all arrays: the node's letter as
// the lexicon stores it, its byte length (the nodes lie back to back from the level's start, which
// SearchLevel uses to find each node's start), and '1' in hasEntries when the node ends a word.
struct Siblings {
  int count = 0;
  char letters[kNodeCodeCount + 1];
  int32_t lengths[kNodeCodeCount];
  char hasEntries[kNodeCodeCount + 1];
};

// False unless at least one sibling decodes; callers then end their walk or branch.
bool Decode(const WordList* list, const Level& level, Siblings* out) {
  out->count = WL_DecodeNodeRun(level.start, level.end, list->codeToChar, list->charToCode,
                                out->letters, out->lengths, out->hasEntries);
  return out->count > 0;
}

// Steps from the level to the character's node; on success the node's children (possibly an
// empty level) are in *children.
bool StepInto(const WordList* list, const Level& level, uint8_t character, Level* children) {
  const uint8_t* position = level.start;
  const uint8_t* end = level.end;
  // On kWLFound, position and end are left around the character's node, so the header offset below
  // is measured from that node's start.
  if (WL_StepChar(character, list->charToCode, &position, &end, kWLStepNarrowRegion) != kWLFound)
    return false;
  // The offset past the node's own entries; what follows it up to end is the children. Zero, a
  // negative value or an offset past end marks a damaged node.
  const int32_t header = WL_NodeQuery(list, position, end, kNodeQueryEntriesEnd);
  if (header <= 0 || position + header > end) return false;
  *children = Level{position + header, end};
  return true;
}

Level Root(const WordList* list) { return Level{list->data, list->data + list->dataSize}; }

bool LengthLevel(const WordList* list, int32_t letters, Level* level) {
  // Only 1 to 127 letters are accepted, so the mark 96 + letters stays within a byte (at most
  // 223).
  if (list == nullptr || list->data == nullptr || letters <= 0 || letters > 127) return false;
  return StepInto(list, Root(list), GameLengthMark(letters), level);
}

void SeedOnce() {
  static std::once_flag seeded;
  // call_once seeds exactly once even when first calls race; later draws continue the same
  // sequence.
  std::call_once(seeded, [] { std::srand(unsigned(std::time(nullptr))); });
}

// The search of the words made of the pool's letters, level by level. The word so far and
// the pool are short fixed arrays: the search allocates only when it finds a word.
class LetterSearch {
 public:
  LetterSearch(const WordList* list, std::string* text, bool twoWords, int32_t half,
               const Level& halfLevel)
      : list_(list), text_(text), twoWords_(twoWords), half_(half), halfLevel_(halfLevel) {}

  static constexpr int kMaxLetters = 64;

  void SearchLevel(int depth, const char* pool, int poolSize, const Level& level) {
    // Depth is capped by the size of word_; SearchLetterWords already refuses pools of 64 letters
    // or more.
    if (depth >= kMaxLetters || poolSize <= 0) return;
    Siblings s;
    if (!Decode(list_, level, &s)) return;
    // The pool's letters as a set, then, for each of them, its siblings in level order (a
    // folded letter may have several: e, é, è ...), linked through next[].
    uint64_t inPool[4] = {};
    // A 256-bit set over the pool's bytes kept in four 64-bit words: byte >> 6 picks the word and
    // the low six bits pick the bit.
    for (int i = 0; i < poolSize; ++i)
      inPool[uint8_t(pool[i]) >> 6] |= uint64_t(1) << (pool[i] & 63);
    int16_t head[256];
    // Only the heads of pool letters are set to -1. The other entries stay unset and are never
    // read, because the fold check below and the loop over pool letters touch only pool letters.
    for (int i = 0; i < poolSize; ++i) head[uint8_t(pool[i])] = -1;
    int16_t next[kNodeCodeCount];
    const uint8_t* starts[kNodeCodeCount];
    bool any = false;
    const uint8_t* at = level.start;
    for (int j = 0; j < s.count; ++j) {
      starts[j] = at;
      at += s.lengths[j];
    }
    const uint8_t* fold = GameFoldTable();
    // Walking backwards and pushing each sibling onto its folded letter's list leaves every list
    // in level order. For example, siblings e at 2 and é at 5 give head['e'] = 2, next[2] = 5 and
    // next[5] = -1.
    for (int j = s.count - 1; j >= 0; --j) {
      const uint8_t f = fold[uint8_t(s.letters[j])];
      if ((inPool[f >> 6] & (uint64_t(1) << (f & 63))) == 0) continue;
      next[j] = head[f];
      head[f] = int16_t(j);
      any = true;
    }
    // No sibling carries a pool letter, so no word continues through this level.
    if (!any) return;
    char rest[kMaxLetters];
    // Pool letters already tried at this level, so a pool such as aab tries a only once.
    uint64_t tried[4] = {};
    for (int i = 0; i < poolSize; ++i) {
      // A pool letter met before at this level finds nothing new.
      const uint8_t letter = uint8_t(pool[i]);
      uint64_t& triedWord = tried[letter >> 6];
      const uint64_t bit = uint64_t(1) << (letter & 63);
      if ((triedWord & bit) != 0) continue;
      triedWord |= bit;
      for (int j = head[letter]; j >= 0; j = next[j]) {
        const bool endsWord = s.hasEntries[j] == '1';
        // The lexicon's own letter goes into the word, so accents come out as stored even though
        // matching used the fold.
        word_[depth] = s.letters[j];
        // On the last pool letter the word is complete only if this node ends one; its children
        // are not needed.
        if (poolSize == 1) {
          if (endsWord) Offer(depth + 1);
          continue;
        }
        const uint8_t* nodeEnd = starts[j] + s.lengths[j];
        const int32_t header = WL_NodeQuery(list_, starts[j], nodeEnd, kNodeQueryEntriesEnd);
        // A damaged node is skipped, and its later siblings are still tried.
        if (header <= 0 || starts[j] + header > nodeEnd) continue;
        // rest is the pool without its i-th letter; for example, pool nice with i = 1 gives nce.
        std::memcpy(rest, pool, size_t(i));
        std::memcpy(rest + i, pool + i + 1, size_t(poolSize - i - 1));
        // After this letter exactly half_ letters remain, so the first word is complete. The
        // second word must use all the remaining letters and is searched from the level under the
        // half-length mark.
        if (twoWords_ && poolSize == half_ + 1) {
          // The first word is complete: the second starts again at the length's mark.
          if (!endsWord) continue;
          SearchLevel(depth + 1, rest, poolSize - 1, halfLevel_);
          continue;
        }
        const Level children{starts[j] + header, nodeEnd};
        // An empty children level ends the branch, since no longer word passes through this node.
        if (children.start < children.end) SearchLevel(depth + 1, rest, poolSize - 1, children);
      }
    }
  }

 private:
  void Offer(int length) {
    const std::string_view word(word_, size_t(length));
    // Holds is a substring search over the whole text, including what the output held before the
    // search, so neither the puzzle word nor any word already written is written again.
    if (Holds(word)) return;
    // In two-word mode the same pair in the other order also counts as held; for example, cdab is
    // skipped once abcd is in the text.
    if (twoWords_ && length % 2 == 0) {
      const size_t h = size_t(length) / 2;
      std::string swapped(word.substr(h));
      swapped += word.substr(0, h);
      if (Holds(swapped)) return;
    }
    *text_ += '\n';
    *text_ += word;
  }
  bool Holds(std::string_view word) const { return text_->find(word) != std::string::npos; }

  const WordList* list_;
  std::string* text_;
  bool twoWords_;
  int32_t half_;
  // The level under the half-length mark, where every second word starts.
  Level halfLevel_;
  char word_[kMaxLetters];
};

std::string Hyphens(std::string word) {
  for (char& c : word) {
    if (c == '+') c = '-';
  }
  return word;
}

}  // namespace

bool GameLexiconHasLength(const WordList* lexicon, int32_t letters) {
  Level level;
  return LengthLevel(lexicon, letters, &level);
}

void DrawRandomWord(const WordList* lexicon, uint8_t lengthMark, TextBuffer* output) {
  if (lexicon == nullptr || lexicon->data == nullptr) return;
  SeedOnce();
  Level level;
  if (!StepInto(lexicon, Root(lexicon), lengthMark, &level)) return;
  std::string word;
  while (level.start < level.end) {
    Siblings s;
    if (!Decode(lexicon, level, &s)) break;
    int64_t total = 0;
    for (int j = 0; j < s.count; ++j) total += s.lengths[j] > 0 ? s.lengths[j] : 0;
    // A damaged lexicon may give lengths of 0: nothing to draw from.
    if (total <= 0) break;
    // Each sibling is drawn with a chance proportional to its byte length. A nonzero r is walked
    // down through the lengths: pick is the first sibling whose running total reaches r, and
    // remainder is r less the lengths before it, which lies in 1..lengths[pick]. For example,
    // lengths 10 and 20 with r = 15 give pick 1 and remainder 5, while r = 0 takes sibling 0 with
    // remainder 0.
    int64_t r = std::rand() % total;
    int pick = 0;
    int64_t remainder = 0;
    if (r != 0) {
      for (pick = 0; pick < s.count; ++pick) {
        remainder = r;
        r -= s.lengths[pick] > 0 ? s.lengths[pick] : 0;
        if (r <= 0) break;
      }
      // If the walk runs past the last sibling, the last one is taken.
      if (pick == s.count) pick = s.count - 1;
    }
    word += s.letters[pick];
    Level children;
    if (!StepInto(lexicon, level, uint8_t(s.letters[pick]), &children)) break;
    // A node that ends a word stops the draw when remainder is below 10. Otherwise the walk goes
    // on into its children, and an empty children level ends the loop.
    if (s.hasEntries[pick] == '1' && remainder < 10) break;
    level = children;
  }
  // A stored '+' is written back as '-'. Nothing is appended when the first level yields no
  // sibling.
  if (!word.empty()) games::AppendText(output, Hyphens(word));
}

void SearchLetterWords(const WordList* lexicon, const char* word, int32_t length,
                       TextBuffer* output, int32_t flags) {
  if (lexicon == nullptr || word == nullptr || output == nullptr) return;
  const bool twoWords = (flags & kSearchTwoWords) != 0;
  // Two-word mode searches words of half the length, e.g. length 4 gives 2; the mask keeps the
  // half within 0..127.
  const int32_t sought = twoWords ? ((length >> 1) & 0x7F) : length;
  Level level;
  if (!LengthLevel(lexicon, sought, &level)) return;
  // The pool is taken from the word's letters as GameLetterPool gives them, which the tests show
  // folded and with ligatures split. The pool's size, not length, bounds the search.
  const std::string pool = GameLetterPool(word);
  if (pool.size() >= size_t(LetterSearch::kMaxLetters)) return;
  // The search works on a copy of the output's text so Offer can see what is already written; only
  // the new tail is appended to the output.
  std::string text(games::BufferText(output));
  const size_t before = text.size();
  LetterSearch search(lexicon, &text, twoWords, sought, level);
  search.SearchLevel(0, pool.data(), int(pool.size()), level);
  if (text.size() != before) games::AppendText(output, std::string_view(text).substr(before));
}

int32_t DedupeWordList(TextBuffer* output, int32_t length) {
  if (output == nullptr || length <= 0) return 0;
  const std::string text(games::BufferText(output));
  // Each entry takes length bytes plus one separator, and the last has none, hence size + 1. For
  // example, niche\nniché\nchine is 17 + 1 = 18 bytes over 6-byte slots, which makes 3 entries.
  const size_t slot = size_t(length) + 1;
  const size_t entries = (text.size() + 1) / slot;
  // With fewer than two entries the output is emptied, nothing is kept, and 0 is returned.
  if (entries < 2) {
    games::SetText(output, "");
    return 0;
  }
  std::unordered_set<std::string> seen;
  std::string kept;
  int32_t count = 0;
  for (size_t e = 0; e < entries; ++e) {
    const std::string entry = text.substr(e * slot, size_t(length));
    // The key is the folded word between slashes, so among entries that fold alike only the first
    // one met is kept.
    if (!seen.insert("/" + GameFoldText(entry) + "/").second) continue;
    if (count > 0) kept += '\n';
    kept += entry;
    ++count;
  }
  games::SetText(output, kept);
  return count;
}

int32_t PlayPuzzle(const WordList* lexicon, int16_t mode, int32_t action, int32_t flags,
                   const char* text, TextBuffer* output, int16_t* letters) {
  if (action != kPlayNewPuzzle || output == nullptr) return 0;
  const int32_t count = flags & kPuzzleLetterMask;
  // The count is reported before any check, so refused calls still report it.
  if (letters != nullptr) *letters = int16_t(count);
  const bool twoWords = mode == 6;
  if (count <= 0 || (twoWords && count % 2 != 0)) return 0;
  // The drawn word needs the full length, and the two-word search also needs the half length.
  if (!GameLexiconHasLength(lexicon, count)) return 0;
  if (twoWords && !GameLexiconHasLength(lexicon, count / 2)) return 0;
  for (int attempt = 0; attempt < kPuzzleAttempts; ++attempt) {
    games::SetText(output, "");
    // Only the first attempt uses the given word; every later attempt draws one, so a given word
    // with no answers gives way to drawn ones.
    if (attempt == 0 && text != nullptr && *text != 0) {
      games::AppendText(output, text);
    } else {
      DrawRandomWord(lexicon, GameLengthMark(count), output);
    }
    const std::string word(games::BufferText(output));
    // A word of any other byte length, a given one included, is not searched.
    if (word.empty() || int32_t(word.size()) != count) continue;
    SearchLetterWords(lexicon, word.c_str(), count, output, twoWords ? kSearchTwoWords : 0);
    if (!twoWords && (flags & kPuzzleDedupe) != 0) DedupeWordList(output, count);
    const int32_t used = int32_t(games::BufferText(output).size());
    const int32_t rest = used - count;
    // The text is the puzzle word followed by count + 1 bytes per answer (a line feed and the
    // word), so rest above count means at least one answer. For example, chien\nchine\nniche is 17
    // bytes, so rest is 12, which makes two answers, or 3 with the puzzle word; mode 6 returns the
    // answers alone.
    if (rest > count && rest % (count + 1) == 0) {
      return twoWords ? rest / (count + 1) : rest / (count + 1) + 1;
    }
  }
  // Every attempt failed, so the output is left empty.
  games::SetText(output, "");
  return 0;
}
