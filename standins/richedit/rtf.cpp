// The RTF reader and writer (see rich_text.h).
#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>

#include "standins/richedit/rich_text.h"
#include "standins/winsys/winsys_codepage.h"

namespace richedit {
namespace {

// Destinations whose group the reader skips whole even without \*.
constexpr const char* kSkipped[] = {
    "pict",         "object",       "stylesheet", "info",
    "header",       "headerl",      "headerr",    "headerf",
    "footer",       "footerl",      "footerr",    "footerf",
    "footnote",     "fldinst",      "listtable",  "listoverridetable",
    "rsidtbl",      "generator",    "themedata",  "colorschememapping",
    "datastore",    "latentstyles", "xmlnstbl",   "filetbl",
    "revtbl",       "userprops",    "docvar",     "bkmkstart",
    "bkmkend",      "shp",          "shpinst",    "nonshppict",
    "fonttbl_skip", "private",      "pgdsctbl",   "annotation",
    "atnid",        "atnauthor",    "template",   "operator",
    "comment"};

// Linear, case-sensitive comparison against every name in kSkipped.
bool IsSkipped(const std::string& word) {
  for (const char* w : kSkipped)
    if (word == w) return true;
  return false;
}

// face is decoded through the code page in force, charset comes from \fcharset, and pitchFamily
// holds \fprq in the low nibble and the family in the high nibble.
struct FontEntry {
  std::u16string face;
  uint8_t charset = 0;
  uint8_t pitchFamily = 0;
};

enum class Dest { kText, kFontTable, kColorTable, kSkip };

struct GroupState {
  CharFormat format;
  int uc = 1;
  Dest dest = Dest::kText;
  int font = -1;  // the font table entry being read
};

// Bytes of a code page to UTF-16: Windows-1252 by table, other single-byte pages by ICU.
class CodePage {
 public:
  // Page 1252, and any page of 0 or below, use the built-in table. Other pages open the ICU
  // converter "windows-N". A page whose characters may span more than one byte, or one ICU cannot
  // open, falls back to 1252, because Decode converts a single byte at a time.
  void Set(int page) {
    page_ = page;
    conv_.reset();
    if (page != 1252 && page > 0) {
      UErrorCode err = U_ZERO_ERROR;
      std::string name = "windows-" + std::to_string(page);
      UConverter* c = ucnv_open(name.c_str(), &err);
      if (U_FAILURE(err) || c == nullptr || ucnv_getMaxCharSize(c) != 1) {
        if (c) ucnv_close(c);
        page_ = 1252;
        return;
      }
      conv_.reset(c);
    }
  }
  // One byte gives one unit. An ICU error, or a result that is not exactly one unit, gives U+FFFD.
  char16_t Decode(uint8_t byte) {
    if (!conv_) return winsys::Cp1252ToUnicode(byte);
    UErrorCode err = U_ZERO_ERROR;
    UChar out[2];
    char in = static_cast<char>(byte);
    int32_t n = ucnv_toUChars(conv_.get(), out, 2, &in, 1, &err);
    return U_SUCCESS(err) && n == 1 ? static_cast<char16_t>(out[0]) : u'\uFFFD';
  }

 private:
  struct Closer {
    void operator()(UConverter* c) const { ucnv_close(c); }
  };
  int page_ = 1252;
  std::unique_ptr<UConverter, Closer> conv_;
};

class Reader {
 public:
  // The height is forced to 240 twips whatever the caller passes. \plain copies base_, so the same
  // default comes back there.
  Reader(std::string_view in, const CharFormat& base) : in_(in), base_(base) {
    base_.height = 240;
    state_.format = base_;
  }

  RichText Run() {
    while (pos_ < in_.size()) {
      char c = in_[pos_++];
      if (c == '{') {
        skipUnits_ = 0;
        stack_.push_back(state_);
        // Inside a font table a new group starts with no current entry. The outer entry number is
        // kept in the pushed copy.
        if (state_.dest == Dest::kFontTable) state_.font = -1;
      } else if (c == '}') {
        skipUnits_ = 0;
        EndGroup();
      } else if (c == '\\') {
        Control();
      } else if (c == '\r' || c == '\n') {
        // Line ends of the file are not text.
      } else {
        Byte(static_cast<uint8_t>(c), true);
      }
    }
    Flush();
    return std::move(out_);
  }

