/*
 * Converts between UTF-8 HTML, a flat token list and the units that document ranges count over.
 * ParseHtml turns HTML into one token per character plus start, end and empty tag tokens, closing
 * anything left open. TextTokens does the same for plain text, and WriteHtml turns a token slice
 * back into balanced HTML. ComputeUnits derives units from tokens; positions everywhere are token
 * indices, and UnitText and MoveByUnits binary-search the units, which are sorted and disjoint.
 * MakeHtmlFormat and ReadHtmlFormat wrap and unwrap the clipboard's HTML Format block, whose
 * header gives the fragment's byte offsets.
 */
#include "standins/htmldoc/markup.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace htmldoc {
namespace {

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }
bool IsAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsNameChar(char16_t c) { return IsAlpha(c) || (c >= u'0' && c <= u'9'); }

// Case-insensitive on the s side only: what must already be lower case, as every caller's pattern
// is.
bool StartsWithAt(std::u16string_view s, size_t at, std::u16string_view what) {
  if (at + what.size() > s.size()) return false;
  for (size_t k = 0; k < what.size(); ++k)
    if (LowerAscii(s[at + k]) != what[k]) return false;
  return true;
}

Token Text(char16_t c) { return Token{TokenKind::kText, c, {}, {}}; }
Token Tag(TokenKind kind, std::string tag, std::string attrs = {}) {
  return Token{kind, 0, std::move(tag), std::move(attrs)};
}

// Decodes an entity at s[at] ('&'); answers the character and sets *length, or 0.
char16_t Entity(std::u16string_view s, size_t at, size_t* length) {
  // Named entities match regardless of case, since StartsWithAt lowers the source.
  static const std::array<std::pair<std::u16string_view, char16_t>, 6> kNamed = {{
      {u"&amp;", u'&'},
      {u"&lt;", u'<'},
      {u"&gt;", u'>'},
      {u"&quot;", u'"'},
      {u"&apos;", u'\''},
      {u"&nbsp;", u'\u00A0'},
  }};
  for (const auto& [name, value] : kNamed) {
    if (StartsWithAt(s, at, name)) {
      *length = name.size();
      return value;
    }
  }
  // Numeric references are decimal, or hex after x or X, with at most six digits, and are accepted
  // only when a ';' follows the digits at once. For "&#65;" the digits give 65, k stops on the
  // ';', and *length is 5.
  if (at + 2 < s.size() && s[at + 1] == u'#') {
    const bool hex = s[at + 2] == u'x' || s[at + 2] == u'X';
    size_t k = at + (hex ? 3 : 2);
    uint32_t value = 0;
    size_t digits = 0;
    for (; k < s.size() && digits < 6; ++k, ++digits) {
      const char16_t c = LowerAscii(s[k]);
      int d = -1;
      if (c >= u'0' && c <= u'9') d = c - u'0';
      if (hex && c >= u'a' && c <= u'f') d = c - u'a' + 10;
      if (d < 0) break;
      value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    }
    // 0 is the failure answer, so a reference to 0 or to anything from 0xD800 up is refused, and
    // ParseHtml then keeps the '&' as literal text.
    if (digits > 0 && k < s.size() && s[k] == u';' && value > 0 && value < 0xD800) {
      *length = k + 1 - at;
      return static_cast<char16_t>(value);
    }
  }
  return 0;
}

// Elements whose content is not body text.
bool IsSkippedTag(std::string_view tag) {
  return tag == "script" || tag == "style" || tag == "head" || tag == "title";
}

// Skips past the end tag of `tag` from `at`; answers the position after it (or the end).
size_t SkipContent(std::u16string_view s, size_t at, std::string_view tag) {
  // The search is case-insensitive because tag is lower case; when no '>' follows, the rest of the
  // input is skipped.
  std::u16string close = u"</";
  for (char c : tag) close.push_back(static_cast<char16_t>(c));
  for (size_t k = at; k < s.size(); ++k) {
    if (StartsWithAt(s, k, close)) {
      const size_t gt = s.find(u'>', k);
      return gt == std::u16string_view::npos ? s.size() : gt + 1;
    }
  }
  return s.size();
}

