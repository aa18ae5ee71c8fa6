// The formatted text of a control and plain-text conversions (see rich_text.h).
#include "standins/richedit/rich_text.h"

#include <algorithm>
#include <cstddef>
#include <functional>

#include "standins/winsys/winsys_codepage.h"

namespace richedit {

// Answers the index of a format equal to f, adding f only when none exists. When f is itself an
// element of formats_, its index comes from its address. std::less gives a total order even for
// pointers into other objects, where the built-in < would not.
uint32_t RichText::Intern(const CharFormat& f) {
  // A format of the text itself (the one an insertion takes from its neighbour) is its own:
  // the table holds no two equal formats.
  const std::less<const CharFormat*> before;
  if (!formats_.empty() && !before(&f, formats_.data()) &&
      before(&f, formats_.data() + formats_.size()))
    return static_cast<uint32_t>(&f - formats_.data());
  // Documents use few formats; the last ones used are the likeliest.
  for (size_t i = formats_.size(); i-- > 0;)
    if (formats_[i] == f) return static_cast<uint32_t>(i);
  formats_.push_back(f);
  return static_cast<uint32_t>(formats_.size() - 1);
}

void RichText::Replace(size_t start, size_t count, std::u16string_view text,
                       const CharFormat& format) {
  // A start past the end is clamped to the end and count to what remains, so Replace(size(), 0,
  // ...) appends.
  if (start > text_.size()) start = text_.size();
  if (count > text_.size() - start) count = text_.size() - start;
  // Intern runs before the text changes, so a format referring into formats_ is read while it is
  // still in place.
  uint32_t id = Intern(format);
  text_.replace(start, count, text);
  // Keeps one id per char16_t of text_. Replacing 2 characters at 5 with 4 inserts 2 ids at 7, and
  // fill_n then sets positions 5 to 8 to the new id.
  ResizeIds(start, count, text.size());
  std::fill_n(ids_.begin() + static_cast<ptrdiff_t>(start), text.size(), id);
}

// Makes [start, start + count) of the format ids `size` long, moving what follows only when
// the length changes (an engine's same-length corrections move nothing).
void RichText::ResizeIds(size_t start, size_t count, size_t size) {
  // If size is smaller than count, ids from start + size up to start + count are erased; count 5
  // and size 2 drop the last three.
  const auto at = ids_.begin() + static_cast<ptrdiff_t>(start);
  if (size < count) {
    ids_.erase(at + static_cast<ptrdiff_t>(size), at + static_cast<ptrdiff_t>(count));
  } else if (size > count) {
    ids_.insert(at + static_cast<ptrdiff_t>(count), size - count, 0);
  }
}

void RichText::Replace(size_t start, size_t count, const RichText& other) {
  if (start > text_.size()) start = text_.size();
  if (count > text_.size() - start) count = text_.size() - start;
  std::vector<uint32_t> ids;
  ids.reserve(other.size());
  // mapped caches, for each of other's format indexes, its index in this table, so each format of
  // other is interned once; UINT32_MAX marks one not yet interned.
  std::vector<uint32_t> mapped(other.formats_.size(), UINT32_MAX);
  for (uint32_t o : other.ids_) {
    if (mapped[o] == UINT32_MAX) mapped[o] = Intern(other.formats_[o]);
    ids.push_back(mapped[o]);
  }
  text_.replace(start, count, other.text_);
  ResizeIds(start, count, ids.size());
  std::copy(ids.begin(), ids.end(), ids_.begin() + static_cast<ptrdiff_t>(start));
}

void RichText::Replace(size_t start, size_t count, RichText&& other) {
  // When the whole text is replaced, other's text, ids and formats are taken as they are, without
  // interning.
  if (start == 0 && count >= text_.size()) {
    *this = std::move(other);
    return;
  }
  Replace(start, count, static_cast<const RichText&>(other));
}

void RichText::Append(std::u16string_view text, const CharFormat& format) {
  // Empty text adds nothing, so no unused format enters the table.
  if (text.empty()) return;
  uint32_t id = Intern(format);
  text_.append(text);
  ids_.insert(ids_.end(), text.size(), id);
}

// Copying run by run keeps each piece's format. out interns only the formats of the slice, so its
// table holds no format the slice does not use.
RichText RichText::Slice(size_t start, size_t count) const {
  RichText out;
  if (start > text_.size()) return out;
  if (count > text_.size() - start) count = text_.size() - start;
  for (const auto& [s, n] : Runs()) {
    size_t a = std::max(s, start), b = std::min(s + n, start + count);
    if (a < b) out.Append(std::u16string_view(text_).substr(a, b - a), formats_[ids_[a]]);
  }
  return out;
}

// A run is a maximal stretch of equal ids, given as (start, length): ids 0,0,1,0 give (0,2),
// (2,1), (3,1).
std::vector<std::pair<size_t, size_t>> RichText::Runs() const {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < ids_.size();) {
    size_t j = i + 1;
    while (j < ids_.size() && ids_[j] == ids_[i]) ++j;
    out.emplace_back(i, j - i);
    i = j;
  }
  return out;
}

