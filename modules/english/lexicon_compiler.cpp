/*
 * Compiles a word-list source into a WordList. LEXC_Compile checks that a suffix-rule callback is
 * registered, parses the option string and has a Compiler load its termination table. It then
 * takes the source, as given text under -M or from a file, and Run splits it into lines. For each
 * line, CompileLine cleans main-lexicon lines, checks the alphabet, handles index mode and works
 * out case class and tab fields. Encode then asks the callback for a record, builds the entry
 * bytes, strips the termination and stores the word through WdAd, recursing on derived lines.
 * Diagnostics go through ENG_Report into the LexiconReports buffers.
 */
#include "modules/english/lexicon_compiler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "modules/english/char_tables.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/engine_calls.h"
#include "modules/english/lexicon_format.h"
#include "modules/english/lexicon_io.h"
#include "modules/english/lexicon_sound_index.h"
#include "modules/english/source_coder.h"
#include "platform/system/sys_path.h"

namespace {

// Suffix-rule callback shared by every compile. LEXC_Compile returns kCompileNoCallback while it
// is null, so it must be registered first.
SuffixRuleCallback g_callback = nullptr;

// Byte set searched with strchr by ElisionMarked; besides "aeiou" and 'h' it holds further
// single-byte letters.
constexpr char kElisionLetters[] =
    "aeiou\xE6\x9C\xE1\xE0\xE2\xE4\xE3\xE5\xE9\xE8\xEA\xEB\xED\xEC\xEE\xEF\xF3\xF2\xF4\xF6\xF5"
    "\xFA\xF9\xFB\xFCh";
// Upper bound on an entry's byte length. Encode silently drops records whose WL_EntryLength
// exceeds it, and pads its working copy of the line by this much.
constexpr int kMaxEntry = 64;
constexpr int kZeroRecordCopy = 10;  // -Z copies a record without code whole

// Decoded option string. Each field is set by one case in Parse, so a later letter can override an
// earlier one, as -T clears what -E set.
struct Options {
  // Rule passed to the callback. "-#3A" replaces bits 8 to 15 and gives 0x3A00. The 0x85 option
  // byte followed by '3' adds 48. Encode ORs 0x8000 into it in main-lexicon mode.
  int32_t ruleValue = 0;
  bool elision = false;    // -*
  bool keepDot = false;    // -.
  int alphabet = 0;        // -A: 1 check, 2 collect
  bool caseClass = false;  // -C
  bool noDuplicates = false;
  // Set by -E and cleared by -T; whichever appears last wins.
  bool reportErrors = false;
  // -F: fText is the text after the letter up to the next '-' or the end of the options.
  bool hasF = false;
  std::string fText;
  bool soundKey = false;       // -G
  bool reversed = false;       // -I
  bool dateFilter = false;     // -J
  bool listSeparated = false;  // -L
  bool textSource = false;     // -M
  bool countEntry = false;     // -N
  bool indexMode = false;      // -O
  bool namesLast = false;      // -P, -S1
  int checkPresent = 0;        // -R1, -R2
  bool append = false;         // -S0
  int userCode = 0;            // -U
  bool reset = false;          // -V
  bool copyZero = false;       // -Z
  // Set by the 0x83 option byte; Add turns it into kWdAdFirstByteOnly.
  bool firstByteOnly = false;
  // True only when the 0xA3 option supplied a valid quoted list, a codeListing report exists and
  // -L came earlier; codeList and pattern are then filled.
  bool codeListGiven = false;
  std::string codeList;
  std::string pattern;
  bool requireBuild = false;  // -©
  bool utf8 = false;          // -8
};

// Value of a hex digit in either case, or -1. Callers test both digits before using them, and &&
// stops at a NUL, so nothing past the string end is read.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Example: "+AB(x)-CD" is valid and "+Ab" is not. Items after the first '-' are not looked at, so
// "-CDzzz" passes. An empty list or a size not a multiple of 3 fails.
bool CodeListItemsValid(const std::string& list) {
  // Three-character items: '+' or '-' and two capitals, or "(x)"; checked up to the first
  // '-' item.
  if (list.size() % 3 != 0 || list.empty()) return false;
  // The size check above keeps i + 2 inside the string.
  for (size_t i = 0; i < list.size(); i += 3) {
    char a = list[i], b = list[i + 1], c = list[i + 2];
    // A '-' item alone decides the result.
    if (a == '-')
      return std::isupper(static_cast<unsigned char>(b)) &&
             std::isupper(static_cast<unsigned char>(c));
    bool sign = a == '+' && std::isupper(static_cast<unsigned char>(b)) &&
                std::isupper(static_cast<unsigned char>(c));
    bool letter = a == '(' && std::islower(static_cast<unsigned char>(b)) && c == ')';
    if (!sign && !letter) return false;
  }
  return true;
}

// Scans for '-' followed by a letter, matched without case, and skips unknown letters. Arguments a
// case consumes advance i so they are not read as options. Example: "-M-E-#1F" gives textSource,
// reportErrors and ruleValue 0x1F00. Null text yields defaults.
Options Parse(const char* text, const LexiconReports* reports) {
  Options o;
  if (text == nullptr) return o;
  size_t n = std::strlen(text);
  for (size_t i = 0; i < n; ++i) {
    // A '-' that ends the string is ignored.
    if (text[i] != '-' || i + 1 >= n) continue;
    // i now indexes the letter; arg is everything after it.
    unsigned char letter = static_cast<unsigned char>(text[++i]);
    const char* arg = text + i + 1;
    switch (std::tolower(letter)) {
      case '#':
        if (Hex(arg[0]) >= 0 && Hex(arg[1]) >= 0) {
          // Keeps the other bits and replaces bits 8 to 15 with the hex pair.
          o.ruleValue = (o.ruleValue & ~0xFF00) | ((Hex(arg[0]) * 16 + Hex(arg[1])) << 8);
          i += 2;
        }
        break;
      case 0x85:
        if (arg[0] >= '0' && arg[0] <= '9') o.ruleValue += (arg[0] - '0') * 16, ++i;
        break;
      case '*': o.elision = true; break;
      case '.': o.keepDot = true; break;
      case '8': o.utf8 = true; break;
      case 'a':
        // Low two bits of the next byte: '1' gives 1 (check), '2' gives 2 (collect), '3' gives
        // both.
        if (arg[0] != 0) o.alphabet = static_cast<unsigned char>(arg[0]) & 3, ++i;
        break;
      case 'c': o.caseClass = true; break;
      case 'd': o.noDuplicates = true; break;
      case 'e': o.reportErrors = true; break;
      case 't': o.reportErrors = false; break;
      case 'f': {
        // -F text runs to the next '-' or the end, and i skips it. "-Fabc-E" gives fText "abc" and
        // then -E.
        const char* end = std::strchr(arg, '-');
        size_t len = end != nullptr ? static_cast<size_t>(end - arg) : std::strlen(arg);
        o.hasF = true;
        o.fText.assign(arg, len);
        i += len;
        break;
      }
      case 'g': o.soundKey = true; break;
      case 'i': o.reversed = true; break;
      case 'j': o.dateFilter = true; break;
      case 'l': o.listSeparated = true; break;
      case 'm': o.textSource = true; break;
      case 'n': o.countEntry = true; break;
      case 'o': o.indexMode = true; break;
      case 'p': o.namesLast = true; break;
      case 'r':
        // Only '1' or '2' is consumed; any other byte leaves -R without effect.
        if (arg[0] == '1' || arg[0] == '2') o.checkPresent = arg[0] - '0', ++i;
        break;
      case 's':
        // -S0 appends, -S1 acts like -P, and a bare -S does nothing.
        if (arg[0] == '0')
          o.append = true, ++i;
        else if (arg[0] == '1')
          o.namesLast = true, ++i;
        break;
      case 'u':
        if (Hex(arg[0]) >= 0 && Hex(arg[1]) >= 0) {
          o.userCode = Hex(arg[0]) * 16 + Hex(arg[1]);
          i += 2;
        }
        break;
      case 'v': o.reset = true; break;
      case 'z': o.copyZero = true; break;
      case 0x83: o.firstByteOnly = true; break;
      case 0xA9: o.requireBuild = true; break;
      // Takes 'list' with an optional +'pattern' right after it, and moves i to the last closing
      // quote so parsing resumes after it.
      case 0xA3: {
        if (arg[0] != '\'') break;  // no quoted list: nothing is taken
        const char* close = std::strchr(arg + 1, '\'');
        if (close == nullptr) break;
        std::string list(arg + 1, close);
        i = static_cast<size_t>(close - text);
        std::string pattern;
        if (close[1] == '+' && close[2] == '\'') {
          const char* end = std::strchr(close + 3, '\'');
          if (end != nullptr) {
            pattern.assign(close + 3, end);
            i = static_cast<size_t>(end - text);
          }
        }
        // Order matters: a -L after the list does not discard it. A rejected list is still skipped
        // over.
        if (!o.listSeparated && reports != nullptr && reports->codeListing != nullptr &&
            CodeListItemsValid(list)) {
          o.codeListGiven = true;
          o.codeList = list;
          o.pattern = pattern;
        }
        break;
      }
      default: break;
    }
  }
  return o;
}

// A byte is in the list's alphabet when it maps to a nonzero code.
bool HasCode(const WordList* list, uint8_t c) { return list->charToCode[c] != 0; }

// The first '-' item's two letters of a code list ("+AB-CD" -> "CD").
std::string FirstMinusItem(const std::string& list) {
  // Steps by whole items, so a '-' in a letter position never matches. It returns "" when no '-'
  // item exists, and CompileLine then lists nothing.
  for (size_t i = 0; i + 3 <= list.size(); i += 3)
    if (list[i] == '-') return list.substr(i + 1, 2);
  return "";
}

// Compares eight YYYYMMDD digits with today's UTC date as strings. Equal lengths make string order
// equal date order, and the same day counts as not later.
bool LaterThanToday(const char* digits) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char today[16];
  std::strftime(today, sizeof today, "%Y%m%d", &tm);
  return std::strncmp(digits, today, 8) > 0;
}