// Emits end tokens for every open element above depth, innermost first, so the token list stays
// balanced.
void CloseTo(std::vector<Token>* out, std::vector<std::string>* open, size_t depth) {
  while (open->size() > depth) {
    out->push_back(Tag(TokenKind::kEnd, open->back()));
    open->pop_back();
  }
}

// Encodes one code point; callers pass at most 0x10FFFF, so four bytes suffice.
void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The number after "Name:" in the header, or -1.
int64_t HeaderNumber(std::string_view header, std::string_view name) {
  // Lines split at CR or LF, and the name must match exactly at the start of a line and be
  // followed at once by ':'. Leading spaces are skipped; the rest of the line must be at most 12
  // digits, so the value cannot overflow. Anything else answers -1.
  size_t at = 0;
  while (at < header.size()) {
    size_t eol = header.find_first_of("\r\n", at);
    if (eol == std::string_view::npos) eol = header.size();
    std::string_view line = header.substr(at, eol - at);
    if (line.size() > name.size() && line.substr(0, name.size()) == name &&
        line[name.size()] == ':') {
      int64_t value = 0;
      size_t digits = 0;
      for (size_t k = name.size() + 1; k < line.size(); ++k) {
        if (line[k] == ' ' && digits == 0) continue;
        if (line[k] < '0' || line[k] > '9' || digits == 12) return -1;
        value = value * 10 + (line[k] - '0');
        ++digits;
      }
      return digits > 0 ? value : -1;
    }
    at = eol + 1;
  }
  return -1;
}

}  // namespace

// Block tags end an open p and make a break unit between the text on either side.
bool IsBlockTag(std::string_view tag) {
  static constexpr std::array<std::string_view, 16> kBlocks = {
      "p",  "div", "h1", "h2", "h3",         "h4",  "h5",      "h6",
      "li", "ul",  "ol", "tr", "blockquote", "pre", "address", "table"};
  return std::find(kBlocks.begin(), kBlocks.end(), tag) != kBlocks.end();
}

// These never go on the open stack: each becomes a single empty token, br a break unit and the
// others object units.
bool IsEmptyTag(std::string_view tag) {
  return tag == "br" || tag == "img" || tag == "hr" || tag == "input";
}

