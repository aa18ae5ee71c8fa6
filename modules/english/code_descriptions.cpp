/*
 * Turns a dictionary's grammar codes into readable text assembled from numbered '/'-separated
 * pieces of a string-list resource. CODE_DescribeGrammar and CODE_DescribeForm branch on the code
 * byte's range (0x80 and up, then the 0x40, 0x30, 0x20, 0x10 and 0x08 groups, proper names 4-7,
 * and the small codes) and append pieces, which are framed by marker bytes unless the file-wide
 * plain flag is on; PlainScope turns that flag on for one call. gSfG writes a '/'-separated field
 * layout for a code text: verb fields, gender and number forms, or article forms. Each form is the
 * word's stem plus an ending found by a four-letter key and a sub-code in the dictionary's ending
 * list.
 */
#include "modules/english/code_descriptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modules/english/capitalisation.h"
#include "modules/english/char_tables.h"
#include "modules/english/code_forms.h"
#include "modules/english/engine_calls.h"
#include "modules/english/module_state.h"
#include "modules/english/search_lines.h"
#include "modules/english/word_analysis.h"
#include "modules/wordlist/word_query.h"

namespace {

// While set, CODE_AppendPiece writes a piece's bare text without marker bytes; PlainScope and
// CODE_WritePiece with a null output change it.
bool g_plain = false;

constexpr int kItemSize = 256;  // myGetIndString's buffer

// Piece p of item i, or false when the item has fewer separators.
bool Piece(int item, int piece, std::string* out) {
  // For an item text "A/bc/d", piece 1 is "bc", piece 2 is "d" and piece 3 gives false; piece 0 is
  // refused, so the text before the first '/' is never returned.
  if (bound::myGetIndString == nullptr || piece < 1) return false;
  char text[kItemSize] = {};
  bound::myGetIndString(ENG_State().resourceReference, text, kCodeStringList, item);
  // Forces a terminator in case the resource text fills the whole buffer.
  text[kItemSize - 1] = 0;
  const char* p = text;
  for (int i = 0; i < piece; ++i) {
    p = std::strchr(p, '/');
    if (p == nullptr) return false;
    ++p;
  }
  const char* end = std::strchr(p, '/');
  // The last piece has no closing '/' and runs to the end of the text.
  out->assign(p, end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p));
  return true;
}

void Append(TextBuffer* out, const std::string& text) {
  // Empty text makes no ENG_AppendBytes call.
  if (!text.empty()) ENG_AppendBytes(out, text.data(), static_cast<int32_t>(text.size()));
}
void Append(TextBuffer* out, const char* text) { Append(out, std::string(text)); }
void Clear(TextBuffer* out) {
  if (out != nullptr && bound::ClBP != nullptr) bound::ClBP(out);
}

// Switches plain mode on for one call when asked and back off at its end when it did.
class PlainScope {
 public:
  // Switches only when the flag is still off, so an inner scope, or a flag already set through
  // CODE_WritePiece, is not cleared by this destructor.
  explicit PlainScope(bool asked) : switched_(asked && !g_plain) {
    if (switched_) g_plain = true;
  }
  ~PlainScope() {
    if (switched_) g_plain = false;
  }
  PlainScope(const PlainScope&) = delete;
  PlainScope& operator=(const PlainScope&) = delete;

 private:
  bool switched_;
};

uint32_t HexNumber(const char* text) {
  // Parsing stops at the first non-hex character, so "10 25" yields 0x10.
  return static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
}

// The proper-name table of both describers.
void ProperNamePieces(TextBuffer* out, uint8_t code, uint8_t t) {
  // x takes bits 5-6 of t and y bits 4-5; e.g. t = 0x50 gives x = 2 and y = 1, so code 6 appends
  // (5,8) and (5,9) and code 7 appends (3,1) and (3,5).
  const int x = (t >> 5) & 3, y = (t >> 4) & 3;
  switch (code) {
    case 4: CODE_AppendPiece(out, 5, x < 2 ? 2 : 3); break;
    case 5: CODE_AppendPiece(out, 5, x < 2 ? 1 : 4); break;
    case 6:
      if (x == 0) {
        CODE_AppendPiece(out, 5, 5);
      } else if (x == 1) {
        CODE_AppendPiece(out, 5, 6);
      } else {
        CODE_AppendPiece(out, 5, 8);
        if (y != 0) CODE_AppendPiece(out, 5, 8 + y);
      }
      break;
    // Code 7 with x equal to 1 appends nothing.
    case 7:
      if (x == 0) {
        CODE_AppendPiece(out, 5, 7);
      } else if (x >= 2) {
        static const int kPieces[4] = {4, 5, 7, 8};
        CODE_AppendPiece(out, 3, 1);
        CODE_AppendPiece(out, 3, kPieces[y]);
      }
      break;
    default: break;
  }
}

