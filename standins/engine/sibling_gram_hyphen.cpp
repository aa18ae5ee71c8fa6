// The grammar stand-in's hyphenation (CzWd) over the store's "[hyphen]" section:
//   <word> TAB <the word with '=' at each spot>   a word's own spots, looked up first
//   patterns <file>                              libhyphen patterns for every other word
// (words in UTF-8 in the store). CzWd(word, out of 256 bytes, mode) writes the Windows-1252
// word with the byte 0x85 after each letter a spot follows and answers the number of spots,
// 0 (out left empty) when there is none or the word cannot be hyphenated. A phrase without a
// line of its own is hyphenated word by word (words end at blanks, hyphens and other signs),
// so that the patterns' shortest first and last parts hold for each word. Any thread.
#include <hyphen.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "standins/engine/sibling_args.h"
#include "standins/engine/sibling_store.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

namespace {

constexpr char kSection[] = "hyphen";
constexpr char kPatternsWord[] = "patterns ";
constexpr char kSpot = '\x85';
constexpr char kLineSpot = '=';
constexpr int32_t kOutSize = 256;
constexpr size_t kLongestWord = 100;  // longer words are not hyphenated

std::mutex g_lock;
struct FreePatterns {
  void operator()(HyphenDict* dict) const { hnj_hyphen_free(dict); }
};
// Pattern files stay loaded while the library is: few, small, read-only once loaded.
std::map<std::string, std::unique_ptr<HyphenDict, FreePatterns>> g_patterns;

HyphenDict* Patterns(const std::string& file) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = g_patterns.find(file);
  if (it == g_patterns.end())
    it =
        g_patterns
            .emplace(file, std::unique_ptr<HyphenDict, FreePatterns>(hnj_hyphen_load(file.c_str())))
            .first;
  return it->second.get();
}

// Windows-1252 to UTF-8, with the length in bytes of each character's UTF-8 form (one entry a
// character).
std::string ToUtf8(const std::string& text, std::vector<size_t>* lengths) {
  static const uint16_t kHigh[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::string out;
  for (unsigned char c : text) {
    const uint32_t u = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
    const size_t before = out.size();
    if (u < 0x80) {
      out.push_back(char(u));
    } else if (u < 0x800) {
      out.push_back(char(0xC0 | (u >> 6)));
      out.push_back(char(0x80 | (u & 0x3F)));
    } else {
      out.push_back(char(0xE0 | (u >> 12)));
      out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(char(0x80 | (u & 0x3F)));
    }
    lengths->push_back(out.size() - before);
  }
  return out;
}

// Lower case of the ASCII letters and of the Windows-1252 capitals À to Þ (× excepted).
std::string Lower(const std::string& word) {
  std::string out = word;
  for (char& ch : out) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) ch = char(c + 0x20);
  }
  return out;
}

// The spots after each character of one word (true: a spot follows it) by the patterns; false
// when the patterns cannot be used.
bool PatternSpots(HyphenDict* dict, const std::string& word, std::vector<bool>* spots) {
  std::vector<size_t> lengths;
  const std::string text = dict->utf8 ? ToUtf8(Lower(word), &lengths) : Lower(word);
  if (!dict->utf8) lengths.assign(word.size(), 1);
  std::vector<char> hyphens(text.size() + 5, 0);
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  const int failed =
      hnj_hyphen_hyphenate3(dict, text.c_str(), int(text.size()), hyphens.data(), nullptr, &rep,
                            &pos, &cut, dict->lhmin, dict->rhmin, dict->clhmin, dict->crhmin);
  if (rep != nullptr) {
    for (size_t i = 0; i < text.size(); ++i) std::free(rep[i]);
    std::free(rep);
  }
  std::free(pos);
  std::free(cut);
  if (failed != 0) return false;
  // The marks are by character: libhyphen folds a UTF-8 word's marks onto its characters.
  for (size_t i = 0; i < lengths.size(); ++i)
    spots->push_back(i + 1 < lengths.size() && (hyphens[i] & 1) != 0);
  return true;
}

