/*
 * Builds the XML result document for one dictionary entry into a text buffer. It writes a title
 * from the entry's tab-separated line, then the record groups read through the data session, then
 * a synonym group and four computed groups. The computed groups (grammar information, hyphenation,
 * frequencies, inflection) call optional functions of sibling modules through Siblings() and
 * return their XML as a std::string. A group whose function is absent or whose call fails gives an
 * empty string. Each extra group is appended only when non-empty and well formed, so one bad group
 * cannot spoil the document.
 */
#include "modules/dictionary/dico_result_doc.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "modules/dictionary/dico_engine.h"
#include "modules/dictionary/dico_records.h"
#include "modules/dictionary/dico_text.h"

namespace verbomage {
namespace {

constexpr int32_t kTermSize = 65;  // column 1: at most 64 bytes
constexpr int32_t kColumnSize = 256;
constexpr int32_t kGramEscapedSize = 512;
constexpr int32_t kHyphenSize = 256;
constexpr char kHyphenSpot = '\x85';
constexpr int32_t kFormsSize = 256;
constexpr int32_t kHeadOptions = 81923;  // BdFLwO options of the frequency group
constexpr int16_t kGramMode = 2;
constexpr int32_t kTenseLines = 15;
constexpr size_t kTenseLineSize = 100;
constexpr int16_t kParticiples = 9;
constexpr uint16_t kTenseFailed = 0x8000;

// Field n is copied into a zeroed buffer of `size` bytes and returned up to its first zero, so a
// field never exceeds size - 1 bytes.
std::string Column(const std::string& line, int32_t n, int32_t size = kColumnSize) {
  std::vector<char> out(size_t(size), 0);
  DICO_GetTabField(line.c_str(), n, out.data(), size);
  return out.data();
}

// The escaped text (flags 1), or false when it does not fit in size bytes.
bool Escaped(const std::string& text, int32_t size, std::string* out, int32_t flags = 1) {
  std::vector<char> buffer(size_t(size), 0);
  // n carries the room in and the escaped length out; on failure `out` is left untouched.
  int32_t n = size;
  if (DICO_EscapeXml(text.data(), int32_t(text.size()), buffer.data(), &n, flags) != 0)
    return false;
  out->assign(buffer.data(), size_t(n));
  return true;
}

// Escaped without a size limit.
std::string Escape(const std::string& text) {
  std::string out;
  // The room is six bytes per input byte plus one; should escaping still fail, the result is
  // empty.
  Escaped(text, int32_t(text.size() * 6 + 1), &out);
  return out;
}

// Empty parts are kept: "a//b" split on '/' gives "a", "", "b", and an empty text gives one empty
// part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Both "\n" and "\r\n" end lines, and the empty line after a final newline is dropped, so
// "x\r\ny\n" gives "x" and "y".
std::vector<std::string> TextLines(const char* text) {
  std::vector<std::string> lines = Split(text, '\n');
  for (std::string& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string EntryLine(const EntryRequest* request) { return LineOf(request->list, request->line); }

// Hexadecimal digits from the start of text (no sign, no prefix); 0 without any.
long Hex(const char* text) {
  long v = 0;
  for (; *text != 0; ++text) {
    const char c = *text;
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    // Reading stops at the first non-digit or once the value passes 0xFFFFFF: "1f," gives 31.
    if (d < 0 || v > 0xFFFFFF) break;
    v = v * 16 + d;
  }
  return v;
}

// A decimal number, possibly signed, from the start of text; 0 without one.
long Decimal(const char* text) {
  long v = 0;
  std::from_chars(text, text + std::strlen(text), v);
  return v;
}

void AppendGroup(TextBuffer* result, TextBuffer* group) {
  // An empty or ill-formed group is dropped whole.
  if (TextLength(group) > 0 && DICO_IsWellFormed(group))
    AppendBytes(result, group->data, TextLength(group));
}

// A tense line as a form: "ou " at its start removed, the word "ou" before a blank as an or
// element, the rest escaped.
std::string FormLine(std::string line) {
  while (line.compare(0, 3, "ou ") == 0) line.erase(0, 3);
  // "ou je vais ou tu" becomes "je vais <or/> tu": the leading "ou " goes, and the inner "ou"
  // after a blank becomes an element.
  std::string out;
  size_t length = line.size();
  for (size_t i = 0; i < line.size(); ++i) {
    const bool word = line.compare(i, 3, "ou ") == 0 && i > 0 && line[i - 1] == ' ';
    // Each replacement counts three bytes more; once the length would pass kTenseLineSize, later
    // "ou" words stay plain text.
    if (word && length + 3 <= kTenseLineSize) {
      out += "<or/>";
      length += 3;
      ++i;  // the blank stays, written next
      continue;
    }
    out += Escape(std::string(1, line[i]));
  }
  return out;
}

struct Tense {
  int16_t number;
  const char* id;
  const char* mood;
};
// Tenses in output order, each with the number gSfC is asked for and the id and mood it is written
// under.
constexpr Tense kTenses[] = {
    {1, "pre", "ind"},  {2, "imp", "ind"},  {3, "psi", "ind"},  {4, "fut", "ind"},
    {11, "pco", "ind"}, {12, "pqp", "ind"}, {13, "pan", "ind"}, {14, "fan", "ind"},
    {6, "pre", "sub"},  {7, "imp", "sub"},  {16, "pco", "sub"}, {17, "pqp", "sub"},
    {5, "pre", "con"},  {15, "pco", "con"}, {8, "pre", "imp"},  {9, "par", "par"},
};

std::string Variant(EntryRequest* request, const std::string& code, const std::string& entryLine,
                    int16_t flags) {
  const SiblingCalls& s = Siblings();
  std::string out = "<variant>\n";
  char term[kSiblingTextSize] = {}, nature[kSiblingTextSize] = {}, scratch[kSiblingTextSize] = {};
  const uint8_t letter = (flags & 0x1000) ? 119 : (flags & 0x2000) ? 120 : 117;
  if (s.BTSwO != nullptr) {
    s.BTSwO(term, nature, scratch, entryLine.c_str(), letter, 2);
    term[kSiblingTextSize - 1] = nature[kSiblingTextSize - 1] = 0;
  }
  out += "<label>\n";
  if (term[0] != 0) out += "<term>" + Escape(term) + "</term>\n";
  if (nature[0] != 0) out += "<nature>" + Escape(nature) + "</nature>\n";
  out += "</label>\n";
  Buffer text;
  for (const Tense& t : kTenses) {
    ClearBuffer(text.get());
    char tenseScratch[kSiblingTextSize] = {};
    // gSfC has no null check here; DICO_InflectionGroup checks it before calling Variant.
    const int32_t answer = s.gSfC(&request->session, request->word, code.c_str(), t.number, flags,
                                  tenseScratch, text.get());
    // A set bit 0x8000 in the answer means no table for this tense, which is then left out.
    if (uint32_t(answer) & kTenseFailed) continue;
    std::vector<std::string> lines = TextLines(text.text());
    // Padding to 15 lines lets L(1) to L(12) be read even when fewer lines came back.
    lines.resize(kTenseLines);
    for (std::string& l : lines)
      if (l.size() > kTenseLineSize) l.resize(kTenseLineSize);
    auto L = [&lines](int i) -> const std::string& { return lines[size_t(i - 1)]; };
    out += std::string("<tense id=\"") + t.id + "\" mood=\"" + t.mood + "\">\n";
    if (t.number == kParticiples) {
      out += "<present>" + Escape(L(7)) + "</present>";
      out += "<past><ms>" + Escape(L(4).empty() ? L(9) : L(4)) + "</ms>";
      out += "<mp>" + Escape(L(5)) + "</mp>";
      out += "<fs>" + Escape(L(10)) + "</fs>";
      out += "<fp>" + Escape(L(11)) + "</fp>";
      out += "</past>";
    } else {
      for (int i = 1; i <= 12; ++i) {
        const std::string form = FormLine(L(i));
        if (form.empty()) continue;
        const int inRound = (i - 1) % 6;
        out += "<form person=\"" + std::to_string(inRound % 3 + 1) + "\" number=\"" +
               (inRound < 3 ? "singular" : "plural") + "\">" + form + "</form>\n";
      }
    }
    out += "</tense>\n";
  }
  out += "</variant>\n";
  return out;
}

}  // namespace

std::string DICO_FormatFixed(double value, int decimals) {
  char text[64];
  auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  // A value that does not fit 64 characters gives "0"; 12.5 with one decimal gives "12.5".
  return r.ec == std::errc() ? std::string(text, r.ptr) : std::string("0");
}

std::string DICO_GramInfosGroup(EntryRequest* request) {
  const SiblingCalls& s = Siblings();
  if (s.gSfG == nullptr) return "";
  const std::string entry = EntryLine(request);
  char out[kSiblingTextSize] = {};
  int32_t kind = 0;
  s.gSfG(&request->session, Column(entry, 4).c_str(), Column(entry, 3).c_str(), out, &kind,
         kGramMode);
  out[kSiblingTextSize - 1] = 0;
  std::string escaped;
  // Escaping comes before splitting, so an escaped answer over 512 bytes drops the group instead
  // of cutting it.
  if (!Escaped(out, kGramEscapedSize, &escaped)) return "";
  std::vector<std::string> f = Split(escaped, '/');
  // Padded to six fields so that F(1) to F(5) exist: for "a/b", F(3) to F(5) read empty.
  f.resize(std::max<size_t>(f.size(), 6));
  auto F = [&f](int i) -> const std::string& { return f[size_t(i - 1)]; };
  std::string g = "<group id=\"gram-infos\">\n<nature>" + F(1) + "</nature>\n";
  // Only kinds 1 to 3 add fields; any other kind leaves just the nature.
  switch (kind) {
    case 1:
      g += "<gender>" + F(2) + "</gender>\n<form number=\"singular\" def=\"yes\">" + F(3);
      if (!F(4).empty()) g += "</form>\n<form number=\"singular\" def=\"no\">" + F(4);
      g += "</form>\n<form number=\"plural\">" + F(5) + "</form>\n";
      break;
    case 2:
      g += "<form number=\"singular\" gender=\"masculine\">" + F(2) +
           "</form>\n<form number=\"plural\" gender=\"masculine\">" + F(3) +
           "</form>\n<form number=\"singular\" gender=\"feminine\">" + F(4) +
           "</form>\n<form number=\"plural\" gender=\"feminine\">" + F(5) + "</form>\n";
      break;
    case 3:
      g += "<auxiliary>" + F(2) + "</auxiliary>\n<usage>" + F(3);
      if (!F(4).empty()) g += "<br/>" + F(4);
      g += "</usage>\n<mode>" + F(5) + "</mode>\n";
      break;
    default: break;
  }
  return g + "</group>\n";
}

std::string DICO_HyphenationGroup(const EntryRequest* request) {
  auto czwd = reinterpret_cast<CzWdFunction>(SiblingExport(Siblings().grammarModule, "CzWd"));
  if (czwd == nullptr) return "";
  char out[kHyphenSize] = {};
  if (czwd(request->word, out, 1) == 0) return "";
  out[kHyphenSize - 1] = 0;
  std::string g = "<group id=\"hyphenation\">\n<hyphenation>";
  std::vector<std::string> parts = Split(out, kHyphenSpot);
  // Parts between kHyphenSpot bytes are escaped and joined by elements: parts "a" and "b" give
  // "a<hyphen-spot/>b".
  for (size_t i = 0; i < parts.size(); ++i) g += (i > 0 ? "<hyphen-spot/>" : "") + Escape(parts[i]);
  return g + "</hyphenation>\n</group>\n";
}

std::string DICO_FrequencyGroup(EntryRequest* request) {
  const SiblingCalls& s = Siblings();
  if (s.SMfFL == nullptr || s.WDaF == nullptr || s.BdFLwO == nullptr || s.OwFq == nullptr)
    return "";
  const std::string entry = EntryLine(request);
  const std::string code3 = Column(entry, 3);
  const int32_t code = s.SMfFL(code3.c_str(), 0);
  if (code <= 0) return "";
  Buffer heads;
  WritableWord asked(request->word);
  const int32_t n = s.BdFLwO(request->session, asked.get(), code, heads.get(), kHeadOptions, 0);
  if (n <= 0) return "";
  const std::vector<std::string> headLines = TextLines(heads.text());
  // n is a 1-based line number into the head lines; a count beyond them gives no group.
  if (size_t(n) > headLines.size()) return "";
  const std::string codes = Column(headLines[size_t(n - 1)], 3);
  // Column 3 holds three numbers: the first is hex after "0x", else decimal, then hex at offsets 5
  // and 8, so "0x12 34 56" gives 18, 52 and 86. WDaF takes cc before bb.
  const long aa = codes.compare(0, 2, "0x") == 0 || codes.compare(0, 2, "0X") == 0
                      ? Hex(codes.c_str() + 2)
                      : Decimal(codes.c_str());
  const long bb = codes.size() > 5 ? Hex(codes.c_str() + 5) : 0;
  const long cc = codes.size() > 8 ? Hex(codes.c_str() + 8) : 0;
  char forms[kFormsSize] = {};
  if (s.WDaF(&request->session, request->word, uint8_t(aa), uint8_t(cc), uint8_t(bb), forms,
             kFormsSize, 2) == 0)
    return "";
  forms[kFormsSize - 1] = 0;
  const std::string text = forms;
  const size_t plus = text.find('+');
  // The forms read as a stem, '+', then comma-separated endings: "chant+e,es" becomes the lines
  // "chante" and "chantes".
  if (plus == std::string::npos) return "";
  const std::string stem = text.substr(0, plus);
  std::string lines;
  for (const std::string& ending : Split(text.substr(plus + 1), ',')) {
    if (!lines.empty()) lines += '\n';
    lines += stem + ending;
  }
  Buffer answer;
  if (s.OwFq(lines.c_str(), answer.get(), 2) <= 0) return "";
  double total = 0;
  std::vector<std::pair<std::string, double>> freqs;
  for (const std::string& line : TextLines(answer.text())) {
    const size_t tab = line.find('\t');
    const double value =
        tab == std::string::npos ? 0.0 : double(Decimal(line.c_str() + tab + 1)) / 100.0;
    total += value;
    freqs.emplace_back(line.substr(0, tab), value);
  }
  // A total of 999 gives 100 and a total of 9 gives 33; the index is clamped to 0..100, and a NaN
  // becomes 0.
  double index = std::floor(100.0 * std::log10(total + 1.0) / 3.0);
  if (index > 100) index = 100;
  if (!(index >= 0)) index = 0;
  std::string g = "<group id=\"frequ-infos\">\n<total>" + DICO_FormatFixed(total, 1) +
                  "</total>\n<totalIndex>" + DICO_FormatFixed(index, 0) + "</totalIndex>\n";
  // Only the first two forms are listed, though all of them count in the total.
  for (size_t i = 0; i < freqs.size() && i < 2; ++i)
    g += "<freq>\n<flexion>" + Escape(freqs[i].first) + "</flexion>\n<value>" +
         DICO_FormatFixed(freqs[i].second, 1) + "</value>\n</freq>\n";
  return g + "</group>\n";
}

std::string DICO_InflectionGroup(EntryRequest* request) {
  const SiblingCalls& s = Siblings();
  if (s.gSfG == nullptr || s.dcFI == nullptr || s.gSfC == nullptr) return "";
  const std::string entry = EntryLine(request);
  const std::string code = Column(entry, 3);
  char out[kSiblingTextSize] = {};
  int32_t kind = 0;
  s.gSfG(&request->session, request->word, code.c_str(), out, &kind, kGramMode);
  if (kind != 3) return "";
  const int32_t f = s.dcFI(code.c_str(), 2);
  if (f <= 0) return "";
  // Bit 8 picks base 18 over 16 for every variant.
  const int16_t base = (f & 8) ? 18 : 16;
  std::string g = "<group id=\"inflection\">\n";
  // Bits 0x70 add the base variant, bit 0x80 one with 0x1000, and bits 0x3F00 one with 0x2000, or
  // 0x3000 when bit 0x2000 is set. f = 0x2088 gives only 18|0x1000 and 18|0x3000.
  if ((f & 0xF0) && (f & 0x70)) g += Variant(request, code, entry, base);
  if ((f & 0xF0) && (f & 0x80)) g += Variant(request, code, entry, int16_t(base | 0x1000));
  if (f & 0x3F00)
    g += Variant(request, code, entry, int16_t(base | ((f & 0x2000) ? 0x3000 : 0x2000)));
  return g + "</group>";
}

int32_t DICO_BuildResultDoc(DataSession session, EntryRequest* request, TextBuffer* result) {
  const SiblingCalls& s = Siblings();
  const std::string entry = EntryLine(request);
  DICO_AppendText(result, "<result>\n");
  DICO_AppendText(result, "<title>\n");
  DICO_AppendText(result, "<term>");
  DICO_AppendEscaped(result, Column(entry, 1, kTermSize).c_str(), kEscapeGreater);
  DICO_AppendText(result, "</term>\n");
  DICO_AppendText(result, "<nature code=\"");
  const char category[2] = {
      s.AlGc != nullptr ? s.AlGc(ListText(request->list), int16_t(request->line)) : '\0', 0};
  DICO_AppendEscaped(result, category, kEscapeGreater | kEscapeQuote);
  DICO_AppendText(result, "\">");
  char nature[kColumnSize];
  DICO_StripPseudo(nature, kColumnSize, Column(entry, 2).c_str());
  DICO_AppendEscaped(result, nature, kEscapeGreater);
  DICO_AppendText(result, "</nature>\n");
  DICO_AppendText(result, "</title>\n");

  struct RecordGroup {
    const char* open;
    const char* index;
    const char* kind;
    bool setOptions;
    int32_t optionA, optionB;
    bool close;
  };
  // The defs group is opened here but closed after the prop records, so both share one element;
  // comp-words reads the defs index again with options 1 and 0.
  const RecordGroup groups[] = {
      {"<group id=\"defs\">\n", kDefsIndex, "defs", true, 1, 1, false},
      {nullptr, kPropIndex, "prop", true, 1, 1, true},
      {"<group id=\"locs\">\n", kLocsIndex, "locs", false, 0, 0, true},
      {"<group id=\"misc\">\n", kMiscIndex, "misc", false, 0, 0, true},
      {"<group id=\"comp-words\">\n", kDefsIndex, "comp-words", true, 1, 0, true},
  };
  for (const RecordGroup& g : groups) {
    if (g.open != nullptr) DICO_AppendText(result, g.open);
    const int32_t keepA = request->optionA, keepB = request->optionB;
    if (g.setOptions) {
      request->optionA = g.optionA;
      request->optionB = g.optionB;
    }
    DICO_AppendRecords(result, session, g.index, request, g.kind);
    // Options are restored after each group, so one group's settings never reach the next group or
    // the caller.
    request->optionA = keepA;
    request->optionB = keepB;
    if (g.close) DICO_AppendText(result, "</group>\n");
  }

  Buffer group;
  ClearBuffer(group.get());
  DICO_AppendSynonymGroup(session, request, group.get());
  AppendGroup(result, group.get());
  // The hyphenation builder takes a const request, so it is wrapped in a lambda to fit this
  // pointer type.
  std::string (*const computed[])(EntryRequest*) = {
      &DICO_GramInfosGroup,
      [](EntryRequest* r) { return DICO_HyphenationGroup(r); },
      &DICO_FrequencyGroup,
      &DICO_InflectionGroup,
  };
  for (auto build : computed) {
    ClearBuffer(group.get());
    const std::string text = build(request);
    DICO_AppendConverted(text.data(), int32_t(text.size()), group.get());
    AppendGroup(result, group.get());
  }
  DICO_AppendText(result, "</result>\n");
  // The answer is 0 whatever the groups gave; a failed group is simply absent.
  return 0;
}

}  // namespace verbomage