// The code-1 table: (item, piece) for the grammar column or the form column; item 0 when the
// selector writes a piece that replaces the output (form column, 253).
struct CodeOnePiece {
  int item;
  int piece;
};
CodeOnePiece CodeOne(uint8_t s, bool form) {
  auto pick = [form](int gi, int gp, int fi, int fp) {
    return form ? CodeOnePiece{fi, fp} : CodeOnePiece{gi, gp};
  };
  // Selectors 0-9 map straight to pieces 1-10, e.g. s = 5 gives (7,6) or (14,6); the switch and
  // the ranges below are tried after it in this order.
  if (s <= 9) return pick(7, s + 1, 14, s + 1);
  switch (s) {
    case 120:
    case 122: return pick(7, 9, 14, 9);
    case 121: return pick(7, 10, 14, 10);
    case 10: return pick(7, 11, 15, 1);
    case 63: return pick(7, 12, 15, 2);
    case 12:
    case 13:
    case 14: return pick(7, 13 + (s - 12), 15, 3 + (s - 12));
    case 21: return pick(9, 9, 16, 1);
    case 34: return pick(8, 3, 16, 3);
    case 39: return pick(9, 3, 17, 3);
    case 42:
    case 43:
    case 44: return pick(9, 4 + (s - 42), 17, 4 + (s - 42));
    case 76: return pick(9, 7, 17, 7);
    case 108:
    case 109: return pick(9, 8, 17, 8);
    case 253: return pick(9, 9, 17, 10);
    default: break;
  }
  if ((s >= 64 && s <= 67)) return pick(7, 16, 15, 6);
  if ((s >= 16 && s <= 20) || s == 22 || s == 23 || (s >= 105 && s <= 107))
    return pick(8, 1, 16, 1);
  if (s == 32 || s == 33) return pick(8, 2, 16, 2);
  if (s == 45 || s == 46) return pick(8, 4, 16, 4);
  if (s >= 48 && s <= 55) return pick(8, 5, 16, 5);
  if ((s >= 56 && s <= 58) || (s >= 60 && s <= 62)) return pick(8, 6, 16, 6);
  if ((s >= 80 && s <= 88) || s == 95 || s == 96 || s == 112 || s == 113) return pick(8, 7, 16, 7);
  if (s == 36 || s == 37) return pick(9, 1, 17, 1);
  if (s == 38 || s == 40 || s == 41) return pick(9, 2, 17, 2);
  // Any selector matched by none of the cases above, such as 11 or 59, ends here.
  return pick(9, 9, 17, 9);
}

// The item-3 piece of an adjective code (0x10-0x1F) after its class piece, 0 for none.
int AdjectivePiece(uint8_t c) {
  // Takes the full code byte; codes with no piece of their own share piece 13.
  switch (c) {
    case 17: return 2;
    case 18: return 3;
    case 21: return 4;
    case 22: return 5;
    case 23: return 6;
    case 25: return 7;
    case 26: return 8;
    case 27: return 9;
    case 29: return 10;
    case 30: return 11;
    case 31: return 12;
    default: return 13;  // 16, 19, 20, 24, 28
  }
}

// The item-3 piece of a derived code (0x20-0x2F) for its low nibble; 0 for none.
int DerivedPiece(int n, bool plus) {
  // plus, set when the form contains '+', gives nibbles 13 and 14 the pieces of 1 and 2, and 15
  // none like 3; the caller appends nothing for 0.
  switch (n) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 0;
    case 5: return 4;
    case 6: return 5;
    case 7: return 6;
    case 9: return 7;
    case 10: return 8;
    case 11: return 9;
    case 13: return plus ? 2 : 10;
    case 14: return plus ? 3 : 11;
    case 15: return plus ? 0 : 12;
    default: return 13;  // 0, 4, 8, 12
  }
}

// Whether the dictionary's main (or user) list gives the code an extra byte.
bool CodeHasExtraByte(const DictDescriptor* d, uint8_t code, bool userList) {
  // A nonzero bit length for the code in the chosen list counts as an extra byte; it decides
  // whether CODE_DescribeGrammar reads t from the code text's third number or its second.
  if (d == nullptr) return false;
  const WordList* list = userList ? d->userList1 : d->mainList;
  return list != nullptr && WL_CodeBitLength(list, code) != 0;
}

void UpperFirst(char* text) {
  // Raises only the first byte through the upper-case table; an empty text stays empty.
  if (text[0] != 0)
    text[0] = static_cast<char>(ENG_CharTables().upperCase[static_cast<uint8_t>(text[0])]);
}

}  // namespace

bool CODE_PlainMode() { return g_plain; }

void CODE_AppendPiece(TextBuffer* output, int item, int piece) {
  std::string text;
  // A piece that does not exist writes nothing, so optional pieces can be asked for without a
  // check.
  if (output == nullptr || !Piece(item, piece, &text)) return;
  if (g_plain) {
    Append(output, text);
    return;
  }
  std::string marked;
  marked += static_cast<char>(kCodeMarkerLead);
  marked += static_cast<char>(kCodeMarkerOpen);
  marked += text;
  marked += static_cast<char>(kCodeMarkerLead);
  marked += static_cast<char>(kCodeMarkerClose);
  Append(output, marked);
}

void CODE_WritePiece(TextBuffer* output, int item, int piece) {
  if (output == nullptr) {
    // A null output turns the call into a setter: a nonzero piece switches plain mode on, 0
    // switches it off, and no text is written.
    g_plain = piece != 0;
    return;
  }
  // Clearing first means the piece replaces everything the output held.
  Clear(output);
  CODE_AppendPiece(output, item, piece);
}

CodeTextNumbers CODE_ReadCodeText(const char* text) {
  CodeTextNumbers n{};
  if (text == nullptr) return n;
  // Reads a number at offset 0, a '*' at offset 4 and hex bytes at offsets 5 and 8; e.g. "0x41*10
  // 25" gives n1 0x41, starred, n2 0x10 and n3 0x25, and fields past the text's length stay 0.
  const size_t length = strnlen(text, 64);
  // Base 0 accepts a "0x" prefix, octal after a leading 0, or decimal; each number is masked to
  // one byte.
  n.n1 = static_cast<uint32_t>(std::strtoul(text, nullptr, 0)) & 0xFF;
  n.starred = length >= 5 && text[4] == '*';
  if (length >= 7) n.n2 = HexNumber(text + 5) & 0xFF;
  if (length >= 10) n.n3 = HexNumber(text + 8) & 0xFF;
  return n;
}

