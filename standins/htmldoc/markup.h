// The token form of an HTML document's body, and its character units. The body is a flat
// list of tokens: one per character of text, a start and an end token per element that has
// content, one token per empty element (BR, IMG, HR). Positions lie between tokens (0 before
// the first, size() after the last).
//
// Character units, as a text range moves over them:
// - each character of text is one unit, its own text;
// - BR is one unit whose text is "\r\n"; IMG and the other empty elements are one unit with
//   empty text;
// - a run of start and end tags that opens or closes a block (P, DIV, and the other block
//   elements) and lies between two units is one unit whose text is "\r\n" (a paragraph
//   break); other tags make no unit.
// A unit covers its tokens [begin, end); moving forward by one unit from a position goes to
// the end of the first unit that ends after it, moving back to the begin of the last unit
// that begins before it.
//
// Internal to the stand-in; the reader and writer of "HTML Format" are here as well.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace htmldoc {

enum class TokenKind : uint8_t { kText, kStart, kEnd, kEmpty };

struct Token {
  TokenKind kind;
  char16_t ch = 0;    // kText
  std::string tag;    // lower case, for the others
  std::string attrs;  // the attribute text of a start or empty tag, as written
};

enum class UnitKind : uint8_t { kChar, kBreak, kObject };

struct Unit {
  size_t begin, end;
  UnitKind kind;
};

bool IsBlockTag(std::string_view tag);
bool IsEmptyTag(std::string_view tag);

// Reads HTML (UTF-8) into tokens: entities are decoded, CR and LF in text become spaces,
// comments and declarations are dropped, unmatched end tags are dropped and elements left
// open are closed at the end. Never fails: what is not markup is text.
std::vector<Token> ParseHtml(std::string_view html);
// Plain text: CR LF, CR or LF become BR, every other unit is a character.
std::vector<Token> TextTokens(std::u16string_view text);
// Writes tokens [begin, end) back as HTML (UTF-8); end tags whose start lies before `begin`
// and start tags left open at `end` are balanced.
std::string WriteHtml(const std::vector<Token>& tokens, size_t begin, size_t end);

std::vector<Unit> ComputeUnits(const std::vector<Token>& tokens);
// The text of the units wholly inside [begin, end).
std::u16string UnitText(const std::vector<Token>& tokens, const std::vector<Unit>& units,
                        size_t begin, size_t end);
// Moves a position by up to `count` units (negative: backwards); answers the units moved.
int32_t MoveByUnits(const std::vector<Unit>& units, size_t* position, int32_t count);

// "HTML Format": a header of "Name:value" lines with the byte offsets StartHTML, EndHTML,
// StartFragment and EndFragment, then the HTML.
std::string MakeHtmlFormat(std::string_view fragment);
// The fragment of a block (its size bounds every read); false when the header is missing or
// an offset lies outside the block or before its start.
bool ReadHtmlFormat(std::string_view block, std::string* fragment);

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace htmldoc
