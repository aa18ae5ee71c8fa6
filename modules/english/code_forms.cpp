#include "modules/english/code_forms.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modules/english/search_lines.h"
#include "modules/english/word_analysis.h"
#include "modules/wordlist/word_query.h"

namespace {

constexpr int kKeyLetters = 4;
constexpr int kKeyTextStart = 4;  // a result line's text follows the four key letters
constexpr int kTermRecord = kLexTerminationRecord;
// Second-table forms: a noun code whose third byte and second byte carry these bits.
constexpr uint8_t kNounFirst = 0x40, kNounLast = 0x7F;
constexpr uint8_t kSecondTableByte2 = 0x40, kSecondTableByte1 = 0x02;
constexpr uint8_t kSecondTableIndexMask = 0x3F;
constexpr char kSubCodeFormat[] = "/%02X";
constexpr char kSubCodeSeparator = '/';

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// A line's text after the key letters, up to its code field.
std::string LineText(const std::string& line) {
  if (line.size() <= static_cast<size_t>(kKeyTextStart)) return "";
  std::string text = line.substr(kKeyTextStart);
  const size_t cut = text.find_first_of("\t\n");
  if (cut != std::string::npos) text.resize(cut);
  return text;
}

void CopyBounded(char* output, const char* text) {
  const size_t n = strnlen(text, kMorphFormSize - 1);
  std::memcpy(output, text, n);
  output[n] = 0;
}

// A termination record's text: up to its zero within the 7 bytes ("" for the "\0_XXXX" form).
void AppendTermination(char* output, const uint8_t* record, size_t size) {
  size_t length = std::strlen(output);
  for (size_t i = 0; i < size && record[i] != 0 && length < kMorphFormSize - 1; ++i)
    output[length++] = static_cast<char>(record[i]);
  output[length] = 0;
}

// The length of the dictionary's code text. Its sub-tables end with a zero each, so it runs
// past the first zero when its length is known.
size_t CodeTextLength(const DictDescriptor* d) {
  if (d->prefixText == nullptr) return 0;
  if (d->prefixTextLength > 0) return static_cast<size_t>(d->prefixTextLength);
  return std::strlen(d->prefixText);
}

}  // namespace

void MORPH_CodeKey(uint8_t c0, uint8_t c1, int letters, char key[5]) {
  if (c0 > kCodeLastInflected) c1 = 0;
  const uint8_t digits[kKeyLetters] = {
      static_cast<uint8_t>(c0 >> 4), static_cast<uint8_t>(c0 & 0x0F), static_cast<uint8_t>(c1 >> 4),
      static_cast<uint8_t>(c1 & 0x0F)};
  if (letters < 0 || letters > kKeyLetters) letters = kKeyLetters;
  for (int i = 0; i < letters; ++i) key[i] = static_cast<char>('a' + digits[i]);
  key[letters] = 0;
}

void MORPH_BaseFormForCode(DictDescriptor* d, const char* word, const uint8_t* codes, int16_t mode,
                           char* output) {
  if (output == nullptr) return;
  output[0] = 0;
  if (word == nullptr) return;
  CopyBounded(output, word);
  if (d == nullptr || codes == nullptr) return;
  char key[kKeyLetters + 1];
  MORPH_CodeKey(codes[0], codes[1], (mode & kBaseFormThreeLetterKey) ? 3 : 4, key);
  char query[32];
  std::snprintf(query, sizeof query, "-B%s@", key);
  const std::vector<std::string> lines = SRCH_QueryLines(d, query, d->list0x4, key);

  if (codes[0] > kCodeLastInflected && !lines.empty()) {
    CopyBounded(output, LineText(lines.front()).c_str());  // the stored complete form
    return;
  }
  const size_t length = std::strlen(output);
  if (lines.size() == 1 && LineText(lines.front())[0] != '.') {
    // The one ending of the code. One longer than the word cannot be its ending.
    const size_t ending = LineText(lines.front()).size();
    if (ending <= length) output[length - ending] = 0;
  } else {
    for (const std::string& line : lines) {
      const std::string text = LineText(line);
      if (text.size() <= length &&
          std::memcmp(output + length - text.size(), text.data(), text.size()) == 0) {
        output[length - text.size()] = 0;
        break;
      }
    }
  }
  if (mode & kBaseFormWithTermination) {
    const uint8_t* record = d->terminations + kTermRecord * codes[0];
    if (codes[0] >= kNounFirst && codes[0] <= kNounLast && (codes[2] & kSecondTableByte2) &&
        (codes[1] & kSecondTableByte1))
      record = d->table0x40 + kTermRecord * (codes[0] & kSecondTableIndexMask);
    // A sub-coded code keeps its terminations by sub-code (the record's second byte) in the
    // code text: the record itself holds only the reference.
    char sub[kMorphFormSize];
    if (record[0] == 0 && record[1] == kLexPrefixRefMark &&
        MORPH_CodeSubText(d, codes[0], codes[1], sub))
      AppendTermination(output, reinterpret_cast<const uint8_t*>(sub), sizeof sub);
    else
      AppendTermination(output, record, kTermRecord);
  }
}