TextBuffer* CODE_DescribeGrammar(DictDescriptor* d, const char* form, const void* code,
                                 TextBuffer* output, int32_t flags) {
  // The output is cleared even when the code is null; Clear ignores a null output.
  Clear(output);
  if (output == nullptr || code == nullptr) return output;
  // Declared after the early return; its destructor restores the flag when this call returns.
  PlainScope plain((flags & kGrammarPlain) != 0);
  uint8_t c, s, t;
  bool starred = false;
  if (flags & kGrammarRecordBytes) {
    const uint8_t* r = static_cast<const uint8_t*>(code);
    c = r[0];
    s = r[2];
    // Bits 2-4 of the record's fourth byte move to bits 4-6, the layout that ProperNamePieces and
    // codes 0 and 3 read; e.g. r[3] = 0x0C gives t = 0x30.
    t = static_cast<uint8_t>(((r[3] >> 2) & 7) << 4);
  } else {
    const CodeTextNumbers n = CODE_ReadCodeText(static_cast<const char*>(code));
    c = static_cast<uint8_t>(n.n1);
    s = static_cast<uint8_t>(n.n2);
    starred = n.starred;
    // A code text holds t as its third number only when the list gives the code an extra byte;
    // otherwise t is read from the second number.
    t = CodeHasExtraByte(d, c, (flags & kGrammarAskUserList) != 0) ? static_cast<uint8_t>(n.n3)
                                                                   : static_cast<uint8_t>(n.n2);
  }
  const bool plus = form != nullptr && std::strchr(form, '+') != nullptr;
  // The code byte's range picks the branch: 0x80 and up, 0x40-0x7F, 0x30-0x3F, 0x20-0x2F,
  // 0x10-0x1F, 0x08-0x0F, 4-7, then 3, 2, 1 and 0 one by one.
  if (c & 0x80) {
    const int v = c & 0x7F;
    CODE_AppendPiece(output, 1, 1);
    // v up to 35 gives piece 2, 36 gives 3, 124 gives 5 and any other value 4; e.g. c = 0xA4 gives
    // v = 36.
    CODE_AppendPiece(output, 1, v <= 35 ? 2 : v == 36 ? 3 : v == 124 ? 5 : 4);
  } else if (c >= 0x40) {
    if (starred) {
      CODE_AppendPiece(output, 2, 1);
      CODE_AppendPiece(output, 2, 2);
    } else if ((s >> 6) == 2) {
      CODE_AppendPiece(output, 2, 1);
      const int b = (s >> 4) & 3;
      if (b != 0) CODE_AppendPiece(output, 2, 1 + b);
    } else if ((s >> 6) == 3) {
      if ((s & 3) == 1) CODE_AppendPiece(output, 2, 5);
      if ((s & 3) == 2) CODE_AppendPiece(output, 2, 6);
    } else {
      CODE_AppendPiece(output, 3, 1);
      CODE_AppendPiece(output, 3, (s & 1) ? 2 : 3);
      const int b = (s >> 4) & 3;
      // CODE_WritePiece clears the output, so for these values the pieces just appended are
      // dropped and only (2,7) or (2,8) remains.
      if (b == 1) CODE_WritePiece(output, 2, 7);
      if (b >= 2) CODE_WritePiece(output, 2, 8);
    }
  } else if (c >= 0x30) {
    const int n = c & 0x0F;
    CODE_AppendPiece(output, 3, 1);
    // The nibble's low two bits choose an extra piece; 0 and 3 add none.
    if (n % 4 == 1) CODE_AppendPiece(output, 3, 2);
    if (n % 4 == 2) CODE_AppendPiece(output, 3, 3);
  } else if (c >= 0x20) {
    CODE_AppendPiece(output, 3, 1);
    const int p = DerivedPiece(c & 0x0F, plus);
    if (p != 0) CODE_AppendPiece(output, 3, p);
  } else if (c >= 0x10) {
    CODE_AppendPiece(output, 2, 1);
    CODE_AppendPiece(output, 3, AdjectivePiece(c));
  } else if (c >= 0x08) {
    CODE_AppendPiece(output, 4, 1);
  } else if (c >= 4) {
    // Codes 4-7 share the proper-name table with CODE_DescribeForm.
    ProperNamePieces(output, c, t);
  } else if (c == 3) {
    CODE_AppendPiece(output, 6, 1 + ((t >> 4) & 7));
  } else if (c == 2) {
    CODE_AppendPiece(output, 9, 9);
  } else if (c == 1) {
    const CodeOnePiece p = CodeOne(s, false);
    CODE_AppendPiece(output, p.item, p.piece);
  } else {
    // Code 0 reads t bits 4-6: 2 gives (9,9), 3 or 4 give (9,11), any other value nothing.
    const int b = (t >> 4) & 7;
    if (b == 2) CODE_AppendPiece(output, 9, 9);
    if (b == 3 || b == 4) CODE_AppendPiece(output, 9, 11);
  }
  return output;
}