// State of one compile: termination table, prefix text, alphabet usage and the pending "next word"
// report. o_ is a reference to the Options in LEXC_Compile, which outlives it.
class Compiler {
 public:
  Compiler(WordList* list, const Options& o, int32_t mode, const LexiconReports* reports)
      : list_(list), o_(o), mode_(mode) {
    // Copied by value; with null reports every report pointer stays null.
    if (reports != nullptr) reports_ = *reports;
  }
  ~Compiler() {
    // Frees the prefix buffer only if NwBP created it.
    if (prefixOpen_ && bound::FrBP != nullptr) bound::FrBP(&prefix_);
  }

  int16_t SetUpTerminations(const char* terminations);
  int16_t Run(char* text, int32_t length);

 private:
  int16_t CompileLine(char* line, int32_t offset);
  // Steps 5 to 8 (and 10) for one line; false when the compile must stop (no memory).
  bool Encode(char* line, int depth, bool elisionMark, const std::string& userThird, bool separated,
              const uint8_t* extra, int userClass, const SoundLineExtras* sound = nullptr);
  // -G: the sound-key entry of the word, and the prefix entry of a prefix count.
  bool AddSound(const char* word, const uint8_t* entry, const SoundLineExtras& sound);
  bool StripTermination(char* word, const uint8_t* record);
  bool Add(const char* word, const uint8_t* entry);
  bool ElisionMarked(const char* word) const;
  const char* EndingOf(const uint8_t* record, std::string& scratch) const;

