/*
 * Builds and searches the form lists of the proper-name check. PN_LookupProperName asks the press
 * word list about a surname through the spelling entry points, and retries with the next word
 * appended. PN_CollectNameForms reads each value that follows a "_" in the result text: one-word
 * forms go into list A and forms of several words into list B, and initials forms made by
 * PN_FormatNameCorrection and PN_MakeInitials are added as the flags ask. PN_AppendNameForm keeps
 * each list as "/"-framed entries without duplicates. PN_FindNameForm relies on that framing to
 * match a whole folded form and read the kind character after it. PN_FindNameInList finds the
 * surname's line among a first name's associations and searches its value in those lists.
 */
#include "modules/propernames/name_forms.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modules/propernames/typopress_state.h"

namespace {

// A query is "-B", the word, "_@" and, with the suffix flag, "-GE-X0", giving for example
// "-Bdurand_@-GE-X0".
constexpr char kQueryFormat[] = "-B";
constexpr char kQueryEnd[] = "_@";
constexpr char kQuerySuffix[] = "-GE-X0";
constexpr size_t kKindOffset = 6;  // the kind character after a value's tab: "\t/" + 4 + kind

// Appends `text` at `at` of a buffer ending before `end`; false when it does not fit.
bool Put(char*& at, const char* end, const char* text, size_t n) {
  // The copy needs room for the text plus its 0, so `n` must be smaller than the space left; on
  // refusal `at` and the buffer are left as they were.
  if (n >= size_t(end - at)) return false;
  std::memcpy(at, text, n);
  at += n;
  *at = 0;
  return true;
}

// Runs one query of the word list; true when the key had a hit.
bool RunQuery(const char* word, size_t n, bool suffix, TextBuffer* buffer) {
  // If any spelling entry point or the name list is missing, the answer is "no hit" and no query
  // is built.
  const PnSpelling& s = PN_State().spelling;
  const WordList* list = PN_NameList();
  if (s.InWLS == nullptr || s.RdLi == nullptr || s.EnWLS == nullptr || list == nullptr)
    return false;
  char query[kPnQuerySize];
  char* q = query;
  const char* qEnd = query + sizeof query;
  if (!Put(q, qEnd, kQueryFormat, sizeof kQueryFormat - 1) || !Put(q, qEnd, word, n) ||
      !Put(q, qEnd, kQueryEnd, sizeof kQueryEnd - 1) ||
      (suffix && !Put(q, qEnd, kQuerySuffix, sizeof kQuerySuffix - 1)))
    return false;
  // The key passed to RdLi is the word followed by "_", such as "durand_", which is the start of
  // the list lines it should match.
  char key[kWQWordBufferSize] = {};
  char* k = key;
  if (!Put(k, key + sizeof key, word, n) || !Put(k, key + sizeof key, "_", 1)) return false;
  WordQuery* wq = s.InWLS(query, nullptr, nullptr, nullptr, buffer);
  if (wq == nullptr) return false;
  int32_t found = 0;
  s.RdLi(wq, list, nullptr, key, &found, nullptr, 0);
  // The query is ended whether or not RdLi found the key.
  s.EnWLS(wq);
  return found != 0;
}

// One part of a value: its text without parentheses and whether it had them.
struct Part {
  std::string text;
  bool enclosed;
};

// `ok` is sticky: once it is false, later parts no longer call PN_MakeInitials, and the caller
// drops the whole form.
std::string Initials(const std::string& part, bool* ok) {
  char buffer[kPnInitialsSize];
  *ok = *ok && PN_MakeInitials(part.c_str(), part.size(), buffer);
  return buffer;
}

bool CopyOut(const std::string& text, char* out) {
  // A text of kPnFormSize characters or more is refused, because it and its 0 would not fit the
  // output.
  if (text.size() >= kPnFormSize) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// Appends a form made by PN_FormatNameCorrection to a list.
char* AppendFormatted(char* list, char* end, size_t size, const std::string& value, size_t split,
                      int32_t mode, char kind, int32_t appendFlags) {
  char form[kPnFormSize];
  // The parentheses are located in the value itself; if the value cannot be formatted, the list
  // end comes back unchanged.
  const size_t open = value.find('('), close = value.find(')');
  const char* v = value.c_str();
  if (PN_FormatNameCorrection(v, v + split, open == std::string::npos ? nullptr : v + open,
                              close == std::string::npos ? nullptr : v + close, nullptr, form,
                              mode) == 0)
    return end;
  return PN_AppendNameForm(list, end, size, form, kind, appendFlags);
}

}  // namespace

PnLookupResult PN_LookupProperName(const char* surname, const GrammarWordRecord* next,
                                   TextBuffer* buffer, int32_t flags) {
  // A surname longer than kPnMaxSurname (49) characters is never queried, so a 50-character
  // surname yields kPnNotFound.
  if (surname == nullptr || std::strlen(surname) > kPnMaxSurname) return kPnNotFound;
  const std::string word = surname;
  if (RunQuery(word.data(), word.size(), (flags & kPnLookupSuffix) != 0, buffer)) return kPnFound;
  if (next == nullptr || next->word.start == nullptr || next->word.end == nullptr ||
      next->word.end < next->word.start)
    return kPnNotFound;
  // The next word is taken as written; a longer surname that would not fit is not tried.
  const std::string longer = word + " " + std::string(next->word.start, next->word.end);
  return RunQuery(longer.data(), longer.size(), false, buffer) ? kPnFoundWithNext : kPnNotFound;
}

// Keeps one leading "(", then the first character plus "." and, after each "-", that hyphen and
// the following character plus ".": "Jean-Luc" gives "J.-L." and "(anne" gives "a.". An empty part
// gives an empty buffer and true.
bool PN_MakeInitials(const char* part, size_t length, char* buffer) {
  buffer[0] = 0;
  size_t i = 0;
  if (i < length && part[i] == '(') ++i;
  if (i >= length || part[i] == 0) return true;
  std::string out = {part[i], '.'};
  for (++i; i < length && part[i] != 0; ++i) {
    if (part[i] != '-') continue;
    out += '-';
    if (i + 1 < length && part[i + 1] != 0) {
      out += part[i + 1];
      out += '.';
    }
  }
  // Initials of 40 characters or more do not fit, so the buffer keeps the empty text written at
  // the start.
  if (out.size() >= kPnInitialsSize) return false;
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return true;
}

// Accepts two or three space-separated parts, at most one of them in parentheses. Tracing "marie
// (anne)" with split 5: the parts are "marie" and the enclosed "anne", so the short form is
// "marie" and the full form is "marie anne".
int32_t PN_FormatNameCorrection(const char* value, const char* firstSpace, const char* open,
                                const char* close, char* shortForm, char* form, int32_t mode) {
  if (value == nullptr || firstSpace == nullptr || form == nullptr) return 0;
  if (mode < kPnFormFull || mode > kPnFormSpacedInitials) return 0;
  const std::string v = value;
  // `firstSpace` must point at a space inside the value; it ends the first part.
  if (firstSpace < value || size_t(firstSpace - value) >= v.size() || *firstSpace != ' ') return 0;
  if ((open == nullptr) != (close == nullptr)) return 0;
  const size_t parens =
      size_t(std::count(v.begin(), v.end(), '(')) + size_t(std::count(v.begin(), v.end(), ')'));
  // A value with open/close given holds exactly one "(" and one ")"; one without them holds none.
  if (parens != (open != nullptr ? 2u : 0u)) return 0;
  const size_t op = open != nullptr ? size_t(open - value) : std::string::npos;
  const size_t cp = close != nullptr ? size_t(close - value) : std::string::npos;
  if (open != nullptr && (open < value || close < open || cp >= v.size())) return 0;

  // P1 ends at the given space; the rest holds P2 and possibly P3.
  const size_t split = size_t(firstSpace - value);
  std::vector<std::pair<size_t, size_t>> spans = {{0, split}};
  const size_t second = v.find(' ', split + 1);
  if (second == std::string::npos) {
    spans.push_back({split + 1, v.size()});
  } else {
    // A third space would make four parts, which no layout allows.
    if (v.find(' ', second + 1) != std::string::npos) return 0;
    spans.push_back({split + 1, second});
    spans.push_back({second + 1, v.size()});
  }
  std::vector<Part> parts;
  int enclosed = -1;
  for (size_t i = 0; i < spans.size(); ++i) {
    const auto [b, e] = spans[i];
    if (e <= b) return 0;
    // An enclosed part must run exactly from "(" to ")"; a "(" that falls inside any other part
    // rejects the value.
    const bool inParens = b == op && e == cp + 1;
    if (op != std::string::npos && !inParens && op >= b && op < e) return 0;
    if (inParens) {
      // The parentheses must hold at least one character.
      if (e - b < 3) return 0;
      enclosed = int(i);
      parts.push_back({v.substr(b + 1, e - b - 2), true});
    } else {
      parts.push_back({v.substr(b, e - b), false});
    }
  }
  if (open != nullptr && enclosed < 0) return 0;
  // The layouts of the table: (P1) P2 is the only one with the first part enclosed; three
  // parts never have it.
  if (parts.size() == 3 && enclosed == 0) return 0;

  bool ok = true;
  std::string shortText, made;
  const std::string& p1 = parts[0].text;
  const std::string& p2 = parts[1].text;
  if (parts.size() == 2) {
    // With two parts, the short form is the part outside the parentheses, or empty when nothing is
    // enclosed.
    shortText = enclosed == 1 ? p1 : enclosed == 0 ? p2 : "";
    switch (mode) {
      case kPnFormFull: made = p1 + " " + p2; break;
      case kPnFormInitials: made = p1 + " " + Initials(p2, &ok); break;
      case kPnFormJoined: made = Initials(p1, &ok) + Initials(p2, &ok); break;
      default: made = Initials(p1, &ok) + " " + Initials(p2, &ok); break;
    }
  } else {
    const std::string& p3 = parts[2].text;
    // With three parts, an enclosed third part leaves "P1 P2" as the short form; otherwise the
    // short form is P1 alone.
    shortText = enclosed == 2 ? p1 + " " + p2 : p1;
    switch (mode) {
      case kPnFormFull: made = p1 + " " + p2 + " " + p3; break;
      case kPnFormInitials:
        // When the third part is enclosed, mode 1 writes P2 out and abbreviates only P3.
        made = enclosed == 2 ? p1 + " " + p2 + " " + Initials(p3, &ok)
                             : p1 + " " + Initials(p2, &ok) + " " + Initials(p3, &ok);
        break;
      case kPnFormJoined: made = Initials(p1, &ok) + Initials(p2, &ok) + Initials(p3, &ok); break;
      default: made = Initials(p1, &ok) + " " + Initials(p2, &ok) + " " + Initials(p3, &ok); break;
    }
  }
  // If anything fails, neither output is written, and the short form is checked before the form is
  // copied.
  if (!ok || made.size() >= kPnFormSize) return 0;
  if (shortForm != nullptr && !CopyOut(shortText, shortForm)) return 0;
  return CopyOut(made, form) ? 1 : 0;
}

// Each entry is the form and a "/", optionally followed by the kind and another "/". Starting from
// "/", appending "jean" with kind '2' needs 4+1+2+1 = 8 bytes and leaves "/jean/2/".
char* PN_AppendNameForm(char* start, char* end, size_t size, const char* form, char kind,
                        int32_t flags) {
  if (start == nullptr || end == nullptr || form == nullptr || end < start) return end;
  char copy[kPnFormSize];
  if ((flags & kPnAppendInitials) != 0) {
    if (!PN_MakeInitials(form, std::strlen(form), copy)) return end;
  } else if (!CopyOut(form, copy)) {
    return end;
  }
  const size_t n = std::strlen(copy);
  // Empty forms are not added, and neither are forms already present. The search folds the new
  // form but not the list.
  if (n == 0 || PN_FindNameForm(start, copy, nullptr) != nullptr) return end;
  const bool withKind = (flags & kPnAppendKind) != 0 && kind != 0;
  const size_t needed = n + 1 + (withKind ? 2 : 0) + 1;
  if (size_t(end - start) + needed > size) return end;
  std::memcpy(end, copy, n);
  end += n;
  *end++ = '/';
  if (withKind) {
    *end++ = kind;
    *end++ = '/';
  }
  *end = 0;
  return end;
}

// The name is folded and its separators become spaces. A hit counts only when it is framed by "/"
// on both sides, so "jean" skips "/jeanne/". With `kind`, "/jean/2/" gives 1 and "/jean/3/" gives
// 2.
const char* PN_FindNameForm(const char* list, const char* name, uint8_t* kind) {
  if (list == nullptr || name == nullptr) return nullptr;
  const size_t n = strnlen(name, kPnFormSize);
  if (n == 0 || n >= kPnFormSize) return nullptr;
  char copy[kPnFormSize];
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = PN_Fold(static_cast<uint8_t>(name[i]));
    copy[i] = PN_Class(c) == kPnClassSeparator ? ' ' : static_cast<char>(c);
  }
  copy[n] = 0;
  for (const char* hit = std::strstr(list, copy); hit != nullptr;
       hit = std::strstr(hit + 1, copy)) {
    if (hit == list || hit[-1] != '/' || hit[n] != '/') continue;
    if (kind == nullptr) return hit;
    if (hit[n + 1] == '2' || hit[n + 1] == '3') {
      *kind = hit[n + 1] == '2' ? 1 : 2;
      return hit;
    }
  }
  return nullptr;
}