namespace {

// The state of one form description: pieces and the form are written only when asked.
struct FormWriter {
  TextBuffer* out;
  bool form;
  bool pieces;
  // P and W do nothing when pieces are off, Text nothing when the form is off; W replaces the
  // whole output.
  void P(int item, int piece) const {
    if (pieces) CODE_AppendPiece(out, item, piece);
  }
  void W(int item, int piece) const {
    if (pieces) CODE_WritePiece(out, item, piece);
  }
  void Text(const char* text) const {
    if (form) Append(out, text);
  }
  void Comma() const {
    // The comma separates the form from the pieces, so it is written only when both are.
    if (form && pieces) Append(out, ", ");
  }
};

// The closing piece of derived and noun forms by v bits 2-3.
void ClosingByV(const FormWriter& w, uint8_t v) {
  // Bits 2-3 of v equal to 1 or 2 close with (13,7) or (13,8); other values add nothing.
  const int b = (v >> 2) & 3;
  if (b == 1) w.P(13, 7);
  if (b == 2) w.P(13, 8);
}

// The noun piece by v for the s 0x80-0xBF and 0xC0 groups.
void NounByV(const FormWriter& w, uint8_t v) {
  if (v == 1) w.P(12, 5);
  if (v == 2) w.P(12, 6);
  // Values 4 to 11 map to pieces 7 to 14; 0, 3 and 12 up add nothing.
  if (v >= 4 && v <= 11) w.P(12, v + 3);
}

// Whether the main list holds the form (its first '-' as '+') as it is written.
bool JointFormListed(DictDescriptor* d, char* form) {
  // The caller's form is changed in place: its first '-' becomes '+' for the lookup and is set
  // back before returning on every path past this check.
  char* dash = std::strchr(form, '-');
  if (dash == nullptr || d == nullptr || d->mainList == nullptr || bound::NwBP == nullptr)
    return false;
  *dash = '+';
  bool listed = false;
  char query[kWQWordBufferSize + 16];
  // The query is built from the '+' spelling; RdLi writes the matching lines into a buffer made by
  // NwBP and freed by FrBP.
  MORPH_QueryEscape(query, "-B%s@-T-H/", form, sizeof query);
  TextBuffer lines{};
  bound::NwBP(&lines);
  if (WordQuery* q = SRCH_NewQuery(d, query, &lines)) {
    char word[kWQWordBufferSize] = {};
    std::snprintf(word, sizeof word, "%s", form);
    int32_t hits = 0;
    RdLi(q, d->mainList, nullptr, word, &hits, nullptr, 0);
    EnWLS(q);
    // A missing buffer counts as empty; leading newlines are skipped so the first line's first
    // field is compared.
    const char* text = lines.data != nullptr ? lines.data : "";
    while (*text == '\n') ++text;
    const size_t n = std::strcspn(text, "\t\n");
    // The field must have the form's length and bytes, so a longer listed word beginning with the
    // form does not count.
    listed = n == std::strlen(form) && std::strncmp(text, form, n) == 0;
  }
  if (bound::FrBP != nullptr) bound::FrBP(&lines);
  *dash = '-';
  return listed;
}

}  // namespace