  WordList* list_;
  const Options& o_;
  int32_t mode_;
  LexiconReports reports_{};
  TextBuffer prefix_{};
  // True once NwBP created prefix_. EndingOf treats the prefix text as empty otherwise.
  bool prefixOpen_ = false;
  // Main-lexicon mode owns a zeroed table here; otherwise table_ borrows the main dictionary's.
  std::unique_ptr<uint8_t[]> ownTable_;
  const uint8_t* table_ = nullptr;
  // Endings in the own table are read with kTermReverse, so StripTermination reverses them back
  // before comparing.
  bool reverseEndings_ = false;
  // Armed when WdAd returns -4; the next word that gets past the checks is named in the errors
  // report.
  bool reportNext_ = false;
  // Codes below 64 seen in word parts under -A; Run's -A2 pass reports codes 1 to 63 that never
  // appear.
  bool used_[64] = {};
  // Written by the callback. Encode copies it out before any recursive call overwrites it.
  char derived_[kDerivedLineSize];
};

// Opens the prefix buffer first, since both branches may fill it. Null or empty terminations leave
// table_ null, so StripTermination changes nothing. A first byte of 1 means a blank own table in
// main mode and no table otherwise. Main mode with a path reads the file; other modes borrow
// dictionary 0's table and prefix text.
int16_t Compiler::SetUpTerminations(const char* terminations) {
  if (bound::NwBP != nullptr && bound::NwBP(&prefix_) >= 0) prefixOpen_ = true;
  if (terminations == nullptr || terminations[0] == 0) return kCompileDone;
  if (mode_ & kCompileMainLexicon) {
    ownTable_.reset(new (std::nothrow) uint8_t[kLexTerminationsSize]);
    if (!ownTable_) return kCompileNoTableMemory;
    std::memset(ownTable_.get(), 0, kLexTerminationsSize);
    table_ = ownTable_.get();
    reverseEndings_ = true;
    if (terminations[0] == 1) return kCompileDone;
    SysPath* path = PATH_FromUtf8(terminations);
    if (path == nullptr) return kTermOpen;
    // Reversed reading pairs with reverseEndings_ set above.
    int32_t options = kTermReverse | ((mode_ & kCompileUtf8) ? kTermUtf8 : 0);
    int16_t r = TERM_ReadFile(g_callback, path, list_, ownTable_.get(),
                              prefixOpen_ ? &prefix_ : nullptr, nullptr, reports_.errors, options);
    PATH_Free(path);
    return r;
  }
  if (terminations[0] == 1) return kCompileDone;
  // With no main dictionary, table_ stays null and no endings are stripped.
  if (DictDescriptor* main = DICT_Get(0)) {
    table_ = main->terminations;
    if (main->prefixText != nullptr && main->prefixTextLength > 0 && prefixOpen_)
      ENG_AppendBytes(&prefix_, main->prefixText, main->prefixTextLength);
  }
  return kCompileDone;
}

