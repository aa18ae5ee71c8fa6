#include "modules/english/text_check.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modules/english/all_dicts_analysis.h"
#include "modules/english/capitalisation.h"
#include "modules/english/char_tables.h"
#include "modules/english/check_exceptions.h"
#include "modules/english/compound_words.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/engine_calls.h"
#include "modules/english/fuzzy_match.h"
#include "modules/english/module_protocol.h"
#include "modules/english/module_state.h"
#include "modules/english/phrase_grouping.h"
#include "modules/english/phrases.h"
#include "modules/english/pseudo_chars.h"
#include "modules/english/sentence_words.h"
#include "modules/english/user_lists.h"
#include "modules/english/word_analysis.h"
#include "modules/english/word_tests.h"

#include "modules/english/text_check_call.h"

using namespace english_check;

namespace english_check {

DictDescriptor* Main() { return DICT_Get(0); }

// The flags of the look-ups the token rules make: the grammar module's in grammar mode.
uint32_t AnalysisFlags(const Call& c) { return c.grammar ? kGrammarAnalysis : 0; }

ErrorLineFunction ErrorLine() { return reinterpret_cast<ErrorLineFunction>(bound::mEL); }

void Bracket(int32_t mode, intptr_t value) {
  if (ErrorLine() != nullptr)
    ErrorLine()(nullptr, nullptr, nullptr, reinterpret_cast<const char*>(value), 0, mode);
}

// Typography validation of a word: > 0 accepts it; < 0 leaves it reported and stops the
// check at its next poll.
bool TypoAccepts(Call& c, const char* start, const char* end) {
  if (!(c.typoSpans || c.typoPlain)) return false;
  auto vaEr = reinterpret_cast<TypoValidateFunction>(ENG_State().typo.VaEr);
  if (vaEr == nullptr) return false;
  const int32_t answer = vaEr(c.origin, c.textEnd, start, end, 0, 0);
  if (answer < 0) c.stopAtPoll = true;
  if (answer > 0) c.validated = true;
  return answer > 0;
}

// The reporting step: the engine writes the error line, the check appends it.
void Report(Call& c, int16_t code, const char* word, const char* spanStart, int32_t spanLength,
            uint8_t orByte1, int lowerByte2, uint8_t orByte2) {
  ErrorLineFunction mel = ErrorLine();
  if (mel == nullptr || bound::A2BP == nullptr) return;
  uint8_t signature[5];
  std::memcpy(signature, ENG_State().errorTags, sizeof signature);
  signature[1] = static_cast<uint8_t>((signature[1] | orByte1));
  signature[2] = static_cast<uint8_t>((signature[2] | orByte2) - lowerByte2);
  signature[3] = static_cast<uint8_t>(0x80 + std::max<int16_t>(code, kCodeLowest));
  char line[kErrorLineSize] = {};
  if (mel(line, word, signature, spanStart, spanLength, spanStart - c.origin) == 0) return;
  line[kErrorLineSize - 1] = 0;
  const bool appended = CHK_AppendLine(&c.record->output, "%s\n", line);
  c.result = appended ? kCheckReported : kCheckFailed;
  if (appended) {
    ++c.errors;
    if (c.grammar) ++c.record->sentenceErrors;
  } else {
    c.stop = true;
  }
}

// The character after a token while it is tested: its own where the token is cut by a zero.
char After(const Call& c, const char* end) {
  if (end >= c.textEnd) return 0;
  return end == c.cut ? c.afterChar : *end;
}
int8_t ClassAfter(const Call& c, const char* end) {
  return ENG_Class(static_cast<uint8_t>(After(c, end)));
}

// A bounded, zero-terminated copy of [start, end).
void CopyText(char* out, const char* start, const char* end) {
  const size_t n =
      std::min<size_t>(static_cast<size_t>(std::max<ptrdiff_t>(end - start, 0)), kCopySize - 1);
  std::memcpy(out, start, n);
  out[n] = 0;
}

}  // namespace english_check