TextBuffer* CODE_DescribeForm(DictDescriptor* d, char* form, const uint8_t* record,
                              TextBuffer* output, int32_t flags) {
  Clear(output);
  if (output == nullptr || record == nullptr || form == nullptr) return output;
  PlainScope plain((flags & kFormPlain) != 0);
  // Flags switch the form text and the pieces off independently; with both off the caller's buffer
  // may still change.
  const FormWriter w{output, !(flags & kFormNoForm), !(flags & kFormNoPieces)};
  const uint8_t c = record[0], v = record[1], s = record[2], f = record[3];
  const WordList* main = d != nullptr ? d->mainList : nullptr;
  if (c & 0x80) {
    w.P(10, 1);
    if (w.form) {
      // The leading '.' is dropped only from what is written, not from the caller's buffer.
      const char* bare = form[0] == '.' ? form + 1 : form;
      // s low nibble 8 adds a prefix: the first when the bare form is found inside "aller" or f
      // bit 0 is set, the second when f bit 7 is set, else "se ".
      if ((s & 0x0F) == 8) {
        static const char kElided[] = {'s', static_cast<char>(kCodeTypoApostrophe), 'e', 'n', ' ',
                                       0};
        static const char kApostrophe[] = {'s', static_cast<char>(kCodeTypoApostrophe), 0};
        if ((bare[0] != 0 && std::strstr("aller", bare) != nullptr) || (f & 0x01))
          Append(output, kElided);
        else if (f & 0x80)
          Append(output, kApostrophe);
        else
          Append(output, "se ");
      }
      Append(output, bare);
      // Written when s bit 7 is set and pieces are on.
      if (w.pieces && (s & 0x80)) Append(output, " (il)");
    }
    // v 0 and 144 have pieces of their own; 1-143 split into nibbles, e.g. v = 0x23 gives (10,6)
    // and (11,3); above 144 come (10,4) and a piece by the low nibble.
    if (v == 0) {
      w.P(10, 2);
    } else if (v <= 143) {
      const int high = v >> 4, low = v & 0x0F;
      if (high >= 1 && high <= 8) w.P(10, 4 + high);
      if (low >= 1 && low <= 6) w.P(11, low);
    } else if (v == 144) {
      w.P(10, 3);
    } else {
      w.P(10, 4);
      switch (v & 0x0F) {
        case 5: {
          // s masked with 0x37: 0x12, 0x14 and 0x16 give (11,7), anything else (11,8).
          const int m = s & 0x37;
          w.P(11, (m == 0x12 || m == 0x14 || m == 0x16) ? 7 : 8);
          break;
        }
        case 6: w.P(11, 9); break;
        case 9: w.P(11, 10); break;
        case 10: w.P(11, 11); break;
        case 15: w.P(11, 7); break;
        default: break;
      }
    }
  } else if (c >= 0x40) {
    // Three groups of s: 0x80-0xBF, below 0x80, and 0xC0 up.
    if (s >= 0x80 && s < 0xC0) {
      const int b = (s >> 4) & 3;
      w.P(12, 1);
      if (b != 0) w.P(12, 1 + b);
      w.Text(form);
      // b equal to 3 leaves out the noun piece.
      if (b != 3) NounByV(w, v);
    } else if (s < 0x80) {
      w.P(13, 1);
      if ((v & 3) == 1) w.P(13, 2);
      if ((v & 3) == 2) w.P(13, 3);
      const int b = (s >> 4) & 3;
      if (b == 1) w.P(13, 5);
      if (b >= 2) w.P(13, 6);
      w.Text(form);
      ClosingByV(w, v);
    } else {
      w.P(13, 1);
      if ((s & 3) == 1) w.P(13, 2);
      if ((s & 3) == 2) w.P(13, 3);
      w.P(13, 4);
      if (w.form) {
        // The capital goes into a copy, so the caller's form is not changed here.
        std::string upper(form);
        UpperFirst(upper.data());
        Append(output, upper);
      }
      NounByV(w, v);
    }
  } else if (c >= 0x30) {
    const int n = c & 0x0F;
    w.P(13, 1);
    if (n % 4 == 1) w.P(13, 2);
    if (n % 4 == 2) w.P(13, 3);
    w.Text(form);
    if (n % 4 == 1 || n % 4 == 2) ClosingByV(w, v);
  } else if (c >= 0x20) {
    // Indexed by the low nibble for 0-12, e.g. 5 gives (13,10); entries 13-15 are never read, as
    // those nibbles take the joint-form branch.
    static const int kPieces[16] = {19, 2, 3, 9, 19, 10, 11, 12, 19, 13, 14, 15, 19, 0, 0, 0};
    const int n = c & 0x0F;
    w.P(13, 1);
    if (n >= 13) {
      // A listed joint form gives nibbles 13 and 14 the pieces (13,2) and (13,3), and 15 none; an
      // unlisted one gives piece 16, 17 or 18.
      const bool listed = JointFormListed(d, form);
      if (listed && n == 13) w.P(13, 2);
      if (listed && n == 14) w.P(13, 3);
      if (!listed) w.P(13, 16 + (n - 13));
    } else {
      w.P(13, kPieces[n]);
    }
    w.Text(form);
    // Only nibbles 1 to 3 get a closing piece.
    if (n >= 1 && n <= 3) ClosingByV(w, v);
  } else if (c >= 0x10) {
    w.P(12, 1);
    w.P(3, AdjectivePiece(c));
    w.Text(form);
    if (c == 17 || c == 18) {
      const int b = (v >> 2) & 3;
      if (b == 1) w.P(12, 7);
      if (b == 2) w.P(12, 11);
    }
    if (c == 23 || c == 27) w.P(12, 15);
  } else if (c >= 0x08) {
    w.P(4, 1);
    w.Text(form);
  } else if (c >= 4) {
    // Changes the caller's form in place before it is written: case mode with the list's tail text
    // when main-list flag 0x08 is set, else a capital first letter.
    if (main != nullptr && (main->flags & 0x08))
      CAP_ApplyCaseMode(form, main->tailText, s);
    else
      UpperFirst(form);
    w.Text(form);
    w.Comma();
    // t is rebuilt from f's bits 2-4 the same way CODE_DescribeGrammar rebuilds it from a record.
    if (w.pieces) ProperNamePieces(output, c, static_cast<uint8_t>(((f >> 2) & 7) << 4));
  } else if (c == 3) {
    // Case mode for code 3 applies only when the main list marks the code.
    if (main != nullptr && WL_CodeIsMarked(main, c)) CAP_ApplyCaseMode(form, main->tailText, s);
    w.Text(form);
    w.Comma();
    w.P(6, 1 + ((f >> 2) & 7));
  } else {
    // The output length before the form text marks where the form begins, so its first letter can
    // be raised after the pieces for selectors 108 and 109.
    const int32_t formAt = ENG_TextLength(output);
    w.Text(form);
    w.Comma();
    if (c == 0) {
      const int b = (f >> 2) & 7;
      if (b == 2) w.P(17, 9);
      if (b == 3 || b == 4) w.P(17, 11);
    } else if (c == 2) {
      w.P(17, 9);
    } else if (s == 253) {
      // Selector 253 replaces everything written before, form and comma included, with (17,10).
      w.W(17, 10);
    } else {
      const CodeOnePiece p = CodeOne(s, true);
      w.P(p.item, p.piece);
      // Only when both form and pieces were written and the output grew past the form's start.
      if ((s == 108 || s == 109) && w.form && w.pieces && output->data != nullptr &&
          formAt < ENG_TextLength(output))
        UpperFirst(output->data + formAt);
    }
    const size_t n = std::strlen(form);
    // Changes the caller's buffer: a form ending in an apostrophe-class character ends in 'e'
    // afterwards.
    if (w.form && n > 0 && ENG_Class(static_cast<uint8_t>(form[n - 1])) == kClassApostrophe)
      form[n - 1] = 'e';
  }
  return output;
}