// A plain word is marked when its first byte is in kElisionLetters ("ami" yes, "bon" no). A
// leading '.' inverts the test on the next byte (".bon" yes, ".ami" no), and ".h" never marks. The
// != 0 checks matter because strchr also finds the terminator.
bool Compiler::ElisionMarked(const char* word) const {
  if (word[0] == '.') {
    if (word[1] == 'h') return false;
    return word[1] != 0 && std::strchr(kElisionLetters, word[1]) == nullptr;
  }
  return word[0] != 0 && std::strchr(kElisionLetters, word[0]) != nullptr;
}

// record[0] selects a slot of kLexTerminationRecord bytes, and text in the slot is the ending.
// Otherwise a prefix-ref mark and hex offset point into prefix_, where "/XX" (record[1] in hex) is
// searched. Example: record[1] 0x0A in "/09ab/0Acd/" gives "cd". An empty slot gives ""; bad
// digits, offsets or keys give nullptr.
const char* Compiler::EndingOf(const uint8_t* record, std::string& scratch) const {
  const uint8_t* slot = table_ + record[0] * kLexTerminationRecord;
  if (slot[0] != 0) {
    scratch.assign(reinterpret_cast<const char*>(slot),
                   strnlen(reinterpret_cast<const char*>(slot), kLexTerminationRecord));
    return scratch.c_str();
  }
  // An unmarked empty slot means no ending, so the word is kept whole.
  if (slot[1] != kLexPrefixRefMark) return "";
  int offset = 0;
  for (int k = 0; k < kLexPrefixRefDigits; ++k) {
    int h = Hex(static_cast<char>(slot[2 + k]));
    if (h < 0) return nullptr;
    offset = offset * 16 + h;
  }
  int32_t length = prefixOpen_ ? ENG_TextLength(&prefix_) : 0;
  // Covers a closed prefix buffer too, whose length is taken as 0.
  if (offset >= length) return nullptr;
  const char* sub = prefix_.data + offset;
  const char* subEnd = sub + strnlen(sub, static_cast<size_t>(length - offset));
  char key[4];
  std::snprintf(key, sizeof key, "/%02X", record[1]);
  std::string text(sub, subEnd);
  size_t at = text.find(key);
  if (at == std::string::npos) return nullptr;
  size_t start = at + 3, end = text.find('/', start);
  scratch = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return scratch.c_str();
}

// The coded part ends at the first byte without a code, minus trailing spaces, and the ending must
// match just before that point. With ending "ons", "chantons" becomes "chant". It returns false on
// a failed lookup or mismatch; Encode then reports the word and skips it.
bool Compiler::StripTermination(char* word, const uint8_t* record) {
  if (table_ == nullptr || record == nullptr) return true;
  std::string scratch;
  const char* ending = EndingOf(record, scratch);
  if (ending == nullptr) return false;
  std::string e = ending;
  if (reverseEndings_) std::reverse(e.begin(), e.end());
  size_t end = 0;
  while (word[end] != 0 && HasCode(list_, static_cast<uint8_t>(word[end]))) ++end;
  while (end > 0 && ENG_Class(static_cast<uint8_t>(word[end - 1])) == kClassSpace) --end;
  if (e.size() > end || std::memcmp(word + end - e.size(), e.data(), e.size()) != 0) return false;
  // Even an empty ending writes the NUL, cutting off whatever followed the coded part.
  word[end - e.size()] = 0;
  return true;
}

// -I stores the word reversed, and the options map to WdAd flags. Only -2 returns false, which
// callers turn into kCompileNoMemory. Other negative results skip the word, are reported under -E,
// and on -4 have the following word named.
bool Compiler::Add(const char* word, const uint8_t* entry) {
  std::string stored = word;
  if (o_.reversed) std::reverse(stored.begin(), stored.end());
  int32_t flags = (o_.noDuplicates ? kWdAdNoDuplicates : 0) |
                  (o_.firstByteOnly ? kWdAdFirstByteOnly : 0) |
                  (o_.namesLast ? kWdAdFormsLast : 0) | (o_.append ? kWdAdAppend : 0);
  int16_t r = WdAd(list_, stored.c_str(), entry, nullptr, flags);
  if (r == -2) return false;
  if (r < 0) {
    if (o_.reportErrors) WL_ReportAddError(reports_.errors, stored.c_str(), r);
    if (r == -4) reportNext_ = true;
  }
  return true;
}