 private:
  // Finishes a face name that had no ';'. A '}' with nothing pushed ends reading. Pending text is
  // flushed before the outer state returns, and once the stack is empty the outermost group has
  // closed.
  void EndGroup() {
    if (state_.dest == Dest::kFontTable && state_.font >= 0) FinishFontName();
    if (stack_.empty()) {
      pos_ = in_.size();  // the document's last brace
      return;
    }
    Flush();
    state_ = stack_.back();
    stack_.pop_back();
    if (stack_.empty()) pos_ = in_.size();  // the document's last brace
  }

  // A byte of text in the current destination.
  void Byte(uint8_t b, bool literal) {
    if (skipUnits_ > 0) {
      --skipUnits_;
      return;
    }
    switch (state_.dest) {
      case Dest::kSkip: return;
      case Dest::kColorTable:
        // Each ';' commits the colour gathered so far, even an empty one, so a leading ';' fills
        // index 0 with an unset entry.
        if (b == ';') {
          colors_.push_back(pendingColor_);
          pendingColor_ = {};
        }
        return;
      case Dest::kFontTable:
        if (b == ';') {
          FinishFontName();
        } else {
          fontName_.push_back(codepage_.Decode(b));
        }
        return;
      case Dest::kText:
        (void)literal;
        Unit(codepage_.Decode(b));
        return;
    }
  }

  // Units collect in pending_ while the format stays equal. A change flushes the run first, so
  // each Append carries a single format.
  void Unit(char16_t u) {
    if (state_.dest != Dest::kText) return;
    if (!(state_.format == pendingFormat_)) {
      Flush();
      pendingFormat_ = state_.format;
    }
    pending_.push_back(u);
  }

  void Flush() {
    if (pending_.empty()) return;
    out_.Append(pending_, pendingFormat_);
    pending_.clear();
  }

  // Stores the entry under its \fN number, dropping trailing blanks, then clears the charset and
  // pitch for the next entry. Without a current number nothing is stored.
  void FinishFontName() {
    if (state_.font < 0) return;
    // Trailing blanks are not part of a face name.
    while (!fontName_.empty() && fontName_.back() == u' ') fontName_.pop_back();
    FontEntry& f = fonts_[state_.font];
    f.face = fontName_;
    f.charset = pendingCharset_;
    f.pitchFamily = pendingPitch_;
    fontName_.clear();
    pendingCharset_ = 0;
    pendingPitch_ = 0;
    state_.font = -1;
  }