uint8_t MORPH_RemapCode(DictDescriptor* d, const char* word, uint8_t code) {
  if (d == nullptr || word == nullptr || d->mainList == nullptr) return 0;
  if (!(d->codeFlags[code] & kCodeSubCoded)) return 0;
  if (strnlen(word, kWQWordBufferSize) >= kWQWordBufferSize - 8) return 0;
  char text[kWQWordBufferSize + 8];
  // Listings write codes with a leading zero ("%02x"): a code padded with a space instead
  // would never meet its line.
  std::snprintf(text, sizeof text, "%s\t/%02x", word, code);
  char query[kWQWordBufferSize + 32];
  std::snprintf(query, sizeof query, "-GE-X0-B%s@-H/", text);
  const std::vector<std::string> lines = SRCH_QueryLines(d, query, d->mainList, word);
  if (lines.size() != 1) return 0;
  const std::string& line = lines.front();
  const size_t mark = line.find('_');
  if (mark == std::string::npos || line.size() < mark + 3) return 0;
  const char hi = line[mark + 1], lo = line[mark + 2];
  if (hi == '\n' || lo == '\n' || !IsHex(hi) || !IsHex(lo)) return 0;
  return static_cast<uint8_t>(HexValue(hi) * 16 + HexValue(lo));
}

int16_t MORPH_CodeSubText(const DictDescriptor* d, uint8_t code, uint8_t subCode, char* output) {
  if (d == nullptr || output == nullptr) return 0;
  const uint8_t* record = d->terminations + kTermRecord * code;
  if (record[0] != 0 || record[1] != kLexPrefixRefMark) return 0;
  size_t offset = 0;
  int digits = 0;
  for (int i = 2; i < kTermRecord && IsHex(static_cast<char>(record[i])); ++i, ++digits)
    offset = offset * 16 + static_cast<size_t>(HexValue(static_cast<char>(record[i])));
  const size_t length = CodeTextLength(d);
  // The offset comes from the dictionary's file: it must point into its code text.
  if (digits == 0 || offset >= length) return 0;
  char key[8];
  const int keyLength = std::snprintf(key, sizeof key, kSubCodeFormat, subCode);
  // Searched in place: the word analysis asks this for every restricted entry it meets.
  // The code's sub-table ends at its zero.
  const char* text = d->prefixText + offset;
  const char* textEnd = text + strnlen(text, length - offset);
  const char* at = std::search(text, textEnd, key, key + keyLength);
  if (at == textEnd) return 0;
  const char* start = at + keyLength;
  const char* end = std::find(start, textEnd, kSubCodeSeparator);
  const size_t n = std::min<size_t>(static_cast<size_t>(end - start), kMorphFormSize - 1);
  std::memcpy(output, start, n);
  output[n] = 0;
  return 1;
}

void MORPH_QueryEscape(char* output, const char* format, const char* word, size_t outputSize) {
  if (output == nullptr || outputSize == 0) return;
  output[0] = 0;
  if (format == nullptr || word == nullptr) return;
  std::string escaped;
  for (const char* p = word; *p != 0 && escaped.size() < outputSize; ++p) {
    if (*p == '-') escaped += '\\';
    escaped += *p;
  }
  std::snprintf(output, outputSize, format, escaped.c_str());
}