// Order matters: callback, entry bytes, elision and user bytes, listings, termination strip, -R
// filter, store, then the derived line.
bool Compiler::Encode(char* line, int depth, bool elisionMark, const std::string& userThird,
                      bool separated, const uint8_t* extra, int userClass,
                      const SoundLineExtras* sound) {
  // Bit 15 tells the callback it is compiling a main lexicon.
  int32_t rule = o_.ruleValue | ((mode_ & kCompileMainLexicon) ? 0x8000 : 0);
  // The callback may write a record one byte past the line's code text: work on a padded
  // copy.
  std::vector<char> work(std::strlen(line) + kMaxEntry + 8, 0);
  std::memcpy(work.data(), line, std::strlen(line));
  char* w = work.data();
  const std::string original = w;
  // With -U a word of class 64 gets no code: the rule is not asked, the word kept whole.
  bool uncoded = o_.userCode != 0 && userClass == 64;
  uint8_t* record = nullptr;
  derived_[0] = 0;
  if (uncoded) {
    // Cut at the first tab so the word is stored without its code text.
    if (char* tab = std::strchr(w, '\t')) *tab = 0;
  } else {
    record = g_callback(list_, w, derived_, rule);
  }
  std::string derived = derived_;
  uint8_t entry[kMaxEntry] = {};
  static const uint8_t kZero[kMaxEntry] = {};
  const uint8_t* source = record;
  // Source choice: a null record skips the word unless it is uncoded, which gets a zero entry. A
  // zero code copies the record under -Z, skips the word in main mode, and otherwise uses a zero
  // entry.
  if (record == nullptr) {
    if (!uncoded) return true;
    source = kZero;
  } else if (record[0] == 0) {
    if (o_.copyZero) {
      source = record;
    } else if (mode_ & kCompileMainLexicon) {
      return true;
    } else {
      source = kZero;
    }
  }
  // An unusable length skips the word without a report.
  int16_t length = WL_EntryLength(list_, source, list_->entryLengthTable, list_->codeFlags);
  if (length <= 0 || length > kMaxEntry) return true;
  // Under -Z a zero-code record copies at most its first 10 bytes; the rest stays zero.
  std::memcpy(entry, source,
              o_.copyZero && source == record && record[0] == 0
                  ? std::min<int>(kZeroRecordCopy, length)
                  : length);
  // Trailing extra bytes are not code bytes, except under -G, whose sound entry has a fixed size.
  int extraLength = o_.soundKey ? 0 : list_->ext.extraEntryLength;
  int codeLength = length - extraLength;
  if (o_.soundKey) {
    static const SoundLineExtras kNoExtras;
    if (!LEXS_BuildEntry(g_callback, list_, w, source, sound != nullptr ? *sound : kNoExtras, rule,
                         elisionMark, entry))
      return true;
    length = kSoundEntrySize;
    extraLength = 0;
    codeLength = kSoundEntrySize;
  } else if (elisionMark && codeLength > 0) {
    // The elision mark is the high bit of the last code byte.
    entry[codeLength - 1] |= 0x80;
  }
  // Line extras from TERM_CleanEntryLine follow the code bytes, in main mode only.
  if ((mode_ & kCompileMainLexicon) && extra != nullptr && extraLength > 0)
    std::memcpy(entry + codeLength, extra, static_cast<size_t>(extraLength));
  if (o_.userCode != 0) {
    // Class 2 with -U10 (hex 16) stores 18. The elision bit then moves to the byte before.
    entry[length - 1] = static_cast<uint8_t>(userClass + o_.userCode);
    if (elisionMark && length >= 2) entry[length - 2] |= 0x80;
    if (userClass == 64) ENG_Report(reports_.capitalClass64, "%s\n", w);
  }
  if (o_.countEntry)
    LEX_StoreBE32(entry, kCompileNumberEntryMark | static_cast<uint32_t>(list_->wordCount));
  if (o_.listSeparated && separated) {
    if (o_.userCode != 0 && !userThird.empty())
      ENG_Report(reports_.separatorListing, "%s/%s\n", w, userThird.c_str());
    else
      ENG_Report(reports_.separatorListing, "%s\n", w);
  }
  // The listings above show the word before its ending is cut.
  if (!StripTermination(w, record)) {
    ENG_Report(reports_.errors, "Erreur Terminaison \xAB %s \xBB\n", original.c_str());
    return true;
  }
  // -R1 never adds: it reports present words with '-' and absent ones with '+'. -R2 adds absent
  // words, and present words only when the callback's answer starts with '+'.
  if (o_.checkPresent != 0) {
    std::string listing = std::string(o_.checkPresent == 1 ? "-" : "+") + original;
    if (RxFd(list_, w, nullptr, nullptr, nullptr, 0) == kWLWordFound) {
      char copy[kDerivedLineSize];
      std::snprintf(copy, sizeof copy, "%s", w);
      char answer[kDerivedLineSize] = {};
      g_callback(list_, copy, answer, rule);
      if (o_.checkPresent == 1 || answer[0] != '+') {
        if (o_.checkPresent == 1) ENG_Report(reports_.errors, "%s\n", listing.c_str());
        return true;
      }
    } else if (o_.checkPresent == 1) {
      ENG_Report(reports_.errors, "+%s\n", original.c_str());
      return true;
    }
  }
  if (reportNext_) {
    ENG_Report(reports_.errors, "Mot suivant : %s\n", w);
    reportNext_ = false;
  }
  if (o_.soundKey) {
    static const SoundLineExtras kNoExtras;
    if (!AddSound(w, entry, sound != nullptr ? *sound : kNoExtras)) return false;
  } else if (!Add(w, entry)) {
    return false;
  }
  // A first byte of 1 only reports the original line. A byte above 15 compiles the derived text as
  // another line, without elision, separation, extras or sound, to depth kCompileMaxDerivedDepth.
  // Bytes 2 to 15 are ignored.
  if (!derived.empty()) {
    if (static_cast<uint8_t>(derived[0]) == 1) {
      ENG_Report(reports_.derivedKind1, "%s\n", original.c_str());
    } else if (static_cast<uint8_t>(derived[0]) > 15) {
      if (depth >= kCompileMaxDerivedDepth) {
        ENG_Report(reports_.errors, "Derivation trop profonde : %s\n", derived.c_str());
        return true;
      }
      // A private copy, because the recursive callback rewrites derived_.
      std::vector<char> next(derived.begin(), derived.end());
      next.push_back(0);
      return Encode(next.data(), depth + 1, false, std::string(), false, nullptr, userClass);
    }
  }
  return true;
}