namespace {

constexpr char kEtre[] = {'\xEA', 't', 'r', 'e', 0};  // "être" in Windows-1252

// The forms of one word for one code, looked up by form number in the ending list.
struct WordForms {
  DictDescriptor* d;
  uint8_t code;
  // Both buffers hold kMorphFormSize bytes; StemWith keeps each built form below that size.
  char base[kMorphFormSize];
  char stem[kMorphFormSize];
  // Two hex digits and a terminator, compared with the last two characters of each ending line.
  char subCode[3];
  bool tabSeparator;
};

// The sub-code of a sub-coded code for a word, 0 for another code: the code text's second
// number when the code's sub-table has an item for it (a listing writes a sub-coded entry as
// its code, its sub-code and its flag byte), else the sub-code of the word's first analysis
// with the code (an analysis line writes the record's bytes, which do not hold it).
uint8_t SubCodeOf(DictDescriptor* d, const char* word, uint8_t code, uint32_t second) {
  // A code without the sub-coded flag has no sub-code.
  if (!(d->codeFlags[code] & kCodeSubCoded)) return 0;
  char text[kMorphFormSize];
  // The second number is accepted only if it is one byte and the code's sub-table has text for it.
  if (second != 0 && second <= 0xFF &&
      MORPH_CodeSubText(d, code, static_cast<uint8_t>(second), text) != 0)
    return static_cast<uint8_t>(second);
  char copy[kAnalysisMaxChars + 1];
  // The analysis gets a copy cut to kAnalysisMaxChars characters, not the caller's word.
  std::snprintf(copy, sizeof copy, "%s", word);
  uint8_t list[kAnalysisListSize] = {}, forms[kFormBytesSize] = {};
  int32_t consumed = 0;
  const uint32_t flags =
      kAnalysisCollect | kAnalysisSubCodes | kAnalysisNoCallback | kAnalysisNoVariants;
  if ((MORPH_AnalyseInDict(d, copy, list, forms, &consumed, flags) & kAnalysisCodeMask) !=
      kAnalysisKnown)
    return 0;
  // list[0] is the record count, capped at kAnalysisMaxRecords; record i starts at 1 + i *
  // kAnalysisRecordSize with the code at its first byte and the sub-code at its third.
  for (int i = 0; i < list[0] && i < kAnalysisMaxRecords; ++i)
    if (list[1 + i * kAnalysisRecordSize] == code) return list[1 + i * kAnalysisRecordSize + 2];
  return 0;
}

// The base form and stem of the word for the code and a form number. A sub-coded code keeps
// its endings and its lemma's ending by sub-code (a stripped stem's class code, an irregular
// paradigm's number): its key and termination take the sub-code in the place of the form
// number, else the stem of "making" would be "making" and its forms "makinging".
void MakeWordForms(WordForms* w, DictDescriptor* d, const char* word, uint8_t code, uint8_t form,
                   uint32_t second, bool tab) {
  w->d = d;
  w->code = code;
  w->tabSeparator = tab;
  const uint8_t sub = SubCodeOf(d, word, code, second);
  // The zero ends the code list passed to the base-form lookups.
  const uint8_t codes[3] = {code, sub != 0 ? sub : form, 0};
  MORPH_BaseFormForCode(d, word, codes, kBaseFormWithTermination, w->base);
  MORPH_BaseFormForCode(d, word, codes, 0, w->stem);
  // A stem with two entries of the code (bab: the noun and the verb babies) remaps to none;
  // the word's own sub-code stands then.
  const uint8_t remapped = MORPH_RemapCode(d, w->stem, code);
  // Two lowercase hex digits, e.g. 0x1a gives "1a"; with neither a remapped code nor a sub-code it
  // is "00".
  std::snprintf(w->subCode, sizeof w->subCode, "%02x", remapped != 0 ? remapped : sub);
}

// The ending of a kept line (from its fifth character up to the code field); "." is none.
std::string LineEnding(const std::string& line) {
  // E.g. a line "abcdies" followed by a tab gives "ies", and "abcd." gives no ending.
  std::string text = line.size() > 4 ? line.substr(4) : "";
  text.resize(std::strcspn(text.c_str(), "\t\n"));
  return text == "." ? "" : text;
}

// The stem with an ending, or false when it does not fit a form buffer.
bool StemWith(const WordForms& w, const std::string& ending, std::string* out) {
  *out = std::string(w.stem) + ending;
  // A result of kMorphFormSize characters or more is refused, leaving room for a terminator.
  return out->size() < static_cast<size_t>(kMorphFormSize);
}

// '+' of a form: "s-" in plural forms, '-' elsewhere.
std::string Joints(const std::string& form, bool plural) {
  // E.g. "ab+cd" becomes "abs-cd" in a plural form and "ab-cd" otherwise.
  std::string out;
  for (char ch : form) {
    if (ch != '+') {
      out += ch;
    } else {
      out += plural ? "s-" : "-";
    }
  }
  return out;
}

// The form (or two forms) of a form number, written into the output; answers whether anything
// but an empty text was found. `fallback` writes the stem when the form is empty.
bool AppendFormNumber(TextBuffer* out, const WordForms& w, int number, bool plural, bool fallback,
                      void (*recapitalise)(std::string*) = nullptr) {
  // One letter per nibble counted from 'a'; e.g. code 0x41 and number 5 give "ebaf".
  char key[5];
  key[0] = static_cast<char>('a' + (w.code >> 4));
  key[1] = static_cast<char>('a' + (w.code & 0x0F));
  key[2] = static_cast<char>('a' + ((number >> 4) & 0x0F));
  key[3] = static_cast<char>('a' + (number & 0x0F));
  key[4] = 0;
  char query[32];
  std::snprintf(query, sizeof query, "-GE-X0-B%s@-H/", key);
  std::vector<std::string> endings;
  const WordList* list = w.d != nullptr ? w.d->list0x800 : nullptr;
  // A kept line starts with the key and ends, once trailing newlines and spaces are cut, with the
  // two sub-code digits.
  for (std::string line : SRCH_QueryLines(w.d, query, list, key)) {
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    if (line.size() < 4 || line.compare(0, 4, key) != 0) continue;
    if (line.compare(line.size() - 2, 2, w.subCode) != 0) continue;
    endings.push_back(LineEnding(line));
  }
  std::string first, second;
  bool two = false;
  // With no ending line the base form is written as it is.
  if (endings.empty()) {
    first = w.base;
  } else {
    // An ending too long for a form buffer leaves the first form empty, which the fallback may
    // replace with the stem.
    if (!StemWith(w, endings[0], &first)) first.clear();
    if (endings.size() > 1 && StemWith(w, endings[1], &second)) {
      two = true;
      const size_t b = std::strlen(w.base);
      const bool firstBase = first.compare(0, b, w.base) == 0;
      const bool secondBase = second.compare(0, b, w.base) == 0;
      // The form starting with the base form comes first, and when both do, the one with the
      // shorter ending; e.g. with base "abc", "abd" and "abcs" are swapped.
      if ((secondBase && !firstBase) ||
          (secondBase && firstBase && endings[1].size() < endings[0].size()))
        std::swap(first, second);
    }
  }
  if (first.empty() && fallback) first = w.stem;
  first = Joints(first, plural);
  if (recapitalise != nullptr) recapitalise(&first);
  SRCH_Append(out, first);
  // The second form follows a tab or piece (20,3).
  if (two) {
    if (w.tabSeparator)
      SRCH_Append(out, "\t");
    else
      CODE_AppendPiece(out, 20, 3);
    second = Joints(second, plural);
    if (recapitalise != nullptr) recapitalise(&second);
    SRCH_Append(out, second);
  }
  return !first.empty();
}

void GenderAndNumberForms(TextBuffer* out, DictDescriptor* d, const char* word,
                          const CodeTextNumbers& n, bool tab) {
  // n2 bits 4-5 pick the header piece; 3 writes the word unchanged into all four fields.
  const int b = (n.n2 >> 4) & 3;
  CODE_AppendPiece(out, 20, b == 0 ? 1 : b == 1 ? 4 : 2);
  SRCH_Append(out, "/");
  if (b == 3) {
    for (int i = 0; i < 4; ++i) SRCH_Append(out, std::string(word) + "/");
    return;
  }
  WordForms w;
  MakeWordForms(&w, d, word, static_cast<uint8_t>(n.n1), 5, n.n2, tab);
  const bool adjective = n.n1 >= 0x10 && n.n1 <= 0x1F;
  // For adjectives, the code's bits 0-1 (g) and 2-3 (k) decide which fields stay empty and which
  // fall back to the stem; e.g. 0x11 leaves forms 6 and 10 empty and lets 5 and 9 fall back.
  const int g = n.n1 & 3, k = (n.n1 >> 2) & 3;
  struct Field {
    int number;
    bool plural;
    bool empty;
    bool stem;
  };
  const Field fields[4] = {
      {5, false, g == 2 || k == 2, g == 1 || k == 1},
      {9, true, g == 2 || k == 1, g == 1 || k == 2},
      {6, false, g == 1 || k == 2, g == 2 || k == 1},
      {10, true, g == 1 || k == 1, g == 2 || k == 2},
  };
  // Each field is closed by '/', even an empty one, so four fields are always written.
  for (const Field& f : fields) {
    if (!adjective || !f.empty) AppendFormNumber(out, w, f.number, f.plural, adjective && f.stem);
    SRCH_Append(out, "/");
  }
}

void CapitaliseProperName(std::string* form) {
  char text[kMorphFormSize];
  std::snprintf(text, sizeof text, "%s", form->c_str());
  // Case mode works on a form-sized copy, cut to fit, which then replaces the string.
  CAP_ApplyCaseMode(text, nullptr, kCaseProperName);
  *form = text;
}
void UpperFirstOf(std::string* form) {
  if (!form->empty()) UpperFirst(form->data());
}

// Article forms with gender selector g (0 to 3) and the elision bit.
void ArticleForms(TextBuffer* out, DictDescriptor* d, const char* word, const CodeTextNumbers& n,
                  int g, bool elision, bool tab) {
  const uint8_t c = static_cast<uint8_t>(n.n1);
  // Derived codes 0x20-0x3F with bits24 of 1, 2 or 3 are singular-only, plural-only or unchanging;
  // code 7 is singular-only for bits45 of 0-1 and plural-only otherwise.
  const int bits24 = (c >> 2) & 7, bits45 = (n.n3 >> 4) & 3;
  const bool derived = c >= 0x20 && c <= 0x3F;
  const bool singularOnly = (derived && bits24 == 1) || (c == 7 && bits45 <= 1);
  const bool pluralOnly = (derived && bits24 == 2) || (c == 7 && bits45 >= 2);
  const bool unchanging = derived && bits24 == 3;
  void (*recap)(std::string*) = nullptr;
  int first = 1;
  // Nouns whose second number has high nibble 5 or 13 take header piece 2 or 3 and capitalise
  // their forms as proper names.
  if (c >= 0x40 && c <= 0x7F && (n.n2 >> 4) == 5) first = 2, recap = CapitaliseProperName;
  if (c >= 0x40 && c <= 0x7F && (n.n2 >> 4) == 13) first = 3, recap = CapitaliseProperName;
  // Five fields follow, each closed by '/': header, gender piece, definite singular, indefinite
  // singular, plural.
  CODE_AppendPiece(out, 21, first);
  SRCH_Append(out, "/");
  if (g >= 1) CODE_AppendPiece(out, 21, 3 + g);
  SRCH_Append(out, "/");
  WordForms w;
  // Singular forms are number g + 4 and plurals g + 8; e.g. g = 2 reads forms 6 and 10.
  MakeWordForms(&w, d, word, c, static_cast<uint8_t>(g + 4), n.n2, tab);
  // Code 7 raises only the first letter of its singular forms.
  void (*singularRecap)(std::string*) = c == 7 ? UpperFirstOf : recap;
  if (pluralOnly) {
    CODE_AppendPiece(out, 21, 7);
  } else {
    if (elision) {
      const char article[] = {'l', static_cast<char>(kCodeTypoApostrophe), 0};
      SRCH_Append(out, article);
    } else if (g >= 1) {
      // g is 1 to 3 here, so the empty first entry is not used.
      static const char* const kDefinite[4] = {"", "le ", "la ", "le ou la "};
      SRCH_Append(out, kDefinite[g]);
    }
    AppendFormNumber(out, w, g + 4, false, false, singularRecap);
  }
  if (c == 7 || pluralOnly || g == 0) {
    SRCH_Append(out, "/");
  } else {
    static const char* const kIndefinite[4] = {"", "/un ", "/une ", "/un ou une "};
    SRCH_Append(out, kIndefinite[g]);
    AppendFormNumber(out, w, g + 4, false, false, singularRecap);
  }
  if (singularOnly) {
    SRCH_Append(out, "/");
    CODE_AppendPiece(out, 21, 8);
  } else {
    SRCH_Append(out, "/des ");
    // Plural-only and unchanging words are written as given, with their '+' joints made plural.
    if (pluralOnly || unchanging) {
      SRCH_Append(out, Joints(word, true));
    } else {
      AppendFormNumber(out, w, g + 8, true, false, recap);
    }
  }
  SRCH_Append(out, "/");
}

// A numbered usage field's start.
void Numbered(TextBuffer* out, bool numbered, int number) {
  if (numbered) SRCH_Append(out, number == 1 ? "1. " : "2. ");
}

void VerbFields(TextBuffer* out, const CodeTextNumbers& n) {
  // Value 124 has a fixed layout of its own.
  const int value = n.n1 & 0x7F;
  if (value == 124) {
    CODE_AppendPiece(out, 19, 12);
    SRCH_Append(out, "//");
    CODE_AppendPiece(out, 19, 13);
    SRCH_Append(out, "//");
    CODE_AppendPiece(out, 19, 11);
    SRCH_Append(out, "/");
    return;
  }
  CODE_AppendPiece(out, 18, 1);
  CODE_AppendPiece(out, 18, value <= 35 ? 2 : value == 36 ? 3 : 4);
  SRCH_Append(out, "/");
  // n2 bits 4-5 give the auxiliary: 1 and 2 write a word, 3 a piece, 0 nothing.
  const int aux = (n.n2 >> 4) & 3;
  if (aux == 1) SRCH_Append(out, "avoir");
  if (aux == 2) SRCH_Append(out, kEtre);
  if (aux == 3) CODE_AppendPiece(out, 18, 5);
  SRCH_Append(out, "/");
  const int low = n.n2 & 7;
  const bool bit3 = (n.n2 & 0x08) != 0, bit6 = (n.n2 & 0x40) != 0;
  // Bit 7 of n2: low bits 0 or bit 6 write the first field, nonzero low bits the second; without
  // bit 6 exactly one is written and the extra '/' keeps the field count. E.g. n2 = 0xC2 writes
  // "1. " with (19,1) and "2. " with (19,3) and (19,9).
  if (n.n2 & 0x80) {
    const bool one = low == 0 || bit6, two = low != 0;
    if (one) {
      Numbered(out, bit6, 1);
      if (bit3)
        CODE_AppendPiece(out, 18, 13);
      else
        CODE_AppendPiece(out, 19, 1);
      SRCH_Append(out, "/");
    }
    if (two) {
      Numbered(out, bit6, 2);
      CODE_AppendPiece(out, 19, 1 + low);
      CODE_AppendPiece(out, 19, 9);
      SRCH_Append(out, "/");
    }
    if (!bit6) SRCH_Append(out, "/");
    SRCH_Append(out, "impersonnel/");
    CODE_AppendPiece(out, 19, 11);
    SRCH_Append(out, "/");
    return;
  }
  // The two fields are numbered only when both are filled and each is closed by '/' even when
  // empty; e.g. low bits 3 give piece (18,8).
  const bool one = low != 0, two = bit3 || bit6;
  const bool both = one && two;
  if (one) {
    Numbered(out, both, 1);
    CODE_AppendPiece(out, 18, 5 + low);
  }
  SRCH_Append(out, "/");
  if (two) {
    Numbered(out, both, 2);
    if (bit3) CODE_AppendPiece(out, 18, bit6 ? 14 : 13);
  }
  SRCH_Append(out, "/");
  CODE_AppendPiece(out, 19, 10);
  SRCH_Append(out, "/");
}

}  // namespace