namespace {

int16_t g_reentrance = 0;

// ---- Typography ----

// A text position after the place where the typography module changed the text, once the
// text is `change` bytes longer: it moves with the text; one inside a removed stretch goes to
// the place; one before the place stays.
template <typename P>
void Shift(P*& position, const char* place, int32_t change) {
  if (position == nullptr || position <= place) return;
  if (change < 0 && position < place - change) {
    position = const_cast<P*>(place);
  } else {
    position += change;
  }
}

bool RunTypo(Call& c, char*& position) {
  auto tyVe = reinterpret_cast<TypoCheckSpanFunction>(ENG_State().typo.TyVe);
  if (!c.typoSpans || tyVe == nullptr) return true;
  int16_t change = 0;
  // The module changes the text only from the position it is handed on.
  char* const place = c.typoPosition;
  char* typo = c.typoPosition;
  const int32_t answer = tyVe(c.anchor, &typo, &change);
  if (change != 0) {
    // The text's length changed: its end and the positions after the change move with it.
    c.textEnd += change;
    Shift(position, place, change);
    Shift(c.anchor, place, change);
    Shift(c.sentenceStart, place, change);
    Shift(c.sentenceEnd, place, change);
    Shift(c.prevStart, place, change);
    Shift(c.quoteClosing, place, change);
    if (c.grammar) {
      const SentenceTable& table = CHK_SentenceTable();
      for (int32_t i = 0; i < table.count; ++i) {
        Shift(CHK_Record(i)->start, place, change);
        Shift(CHK_Record(i)->end, place, change);
      }
    }
    if (position > c.textEnd) position = c.textEnd;
  }
  if (typo >= c.text && typo <= c.textEnd) c.typoPosition = typo;
  if (c.typoPosition > c.textEnd) c.typoPosition = c.textEnd;
  if (answer != kCheckNothing) c.result = static_cast<int16_t>(answer);
  return answer >= 1;
}

// The typography module's turn at p within the text, anchored at `anchor` unless the record
// fixes the anchor (flag 0x10). False, and the check stops, when the module ends it.
bool TypoTurn(Call& c, char*& p, char* anchor) {
  if (!(c.record->flags & kCheckAnchorFixed)) c.anchor = anchor;
  if (RunTypo(c, p)) return true;
  c.stop = true;
  return false;
}

// ---- Tokens ----

// Whether the token before the ':' at q names a web scheme, in either case: one that ends in
// "p" (http, ftp), or "https".
bool SchemeBefore(const char* q, const char* start) {
  if (q > start && (q[-1] | 0x20) == 'p') return true;
  constexpr char kHttps[] = "https";
  constexpr ptrdiff_t n = sizeof kHttps - 1;
  if (q - start < n) return false;
  for (ptrdiff_t i = 0; i < n; ++i)
    if ((q[i - n] | 0x20) != kHttps[i]) return false;
  return true;
}

bool LetterOrDigit(const char* p) {
  const int8_t k = Cls(p);
  return k == kClassLower || k == kClassUpper || k == kClassDigit;
}

// Whether a mail address's name goes on from the full stop at q to its '@' within the length of
// a name (John.Smith@example.org), over the characters a name holds.
bool MailNameAhead(const char* q, const char* end) {
  constexpr ptrdiff_t kMailNameReach = 64;
  for (const char* p = q + 1; p < end && p - q <= kMailNameReach; ++p) {
    if (*p == '@') return true;
    if (!LetterOrDigit(p) && std::strchr(".-_+", *p) == nullptr) return false;
  }
  return false;
}

// Whether the check asks the address test at the '.', ':' or '@' at q of the token that starts
// at start: a full stop after a letter or digit and before a lower-case letter, between two
// capitals after two letters or digits (WWW.EXAMPLE.COM), or inside a mail address's name
// before a capital (a full stop between a lower-case word and a capital is otherwise a missing
// space); a colon after a web scheme before "/", or after a six-letter token ending in "o"
// (mailto) before a lower-case letter; an '@' between letters or digits.
bool AddressCandidate(const char* q, const char* start, const char* end) {
  if (q == start || q + 1 >= end) return false;
  const int8_t before = Cls(q - 1);
  const int8_t after = Cls(q + 1);
  switch (*q) {
    case '.':
      if (!LetterOrDigit(q - 1)) return false;
      if (after == kClassLower) return true;
      if (after != kClassUpper) return false;
      // Not after an initial (U.S.A., J.R.R.): a run of those is one dotted word.
      if (before == kClassUpper && q - start >= 2 && LetterOrDigit(q - 2)) return true;
      return MailNameAhead(q, end);
    case ':':
      return (q[1] == '/' && SchemeBefore(q, start)) ||
             (q - start == 6 && q[-1] == 'o' && after == kClassLower);
    case '@': return LetterOrDigit(q - 1) && LetterOrDigit(q + 1);
    default: return false;
  }
}

// The address test at a '.', ':' or '@': the end of the address, or null.
const char* AddressEnd(Call& c, const char* at, const char* start) {
  const EnglishModuleState& s = ENG_State();
  ExceptionTestFunction test = s.exceptionTest;
  if (test == nullptr) test = CHK_DefaultExceptionTest;
  // Each test is told the span's end: the text after it is not the span's (room for a
  // typography module's insertions, or the end of the caller's buffer).
  const ExceptionTextEndFunction setEnd =
      test == s.exceptions.ExIN ? s.exceptions.ExTE : CHK_SetExceptionTextEnd;
  if (setEnd != nullptr) setEnd(c.textEnd);
  const char* end = test(at, start);
  if (setEnd != nullptr) setEnd(nullptr);
  if (end == nullptr || end <= at) return nullptr;
  // An address that runs on past the span is taken up to the span's end.
  return std::min<const char*>(end, c.textEnd);
}

// Whether [start, end) is a word the dictionaries know whole with its apostrophes, as written
// or without regard to case ('tis, 'Twas, o'), not through the variants that read an
// apostrophe as a cut.
bool KnownWithApostrophes(const char* start, const char* end) {
  if (end - start < 2 || end - start >= kCopySize) return false;
  char copy[kCopySize];
  CopyText(copy, start, end);
  for (char* p = copy; *p != 0; ++p)
    if (Cls(p) == kClassApostrophe) *p = '\'';
  constexpr uint32_t kWhole = kAnalysisNoVariants;
  if ((MORPH_AnalyseWord(copy, nullptr, nullptr, nullptr, nullptr, kWhole) & kAnalysisCodeMask) ==
      kCodeAccepted)
    return true;
  return (MORPH_AnalyseWord(copy, nullptr, nullptr, nullptr, nullptr,
                            kWhole | kAnalysisAlternativeList) &
          kAnalysisCodeMask) == kCodeAccepted;
}

// A token that begins with an apostrophe which a known elided word begins ('tis, 'em): the
// word, not an opening quote, whatever quotes follow in the paragraph.
bool ElidedWordAt(const Call& c, const char* apostrophe) {
  const char* q = apostrophe + 1;
  while (q < c.textEnd && IsWordChar(q) &&
         !(Cls(q) == kClassApostrophe && (q + 1 >= c.textEnd || !IsWordChar(q + 1))))
    ++q;
  if (q == apostrophe + 1) return false;
  // One that ends in an apostrophe too ('n').
  if (q < c.textEnd && Cls(q) == kClassApostrophe && KnownWithApostrophes(apostrophe, q + 1))
    return true;
  return KnownWithApostrophes(apostrophe, q);
}

// Whether the apostrophe ends a known elided word (o', th') rather than a quotation. A plural's
// possessive (the ladies') may end a quotation as well as a word: it still closes it.
bool EndsElidedWord(const Call& c, const char* apostrophe) {
  const char* s = apostrophe;
  while (s > c.text && IsWordChar(s - 1)) --s;
  if (s == apostrophe || ENG_CharTables().lowerCase[static_cast<uint8_t>(apostrophe[-1])] == 's')
    return false;
  return KnownWithApostrophes(s, apostrophe + 1);
}

// CHK_FindClosingQuote, past the apostrophes that end known elided words.
const char* ClosingQuote(const Call& c, const char* from, bool test) {
  const char* q = CHK_FindClosingQuote(from, c.textEnd, test);
  while (q != nullptr && EndsElidedWord(c, q)) q = CHK_FindClosingQuote(q + 1, c.textEnd, false);
  return q;
}

// The word followed by a full stop, analysed: true when it is a known form.
bool KnownWithStop(Call& c, const Token& t) {
  char copy[kCopySize];
  if (t.end - t.start + 2 > kCopySize) return false;
  CopyText(copy, t.start, t.end);
  std::strcat(copy, ".");
  return CHK_KnownWord(copy, c.grammar ? kGrammarAnalysis : 0);
}

void CountLetter(Call& c, Token& t, const char* q) {
  const int8_t k = Cls(q);
  if (k != kClassLower && k != kClassUpper) return;
  if (t.firstClass == 0) {
    t.firstClass = k;
    t.capFirst = k == kClassUpper && q == t.start;
    t.capWord = k == kClassUpper && (q == t.start || q - t.start > 1);
  } else if (k == kClassLower) {
    ++t.laterLower;
  } else {
    ++t.laterUpper;
    t.capLater = true;
  }
  if (k == kClassUpper && ((c.options & kOptUpperVowels) || c.grammar) &&
      std::strchr("aeiou", ENG_CharTables().folding[static_cast<uint8_t>(*q)]) != nullptr &&
      ENG_CharTables().folding[static_cast<uint8_t>(*q)] != 0)
    ++t.upperVowels;
}

void ReportMissingSpace(Call& c, const Token& t, const char* stop) {
  const char* end = stop + 1;
  while (end < c.textEnd && IsWordChar(end)) ++end;
  char copy[kCopySize];
  CopyText(copy, t.start, end);
  Report(c, kCodeMissingSpace, copy, t.start, static_cast<int32_t>(end - t.start));
}

// Delimits the token that starts at p (token rules).
Token Delimit(Call& c, char* p) {
  Token t;
  t.start = p;
  char* closing = nullptr;
  if (Cls(p) == kClassApostrophe && !ElidedWordAt(c, p)) {
    closing = const_cast<char*>(ClosingQuote(c, p + 1, true));
    if (closing != nullptr) {
      t.openQuote = p;
      t.start = p + 1;
      c.quoteClosing = closing;
    }
  } else {
    // A left quote before the word (emphasis marks between) opens a quotation: its right quote
    // ends the last word instead of joining it.
    const char* b = p;
    while (b > c.text && b[-1] == '_') --b;
    if (b > c.text && static_cast<uint8_t>(b[-1]) == kLeftSingleQuote) {
      closing = const_cast<char*>(ClosingQuote(c, p, true));
      if (closing != nullptr) c.quoteClosing = closing;
    }
  }
  t.afterJoin = c.afterJoin;
  c.afterJoin = false;
  char* q = t.start;
  char* const end = c.textEnd;
  if (const char* stop = CHK_DottedWordStop(t.start, c.textEnd, AnalysisFlags(c))) {
    t.dotted = true;
    for (; q < stop; ++q) CountLetter(c, t, q);
  }
  while (!t.dotted && q < end) {
    const int8_t k = Cls(q);
    if (k == kClassApostrophe) {
      if (q + 1 < end && Cls(q + 1) == kClassApostrophe) break;
      // The closing quote first: a dash may follow it ('the dog'--said he).
      if (q == closing || q == c.quoteClosing) break;
      if (q + 1 < end && IsWordChar(q + 1) && q > t.start) {
        // An elided first part: the counters start again after it.
        t.elision = q + 1;
        t.firstClass = 0;
        t.laterLower = t.laterUpper = 0;
        t.capLater = false;
        ++q;
        continue;
      }
      ++q;
      continue;
    }
    if (k > 0) {
      if (k == kClassHyphen || k == kClassHyphenPseudo) {
        if (IsDash(q, end)) break;
        if (t.hyphens < 63) ++t.hyphens;
      } else if (k == kClassDigit) {
        ++t.digits;
      } else if (k >= kClassPseudoFirst) {
        ++t.pseudo;
      } else if (*q == '/' && CHK_SlashSeparates(t.start, q, c.textEnd, AnalysisFlags(c))) {
        t.joined = true;
        break;
      } else {
        CountLetter(c, t, q);
      }
      ++q;
      continue;
    }
    if (AddressCandidate(q, t.start, end)) {
      if (const char* a = AddressEnd(c, q, t.start)) {
        t.address = true;
        q = const_cast<char*>(a);
        break;
      }
    }
    if (k != kClassFullStop || q == t.start) break;
    // A full stop inside or after the token.
    if (q + 2 < end && q[1] == '.' && q[2] == '.') {
      t.ellipsis = true;
      break;
    }
    if (q + 1 >= end) break;
    if (Cls(q + 1) == kClassDigit) {
      ++q;
      continue;
    }
    const bool hasCapital = t.firstClass == kClassUpper || t.capLater;
    if (IsUpper(q + 1)) {
      if (t.laterLower == 0 && hasCapital) {
        ++q;
        continue;
      }
      if (c.spelling && t.firstClass != 0) ReportMissingSpace(c, t, q);
      break;
    }
    if (IsWordChar(q + 1) && !IsDash(q + 1, end) && q + 1 != c.quoteClosing) {
      const bool hyphenCapital = q[1] == '-' && q + 2 < end && IsUpper(q + 2);
      if ((t.firstClass == kClassLower && !hasCapital) || hyphenCapital) {
        ++q;
        continue;
      }
    }
    break;
  }
  t.end = q;
  if (closing != nullptr && t.end > closing) t.end = closing;
  // Full stop marks after the token.
  char* stop = t.end;
  if (t.dotted) {
    // Its final full stop belongs to it unless the sentence ends there; a hyphen after it
    // joins the next word (U.S.-led), which is tested on its own.
    if (stop + 2 < end && IsHyphen(stop + 1) && !IsHyphen(stop + 2)) {
      t.end = stop + 1;
      t.joined = true;
    } else if (!CHK_DottedWordEndsSentence(stop, c.textEnd)) {
      t.end = stop + 1;
    } else if (c.brackets == 0) {
      t.pendingEnd = true;
    }
    return t;
  }
  if (!t.address && !t.ellipsis && stop < end && *stop == '.' && stop > t.start) {
    const bool atEnd = stop + 1 >= end;
    const bool capitalNext = stop + 2 < end && IsUpper(stop + 2);
    if ((atEnd || capitalNext) && c.brackets == 0) t.pendingEnd = true;
    if (t.end - t.start == 1 && *t.start == 'M') {
      t.initial = true;
      t.end = stop + 1;
      t.pendingEnd = false;
    } else if (stop + 2 < end && Cls(stop + 2) == kClassDigit && KnownWithStop(c, t)) {
      t.abbreviation = true;
      if (c.brackets != 0) {
        t.end = stop + 1;
        t.initial = true;
      }
    } else if (t.pendingEnd && !atEnd && IsUpper(stop - 1)) {
      const ptrdiff_t n = t.end - t.start;
      const bool alone = n == 1 || (stop - 1 > c.text && Cls(stop - 2) == kClassSpace);
      const bool joined = n == 4 && IsUpper(t.start) && t.start[1] == '.' &&
                          Cls(t.start + 2) == kClassHyphen && IsUpper(t.start + 3);
      if (alone || joined) {
        if (stop + 3 < end && stop[3] == '.') {
          // J. P. style: the next characters join the token.
          t.end = stop + 4;
          t.initial = true;
          t.pendingEnd = false;
        } else {
          const char* before = t.start - 1;
          while (before >= c.text && !IsWordChar(before)) --before;
          DictDescriptor* d = Main();
          if (d != nullptr && d->mainList != nullptr &&
              (before < c.text || Cls(before) != kClassDigit)) {
            const char* w = stop + 2;
            const char* we = w;
            while (we < end && IsWordChar(we)) ++we;
            char next[kCopySize];
            CopyText(next, w, we);
            if (RxFd(d->mainList, next, nullptr, nullptr, nullptr, 0) != kCodeAccepted) {
              t.end = stop + 1;
              t.initial = true;
              t.pendingEnd = false;
            }
          }
        }
      }
    }
  }
  return t;
}

// ---- Word tests ----

int16_t MixedCapitals(const Token& t) {
  if (t.hyphens > 0 || t.digits > 0 || t.dotted) return 0;
  const int L = t.laterLower, C = t.laterUpper;
  if (t.firstClass == kClassLower) {
    if (C == 1) return kCodeMixedOne;
    if (C > 1) return L > 0 ? kCodeMixedSeveral : kCodeMixedUpper;
    return 0;
  }
  if (L > 0 && C > 0) {
    if (C < L) return C == 1 ? kCodeMixedOne : kCodeMixedSeveral;
    return L == 1 ? kCodeMixedUpper : kCodeMixedMany;
  }
  return 0;
}

bool RepeatedWord(const Call& c, const Token& t, const char* word) {
  const ptrdiff_t n = t.end - t.start;
  if (c.prevStart == nullptr || c.state != kStateInside || n <= 1 || n != c.prevLength ||
      t.start - c.prevStart >= kLongestTestedToken)
    return false;
  if (LowerOf(c.prevStart[0]) != LowerOf(word[0])) return false;
  if (std::memcmp(c.prevStart + 1, word + 1, static_cast<size_t>(n - 1)) != 0) return false;
  char lower[kCopySize];
  CopyText(lower, word, word + n);
  for (char* p = lower; *p != 0; ++p) *p = static_cast<char>(LowerOf(*p));
  return std::strcmp(lower, "had") != 0;
}

int16_t AnalyseUnknown(Call& c, const Token& t, char* word, int16_t code, int16_t deferred,
                       int32_t wordFlags) {
  uint8_t block[kAnalysisListSize];
  uint8_t forms[kFormBytesSize] = {};
  int32_t consumed = 0;
  const uint32_t flags = c.grammar ? (kRelaxedAnalysis | kGrammarAnalysis) : kRelaxedAnalysis;
  const int32_t answer =
      MORPH_AnalyseWord(word, nullptr, block, forms, &consumed, flags) & kAnalysisCodeMask;
  int16_t result = code;
  if (answer == kCodeAccepted) {
    result = kCodeAccepted;
    const int top = forms[0] >> 6;
    const bool allCaps = (wordFlags & 0x2) != 0;
    if (top == 1 && (c.options & kOptMixedCase)) {
      DictDescriptor* d = Main();
      const char* caseList =
          d != nullptr && d->mainList != nullptr ? d->mainList->tailText : nullptr;
      if (caseList != nullptr && CAP_WrittenAsListed(caseList, word)) {
        deferred = 0;  // the word's own spelling: its capitals are right
      } else if (caseList != nullptr && !(allCaps && t.digits == 0)) {
        int16_t out = kCaseLineNotFound;
        CAP_FindLineOfWord(caseList, word, &out);
        if (out == kCaseLineNotFound && t.elision != nullptr)
          CAP_FindLineIgnoringCase(caseList, t.elision - t.start + word, &out);
        if (out == kCaseLineNotFound) result = kCodeLowest;
        if (out == kCaseLineOneDiffers) result = kCodeMixedOne;
        if (out == kCaseLineSeveralDiffer) result = kCodeMixedSeveral;
      }
    } else if (top == 2 && !t.capWord && !CAP_WrittenWithFirstCapital(word)) {
      result = kCodeCapitalMarked;
    } else if (top == 3 && !allCaps && !CAP_WrittenInCapitals(word)) {
      result = kCodeNeedsCapitals;
    }
    // The other dialect's spelling of a word that is also a name (grey beside Grey): written
    // otherwise than the name, it is that spelling, not a name's wrong capitals.
    if (code == kAnalysisVariant && top != 0 &&
        (result != kCodeAccepted || ((wordFlags & 0x1) == 0 && Cls(word) == kClassLower)))
      result = kAnalysisVariant;
    if (result == kCodeAccepted && deferred != 0) result = deferred;
    // A word of a user list that carries a marker.
    const uint8_t marker = UD_State().codes[forms[0] & (kUDCodeTableSize - 1)];
    if (result == kCodeAccepted && marker != 0) {
      result = kCodeMarker;
      c.marker = marker;
    }
  } else if (answer >= 19 && answer <= 23) {
    result = static_cast<int16_t>(answer);
  }
  if ((c.options & kOptUpperVowels) && t.upperVowels > 0 && bound::NwBP != nullptr) {
    TextBuffer buffer{};
    bound::NwBP(&buffer);
    if (MORPH_FuzzyMatchAll(word, &buffer, t.elision != nullptr ? 28 : 20) != 0)
      result = kCodeAccepted;
    if (bound::FrBP != nullptr) bound::FrBP(&buffer);
  }
  return result;
}

// The report decision and span of a code other than 6.
void ReportWord(Call& c, const Token& t, const char* word, int16_t code, bool elidedDeferred,
                uint8_t orByte1) {
  const bool beginsCapital = t.capFirst;
  bool report;
  if (code == kCodeMarker) {
    report = true;
  } else if (c.spelling) {
    report = !(c.grammar && (!t.analysed || (t.digits > 0 && !(c.options & kOptNumbers))));
  } else {
    report = (c.options & kOptLowerUnknown) && !beginsCapital;
  }
  if (!report || (code != kCodeMarker && TypoAccepts(c, t.start, t.end))) return;
  const char* spanStart = t.start;
  const char* spanEnd = t.end;
  int lower2 = 0;
  if (t.openQuote != nullptr && t.openQuote + 1 == t.start) {
    spanStart = t.openQuote;
    lower2 = kMovedSpanSignature;
  }
  char extended[kCopySize];
  const char* spanText = spanStart;
  if (spanEnd < c.textEnd && IsWordChar(spanEnd)) {
    while (spanEnd < c.textEnd && IsWordChar(spanEnd)) ++spanEnd;
    CopyText(extended, spanStart, spanEnd);
    spanText = extended;
    lower2 = kMovedSpanSignature;
  }
  char text[kCopySize];
  CopyText(text, word, word + std::strlen(word));
  const char* reported = text;
  if (elidedDeferred && t.elision != nullptr) {
    reported = text + std::min<ptrdiff_t>(t.elision - t.start, std::strlen(text));
    lower2 = kMovedSpanSignature;
  }
  if (code == kAnalysisApostropheUnknown) {
    if (char* apostrophe = LastApostrophe(text)) *apostrophe = 0;
  }
  if (code == kAnalysisApostropheUnknown || code == 8 || code == kAnalysisCaseWrong2)
    lower2 = kMovedSpanSignature;
  if (c.grammar && !beginsCapital && spanStart == t.start && !t.afterJoin) {
    const char* back = spanStart;
    while (back > c.sentenceStart && IsWordChar(back - 1)) --back;
    if (back != spanStart) {
      spanStart = back;
      CopyText(extended, spanStart, spanEnd);
      spanText = extended;
      const size_t n = std::strlen(text);
      if (n + 3 <= sizeof text) {
        text[n] = static_cast<char>(kMovedBackMark[0]);
        text[n + 1] = static_cast<char>(kMovedBackMark[1]);
        text[n + 2] = 0;
      }
      lower2 = kMovedSpanSignature;
    }
  }
  (void)spanText;
  // The marker's text: the word two bytes further on, the engine writes the first two.
  char marked[kCopySize + 2];
  if (code == kCodeMarker) {
    const size_t n = std::min<size_t>(std::strlen(reported), kCopySize - 1);
    marked[0] = n > 0 ? reported[0] : 0;
    marked[1] = n > 1 ? reported[1] : 0;
    std::memcpy(marked + 2, reported, n);
    marked[n + 2] = 0;
    if (auto sbai = reinterpret_cast<MarkerTextFunction>(bound::SBaI))
      sbai(c.marker, kMarkerTextSelector, marked);
    reported = marked;
  }
  Report(c, code, reported, spanStart, static_cast<int32_t>(spanEnd - spanStart), orByte1, lower2);
}

// Joins the token and the next word with one space and analyses the pair.
bool AnalyseJoined(Call& c, Token& t, const char* word, uint32_t flags, int32_t* code,
                   char* joined) {
  if (t.end >= c.textEnd || ClassAfter(c, t.end) != kClassSpace) return false;
  const char* next = t.end + 1;
  if (next >= c.textEnd || !IsWordChar(next)) return false;
  const char* nextEnd = next;
  while (nextEnd < c.textEnd && IsWordChar(nextEnd)) ++nextEnd;
  const size_t first = std::strlen(word);
  if (first + 1 + static_cast<size_t>(nextEnd - next) + 1 > kCopySize) return false;
  std::memcpy(joined, word, first);
  joined[first] = ' ';
  CopyText(joined + first + 1, next, nextEnd);
  *code =
      MORPH_AnalyseWord(joined, nullptr, c.block, c.formBytes, nullptr, flags) & kAnalysisCodeMask;
  if (*code != kCodeAccepted && (flags & kJoinedAnalysis))
    *code =
        MORPH_AnalyseWord(joined, nullptr, c.block, c.formBytes, nullptr, flags | kAllFirstOnly) &
        kAnalysisCodeMask;
  return true;
}

// Grammar mode, a known word with a capital first: its analyses as a capitalised form join its
// block (or replace it when they are a text-mode result); none, and no other dictionary knew
// the word: the proper-name record.
void AddCapitalAnalyses(Call& c, char* text) {
  uint8_t more[kAnalysisListSize] = {};
  uint8_t forms[kFormBytesSize];
  int32_t consumed = 0;
  MORPH_AnalyseWord(text, nullptr, more, forms, &consumed, kCapitalAnalysis);
  if (more[0] > 0) {
    if (more[4] & kRecordGroupMask) {
      std::memcpy(c.block, more, sizeof more);
      return;
    }
    const int room = kAnalysisMaxRecords - c.block[0];
    const int n = std::min<int>(more[0], room);
    std::memcpy(c.block + 1 + c.block[0] * kAnalysisRecordSize, more + 1,
                static_cast<size_t>(n) * kAnalysisRecordSize);
    c.block[0] = static_cast<uint8_t>(c.block[0] + n);
    c.block[1 + c.block[0] * kAnalysisRecordSize] = 0;
    return;
  }
  DictDescriptor* d0 = Main();
  if (d0 != nullptr && d0->firstKnowingDict > 0) return;
  if (c.block[0] < kAnalysisMaxRecords) {
    std::memcpy(c.block + 1 + c.block[0] * kAnalysisRecordSize, kProperNameRecord,
                sizeof kProperNameRecord);
    ++c.block[0];
    c.block[1 + c.block[0] * kAnalysisRecordSize] = 0;
  }
}

// A capitalised token followed by a space that begins a name phrase: the token takes in the
// phrase. True when one was found (and reported inside when written otherwise).
bool NamePhrase(Call& c, Token& t, char* word) {
  // The token is zero-terminated in place while it is tested: the character after it is
  // c.afterChar, put back for the look-up, which reads on over the next words.
  if (!t.capFirst || t.end >= c.textEnd || ClassAfter(c, t.end) != kClassSpace) return false;
  char copy[kCopySize];
  CopyText(copy, word, word + std::strlen(word));
  const char cut = *t.end;
  *t.end = After(c, t.end);
  PhraseQuery query{};
  NamePhraseResult result{};
  result.query = &query;
  int16_t mode = c.spelling ? kNamePhraseReport : 0;
  if (c.options & kOptUpperVowels) mode |= kNamePhraseCapitals;
  const char* end = t.end;
  const int32_t before = c.record->output.used;
  const int16_t answer =
      CHK_FindNamePhrase(c.record, copy, t.start, &end, c.origin, c.textEnd, &result, mode);
  *t.end = cut;
  if (answer == kNoNamePhrase) return false;
  t.end = const_cast<char*>(std::min<const char*>(end, c.textEnd));
  t.pendingEnd = false;
  if (DictDescriptor* d0 = Main()) d0->summary[0] = 0;
  c.phraseBits = 0;
  if (c.grammar && result.analyses[0] > 0) {
    std::memcpy(c.block, result.analyses, sizeof result.analyses);
    for (int i = 0; i < c.block[0]; ++i) c.block[1 + i * kAnalysisRecordSize + 3] &= 0xFC;
  }
  if (answer == kNamePhraseReported && c.record->output.used != before) {
    ++c.errors;
    c.result = kCheckReported;
  }
  return true;
}

// Tests one token (zero-terminated at `word`): answers its code.
int16_t TestWord(Call& c, Token& t, char* word) {
  const size_t length = std::strlen(word);
  int16_t deferred = 0;
  uint8_t orByte1 = 0;
  c.block[0] = 0;
  // Mixed capitals.
  if (c.options & kOptMixedCase) {
    if (int16_t mixed = MixedCapitals(t)) {
      if (CHK_IsRomanNumeral(word)) return kCodeAccepted;
      deferred = mixed;
    }
  }
  // Repeated word.
  if ((c.options & kOptRepeated) && RepeatedWord(c, t, word)) {
    if (c.spelling || (c.record->flags & kCheckOneSentence)) {
      char previous[kCopySize];
      CopyText(previous, c.prevStart, c.prevStart + c.prevLength);
      Report(c, kCodeRepeated, previous, c.prevStart, static_cast<int32_t>(length));
    }
    return kCodeRepeated;
  }
  // Single letter.
  if ((c.options & kOptSingleLetter) && c.spelling && length == 1) {
    const uint8_t folded = ENG_CharTables().folding[static_cast<uint8_t>(word[0])];
    const bool beforeFree = t.start == c.text || (!IsWordChar(t.start - 1) && t.start[-1] != '.');
    const bool afterFree =
        t.end >= c.textEnd || (ClassAfter(c, t.end) <= 0 && After(c, t.end) != '.');
    if (folded >= 'a' && folded <= 'z' && beforeFree && afterFree &&
        std::strchr("aAI", word[0]) == nullptr) {
      if (TypoAccepts(c, t.start, t.end)) return kCodeAccepted;
      Report(c, kCodeSingleLetter, word, t.start, 1);
      return kCodeSingleLetter;
    }
  }
  // Analysis.
  char expansion[kPCOutputSize];
  char* text = word;
  if (t.pseudo > 0) {
    PCcvt(word, expansion, kPCCountLigatures, nullptr);
    if (expansion[0] == 0) return kCodeAccepted;
    text = expansion;
  }
  const bool allCaps = t.firstClass != kClassLower && t.laterLower == 0 && t.firstClass != 0;
  const bool markedCapital = t.capWord && !(c.options & kOptCapitalsInside);
  if (markedCapital) orByte1 = kCapitalWordSignature;
  if (!c.grammar &&
      ((allCaps && !(c.options & kOptAllCapitals)) || (markedCapital && c.state < kStateMark)))
    return kCodeAccepted;
  uint32_t flags = c.options & kOptAnalysisPass;
  if (c.grammar) flags |= kGrammarAnalysis;
  if (text == word && t.end < c.textEnd && ClassAfter(c, t.end) == kClassSpace)
    flags |= kAllTextRetry;
  if (c.grammar && c.record->sentenceWord == 1) flags |= kSentenceFirstWord;
  DictDescriptor* d0 = Main();
  if (d0 != nullptr) d0->extraCount = 0;
  int32_t consumed = 0;
  int32_t code =
      CHK_AnalyseWordAnyApostrophe(text, c.textEnd, c.block, c.formBytes, &consumed, flags) &
      kAnalysisCodeMask;
  t.analysed = true;
  if (d0 != nullptr) c.phraseBits = d0->summary[0];
  const bool elided = !(code >= 19 && code <= 23) && d0 != nullptr &&
                      (d0->resultCode == 8 || d0->resultCode == kAnalysisCaseWrong2);
  if (code == kCodeAccepted) {
    if (d0 != nullptr && d0->resultCode != kCodeAccepted) {
      if (DictDescriptor* k = DICT_Get(d0->firstKnowingDict))
        if (k->resultSecond != 0) code = k->resultSecond;
    }
    if (code == kCodeAccepted && deferred != 0) {
      if (!((consumed & kConsumedCallback1) ||
            ((consumed & kConsumedCallback2) && c.state > kStateSemicolon)))
        code = deferred;
    } else if (code == kCodeAccepted && text == word) {
      // A multi-word entry read in text mode: the token covers what was consumed (never
      // past the text end).
      const int32_t count = consumed & kConsumedCountMask;
      if (count > static_cast<int32_t>(length) && t.start + count <= c.textEnd) {
        t.end = t.start + count;
        t.pendingEnd = false;
      }
    }
  } else if (code == kAnalysisTrailingApostrophe && t.end < c.textEnd &&
             static_cast<uint8_t>(After(c, t.end)) == kOpeningGuillemet && length >= 2) {
    // An apostrophe before an opening guillemet: the word without it.
    char shorter[kCopySize];
    CopyText(shorter, word, word + length - 1);
    uint8_t refs[kAnalysisListSize] = {};
    if (d0 != nullptr && MORPH_ReferenceAnalyses(d0->list0x4, shorter, refs) == kAnalysisKnown &&
        refs[0] > 0 && refs[2] > 191) {
      --t.end;
      if (c.grammar) std::memcpy(c.block, refs, sizeof refs);
      return kCodeAccepted;
    }
    uint8_t block[kAnalysisListSize];
    uint8_t forms[kFormBytesSize];
    if ((MORPH_AnalyseWord(shorter, nullptr, block, forms, nullptr, 0) & kAnalysisCodeMask) !=
        kCodeAccepted)
      code = kCodeLowest;
  } else if (code == kAnalysisTrailingHyphen || code == kAnalysisTrailingApostrophe) {
    const bool paragraphStart = c.state == kStateParagraph && length == 2;
    char joined[kCopySize];
    int32_t pair = 0;
    uint32_t joinFlags = (c.options & kOptAnalysisPass) | kJoinedAnalysis;
    if (c.grammar) joinFlags |= kGrammarAnalysis;
    if (!(paragraphStart && code == kAnalysisTrailingHyphen) &&
        AnalyseJoined(c, t, word, joinFlags, &pair, joined) && pair == kCodeAccepted) {
      if (c.spelling && !TypoAccepts(c, t.start, t.end)) {
        // The report names both words; its span is the first word's.
        Report(c, kCodeJoinedPair, joined, joined, static_cast<int32_t>(length));
      }
      const char* next = t.end + 1;
      while (next < c.textEnd && IsWordChar(next)) ++next;
      t.end = const_cast<char*>(next);
      ++c.words;
      return kCodeAccepted;
    }
  } else if (code == kAnalysisPrefix56) {
    char joined[kCopySize];
    int32_t pair = 0;
    uint32_t joinFlags = c.options & kOptAnalysisPass;
    if (c.grammar) joinFlags |= kGrammarAnalysis;
    if (AnalyseJoined(c, t, word, joinFlags, &pair, joined) &&
        (pair == kCodeAccepted || (pair >= kAnalysisPrefix50 && pair <= kAnalysisPrefix56))) {
      code = pair;
      const char* next = t.end + 1;
      while (next < c.textEnd && IsWordChar(next)) ++next;
      t.end = const_cast<char*>(next);
    }
  }
  if (code == kCodeAccepted) {
    // Capital after a sentence end.
    if ((c.options & kOptSentenceCapital) && c.spelling && c.state > kStateSemicolon &&
        !CAP_WrittenWithFirstCapital(word)) {
      int16_t capital = 0;
      if (c.state == kStateMark) capital = kCodeCapitalAfterMark;
      if (c.state == kStateFullStop)
        capital = c.prevCode == kCodeAccepted ? kCodeCapitalAfterStop : kCodeCapitalAfterMark;
      if (c.state == kStateParagraph && !(length == 1 && After(c, t.end) == '.'))
        capital = kCodeCapitalAfterStop;
      if (capital != 0) {
        const char* spanEnd = t.end;
        while (spanEnd < c.textEnd && IsWordChar(spanEnd)) ++spanEnd;
        Report(c, capital, text, t.start, static_cast<int32_t>(spanEnd - t.start), 0, 0, 0x4);
        return capital;
      }
    }
    if (c.grammar && t.capFirst && !(c.block[0] > 0 && (c.block[4] & kRecordGroupMask)))
      AddCapitalAnalyses(c, text);
    NamePhrase(c, t, word);
    return kCodeAccepted;
  }
  if (NamePhrase(c, t, word)) return kCodeAccepted;
  // Numbers.
  if (t.digits > 0) {
    const int8_t k = Cls(t.start);
    // A decade or a year with its century left out ('60s, '74) is a number, not a quotation.
    if (k == kClassApostrophe && ((c.options & kOptNumbers) || c.grammar) &&
        (CHK_IsEnglishDecade(t.start, t.end) || CHK_IsShortYear(t.start, t.end))) {
      if (c.grammar) {
        const char* end = t.end;
        CHK_AnalyseNumber(t.start + 1, &end, t.end, c.block);
      }
      return kCodeAccepted;
    }
    if (((c.options & kOptNumbers) || c.grammar) &&
        (k == kClassDigit || k == kClassHyphen || k == kClassHyphenPseudo)) {
      const char* end = t.end;
      const uint16_t answer =
          CHK_AnalyseNumber(t.start, &end, c.textEnd, c.grammar ? c.block : nullptr);
      if (answer != 0) {
        t.end = const_cast<char*>(end);
        if (static_cast<int16_t>(answer) < 0) t.pendingEnd = false;
        if (c.spelling && (c.options & kOptNumbers) &&
            (answer & (kNumberLookAlikes | kNumberListedEnding))) {
          if ((answer & kNumberFirstE) || !TypoAccepts(c, t.start, t.end)) {
            const int16_t numberCode =
                (answer & kNumberLookAlikes) ? kCodeLookAlikes : kCodeOrdinal;
            Report(c, numberCode, word, t.start, static_cast<int32_t>(length));
            return numberCode;
          }
        }
        return kCodeAccepted;
      }
    } else if (!(c.options & kOptNumbers) && !c.grammar) {
      return kCodeAccepted;
    }
  }
  // A compound of numbers, single letters and words (24-hour, 8-year-old, Catch-22, 3-D).
  if (t.hyphens > 0) {
    int32_t lastWord = -1;
    if (CHK_HyphenatedPartsKnown(text, AnalysisFlags(c) | (c.options & kOptAnalysisPass),
                                 &lastWord)) {
      // In grammar mode the last part's analyses, when it is a word, are the word's.
      if (c.grammar && lastWord >= 0) {
        char last[kCopySize];
        CopyText(last, text + lastWord, text + std::strlen(text));
        MORPH_AnalyseWord(last, nullptr, c.block, c.formBytes, nullptr,
                          AnalysisFlags(c) | (c.options & kOptAnalysisPass));
      }
      return kCodeAccepted;
    }
  }
  // Special full stops.
  if (t.initial || t.dotted) return kCodeAccepted;
  // A token followed by its own full stop is looked up with it even when the full stop ends no
  // sentence: e.g., i.e., p.m. before a small letter or a comma are written so.
  const bool ownStop = !t.address && !t.ellipsis && After(c, t.end) == '.';
  if ((t.pendingEnd || ownStop) && length < 10 && KnownWithStop(c, t)) {
    t.abbreviation = true;
    return kCodeAccepted;
  }
  // Accent-less capitals.
  if (((c.options & kOptUpperVowels) || (c.grammar && !c.spelling)) && deferred == 0 &&
      !(code >= 30 && code <= 39) && t.upperVowels > 0 && bound::NwBP != nullptr) {
    TextBuffer buffer{};
    bound::NwBP(&buffer);
    const int32_t fuzzyFlags = (t.elision != nullptr ? 12 : 4) + (c.grammar ? 1 : 0);
    const int16_t found = MORPH_FuzzyMatchAll(text, &buffer, fuzzyFlags);
    if (bound::FrBP != nullptr) bound::FrBP(&buffer);
    if (found != 0) return kCodeAccepted;
  }
  // Unknown word.
  if (length == 1 && Cls(t.start) > kClassApostrophe) return kCodeAccepted;
  char* tested = text;
  bool capWord = t.capWord;
  if (elided && t.elision != nullptr) {
    char* after = std::strchr(text, '\'');
    if (after == nullptr) after = std::strchr(text, '\x92');
    if (after != nullptr && after[1] != 0) {
      tested = after + 1;
      if (!c.grammar && Cls(tested) == kClassUpper) {
        bool hasLower = false;
        for (const char* p = tested; *p != 0; ++p) hasLower |= Cls(p) == kClassLower;
        if (hasLower && !(c.options & kOptCapitalsInside)) return kCodeAccepted;
        if (!hasLower && !(c.options & kOptAllCapitals)) return kCodeAccepted;
        capWord = true;
      }
    }
  }
  if (t.capFirst && CHK_IsRomanNumeral(word)) return kCodeAccepted;
  const int32_t wordFlags = (t.capFirst ? 0x1 : 0) | (allCaps ? 0x2 : 0) |
                            (t.digits > 0 ? 0x4 : 0) | (capWord ? 0x8 : 0) |
                            (t.upperVowels > 0 ? 0x10 : 0) | (t.elision != nullptr ? 0x20 : 0);
  if (t.hyphens > 0 && CHK_NameAfterHyphen(tested, AnalysisFlags(c))) return kCodeAccepted;
  const int16_t result =
      AnalyseUnknown(c, t, tested, static_cast<int16_t>(code), deferred, wordFlags);
  if (result == kCodeAccepted) return kCodeAccepted;
  ReportWord(c, t, tested, result, deferred != 0, orByte1);
  return result;
}

// ---- Between words ----

// Next non-space character from p (or the text end).
const char* SkipSpaces(const Call& c, const char* p) {
  while (p < c.textEnd && Cls(p) == kClassSpace) ++p;
  return p;
}

void EndSentence(Call& c, int16_t state, const char* at, bool lineBreak) {
  c.state = state;
  c.sentenceEnd = at;
  c.brackets = 0;
  c.lineBreakEnded = lineBreak;
  SentenceEnd(c, at, lineBreak);
}

// Reads the separators up to the next word character (or the text end); answers it.
char* BetweenWords(Call& c, char* p, const Token* last) {
  const int16_t before = c.state;
  while (p < c.textEnd && !c.stop) {
    // The anchor: the sentence's start (in grammar mode), else here.
    if (c.typoSpans && p >= c.typoPosition &&
        !TypoTurn(c, p, c.grammar && c.sentenceStart != nullptr ? c.sentenceStart : p))
      break;
    if (p >= c.textEnd) break;
    const int8_t k = Cls(p);
    if (k == kClassHyphen || k == kClassHyphenPseudo) {
      const char* after = nullptr;
      if (HyphenOpensWord(p, c.textEnd, &after)) break;
      for (const char* h = p; h < after; ++h) CopySeparator(c, h);
      if (c.state == kStateInside) c.state = kStateClause;
      p = const_cast<char*>(after);
      continue;
    }
    if (k > 0) break;
    CopySeparator(c, p);
    if (k == kClassLineEnd) {
      EndSentence(c, kStateParagraph, p, true);
    } else if (k == kClassSentenceEnd) {
      const char* next = p + 1;
      while (next < c.textEnd && !IsWordChar(next)) ++next;
      if (next >= c.textEnd) {
        EndSentence(c, kStateParagraph, c.textEnd, false);
      } else if (SkipSpaces(c, p + 1) == next && c.state < kStateMark) {
        c.state = kStateMark;
        if (c.grammar && IsUpper(next)) EndSentence(c, kStateFullStop, p, false);
      }
    } else if (k == kClassFullStop) {
      if (c.state != kStateSemicolon) {
        if (c.state == kStateInside) c.state = kStateClause;
        const char* n = p + 1;
        const bool atEnd = n >= c.textEnd;
        if (atEnd || IsUpper(n) || Cls(n) == kClassLineEnd) {
          if (before <= kStateMark && c.state <= kStateMark)
            EndSentence(c, kStateFullStop, p, false);
        } else if (Cls(n) == kClassSpace && c.brackets == 0) {
          const char* next = SkipSpaces(c, n);
          const bool capitalNext = next < c.textEnd && IsUpper(next);
          if (last != nullptr && last->abbreviation && last->end == p && !capitalNext) {
            // The abbreviation's full stop: the sentence goes on.
          } else if (last != nullptr && last->ellipsis) {
            const char* b = p - 1;
            while (b >= c.text && Cls(b) == kClassSpace) --b;
            const bool stopBefore = b >= c.text && *b == '.';
            const bool stopAfter = next < c.textEnd && *next == '.';
            if ((!stopBefore && !stopAfter) || (c.grammar && capitalNext))
              EndSentence(c, kStateFullStop, p, false);
          } else if (c.state <= kStateMark) {
            EndSentence(c, kStateFullStop, p, false);
          }
        }
      }
    } else if (*p == ';' && c.state == kStateInside) {
      if (c.brackets != 0) {
        c.state = kStateClause;
      } else {
        EndSentence(c, kStateSemicolon, p, false);
      }
    } else if (k == kClassOther) {
      if (*p == '(' || *p == '[') c.brackets = *p;
      if (*p == ')' || *p == ']') c.brackets = 0;
      const bool dashBetweenDigits = c.grammar && (*p == '\x96' || *p == '\x97') && p > c.text &&
                                     Cls(p - 1) == kClassDigit && p + 1 < c.textEnd &&
                                     Cls(p + 1) == kClassDigit;
      if (c.state == kStateInside && !dashBetweenDigits) c.state = kStateClause;
    }
    ++p;
  }
  if (c.state == kStateParagraph && (c.options & kOptTypoSpans) && p < c.textEnd)
    c.state = kStateSemicolon;
  return p;
}

// The first word character from p: leading separators, in grammar mode copied to the buffer.
char* LeadingSeparators(Call& c, char* p) {
  // Outside grammar mode the stretch the typography module's first call took is not checked:
  // a letter or digit in it sets state 2, and each space that ends a run of them counts a word.
  if (c.typoSpans && !c.grammar && c.typoPosition != nullptr) {
    bool run = false;
    for (; p < c.typoPosition && p < c.textEnd; ++p) {
      const int8_t k = Cls(p);
      if (k == kClassLower || k == kClassUpper || k == kClassDigit) {
        c.state = kStateSemicolon;
        run = true;
      } else if (k == kClassSpace && run) {
        ++c.words;
        run = false;
      }
    }
  }
  while (p < c.textEnd && !c.stop) {
    const int8_t k = Cls(p);
    if (k == kClassHyphen || k == kClassHyphenPseudo) {
      const char* after = nullptr;
      if (HyphenOpensWord(p, c.textEnd, &after)) break;
      // Punctuation: at the typography position the module has it first (and may change it).
      if (c.typoSpans && p >= c.typoPosition) {
        if (!TypoTurn(c, p, p)) break;
        if (p >= c.textEnd || !IsHyphen(p) || HyphenOpensWord(p, c.textEnd, &after)) continue;
      }
      p = const_cast<char*>(after);
      continue;
    }
    if (k > 0) break;
    if (k == kClassLineEnd) {
      c.state = kStateParagraph;
      c.sentenceEnd = p;
      RewindTable(c, true);
    } else {
      CopySeparator(c, p);
    }
    ++p;
  }
  return p;
}

void StartTypography(Call& c, char*& position) {
  TypoBinding& ty = ENG_State().typo;
  if (ty.TyIn == nullptr) {
    c.options &= ~(kOptTypoSpans | kOptTypoPlain);
    return;
  }
  if (!(c.options & (kOptTypoSpans | kOptTypoPlain))) return;
  const int16_t slot = c.record->sessionSlot;
  const auto type = static_cast<int16_t>(MOD_GetSessionField(slot, kFieldType));
  auto flags = static_cast<int16_t>(MOD_GetSessionField(slot, kFieldFlags));
  if (c.record->version >= kCheckVersionTypo && (c.record->typoFlags & 1)) flags |= 1;
  int32_t opened = 0;
  if (auto open = reinterpret_cast<TypoOpenFunction>(ty.oDLL)) opened = open(type, flags);
  int32_t out = 0;
  const char* origin = c.origin;
  const int32_t started = reinterpret_cast<TypoStartFunction>(ty.TyIn)(
      c.record, c.checkFrom, &origin, c.textEnd, &out, opened);
  if (started == 0) {
    c.options &= ~(kOptTypoSpans | kOptTypoPlain);
    return;
  }
  c.typoSpans = (c.options & kOptTypoSpans) != 0;
  c.typoPlain = (c.options & kOptTypoPlain) != 0;
  if (c.typoSpans) {
    c.anchor = c.text;
    c.typoPosition = position;
    if (!RunTypo(c, position)) c.stop = true;
  }
}

void EndCall(Call& c, uint32_t* optionCell, bool update, bool savedGrammar, uint8_t saved1,
             uint8_t saved2) {
  CheckRecord* r = c.record;
  if (update) {
    r->state = kCheckStateUpdated;
    r->wordCount = c.words;
    r->errorCount += c.errors - c.withdrawn;
    r->secondCount += c.second;
    if (optionCell != nullptr) *optionCell = 0;
  }
  TypoBinding& ty = ENG_State().typo;
  auto tyEn = reinterpret_cast<TypoEndFunction>(ty.TyEn);
  if (c.typoSpans && tyEn != nullptr) {
    int16_t a = 0, b = 0, cc = 0;
    tyEn(&a, &b, &cc);
    if (c.result == kCheckNothing && a != 0) c.result = kCheckReported;
    if (update) {
      r->errorCount += a + b;
      r->secondCount += b;
      if (optionCell != nullptr) *optionCell = static_cast<uint16_t>(cc);
    }
  } else if (c.typoPlain && tyEn != nullptr) {
    tyEn(nullptr, nullptr, nullptr);
  }
  if (savedGrammar && !(r->flags & kCheckOneSentence)) {
    if (c.grammar) {
      if (auto grES = reinterpret_cast<GrammarEndFunction>(ENG_State().grammar.GrES)) grES();
    }
    CHK_FreeSentenceTable();
    ENG_State().errorTags[1] = saved1;
    ENG_State().errorTags[2] = saved2;
  }
  if (c.tableFailed && c.result > 0) c.result = kCheckFailed;
}

}  // namespace