  void Control() {
    if (pos_ >= in_.size()) return;
    char c = in_[pos_];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++pos_;
      Symbol(c);
      return;
    }
    std::string word;
    while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_])) &&
           word.size() < 32)
      word.push_back(in_[pos_++]);
    bool hasNumber = false;
    bool negative = false;
    long number = 0;
    if (pos_ < in_.size() && in_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    int digits = 0;
    // Digits after the tenth are consumed but not added to the number.
    while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) {
      if (digits < 10) number = number * 10 + (in_[pos_] - '0');
      ++digits;
      ++pos_;
      hasNumber = true;
    }
    if (negative) number = -number;
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    Word(word, hasNumber, number);
  }

  // Escaped \, { and } go through Byte, so they count as fallback units and can appear in a font
  // name. A backslash before a line end is a paragraph.
  void Symbol(char c) {
    switch (c) {
      case '\\':
      case '{':
      case '}': Byte(static_cast<uint8_t>(c), true); return;
      case '~': Special(u'\u00A0'); return;
      case '-': Special(u'\u00AD'); return;
      case '_': Special(u'\u2011'); return;
      case '*': starred_ = true; return;
      case '\'': {
        // Fewer than two bytes after \' end the input. A pair that is not all hex is consumed and
        // dropped.
        if (in_.size() - pos_ < 2) {
          pos_ = in_.size();
          return;
        }
        char hex[3] = {in_[pos_], in_[pos_ + 1], 0};
        pos_ += 2;
        char* end = nullptr;
        long v = std::strtol(hex, &end, 16);
        if (end != hex + 2) return;
        Byte(static_cast<uint8_t>(v), false);
        return;
      }
      case '\r':
      case '\n': Special(u'\r'); return;
      default: return;
    }
  }

  // A character given by a control word or symbol (counts as one unit of a \u fallback).
  void Special(char16_t u) {
    if (skipUnits_ > 0) {
      --skipUnits_;
      return;
    }
    // Special characters join a face name inside a font table. Elsewhere Unit keeps them only in
    // text.
    if (state_.dest == Dest::kFontTable) {
      fontName_.push_back(u);
      return;
    }
    Unit(u);
  }

  void Word(const std::string& w, bool hasNumber, long n) {
    // A destination group starts with its word; \* marks one the reader may not know.
    bool starred = starred_;
    // The \* flag applies only to the word that directly follows it.
    starred_ = false;
    // Binary data is skipped in every destination: its bytes may look like braces.
    if (w == "bin") {
      // Skips N bytes, clamped to the end. This check runs before the kSkip check, so binary bytes
      // are never read as braces, even inside a skipped group.
      size_t skip = hasNumber && n > 0 ? static_cast<size_t>(n) : 0;
      pos_ += std::min(skip, in_.size() - pos_);
      return;
    }
    // Words in a skipped group are ignored, but Run still counts its braces, so the skip ends with
    // the group.
    if (state_.dest == Dest::kSkip) return;
    if (w == "fonttbl") {
      state_.dest = Dest::kFontTable;
      return;
    }
    if (w == "colortbl") {
      state_.dest = Dest::kColorTable;
      pendingColor_ = {};
      return;
    }
    if (IsSkipped(w)) {
      state_.dest = Dest::kSkip;
      return;
    }
    if (state_.dest == Dest::kColorTable) {
      // Colour components clamp to 0..255, and any component marks the entry as set.
      int v = static_cast<int>(std::clamp(n, 0L, 255L));
      if (w == "red")
        pendingColor_.r = v, pendingColor_.set = true;
      else if (w == "green")
        pendingColor_.g = v, pendingColor_.set = true;
      else if (w == "blue")
        pendingColor_.b = v, pendingColor_.set = true;
      return;
    }
    if (state_.dest == Dest::kFontTable) {
      if (w == "f" && hasNumber) {
        if (state_.font >= 0) FinishFontName();
        state_.font = static_cast<int>(n);
      } else if (w == "fcharset") {
        pendingCharset_ = static_cast<uint8_t>(n);
      } else if (w == "fprq") {
        pendingPitch_ = static_cast<uint8_t>((pendingPitch_ & 0xF0) | (n & 0x0F));
      } else if (w == "froman" || w == "fswiss" || w == "fmodern" || w == "fscript" ||
                 w == "fdecor" || w == "fnil" || w == "ftech") {
        // The family goes in the high nibble and \fprq in the low one, so either word can come
        // first. \fnil and \ftech give family 0.
        uint8_t family = w == "froman"    ? 0x10
                         : w == "fswiss"  ? 0x20
                         : w == "fmodern" ? 0x30
                         : w == "fscript" ? 0x40
                         : w == "fdecor"  ? 0x50
                                          : 0x00;
        pendingPitch_ = static_cast<uint8_t>((pendingPitch_ & 0x0F) | family);
      } else if (starred || w == "panose" || w == "falt") {
        state_.dest = Dest::kSkip;
      } else if (w == "u" && hasNumber) {
        UnicodeChar(n);
      }
      return;
    }
    // A starred destination is dropped unless Known lists it. Its text is then read as usual.
    if (starred && !Known(w)) {
      state_.dest = Dest::kSkip;
      return;
    }
    CharFormat& f = state_.format;
    // A word with no number, or a number other than 0, turns its property on, so \b is on and \b0
    // off.
    const bool on = !hasNumber || n != 0;
    if (w == "ansicpg") {
      codepage_.Set(static_cast<int>(n));
    } else if (w == "deff") {
      defaultFont_ = static_cast<int>(n);
    } else if (w == "plain") {
      f = base_;
      ApplyFont(defaultFont_);
    } else if (w == "f") {
      ApplyFont(static_cast<int>(n));
    } else if (w == "fs") {
      // \fs counts half-points, so \fs24 gives 240 twips. Missing or out-of-range values leave the
      // height as it was.
      if (hasNumber && n > 0 && n < 32768) f.height = static_cast<int32_t>(n * 10);
    } else if (w == "b") {
      f.bold = on;
      f.weight = on ? 700 : 400;
    } else if (w == "i") {
      f.italic = on;
    } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" ||
               w == "ulwave" || w == "ulth") {
      f.underline = on;
    } else if (w == "ulnone") {
      f.underline = false;
    } else if (w == "strike") {
      f.strike = on;
    } else if (w == "protect") {
      f.protect = on;
    } else if (w == "cf") {
      // An index of 0, past the table, or unset gives automatic colour. Otherwise the components
      // pack as 0x00BBGGRR, so \red255 alone gives 0x0000FF.
      if (n > 0 && static_cast<size_t>(n) < colors_.size() && colors_[n].set) {
        f.autoColor = false;
        const Color& c = colors_[n];
        f.color = static_cast<uint32_t>(c.r | (c.g << 8) | (c.b << 16));
      } else {
        f.autoColor = true;
        f.color = 0;
      }
    } else if (w == "up") {
      // Half-points times 10 give twips, and a missing number means 6, which is 60 twips.
      f.offset = static_cast<int32_t>((hasNumber ? n : 6) * 10);
    } else if (w == "dn") {
      f.offset = -static_cast<int32_t>((hasNumber ? n : 6) * 10);
    } else if (w == "par" || w == "line" || w == "row") {
      // A \row right after \cell turns the cell's trailing tab into the paragraph end, so "a\cell
      // b\cell\row" gives a, tab, b, CR.
      if (w == "row" && !pending_.empty() && pending_.back() == u'\t')
        pending_.back() = u'\r';
      else
        Special(u'\r');
    } else if (w == "cell") {
      Special(u'\t');
    } else if (w == "tab") {
      Special(u'\t');
    } else if (w == "emdash") {
      Special(u'\u2014');
    } else if (w == "endash") {
      Special(u'\u2013');
    } else if (w == "lquote") {
      Special(u'\u2018');
    } else if (w == "rquote") {
      Special(u'\u2019');
    } else if (w == "ldblquote") {
      Special(u'\u201C');
    } else if (w == "rdblquote") {
      Special(u'\u201D');
    } else if (w == "bullet") {
      Special(u'\u2022');
    } else if (w == "emspace") {
      Special(u'\u2003');
    } else if (w == "enspace") {
      Special(u'\u2002');
    } else if (w == "uc") {
      // Only counts from 0 to 15 are accepted.
      if (hasNumber && n >= 0 && n < 16) state_.uc = static_cast<int>(n);
    } else if (w == "u") {
      if (hasNumber) UnicodeChar(n);
    }
  }

  static bool Known(const std::string& w) {
    return w == "fldrslt" || w == "field" || w == "ud" || w == "upr";
  }

  void UnicodeChar(long n) {
    if (skipUnits_ > 0) {
      --skipUnits_;
      return;
    }
    if (n < 0) n += 65536;
    char16_t u = static_cast<char16_t>(n & 0xFFFF);
    if (state_.dest == Dest::kFontTable)
      fontName_.push_back(u);
    else
      Unit(u);
    skipUnits_ = state_.uc;
  }

  // An index not in the font table leaves the format unchanged.
  void ApplyFont(int index) {
    auto it = fonts_.find(index);
    if (it == fonts_.end()) return;
    state_.format.face = it->second.face;
    state_.format.charset = it->second.charset;
    state_.format.pitchFamily = it->second.pitchFamily;
  }

  struct Color {
    int r = 0, g = 0, b = 0;
    bool set = false;
  };

  std::string_view in_;
  size_t pos_ = 0;
  CharFormat base_;
  GroupState state_;
  std::vector<GroupState> stack_;
  bool starred_ = false;
  int skipUnits_ = 0;
  CodePage codepage_;
  std::map<int, FontEntry> fonts_;
  std::u16string fontName_;
  uint8_t pendingCharset_ = 0, pendingPitch_ = 0;
  int defaultFont_ = 0;
  std::vector<Color> colors_;
  Color pendingColor_;
  RichText out_;
  std::u16string pending_;
  CharFormat pendingFormat_;
};