// Walks the decoded text once, keeping a stack of open element names. Comments and <! or <?
// declarations are dropped.
std::vector<Token> ParseHtml(std::string_view html) {
  const std::u16string text = Utf8ToUtf16(html);
  const std::u16string_view s = text;
  std::vector<Token> out;
  std::vector<std::string> open;
  size_t i = 0;
  while (i < s.size()) {
    const char16_t c = s[i];
    if (c == u'<' && StartsWithAt(s, i, u"<!--")) {
      const size_t close = s.find(u"-->", i + 4);
      i = close == std::u16string_view::npos ? s.size() : close + 3;
      continue;
    }
    if (c == u'<' && i + 1 < s.size() && (s[i + 1] == u'!' || s[i + 1] == u'?')) {
      const size_t gt = s.find(u'>', i);
      i = gt == std::u16string_view::npos ? s.size() : gt + 1;
      continue;
    }
    const bool isEnd = c == u'<' && i + 1 < s.size() && s[i + 1] == u'/';
    const size_t nameAt = i + (isEnd ? 2 : 1);
    // The name is a letter, then letters or digits, all lowered; attributes are not parsed but
    // kept as the raw text after the name.
    if (c == u'<' && nameAt < s.size() && IsAlpha(s[nameAt])) {
      size_t k = nameAt;
      std::string name;
      while (k < s.size() && IsNameChar(s[k]))
        name.push_back(static_cast<char>(LowerAscii(s[k++])));
      // The tag runs to the first '>' outside quotes.
      char16_t quote = 0;
      size_t gt = k;
      for (; gt < s.size(); ++gt) {
        if (quote != 0) {
          if (s[gt] == quote) quote = 0;
        } else if (s[gt] == u'"' || s[gt] == u'\'') {
          quote = s[gt];
        } else if (s[gt] == u'>') {
          break;
        }
      }
      // With no closing '>', the '<' falls through and becomes a text token.
      if (gt < s.size()) {
        std::u16string_view inside = s.substr(k, gt - k);
        i = gt + 1;
        // html and body tags, start or end, are dropped, so the tokens hold only the body's
        // content.
        if (name == "html" || name == "body") continue;
        if (isEnd) {
          // An end tag closes the nearest open element of that name and everything inside it: with
          // open = [p, b], </p> closes to depth 0 and emits the end of b before the end of p. An
          // end tag with no open match is ignored.
          auto it = std::find(open.rbegin(), open.rend(), name);
          if (it != open.rend()) CloseTo(&out, &open, open.size() - 1 - (it - open.rbegin()));
          continue;
        }
        // Script, style, head and title lose their whole content.
        if (IsSkippedTag(name)) {
          i = SkipContent(s, i, name);
          continue;
        }
        // Trailing '/' and spaces are trimmed, so <br/> and <br /> both read as br; leading
        // whitespace is trimmed too.
        while (!inside.empty() && (inside.back() == u'/' || inside.back() == u' '))
          inside.remove_suffix(1);
        while (!inside.empty() && (inside.front() == u' ' || inside.front() == u'\t' ||
                                   inside.front() == u'\r' || inside.front() == u'\n'))
          inside.remove_prefix(1);
        std::string attrs = Utf16ToUtf8(inside);
        if (IsEmptyTag(name)) {
          out.push_back(Tag(TokenKind::kEmpty, name, attrs));
          continue;
        }
        // Only an innermost p is closed; a block inside any other open element leaves that element
        // open.
        if (IsBlockTag(name) && !open.empty() && open.back() == "p")
          CloseTo(&out, &open, open.size() - 1);
        out.push_back(Tag(TokenKind::kStart, name, attrs));
        open.push_back(name);
        continue;
      }
    }
    if (c == u'&') {
      size_t length = 0;
      if (char16_t decoded = Entity(s, i, &length); decoded != 0) {
        out.push_back(Text(decoded));
        i += length;
        continue;
      }
    }
    // Line ends in the source read as spaces; every other character, an '&' that starts no known
    // entity included, becomes one token.
    out.push_back(Text(c == u'\r' || c == u'\n' ? u' ' : c));
    ++i;
  }
  // Anything still open is closed at the end, so every start token has a matching end.
  CloseTo(&out, &open, 0);
  return out;
}

// Each CRLF pair, lone CR or lone LF becomes one br token, so "a\r\nb" gives a, br, b.
std::vector<Token> TextTokens(std::u16string_view text) {
  std::vector<Token> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' || text[i] == u'\n') {
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out.push_back(Tag(TokenKind::kEmpty, "br"));
    } else {
      out.push_back(Text(text[i]));
    }
  }
  return out;
}

