// The document's selection read for the dictionary window, the replacement of the selected
// word by a synonym (inflected and cased like the word), and the links of the window's page.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "modules/dictionary/dico_char_tables.h"
#include "modules/dictionary/dico_engine.h"
#include "modules/dictionary/dico_state.h"
#include "modules/dictionary/dico_window.h"
#include "modules/dictionary/dico_window_calls.h"

namespace dico {
namespace {

// The selection's length in bytes is capped at 15 before being multiplied by 16 into spanCode, so
// a 40-byte selection gives 240 and a 3-byte one gives 48.
constexpr int32_t kSpanCodeMost = 15;
// When no word is found, the raw selected text copied to the caller is cut to this many bytes, and
// also to the room in out.
constexpr int32_t kSelectedTextMost = 100;
constexpr int32_t kTextSize = 256;
constexpr int32_t kFormsSize = 1024;
// The reading reports code308 as the word's code only when it is at least this value; otherwise it
// reports code312.
constexpr int32_t kCodeThreshold = 0x1000000;
// Kind, list item and answer of the alert that must confirm a replacement; the failure message
// uses item 14, or item 15 on the special host.
constexpr int32_t kConfirmKind = 3;
constexpr int32_t kConfirmItem = 16;
constexpr int32_t kFailedItem = 14;
constexpr int32_t kFailedItemSpecial = 15;
// ifXR codes sent just before and just after the text change, with the text handle; kChangeMode is
// passed through to ChangeText.
constexpr int32_t kBeforeChange = 66;
constexpr int32_t kAfterChange = 67;
constexpr int32_t kChangeMode = 7;

// The inflection request handed to CoCa and gSfA (field order of the spelling module).
struct InflectionRequest {
  // Set to 1 before the call; gSfA is given this field's address for its result.
  int16_t one;
  int16_t form;
  // CoCa writes a pointer here; non-empty text behind it is appended, after a space, to the
  // inflected word.
  char* cocaOut;
  int16_t zero;
  int16_t form2;
  int32_t size;
  // Holds the replacement; strncpy copies at most 1023 bytes into a zeroed buffer, so the text
  // always ends in a zero.
  char text[kFormsSize];
};

// For kind 1, sub codes 5, 6, 9 and 10 become forms 1, 2, 4 and 8, and any other sub becomes 0;
// for every other kind the sub code passes through unchanged.
int32_t WantedForm(int32_t kind, int32_t sub) {
  if (kind != 1) return sub;
  switch (sub) {
    case 5: return 1;
    case 6: return 2;
    case 9: return 4;
    case 10: return 8;
    default: return 0;
  }
}

// The synonym in the form of the replaced word; the replacement itself when that fails.
std::string Inflected(const SelectionRecord* selection, const char* replacement) {
  // The fallback result is the replacement cut to at most 256 bytes.
  std::string plain(replacement, std::min(std::strlen(replacement), size_t(kTextSize)));
  if (selection == nullptr || selection->code312 == 0 || g_sibling.gSfA == nullptr ||
      g_sibling.CoCa == nullptr) {
    return plain;
  }
  // Kind is the low byte of code312 and sub the next byte: 0x0901 gives kind 1, sub 9, and so form
  // 4.
  const int32_t kind = selection->code312 & 0xFF, sub = (selection->code312 >> 8) & 0xFF;
  const int16_t form = int16_t(WantedForm(kind, sub));
  InflectionRequest request{};
  request.one = 1;
  request.form = form;
  request.form2 = form;
  request.size = kFormsSize;
  std::strncpy(request.text, replacement, kFormsSize - 1);
  char* text = request.text;
  // CoCa gets the address of a pointer to the text; if it moves that pointer off the buffer's
  // start, inflection is abandoned and the plain replacement is used.
  g_sibling.CoCa(0, &text, &request.cocaOut, request.zero);
  if (text != request.text) return plain;
  uint8_t out[kFormsSize] = {};
  // All dictionaries; the module's 16-bit result lands on the request's first field.
  const uint8_t* formed =
      g_sibling.gSfA({AnalysisRequestAllDicts(), request.text, int16_t(kind),
                      &request.one, out, kFormsSize});
  // A null or empty answer from gSfA also falls back to the plain replacement.
  if (formed == nullptr || *formed == 0) return plain;
  const char* formedText = reinterpret_cast<const char*>(formed);
  std::string result(formedText, strnlen(formedText, kFormsSize));
  // Only the text before the first '/' is kept; with no '/', find yields npos and the whole text
  // stays.
  result = result.substr(0, result.find('/'));
  if (request.cocaOut != nullptr && *request.cocaOut != 0)
    result += std::string(" ") + request.cocaOut;
  return result;
}

bool HasLower(const std::string& word) {
  for (unsigned char c : word) {
    if (verbomage::DICO_CharClass(c) == verbomage::kClassLower) return true;
  }
  return false;
}

// Uppercase A to F sit at positions 10 to 15 of digits and lowercase a to f at 16 to 21, so 6 is
// taken off the latter: 'c' at 18 gives 12. A zero byte is excluded because strchr would match the
// terminator.
int HexValue(char c) {
  const char* digits = "0123456789ABCDEFabcdef";
  const char* at = c != 0 ? std::strchr(digits, c) : nullptr;
  if (at == nullptr) return -1;
  const int v = int(at - digits);
  return v < 16 ? v : v - 6;
}

// Returns 1 and leaves out empty when the part plus its terminator does not fit, so a 256-byte
// part fails with size 256; otherwise it returns 0.
int32_t CopyPart(const char* from, size_t length, char* out, int32_t size) {
  if (out == nullptr || size <= 0) return 1;
  if (length >= size_t(size)) {
    out[0] = 0;
    return 1;
  }
  std::memcpy(out, from, length);
  out[length] = 0;
  return 0;
}

}  // namespace

// Returns 0 only when wTiP found a word lying within the paragraph copy and fitting in out.
// Otherwise it returns 1, with out either empty or holding the raw selected text.
int32_t DICO_ReadSelection(intptr_t window, char* out, int32_t size, int32_t* code) {
  if (out != nullptr && size > 0) out[0] = 0;
  auto info = wl::SelectionInfo();
  auto place = wl::SelectionPlace();
  auto paragraphText = wl::ParagraphText();
  auto freeText = wl::FreeText();
  if (info == nullptr || place == nullptr || paragraphText == nullptr || out == nullptr ||
      size <= 0) {
    return 1;
  }
  intptr_t document = 0, handle = 0;
  info(window, &document, &handle, 0);
  if (handle == 0) return 1;
  // The -1 starting values let the check below reject any place that SelectionPlace left unset.
  int32_t paragraph = -1, start = -1, end = -1;
  if (place(document, &handle, &paragraph, &start, &end) == 0 || handle == 0 || paragraph == -1 ||
      start == -1 || end == -1 || end < start) {
    return 1;
  }
  const char* text = nullptr;
  int32_t length = 0, base = -1;
  // base is the document offset of text's first byte; the selection start is made relative to it
  // further down.
  if (paragraphText(document, handle, paragraph, start, &text, &length, &base) == 0 ||
      text == nullptr || base == -1 || length < 0) {
    return 1;
  }
  DictionaryWindowRecord* record = DICO_GetWindowRecord(window);
  SelectionRecord* s = record != nullptr ? record->selection : nullptr;
  // The window keeps one selection record, allocated on its first reading and reused by every
  // later one.
  if (record != nullptr && s == nullptr) {
    s = static_cast<SelectionRecord*>(std::calloc(1, sizeof(SelectionRecord)));
    record->selection = s;
  }
  // From here the paragraph text handed out by the host is released on every path.
  if (s == nullptr) {
    if (freeText != nullptr) freeText(document, text);
    return 1;
  }
  // The old copy is freed before the record is wiped; the memset also clears the word pointers
  // left by the previous analysis.
  std::free(s->copy);
  std::memset(s, 0, sizeof *s);
  s->version = kSelectionRecordVersion;
  s->spanCode = int16_t(std::min(end - start, kSpanCodeMost) * 16);
  s->textHandle = handle;
  s->paragraph = paragraph;
  s->copy = static_cast<char*>(std::malloc(size_t(length) + 1));
  if (s->copy != nullptr) {
    std::memcpy(s->copy, text, size_t(length));
    s->copy[length] = 0;
    s->copyLength = length;
  }
  // This offset is relative to the copy: a start of 120 with a base of 100 gives 20.
  s->selectionStart = start - base;
  s->baseOffset = base;
  if (freeText != nullptr) freeText(document, text);
  // A failed allocation, or a start lying outside the copy, ends the reading with out still empty.
  if (s->copy == nullptr || s->selectionStart < 0 || s->selectionStart > s->copyLength) return 1;

  // wTiP analyses the record and sets the word bounds; they are used only if they lie inside the
  // copy and the word is shorter than size, leaving room for the terminator.
  if (g_sibling.wTiP != nullptr && g_sibling.wTiP(0, s) != 0 && s->wordStart != nullptr &&
      s->wordEnd != nullptr && s->wordStart >= s->copy && s->wordEnd >= s->wordStart &&
      s->wordEnd <= s->copy + s->copyLength && s->wordEnd - s->wordStart < size) {
    const size_t n = size_t(s->wordEnd - s->wordStart);
    std::memcpy(out, s->wordStart, n);
    out[n] = 0;
    if (code != nullptr) *code = s->code308 >= kCodeThreshold ? s->code308 : s->code312;
    return 0;
  }
  // A 300-byte selection with size 256 copies 100 bytes, and never more bytes than remain in the
  // copy after the start.
  size_t n = size_t(std::min({end - start, kSelectedTextMost, size - 1}));
  n = std::min(n, size_t(s->copyLength - s->selectionStart));
  std::memcpy(out, s->copy + s->selectionStart, n);
  out[n] = 0;
  return 1;
}

// Always returns 1. Every failure shows a message, except when the user declines the confirmation,
// which returns quietly.
int32_t DICO_ReplaceSelection(intptr_t window, const char* replacement) {
  if (replacement == nullptr) return 1;
  DictionaryWindowRecord* record = DICO_GetWindowRecord(window);
  SelectionRecord* s = record != nullptr ? record->selection : nullptr;
  std::string text = Inflected(s, replacement);
  bool failed = true;
  auto info = wl::SelectionInfo();
  intptr_t document = 0, handle = 0;
  if (info != nullptr) info(window, &document, &handle, 0);
  // The analysed word must lie inside the copy of the paragraph: a reading that found no
  // word leaves no span to replace.
  if (s != nullptr && s->copy != nullptr && s->wordStart != nullptr && s->wordEnd != nullptr &&
      s->wordStart >= s->copy && s->wordEnd >= s->wordStart &&
      s->wordEnd <= s->copy + s->copyLength) {
    const std::string word(s->wordStart, size_t(s->wordEnd - s->wordStart));
    // Offsets of the document, as ipGSP gave the selection.
    const int32_t start = s->baseOffset + int32_t(s->wordStart - s->copy);
    const int32_t end = start + int32_t(word.size());
    // The expected text is passed to SelectSpan only when the word is shorter than 256 bytes;
    // otherwise an empty string is passed.
    const std::string expected = word.size() < size_t(kTextSize) ? word : std::string();
    auto span = wl::SelectSpan();
    auto change = wl::ChangeText();
    if (span != nullptr && change != nullptr &&
        span(document, s->textHandle, s->paragraph, start, end, 0, expected.c_str()) != 0) {
      // The replacement follows the word's case: a word not starting in lowercase gets a capital
      // first letter, and a word with no lowercase byte at all, such as "MAISON", gets a fully
      // upper-cased synonym.
      if (!word.empty() && verbomage::DICO_CharClass(uint8_t(word[0])) != verbomage::kClassLower &&
          !text.empty()) {
        text[0] = char(verbomage::DICO_ToUpper(uint8_t(text[0])));
      }
      if (!HasLower(word)) {
        for (char& c : text) c = char(verbomage::DICO_ToUpper(uint8_t(c)));
      }
      const bool confirmed =
          bound::alXR != nullptr &&
          bound::alXR(g_state.resources, kConfirmKind, kAlertList, kConfirmItem, nullptr) == 1;
      if (!confirmed) return 1;
      if (bound::ifXR != nullptr) bound::ifXR(kBeforeChange, 1, int32_t(s->textHandle));
      failed = change(document, s->textHandle, s->paragraph, start, end, text.c_str(),
                      int32_t(text.size()), kChangeMode) == 0;
      if (bound::ifXR != nullptr) bound::ifXR(kAfterChange, 0, int32_t(s->textHandle));
    }
  }
  // failed is still true when no analysed word lies in the copy, when SelectSpan refuses the span,
  // or when ChangeText returned 0.
  if (failed) {
    char message[kTextSize] = {};
    const int32_t item = DICO_IsSpecialHost() ? kFailedItemSpecial : kFailedItem;
    if (bound::myGetIndString != nullptr) {
      bound::myGetIndString(g_state.resources, message, kAlertList, item);
    }
    if (auto show = wl::Message()) show(text.c_str(), message, 2);
  }
  return 1;
}

// Copies the text before the first colon; with no colon the scheme is empty and the result is 0,
// so "no-colon?x=1" gives "".
int32_t DICO_LinkScheme(const char* address, char* out, int32_t size) {
  if (address == nullptr) return 1;
  const char* colon = std::strchr(address, ':');
  return CopyPart(address, colon != nullptr ? size_t(colon - address) : 0, out, size);
}

// The path starts after the first colon, or at the start when there is none. It is cut at '?', or
// at '#' only when there is no '?': "scribane:replaceSyno#top" gives "replaceSyno".
int32_t DICO_LinkPath(const char* address, char* out, int32_t size) {
  if (address == nullptr) return 1;
  const char* colon = std::strchr(address, ':');
  const char* from = colon != nullptr ? colon + 1 : address;
  size_t length = std::strcspn(from, "?");
  if (from[length] == 0) length = std::strcspn(from, "#");
  return CopyPart(from, length, out, size);
}

// Each %XX becomes one byte and no other byte is changed. Returns 1 with the decoded prefix when
// out is full or an escape is malformed.
int32_t DICO_PercentDecode(const char* text, char* out, int32_t size) {
  if (text == nullptr || out == nullptr || size <= 0) return 1;
  int32_t n = 0;
  for (const char* p = text; *p != 0; ++p) {
    // Returns 1 once only the terminator still fits while input remains: "abcdef" with size 3
    // gives "ab".
    if (n >= size - 1) {
      out[n] = 0;
      return 1;
    }
    if (*p == '%') {
      // The second digit is read only when the first is valid, so a '%' just before the end never
      // reads past the terminator.
      const int hi = HexValue(p[1]), lo = hi >= 0 ? HexValue(p[2]) : -1;
      if (hi < 0 || lo < 0) {
        out[n] = 0;
        return 1;
      }
      out[n++] = char(hi * 16 + lo);
      p += 2;
    } else {
      out[n++] = *p;
    }
  }
  out[n] = 0;
  return 0;
}

// out is emptied first, so every failure leaves an empty string. Parameters after the first '?'
// are split at '&', and any without '=' are skipped.
int32_t DICO_LinkParam(const char* address, const char* name, char* out, int32_t size) {
  if (out != nullptr && size > 0) out[0] = 0;
  if (address == nullptr || name == nullptr || out == nullptr || size <= 0) return 1;
  const char* query = std::strchr(address, '?');
  if (query == nullptr) return 1;
  const size_t nameLength = std::strlen(name);
  for (const char* p = query + 1; *p != 0;) {
    const size_t length = std::strcspn(p, "&");
    const std::string parameter(p, length);
    p += length;
    if (*p == '&') ++p;
    const size_t equals = parameter.find('=');
    if (equals == std::string::npos) continue;
    // The parameter's name matches the asked name's first bytes over its own length.
    if (equals > nameLength || parameter.compare(0, equals, name, equals) != 0) continue;
    const std::string value = parameter.substr(equals + 1);
    // A value of at least 4 times size bytes is refused before decoding: with size 3, a 12-byte
    // value gives 1 and an empty out.
    if (value.size() >= size_t(size) * 4) return 1;
    return DICO_PercentDecode(value.c_str(), out, size);
  }
  return 1;
}

// Returns kLinkHandled for the scribane and http schemes, and kLinkToView for any other scheme or
// one too long to read (256 bytes or more).
int32_t DICO_FollowLink(intptr_t window, const char* address) {
  char scheme[kTextSize];
  if (DICO_LinkScheme(address, scheme, kTextSize) != 0) return kLinkToView;
  if (std::strcmp(scheme, "scribane") == 0) {
    char path[kTextSize];
    // A scribane link whose path cannot be read counts as handled, and nothing is done.
    if (DICO_LinkPath(address, path, kTextSize) != 0) return kLinkHandled;
    char word[kTextSize];
    // navigate writes the word into the word field and looks it up as if typed; replaceSyno puts
    // the word in place of the analysed selection.
    if (std::strcmp(path, "navigate") == 0) {
      if (DICO_LinkParam(address, "word", word, kTextSize) == 0) {
        wl::Put(window, kItemWord, word, 0);
        DICO_LookupTyped(window, 0);
      }
    } else if (std::strcmp(path, "replaceSyno") == 0) {
      if (DICO_LinkParam(address, "word", word, kTextSize) == 0) {
        DICO_ReplaceSelection(window, word);
      }
    }
    return kLinkHandled;
  }
  // Only the exact scheme "http" opens the browser; "https" and others go to the view.
  if (std::strcmp(scheme, "http") == 0) {
    if (bound::myOpenLinkInBrowser != nullptr) bound::myOpenLinkInBrowser(address);
    return kLinkHandled;
  }
  return kLinkToView;
}

}  // namespace dico