// The reverse of the reader's family mapping. Family 0 and any unlisted family give \fnil.
const char* FamilyWord(uint8_t pitchFamily) {
  switch (pitchFamily & 0xF0) {
    case 0x10: return "\\froman";
    case 0x20: return "\\fswiss";
    case 0x30: return "\\fmodern";
    case 0x40: return "\\fscript";
    case 0x50: return "\\fdecor";
    default: return "\\fnil";
  }
}

void WriteUnit(std::string* out, char16_t u) {
  switch (u) {
    case u'\\': *out += "\\\\"; return;
    case u'{': *out += "\\{"; return;
    case u'}': *out += "\\}"; return;
    case u'\r': *out += "\\par\r\n"; return;
    case u'\t': *out += "\\tab "; return;
    case u'\u00A0': *out += "\\~"; return;
    case u'\u00AD': *out += "\\-"; return;
    case u'\u2011': *out += "\\_"; return;
    default: break;
  }
  if (u >= 0x20 && u < 0x80) {
    out->push_back(static_cast<char>(u));
    return;
  }
  int b = winsys::UnicodeToCp1252(u);
  char buf[24];
  if (b >= 0x80 || (b >= 0 && b < 0x20)) {
    std::snprintf(buf, sizeof buf, "\\'%02x", b);
  } else {
    std::snprintf(buf, sizeof buf, "\\u%d?", static_cast<int>(static_cast<int16_t>(u)));
  }
  *out += buf;
}