// The spots of a word given by a "<word> TAB <hyphenated>" line; false when the line does
// not spell the word with '=' only between its letters.
bool LineSpots(const std::string& word, const std::string& hyphenated, std::vector<bool>* spots) {
  size_t letter = 0;
  for (char c : hyphenated) {
    if (c == kLineSpot) {
      if (letter == 0 || letter >= word.size()) return false;
      (*spots)[letter - 1] = true;
    } else if (letter < word.size() && c == word[letter]) {
      ++letter;
    } else {
      return false;
    }
  }
  return letter == word.size();
}

// A byte of a word: a letter, a digit or an apostrophe (the patterns spell "filibuster's").
bool InWord(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'' ||
         c == 0x92 || c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E ||
         c == 0x9F || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// The spots of the text's own "<text> TAB <hyphenated>" line, when it has a well-formed one.
bool OwnSpots(const std::vector<std::string_view>& lines, const std::string& text,
              std::vector<bool>* spots) {
  for (const std::string_view line : lines) {
    if (line.substr(0, sizeof kPatternsWord - 1) == kPatternsWord) continue;
    const size_t tab = line.find('\t');
    std::string key, hyphenated;
    if (tab == std::string::npos || !dind_store::Utf8ToCp1252(line.substr(0, tab), &key) ||
        key != text || !dind_store::Utf8ToCp1252(line.substr(tab + 1), &hyphenated))
      continue;
    spots->assign(text.size(), false);
    if (LineSpots(text, hyphenated, spots)) return true;
  }
  spots->clear();
  return false;
}

// The spots of each word of the text on its own: its own line, else the patterns (a word
// they cannot hyphenate has none).
std::vector<bool> WordByWordSpots(const std::vector<std::string_view>& lines, HyphenDict* dict,
                                  const std::string& text) {
  std::vector<bool> spots(text.size(), false);
  for (size_t start = 0; start < text.size();) {
    if (!InWord(static_cast<unsigned char>(text[start]))) {
      ++start;
      continue;
    }
    size_t end = start;
    while (end < text.size() && InWord(static_cast<unsigned char>(text[end]))) ++end;
    const std::string word = text.substr(start, end - start);
    std::vector<bool> own;
    if (OwnSpots(lines, word, &own) || (dict != nullptr && PatternSpots(dict, word, &own)))
      std::copy(own.begin(), own.end(), spots.begin() + long(start));
    start = end;
  }
  return spots;
}

}  // namespace

extern "C" STANDIN_API int32_t CzWd(const char* word, char* out, int32_t mode) {
  engine_standin::LogCall(std::string("Gram.CzWd ") + (word != nullptr ? word : "null") +
                          engine_standin::Args({mode}));
  if (out != nullptr) out[0] = 0;
  if (word == nullptr || out == nullptr || *word == 0 || std::strlen(word) > kLongestWord) return 0;
  std::string error;
  auto store = dind_store::OpenSiblingStore(
      dind_store::SiblingStorePath(reinterpret_cast<const void*>(&CzWd)), &error);
  const std::optional<std::vector<std::string_view>> lines =
      store ? store->Section(kSection) : std::nullopt;
  if (!lines) return 0;
  const std::string text = word;
  std::vector<bool> spots;
  if (!OwnSpots(*lines, text, &spots)) {
    std::string patterns;
    for (const std::string_view line : *lines) {
      if (line.substr(0, sizeof kPatternsWord - 1) == kPatternsWord) {
        patterns = std::string(line.substr(sizeof kPatternsWord - 1));
        break;
      }
    }
    spots = WordByWordSpots(*lines, patterns.empty() ? nullptr : Patterns(patterns), text);
  }
  std::string result;
  int32_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    result.push_back(text[i]);
    if (spots[i]) {
      result.push_back(kSpot);
      ++count;
    }
  }
  if (count == 0 || result.size() >= size_t(kOutSize)) return 0;
  std::memcpy(out, result.c_str(), result.size() + 1);
  return count;
}
