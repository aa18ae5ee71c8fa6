// The text of a rich edit control with a character format per position, and the RTF reader
// and writer that load and save it.
//
// The RTF reader keeps text, the font and colour tables and the character properties of
// CharFormat; \uN (with \ucN fallbacks skipped), \'hh in the document's \ansicpg code page
// (single-byte code pages), \tab, \~ (U+00A0), \- (U+00AD), \_ (U+2011), the named quotes and
// dashes, \par and \line (both a paragraph end), \bin. A load drops: pictures and embedded
// objects (their groups are skipped whole), table layout (a cell's text is kept and ends
// with a tab, a row ends a paragraph), paragraph formats, style sheets, headers, footers,
// footnotes, field instructions (a field's shown result is kept), hyperlinks as links, and
// every destination marked \* that it does not know. Malformed input never fails: unknown
// words are ignored, a missing closing brace ends the document.
// The writer gives RTF in Windows-1252 with \uN for what the code page lacks.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace richedit {

struct CharFormat {
  std::u16string face = u"Times New Roman";
  int32_t height = 200;  // twips
  bool bold = false, italic = false, underline = false, strike = false, protect = false,
       link = false;
  bool autoColor = true;
  uint32_t color = 0;  // 0x00BBGGRR when not automatic
  uint8_t charset = 0;
  uint8_t pitchFamily = 0;
  int32_t offset = 0;  // twips, positive up
  uint16_t weight = 400;
  bool operator==(const CharFormat&) const = default;
};

class RichText {
 public:
  const std::u16string& text() const { return text_; }
  size_t size() const { return text_.size(); }
  const CharFormat& FormatAt(size_t pos) const { return formats_[ids_[pos]]; }
  // Replaces [start, start + count) with text in one format.
  void Replace(size_t start, size_t count, std::u16string_view text, const CharFormat& format);
  // Replaces [start, start + count) with other's text and formats.
  void Replace(size_t start, size_t count, const RichText& other);
  // The same, taking other's storage when it replaces the whole text (a document loaded).
  void Replace(size_t start, size_t count, RichText&& other);
  void Append(std::u16string_view text, const CharFormat& format);
  RichText Slice(size_t start, size_t count) const;
  template <typename Fn>
  void Reformat(size_t start, size_t count, Fn change) {
    for (size_t i = start; i < start + count && i < text_.size(); ++i) {
      CharFormat f = formats_[ids_[i]];
      change(f);
      ids_[i] = Intern(f);
    }
  }
  // Runs of equal formats: (start, length).
  std::vector<std::pair<size_t, size_t>> Runs() const;

 private:
  uint32_t Intern(const CharFormat& f);
  void ResizeIds(size_t start, size_t count, size_t size);
  std::u16string text_;
  std::vector<uint32_t> ids_;
  std::vector<CharFormat> formats_;
};

// Reads an RTF document; the format a document starts with is `base` (its size becomes
// 12 points when the document names none, as RTF defines).
RichText ReadRtf(std::string_view rtf, const CharFormat& base);
std::string WriteRtf(const RichText& text);

// Plain text: code page 1252, 65001 (UTF-8) or 1200 (UTF-16LE) to UTF-16 with CR paragraph
// ends, and back with CR LF.
std::u16string DecodePlain(std::string_view bytes, uint32_t codepage);
std::string EncodePlain(std::u16string_view text, uint32_t codepage);
std::string ToUtf8(std::u16string_view text);

}  // namespace richedit