std::string Face1252(const std::u16string& face) {
  std::string out;
  for (char16_t u : face) WriteUnit(&out, u);
  return out;
}

}  // namespace

// Makes a fresh Reader for each call. base gives every property the RTF does not set, except the
// height, which the reader forces to 240.
RichText ReadRtf(std::string_view rtf, const CharFormat& base) { return Reader(rtf, base).Run(); }

// The first pass numbers fonts in order of first use, and colours from 1 in the same way, because
// index 0 of the colour table is the empty automatic entry. The second pass writes each run after
// \plain with only the properties it sets. The height is divided by 10 and rounded down, so 245
// twips comes back as \fs24, which is 240.
std::string WriteRtf(const RichText& text) {
  struct FontKey {
    std::u16string face;
    uint8_t charset, pitch;
    bool operator<(const FontKey& o) const {
      return std::tie(face, charset, pitch) < std::tie(o.face, o.charset, o.pitch);
    }
  };
  std::map<FontKey, int> fonts;
  std::vector<FontKey> fontOrder;
  std::map<uint32_t, int> colors;
  std::vector<uint32_t> colorOrder;
  auto runs = text.Runs();
  for (const auto& [start, count] : runs) {
    const CharFormat& f = text.FormatAt(start);
    FontKey k{f.face, f.charset, f.pitchFamily};
    if (!fonts.count(k)) {
      fonts[k] = static_cast<int>(fontOrder.size());
      fontOrder.push_back(k);
    }
    if (!f.autoColor && !colors.count(f.color)) {
      colors[f.color] = static_cast<int>(colorOrder.size()) + 1;
      colorOrder.push_back(f.color);
    }
  }
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
  // With no runs, one font entry is still written, so \deff0 refers to a real entry. 0x12 gives
  // \froman and \fprq2.
  if (fontOrder.empty()) fontOrder.push_back(FontKey{u"Times New Roman", 0, 0x12});
  for (size_t i = 0; i < fontOrder.size(); ++i) {
    const FontKey& k = fontOrder[i];
    out += "{\\f" + std::to_string(i) + FamilyWord(k.pitch) + "\\fprq" +
           std::to_string(k.pitch & 0x0F) + "\\fcharset" + std::to_string(k.charset) + " " +
           Face1252(k.face) + ";}";
  }
  out += "}\r\n{\\colortbl ;";
  for (uint32_t c : colorOrder)
    out += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) +
           "\\blue" + std::to_string((c >> 16) & 0xFF) + ";";
  out += "}\r\n\\pard";
  const std::u16string& t = text.text();
  for (const auto& [start, count] : runs) {
    const CharFormat& f = text.FormatAt(start);
    // The lookup always finds its key, because the first pass inserted the key of every run.
    out += "\\plain\\f" + std::to_string(fonts[FontKey{f.face, f.charset, f.pitchFamily}]) +
           "\\fs" + std::to_string(f.height / 10);
    if (f.bold) out += "\\b";
    if (f.italic) out += "\\i";
    if (f.underline) out += "\\ul";
    if (f.strike) out += "\\strike";
    if (f.protect) out += "\\protect";
    if (!f.autoColor) out += "\\cf" + std::to_string(colors[f.color]);
    if (f.offset > 0) out += "\\up" + std::to_string(f.offset / 10);
    if (f.offset < 0) out += "\\dn" + std::to_string(-f.offset / 10);
    // The space ends the last control word, so the first text character cannot be read as part of
    // it, and the reader eats exactly this one space.
    out += ' ';
    for (size_t i = start; i < start + count; ++i) WriteUnit(&out, t[i]);
  }
  // The closing brace ends the outermost group, where the reader stops.
  out += "}\r\n";
  return out;
}

}  // namespace richedit