// LEXS_StoredWord may change the prefix count; when it returns false the word itself is not added.
// A nonzero count also adds the prefix form, whose last sound byte is replaced by the count.
// Prefix errors are reported and the compile goes on.
bool Compiler::AddSound(const char* word, const uint8_t* entry, const SoundLineExtras& sound) {
  int prefixCount = sound.prefixCount;
  std::string stored;
  if (LEXS_StoredWord(word, &prefixCount, &stored) && !Add(stored.c_str(), entry)) return false;
  if (prefixCount == 0) return true;
  std::string prefixWord;
  switch (LEXS_PrefixWord(word, prefixCount, &prefixWord)) {
    case kPrefixAdded: {
      uint8_t prefixEntry[kMaxEntry] = {};
      std::memcpy(prefixEntry, entry, kSoundEntrySize);
      prefixEntry[kSoundEntrySize - 1] = static_cast<uint8_t>(prefixCount);
      return Add(prefixWord.c_str(), prefixEntry);
    }
    case kPrefixBadEnding: ENG_Report(reports_.errors, "Erreur fin prefixe : %s\n", word); break;
    case kPrefixBadCount: ENG_Report(reports_.errors, "suffixe inconnu : %s\n", word); break;
    default: break;
  }
  return true;
}

// offset is the line's start in the whole text; -O uses it as the entry number.
int16_t Compiler::CompileLine(char* line, int32_t offset) {
  int16_t lineCode = 0;
  uint8_t extra[256] = {};
  if (mode_ & kCompileMainLexicon) {
    std::string asRead = line;
    // Edits the line in place and fills lineCode and extra. A negative lineCode drops the line,
    // which is listed when a code list was given.
    TERM_CleanEntryLine(line, o_.codeListGiven ? o_.codeList.c_str() : "", &lineCode, extra,
                        list_->ext.extraEntryLength);
    const char* shown = asRead.c_str();
    if (*shown == '.') ++shown;
    if (lineCode < 0) {
      if (o_.codeListGiven) ENG_Report(reports_.codeListing, "%s\n", shown);
      return kCompileDone;
    }
    // A kept line containing the pattern is listed with the first '-' item, e.g. list "+AB-CD"
    // gives "word /CD".
    if (o_.codeListGiven && lineCode == 0 && !o_.pattern.empty() &&
        std::strstr(line, o_.pattern.c_str()) != nullptr) {
      std::string minus = FirstMinusItem(o_.codeList);
      const char* cleaned = line[0] == '.' ? line + 1 : line;
      if (minus.size() == 2)
        ENG_Report(reports_.codeListing, "%s /%c%c\n", cleaned, minus[0], minus[1]);
    }
  }
  if (*line == 0) return kCompileDone;
  // Only the word part, up to a tab or '/', is scanned. -A1 drops the whole line at the first byte
  // without a code.
  if (o_.alphabet != 0) {
    for (const char* p = line; *p != 0 && *p != '\t' && *p != '/'; ++p) {
      uint8_t c = static_cast<uint8_t>(*p);
      uint8_t code = list_->charToCode[c];
      if ((o_.alphabet & 1) && code == 0) {
        ENG_Report(reports_.errors, "ASCII inconnu '%c' dans \xAB %s \xBB\n", *p, line);
        return kCompileDone;
      }
      if (code < 64) used_[code] = true;
    }
  }
  bool elisionMark = false;
  // Decided before the dot is removed, because the dot is part of the test; -. turns off both.
  if (o_.elision && !o_.keepDot) elisionMark = ElisionMarked(line);
  if (line[0] == '.' && !o_.keepDot) ++line;

  // -O stores each line with its offset as entry, without the callback. -J also keeps only lines
  // ending in '/' plus eight digits later than today, cut before the '/'.
  if (o_.indexMode) {
    if (o_.dateFilter) {
      size_t n = std::strlen(line);
      if (n < 9 || line[n - 9] != '/') return kCompileDone;
      for (size_t k = n - 8; k < n; ++k)
        if (line[k] < '0' || line[k] > '9') return kCompileDone;
      if (!LaterThanToday(line + n - 8)) return kCompileDone;
      line[n - 9] = 0;
    }
    uint8_t entry[kMaxEntry] = {};
    LEX_StoreBE32(entry, kCompileNumberEntryMark | static_cast<uint32_t>(offset));
    return Add(line, entry) ? kCompileDone : kCompileNoMemory;
  }

  uint8_t profile = LEXC_CaseProfile(line);
  // -C: class 64 when any digit is present, otherwise the case-class bits; without -C the class is
  // 0.
  int userClass = o_.caseClass ? ((profile & kCaseDigit) ? 64 : (profile & kCaseClassMask)) : 0;
  // Space or hyphen, capital first, no digit; such words are listed under -L.
  bool separated = (profile & (kCaseSeparator | kCaseHyphen)) && (profile & kCaseCapitalStart) &&
                   !(profile & kCaseDigit);
  std::string third;
  std::string work = line;
  // -U splits on tabs and joins the third field onward as user text; a trailing quote there sets
  // elision. "Paris\tx\tN'" with -U02 gives third "N", elision and line "Paris\t/N". -F text
  // replaces the third field.
  if (o_.userCode != 0) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      size_t tab = work.find('\t', start);
      fields.push_back(
          work.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    std::string rebuilt = fields[0];
    if (fields.size() >= 3) {
      third = fields[2];
      for (size_t k = 3; k < fields.size(); ++k) third += "\t" + fields[k];
      if (!third.empty() && third.back() == '\'') {
        third.pop_back();
        elisionMark = true;
      }
    }
    // -U01 without -F keeps only the first field.
    if (o_.userCode == 1 || o_.hasF) {
      if (o_.hasF) rebuilt += "\t/" + o_.fText;
    } else if (!third.empty()) {
      rebuilt += "\t/" + third;
    }
    work = rebuilt;
  }
  std::vector<char> buffer(work.begin(), work.end());
  buffer.push_back(0);
  SoundLineExtras sound;
  if (o_.soundKey && (mode_ & kCompileMainLexicon)) LEXS_TakeLineExtras(buffer.data(), &sound);
  if (!Encode(buffer.data(), 0, elisionMark, third, separated,
              (mode_ & kCompileMainLexicon) ? extra : nullptr, userClass, &sound))
    return kCompileNoMemory;
  return kCompileDone;
}