int CHK_SpanLengths(const char* start, const char* end, const uint8_t* plainLengths, int count,
                    uint8_t* out) {
  if (count <= 0 || !std::any_of(start, end, [](char ch) {
        return ENG_Class(static_cast<uint8_t>(ch)) >= kClassPseudoFirst;
      }))
    return 0;
  int n = 0;
  while (n < count && plainLengths[n] != 0) {
    out[n] = plainLengths[n];
    ++n;
  }
  out[n] = 0;
  char span[kCopySize];
  char plain[kPCOutputSize];
  CopyText(span, start, end);
  return PCcvt(span, plain, kPCFillMap, out);
}

bool CHK_AppendLine(TextBuffer* output, const char* format, const char* text) {
  return bound::A2BP != nullptr &&
         bound::A2BP(output, format, reinterpret_cast<intptr_t>(text)) == kA2BPAppended;
}

int16_t TeVe(const char* checkFrom, char* text, int32_t length, CheckRecord* record,
             uint32_t* optionCell, int32_t flags) {
  if (g_reentrance != 0) return kCheckNothing;
  ++g_reentrance;
  struct Leave {
    ~Leave() { --g_reentrance; }
  } leave;
  EnglishModuleState& s = ENG_State();
  if ((flags & kCheckFlagStart) && record != nullptr) {
    if (ErrorLine() != nullptr)
      ErrorLine()(nullptr, nullptr, nullptr,
                  reinterpret_cast<const char*>(intptr_t{record->startValue}), 0, kMELStart);
    if (flags & kCheckFlagRefresh) UD_RefreshUserLists(1);
    if ((flags & kCheckFlagSessionOptions) && optionCell != nullptr)
      *optionCell = static_cast<uint32_t>(MOD_GetSessionField(record->sessionSlot, kFieldOptions));
  }
  if (record == nullptr || record->version < kCheckVersionOutput || text == nullptr || length < 0)
    return kCheckNothing;
  if (record->version >= kCheckVersionSession) MOD_MarkSessionChecked(record->sessionSlot);
  Call c;
  c.record = record;
  c.text = text;
  c.textEnd = text + length;
  c.origin = (record->flags & kCheckFromEnclosing) && record->enclosingText != nullptr
                 ? record->enclosingText
                 : text;
  c.checkFrom = checkFrom != nullptr ? checkFrom : text;
  c.options = optionCell != nullptr ? *optionCell : 0;
  const bool update = !((c.options & kOptRecordByFlags) && (flags & kCheckFlagKeepRecord));
  c.words = update ? record->wordCount : 0;
  c.spelling = !(c.options & kOptNoSpelling);
  if (bound::ifXR != nullptr) bound::ifXR(kEngineQueryCheck, s.languageIndex, 0);
  // Modules.
  c.grammar = (c.options & kOptGrammar) != 0 && s.grammar.GrVe != nullptr;
  const bool savedGrammar = c.grammar;
  const uint8_t saved1 = s.errorTags[1], saved2 = s.errorTags[2];
  if (c.grammar) {
    s.errorTags[1] |= 0x8;
    s.errorTags[2] |= 0x4;
    if (c.spelling && s.typo.anyDialect) c.options |= kOptTypoPlain;
  }
  if (bound::InTm != nullptr) bound::InTm(0, 0);
  if (c.grammar && !(record->flags & kCheckOneSentence)) {
    CHK_ReleaseSentenceSeries();
    if (CHK_PrepareSentenceTable(record->sessionSlot, c.options, 0, kTableOpen) == 0) {
      if (bound::alXR != nullptr)
        bound::alXR(s.resourceReference, 1, kAlertList, kAlertGrammarRefused, nullptr);
      c.grammar = false;
    }
  }
  if (c.grammar && CHK_SentenceTable().analyses == nullptr) {
    // A one-sentence call finding no table prepares it and keeps it for the series.
    if (CHK_PrepareSentenceTable(record->sessionSlot, c.options, 1, kTableOpen) == 0)
      c.grammar = false;
  }
  if (c.grammar) CHK_PrepareSentenceTable(record->sessionSlot, c.options, 0, kTableRewind);
  if ((record->flags & kCheckFromEnclosing) && s.typo.TyCh == nullptr)
    c.options &= ~(kOptTypoSpans | kOptTypoPlain);
  if (!(c.options & kOptNoBrackets)) Bracket(kMELSentence, 0);
  char* p = text;
  StartTypography(c, p);
  // Start state.
  if ((c.options & kOptInsideSentence) && !(record->flags & kCheckAnchorFixed)) {
    c.state = kStateClause;
  } else {
    c.state = kStateParagraph;
    if (c.grammar && !(c.options & kOptNoLeadingMark)) ParagraphMark(c);
  }
  p = LeadingSeparators(c, p);
  c.sentenceStart = p;
  if (c.grammar) {
    record->sentenceWord = 0;
    record->sentenceErrors = 0;
  }
  int32_t sinceStart = 0;
  while (p < c.textEnd && !c.stop) {
    // A backquote opens a quotation in plain-text prose (`like this'): a quotation mark, never
    // part of the word it opens; the apostrophe that closes it ends the quotation's last word.
    if (*p == '`') {
      char* q = p;
      while (q < c.textEnd && *q == '`') ++q;
      if (const char* closing = ClosingQuote(c, SkipEmphasis(q, c.textEnd), true))
        c.quoteClosing = closing;
      c.afterJoin = false;
      p = BetweenWords(c, q, nullptr);
      if (c.state >= kStateSemicolon && c.state != kStateMark) c.sentenceStart = p;
      continue;
    }
    // An apostrophe run followed by another apostrophe or by a separator.
    if (Cls(p) == kClassApostrophe) {
      char* q = p;
      while (q < c.textEnd && Cls(q) == kClassApostrophe) ++q;
      if (q - p > 1 || q >= c.textEnd || !IsWordChar(q) || IsDash(q, c.textEnd)) {
        // A quote that opens before emphasis marks ('_She_ a beauty ... a wit.'): its closing
        // quote ends the last word of the quotation.
        if (q - p == 1 && q < c.textEnd && Cls(q) != kClassSpace) {
          if (const char* closing = ClosingQuote(c, SkipEmphasis(q, c.textEnd), true))
            c.quoteClosing = closing;
        }
        p = BetweenWords(c, q, nullptr);
        if (c.state >= kStateSemicolon && c.state != kStateMark) c.sentenceStart = p;
        continue;
      }
    }
    if (c.grammar) {
      if (record->sentenceWord == 0 && !(c.options & kOptNoBrackets) && !c.firstWord)
        Bracket(kMELSentence, 0);
      ++record->sentenceWord;
    }
    c.firstWord = false;
    Token t = Delimit(c, p);
    if (t.end <= t.start) {
      // Nothing a word can be made of (a lone quote): read it as a separator.
      p = BetweenWords(c, p + 1, nullptr);
      continue;
    }
    ++c.words;
    ++sinceStart;
    c.outputBefore = record->output.used > 0 ? record->output.used - 1 : 0;
    c.phraseBits = 0;
    int16_t code = kCodeAccepted;
    char recordWord[kCopySize] = {};
    c.block[0] = 0;
    const ptrdiff_t n = t.end - t.start;
    if (!t.address && n < kLongestTestedToken) {
      // The word under test is zero-terminated in place, or copied when it reaches the end.
      char copy[kLongestTestedToken + 1];
      char* word;
      char savedChar = 0;
      const bool inPlace = t.end < c.textEnd;
      c.afterChar = 0;
      c.cut = nullptr;
      if (inPlace) {
        savedChar = *t.end;
        c.afterChar = savedChar;
        c.cut = t.end;
        *t.end = 0;
        word = t.start;
      } else {
        std::memcpy(copy, t.start, static_cast<size_t>(n));
        copy[n] = 0;
        word = copy;
      }
      char* const cut = t.end;
      c.validated = false;
      code = TestWord(c, t, word);
      CopyText(recordWord, word, word + std::strlen(word));
      if (inPlace) *cut = savedChar;
      c.cut = nullptr;
      if (t.end > c.textEnd) t.end = c.textEnd;
    }
    if (code != kCodeRepeated && c.grammar) {
      const int16_t before = CHK_SentenceTable().count;
      AddWordRecords(c, t, recordWord, code, c.validated);
      if (c.grammar) c.pendingRecords = CHK_SentenceTable().count - before;
    }
    c.prevStart = t.start;
    c.prevLength = static_cast<int32_t>(t.end - t.start);
    c.prevCode = code;
    c.state = kStateInside;
    p = t.end;
    while (p < c.textEnd && *p == 1) ++p;
    if (t.joined && p == t.end && p < c.textEnd && (*p == '/' || IsHyphen(p))) {
      // The slash or hyphen between two words: a separator, the sentence goes on.
      AppendSeparator(c, *p);
      ++p;
      c.afterJoin = true;
    }
    p = BetweenWords(c, p, &t);
    GroupPending(c);
    if (c.state == kStateSemicolon || c.state == kStateFullStop || c.state == kStateParagraph)
      c.sentenceStart = p;
    if (c.grammar && !CHK_GrowAfterWord()) TableFailure(c);
    if (c.result < 1) break;
    if (sinceStart % 10 == 0 && !(c.options & kOptNoPolling)) {
      if (c.stopAtPoll || (bound::IdTm != nullptr && bound::IdTm() != 0)) {
        c.result = kCheckInterrupted;
        break;
      }
    }
  }
  // A sentence that reaches the text end is handed over too.
  if (c.grammar && !c.stop && c.result >= 1 && CHK_SentenceTable().count > 0)
    SentenceEnd(c, c.textEnd, false);
  EndCall(c, optionCell, update, savedGrammar, saved1, saved2);
  return c.result;
}