int16_t gSfG(const int16_t* index, const char* word, const char* codeText, TextBuffer* output,
             int16_t* kind, int32_t flags) {
  const CodeTextNumbers n = CODE_ReadCodeText(codeText);
  // A null index means dictionary 0.
  DictDescriptor* d = DICT_Get(index != nullptr ? *index : 0);
  // A dictionary that is not open or has no main list fails before the output is cleared.
  if (d == nullptr || d->openCount == 0 || d->mainList == nullptr) return kGenderBadIndex;
  Clear(output);
  PlainScope plain((flags & kGenderPlain) != 0);
  const bool tab = (flags & kGenderTabSeparator) != 0;
  const char* w = word != nullptr ? word : "";
  GenderKind k = kGenderNothing;
  // kind stays kGenderNothing for a null output and for codes below 0x10 other than 7 with
  // third-number bit 6.
  const uint32_t c = n.n1;
  if (output == nullptr) {
    k = kGenderNothing;
  } else if (c & 0x80) {
    VerbFields(output, n);
    k = kGenderVerb;
  } else if (c >= 0x40) {
    // Starred codes with n2 bits 4-5 equal to 1, or n2 from 0x80 to 0xBF, take gender and number
    // forms; other nouns take articles with g from n2's low bits and elision from n3 bit 7.
    if ((n.starred && ((n.n2 >> 4) & 3) == 1) || (n.n2 >= 0x80 && n.n2 <= 0xBF)) {
      GenderAndNumberForms(output, d, w, n, tab);
      k = kGenderForms;
    } else {
      ArticleForms(output, d, w, n, n.n2 & 3, (n.n3 & 0x80) != 0, tab);
      k = kGenderArticles;
    }
  } else if (c >= 0x20) {
    // Derived codes take g from the code's low bits and elision from n2 bit 7.
    ArticleForms(output, d, w, n, c & 3, (n.n2 & 0x80) != 0, tab);
    k = kGenderArticles;
  } else if (c >= 0x10) {
    GenderAndNumberForms(output, d, w, n, tab);
    k = kGenderForms;
  } else if (c == 7 && (n.n3 & 0x40)) {
    const int b = (n.n3 >> 4) & 3;
    // Code 7 takes g 2 when n3 bits 4-5 are 1 or 3, else 1.
    ArticleForms(output, d, w, n, (b == 1 || b == 3) ? 2 : 1, (n.n3 & 0x80) != 0, tab);
    k = kGenderArticles;
  }
  if (kind != nullptr) *kind = k;
  // Past the dictionary check the answer is kGenderDone, whatever was written.
  return kGenderDone;
}

// Ignores its six arguments and answers 0.
int16_t gSfC(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return 0; }