// Serializes tokens [begin, end), with end clamped to the list. Only &, <, > and no-break space
// are escaped, and attributes are written as stored. An end token is written only when it closes
// the innermost start seen in this slice: ends whose start lies before begin are dropped, and
// starts still open at the end are closed, so the output is always balanced.
std::string WriteHtml(const std::vector<Token>& tokens, size_t begin, size_t end) {
  std::string out;
  std::vector<std::string> open;
  end = std::min(end, tokens.size());
  for (size_t i = begin; i < end; ++i) {
    const Token& t = tokens[i];
    switch (t.kind) {
      case TokenKind::kText:
        switch (t.ch) {
          case u'&': out += "&amp;"; break;
          case u'<': out += "&lt;"; break;
          case u'>': out += "&gt;"; break;
          case u'\u00A0': out += "&nbsp;"; break;
          default: out += Utf16ToUtf8(std::u16string_view(&t.ch, 1));
        }
        break;
      case TokenKind::kStart: open.push_back(t.tag); [[fallthrough]];
      case TokenKind::kEmpty:
        out += "<" + t.tag + (t.attrs.empty() ? "" : " ") + t.attrs + ">";
        break;
      case TokenKind::kEnd:
        if (open.empty() || open.back() != t.tag) break;
        open.pop_back();
        out += "</" + t.tag + ">";
        break;
    }
  }
  for (auto it = open.rbegin(); it != open.rend(); ++it) out += "</" + *it + ">";
  return out;
}

// A run of adjacent start and end tags yields one break unit spanning the whole run, but only when
// the run holds a block tag, some unit came before it and tokens follow it; leading and trailing
// block tags therefore give no break. For <p>abc</p><p><img>d</p>, tokens 0 to 8 give a, b and c
// at 1 to 3, a break [4, 6), the image [6, 7) and d [7, 8), so the text is "abc\r\nd".
std::vector<Unit> ComputeUnits(const std::vector<Token>& tokens) {
  std::vector<Unit> units;
  size_t i = 0;
  while (i < tokens.size()) {
    const Token& t = tokens[i];
    if (t.kind == TokenKind::kText) {
      units.push_back({i, i + 1, UnitKind::kChar});
    } else if (t.kind == TokenKind::kEmpty) {
      units.push_back({i, i + 1, t.tag == "br" ? UnitKind::kBreak : UnitKind::kObject});
    } else {
      size_t j = i;
      bool block = false;
      while (j < tokens.size() &&
             (tokens[j].kind == TokenKind::kStart || tokens[j].kind == TokenKind::kEnd)) {
        block = block || IsBlockTag(tokens[j].tag);
        ++j;
      }
      if (block && !units.empty() && j < tokens.size()) units.push_back({i, j, UnitKind::kBreak});
      i = j;
      continue;
    }
    ++i;
  }
  return units;
}

// Starts at the first unit beginning at or after begin and stops at the first one ending past end,
// so units straddling either edge are left out; objects give no text.
std::u16string UnitText(const std::vector<Token>& tokens, const std::vector<Unit>& units,
                        size_t begin, size_t end) {
  std::u16string text;
  auto it = std::lower_bound(units.begin(), units.end(), begin,
                             [](const Unit& u, size_t p) { return u.begin < p; });
  for (; it != units.end() && it->end <= end; ++it) {
    switch (it->kind) {
      case UnitKind::kChar: text.push_back(tokens[it->begin].ch); break;
      case UnitKind::kBreak: text += u"\r\n"; break;
      case UnitKind::kObject: break;
    }
  }
  return text;
}

// Moves *position to a unit edge and answers how many units were crossed, signed like count,
// clamped to those available. Forward, it starts from the first unit ending after the position:
// with units a [1, 2) and b [2, 3), position 1 and count 2 end at 3 and answer 2. Backward, it
// starts from the first unit beginning at or after the position and counts the units before it.
int32_t MoveByUnits(const std::vector<Unit>& units, size_t* position, int32_t count) {
  if (count > 0) {
    auto it = std::upper_bound(units.begin(), units.end(), *position,
                               [](size_t p, const Unit& u) { return p < u.end; });
    const int64_t available = units.end() - it;
    const int64_t moved = std::min<int64_t>(count, available);
    if (moved > 0) *position = (it + (moved - 1))->end;
    return static_cast<int32_t>(moved);
  }
  if (count < 0) {
    auto it = std::lower_bound(units.begin(), units.end(), *position,
                               [](const Unit& u, size_t p) { return u.begin < p; });
    const int64_t available = it - units.begin();
    // Negating in 64 bits keeps INT32_MIN from overflowing.
    const int64_t moved = std::min<int64_t>(-static_cast<int64_t>(count), available);
    if (moved > 0) *position = (it - moved)->begin;
    return static_cast<int32_t>(-moved);
  }
  // A count of zero leaves the position unchanged.
  return 0;
}