namespace {

// CR LF, LF and CR each end a paragraph (one CR).
std::u16string OneCr(std::u16string in) {
  std::u16string out;
  out.reserve(in.size());
  // "\r\n\n" gives "\r\r": the CR LF pair is one paragraph end and the lone LF is another.
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == u'\r') {
      out.push_back(u'\r');
      if (i + 1 < in.size() && in[i + 1] == u'\n') ++i;
    } else if (in[i] == u'\n') {
      out.push_back(u'\r');
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

// Writes 1 to 4 bytes according to the range of c: U+00E9 gives C3 A9.
void AppendUtf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Malformed sequences give U+FFFD per bad byte.
std::u16string FromUtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    // n is the number of continuation bytes the lead byte announces. It is -1 for a continuation
    // byte or a byte of F8 and above, and c starts from the lead byte's payload bits.
    int n = b < 0x80             ? 0
            : (b & 0xE0) == 0xC0 ? 1
            : (b & 0xF0) == 0xE0 ? 2
            : (b & 0xF8) == 0xF0 ? 3
                                 : -1;
    uint32_t c = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    // A lead byte needs its n continuation bytes inside the text.
    bool ok = n >= 0 && i + static_cast<size_t>(n < 0 ? 0 : n) < s.size();
    if (ok && n > 0) {
      for (int k = 1; ok && k <= n; ++k) {
        uint8_t t = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
        if ((t & 0xC0) != 0x80) ok = false;
        c = (c << 6) | (t & 0x3F);
      }
      // Overlong forms, values past U+10FFFF and surrogate code points are refused: C0 80 decodes
      // to 0 with n of 1, which is below 0x80.
      if (ok && ((n == 1 && c < 0x80) || (n == 2 && c < 0x800) || (n == 3 && c < 0x10000) ||
                 c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
        ok = false;
    }
    // Only the bad byte is consumed, and the bytes after it are decoded afresh: C3 41 gives U+FFFD
    // then 'A'.
    if (!ok) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    // A code point above U+FFFF becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
    // D83D and DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += static_cast<size_t>(n) + 1;
  }
  return out;
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A high surrogate followed by a low one forms one code point, and any other surrogate becomes
    // U+FFFD.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(&out, c);
  }
  return out;
}

std::u16string DecodePlain(std::string_view bytes, uint32_t codepage) {
  // 1200 reads little-endian 16-bit pairs and drops an odd last byte. 65001 is UTF-8, and every
  // other code page goes through winsys::Cp1252ToUtf16.
  if (codepage == 1200) {
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                     (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return OneCr(std::move(out));
  }
  if (codepage == 65001) return OneCr(FromUtf8(bytes));
  return OneCr(winsys::Cp1252ToUtf16(bytes));
}

std::string EncodePlain(std::u16string_view text, uint32_t codepage) {
  std::u16string crlf;
  crlf.reserve(text.size());
  // Each CR becomes CR LF before encoding, so a paragraph end stored as one CR is written as a
  // pair.
  for (char16_t u : text) {
    if (u == u'\r')
      crlf.push_back(u'\r'), crlf.push_back(u'\n');
    else
      crlf.push_back(u);
  }
  if (codepage == 1200) {
    std::string out;
    out.reserve(crlf.size() * 2);
    for (char16_t u : crlf) {
      // 1200 writes the low byte of each unit first.
      out.push_back(static_cast<char>(u & 0xFF));
      out.push_back(static_cast<char>(u >> 8));
    }
    return out;
  }
  if (codepage == 65001) return ToUtf8(crlf);
  return winsys::Utf16ToCp1252(crlf);
}

}  // namespace richedit