// Looks for "|surname_" and skips each line whose prefix (at most 105 characters) is a listed
// particle. With "von|martin_jean\nle|martin_Jean (Luc)", the second line is the match, and its
// value "Jean Luc" (parentheses dropped) is searched in list B because it has a separator.
const char* PN_FindNameInList(const char* surname, const char* associations, const char* listA,
                              const char* listB, uint8_t* kind) {
  if (surname == nullptr || associations == nullptr || listA == nullptr || listB == nullptr)
    return nullptr;
  if (std::strlen(surname) > kPnMaxSurname) return nullptr;
  const std::string pattern = "|" + std::string(surname) + "_";
  const char* hit = std::strstr(associations, pattern.c_str());
  for (; hit != nullptr; hit = std::strstr(hit + 1, pattern.c_str())) {
    const char* line = hit;
    while (line > associations && line[-1] != '\n') --line;
    const size_t prefix = size_t(hit - line);
    if (prefix <= kPnMaxParticlePrefix && PN_IsListedParticle(line, prefix)) continue;
    break;
  }
  if (hit == nullptr) return nullptr;
  // Once a line is found, the kind is 0 unless the search sets it; it stays 0 for a value absent
  // from the lists or longer than 259 characters.
  if (kind != nullptr) *kind = 0;
  std::string value;
  for (const char* p = hit + pattern.size(); *p != 0 && *p != '\n'; ++p)
    if (*p != '(' && *p != ')') value += *p;
  if (value.size() <= kPnMaxSearchedValue)
    PN_FindNameForm(PN_HasSeparator(value.c_str()) ? listB : listA, value.c_str(), kind);
  // The line is returned even when its value was not found in either list.
  return hit;
}