// The four offsets are zero-padded to ten digits, so the header keeps the same length whatever
// their values, and formatting zeros first measures it. That is 105 bytes, so the fragment starts
// at 105 + 34 = 139; an 8-byte fragment ends at 147, and the HTML ends 34 bytes later at 181.
// Offsets count bytes of the UTF-8 block.
std::string MakeHtmlFormat(std::string_view fragment) {
  static constexpr char kHeader[] =
      "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\n"
      "EndFragment:%010zu\r\n";
  static constexpr std::string_view kBefore = "<html><body>\r\n<!--StartFragment-->";
  static constexpr std::string_view kAfter = "<!--EndFragment-->\r\n</body></html>";
  const size_t headerSize = static_cast<size_t>(
      std::snprintf(nullptr, 0, kHeader, size_t{0}, size_t{0}, size_t{0}, size_t{0}));
  const size_t startFragment = headerSize + kBefore.size();
  const size_t endFragment = startFragment + fragment.size();
  const size_t endHtml = endFragment + kAfter.size();
  // One extra byte holds snprintf's terminating null, and the resize then drops it.
  std::string out(headerSize + 1, '\0');
  std::snprintf(out.data(), out.size(), kHeader, headerSize, endHtml, startFragment, endFragment);
  out.resize(headerSize);
  out.append(kBefore);
  out.append(fragment);
  out.append(kAfter);
  return out;
}

// The header ends at the first '<', and only the StartFragment and EndFragment offsets are read.
// The block is refused, with *fragment left untouched, when either offset is missing (-1 fails the
// first test) or the fragment would start inside the header, end before it starts or run past the
// block.
bool ReadHtmlFormat(std::string_view block, std::string* fragment) {
  const size_t headerEnd = std::min(block.find('<'), block.size());
  const std::string_view header = block.substr(0, headerEnd);
  const int64_t start = HeaderNumber(header, "StartFragment");
  const int64_t end = HeaderNumber(header, "EndFragment");
  if (start < static_cast<int64_t>(headerEnd) || end < start ||
      end > static_cast<int64_t>(block.size()))
    return false;
  fragment->assign(block.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
  return true;
}

// Replaces with U+FFFD each invalid lead byte and each cut-off, badly continued, overlong,
// surrogate or above-0x10FFFF sequence. A failed sequence consumes only its lead byte, so the
// bytes after it are examined again as leads.
std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    uint32_t cp = 0xFFFD;
    size_t length = 1;
    int more = b < 0x80                ? 0
               : b >= 0xC2 && b < 0xE0 ? 1
               : b >= 0xE0 && b < 0xF0 ? 2
               : b >= 0xF0 && b < 0xF5 ? 3
                                       : -1;
    if (more == 0) {
      cp = b;
    } else if (more > 0 && i + static_cast<size_t>(more) < text.size()) {
      // The lead byte keeps 5, 4 or 3 payload bits: for C3 A9 that is 3, then 3 << 6 | 0x29 =
      // 0xE9, which is at least 0x80, so the pair is accepted with length 2.
      uint32_t v = b & (0x3F >> more);
      bool ok = true;
      for (int k = 1; k <= more; ++k) {
        const auto c = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        v = v << 6 | (c & 0x3F);
      }
      const uint32_t minimum = more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
      if (ok && v >= minimum && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
        cp = v;
        length = static_cast<size_t>(more) + 1;
      }
    }
    // Code points above 0xFFFF become a surrogate pair.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += length;
  }
  return out;
}

// A high surrogate followed by a low one is combined into one code point; any other surrogate
// becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    AppendUtf8(&out, cp);
  }
  return out;
}

}  // namespace htmldoc