// Lines end at CR, LF or NUL, and a NUL ends the text. Empty lines, as in CRLF pairs, are skipped,
// and -V resets the list first. In main mode -© needs a first line "BUILD:" with a nonzero hex
// number, stored as the build number. Any non-done line result stops the run.
int16_t Compiler::Run(char* text, int32_t length) {
  if (o_.reset) WL_Reset(list_, 1);
  char* p = text;
  char* end = text + length;
  bool first = true;
  while (p < end) {
    char* lineEnd = p;
    while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n' && *lineEnd != 0) ++lineEnd;
    int32_t offset = static_cast<int32_t>(p - text);
    char* line = p;
    bool atZero = lineEnd < end && *lineEnd == 0;
    if (lineEnd < end) *lineEnd = 0;
    p = atZero ? end : lineEnd + 1;
    // Checked before the empty-line skip, so an empty first line fails the build test.
    if (first && (mode_ & kCompileMainLexicon) && o_.requireBuild) {
      first = false;
      if (std::strncmp(line, "BUILD:", 6) != 0) return kCompileBadBuild;
      uint32_t value = static_cast<uint32_t>(std::strtoul(line + 6, nullptr, 16));
      if (value == 0) return kCompileBadBuild;
      list_->ext.buildNumber = static_cast<int32_t>(value);
      list_->flags |= kWLExtHeader;
      continue;
    }
    first = false;
    if (*line == 0) continue;
    int16_t r = CompileLine(line, offset);
    if (r != kCompileDone) return r;
  }
  // first still true means the text had no line, hence no BUILD line.
  if (o_.requireBuild && (mode_ & kCompileMainLexicon) && first) return kCompileBadBuild;
  // -A2 names alphabet characters that no line used.
  if (o_.alphabet & 2) {
    for (int code = 1; code < 64; ++code)
      if (!used_[code] && list_->codeToChar[code] != 0)
        ENG_Report(reports_.errors, "ASCII inutilis\xE9 '%c'\n", list_->codeToChar[code]);
  }
  return kCompileDone;
}

}  // namespace