int32_t PN_HasSeparator(const char* text) {
  for (const char* p = text; p != nullptr && *p != 0; ++p)
    if (PN_Class(static_cast<uint8_t>(*p)) == kPnClassSeparator) return 1;
  return 0;
}

// Both lists are reset to "/". List B always uses kPnFormListSize, whatever aSize is. A value runs
// from after a "_" to the next tab, newline or end of text.
void PN_CollectNameForms(char* listA, size_t aSize, char* listB, const char* text, int32_t flags) {
  if (listA == nullptr || listB == nullptr || aSize < 2) return;
  std::memcpy(listA, "/", 2);
  std::memcpy(listB, "/", 2);
  char* aEnd = listA + 1;
  char* bEnd = listB + 1;
  const size_t bSize = kPnFormListSize;
  const int32_t keep = (flags & kPnCollectKinds) != 0 ? kPnAppendKind : 0;
  const int32_t abbreviated =
      (flags & kPnCollectSpaced) != 0 ? kPnFormSpacedInitials : kPnFormJoined;
  const char* p = text != nullptr ? std::strchr(text, '_') : nullptr;
  while (p != nullptr) {
    const char* start = p + 1;
    const char* end = start + std::strcspn(start, "\t\n");
    std::string value(start, end);
    char kind = 0;
    // The kind character is read only when the value's own line holds it.
    if (keep != 0 && *end == '\t' && end[1] == '/') {
      size_t i = 2;
      while (i <= kKindOffset && end[i] != 0 && end[i] != '\n') ++i;
      if (i > kKindOffset) kind = end[kKindOffset];
    }
    // A value wholly in parentheses loses them, so "(anne)" is handled as the one-word form
    // "anne".
    if (value.size() >= 2 && value.front() == '(' && value.back() == ')')
      value = value.substr(1, value.size() - 2);
    const size_t space = value.find(' ');
    const size_t open = value.find('('), close = value.find(')');
    // A one-word value goes to list A, a spaced value without "(" goes to list B, and a value with
    // both parentheses puts its short form in A and its full form in B.
    if (space == std::string::npos) {
      aEnd = PN_AppendNameForm(listA, aEnd, aSize, value.c_str(), kind, keep);
      if ((flags & kPnCollectAbbreviated) != 0)
        aEnd = PN_AppendNameForm(listA, aEnd, aSize, value.c_str(), kind, keep | kPnAppendInitials);
    } else if (open == std::string::npos) {
      bEnd = PN_AppendNameForm(listB, bEnd, bSize, value.c_str(), kind, keep);
      if ((flags & kPnCollectInitials) != 0)
        bEnd = AppendFormatted(listB, bEnd, bSize, value, space, kPnFormInitials, kind, keep);
      if ((flags & kPnCollectAbbreviated) != 0)
        bEnd = AppendFormatted(listB, bEnd, bSize, value, space, abbreviated, kind, keep);
    } else if (close != std::string::npos) {
      size_t split = space;
      // When "(" comes after a later space, that space becomes the split. For "jean marie (luc)",
      // the split moves from 4 to 10, so the short form is "jean marie" and the full form is "jean
      // marie luc".
      if (open > 0 && value[open - 1] == ' ' && open - 1 > space) split = open - 1;
      char shortForm[kPnFormSize], form[kPnFormSize];
      const char* v = value.c_str();
      if (PN_FormatNameCorrection(v, v + split, v + open, v + close, shortForm, form,
                                  kPnFormFull) != 0) {
        aEnd = PN_AppendNameForm(listA, aEnd, aSize, shortForm, kind, keep);
        bEnd = PN_AppendNameForm(listB, bEnd, bSize, form, kind, keep);
        if ((flags & kPnCollectInitials) != 0)
          bEnd = AppendFormatted(listB, bEnd, bSize, value, split, kPnFormInitials, kind, keep);
        if ((flags & kPnCollectAbbreviated) != 0)
          bEnd = AppendFormatted(listB, bEnd, bSize, value, split, abbreviated, kind, keep);
      }
    }
    // The text ends on this value's line; otherwise the next value starts after the next "_".
    if (*end == 0) break;
    p = std::strchr(end, '_');
  }
}