// The second callback is accepted but not kept.
void LEXC_SetSuffixRuleCallback(SuffixRuleCallback callback, SuffixRuleCallback second) {
  (void)second;
  g_callback = callback;
}

SuffixRuleCallback LEXC_SuffixRuleCallback() { return g_callback; }

// Counts letters and capitals up to a tab: "Paris" gives initial-only with capital start, "NASA"
// all capitals, "McDo" mixed, "paris" 0. A lone "A" counts as initial-only. Space, digit and
// hyphen flags are ORed in.
uint8_t LEXC_CaseProfile(const char* word) {
  int letters = 0, capitals = 0;
  bool capitalFirst = false;
  uint8_t extra = 0;
  for (const char* p = word; *p != 0 && *p != '\t'; ++p) {
    int8_t c = ENG_Class(static_cast<uint8_t>(*p));
    if (c == kClassLower || c == kClassUpper) {
      ++letters;
      if (c == kClassUpper) {
        ++capitals;
        if (p == word) capitalFirst = true;
      }
    } else if (c == kClassSpace) {
      extra |= kCaseSeparator;
    } else if (c == kClassDigit) {
      extra |= kCaseDigit;
    } else if (c == kClassHyphen) {
      extra |= kCaseHyphen;
    }
  }
  uint8_t profile = 0;
  if (capitals == 0)
    profile = 0;
  else if (capitals == 1 && capitalFirst)
    profile = kCaseInitialOnly;
  else if (capitals == letters)
    profile = kCaseAllCapitals;
  else
    profile = kCaseMixed;
  if (capitalFirst) profile |= kCaseCapitalStart;
  return static_cast<uint8_t>(profile | extra);
}

// Checks run in order: callback, arguments, options, -8, then -U against code-flag lists.
// Terminations load before the text. Under -M the source is copied to a malloc buffer because Run
// writes NULs into it; otherwise the file is read. The buffer is freed after Run.
int16_t LEXC_Compile(const char* source, const char* terminations, WordList* list,
                     const char* options, int32_t mode, const LexiconReports* reports) {
  if (g_callback == nullptr) return kCompileNoCallback;
  if (list == nullptr || source == nullptr) return kTextFileOpen;
  Options o = Parse(options, reports);
  if (o.utf8) mode |= kCompileUtf8;
  if (o.userCode != 0 && (list->flags & kWLUseCodeFlags)) return kCompileUserOnCodeFlags;
  Compiler compiler(list, o, mode, reports);
  int16_t r = compiler.SetUpTerminations(terminations);
  if (r != kCompileDone) return r;
  char* text = nullptr;
  int32_t length = 0;
  if (o.textSource) {
    length = static_cast<int32_t>(std::strlen(source));
    text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (text == nullptr) return kTextFileNoMemory;
    std::memcpy(text, source, static_cast<size_t>(length) + 1);
  } else {
    SysPath* path = PATH_FromUtf8(source);
    if (path == nullptr) return kTextFileOpen;
    r = LEX_ReadTextFile(path, &text, &length, 0,
                         static_cast<int16_t>((mode & kCompileUtf8) ? kTextFileUtf8 : 0));
    PATH_Free(path);
    if (r != kTextFileDone) return r;
  }
  r = compiler.Run(text, length);
  std::free(text);
  return r;
}
