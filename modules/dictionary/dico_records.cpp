/*
 * Builds the result document's content from dictionary index lines and the UTF-16 XML records they
 * name. DICO_FindEntries looks up the word and each sibling that SyEE yields, then gathers the
 * first letters of column 2 as categories. SyFE picks among those categories by bit mask, and only
 * lines in a picked category are kept. DICO_AppendRecords reads each distinct record once, labels
 * it through BTSwO and passes it to DICO_AppendRecord, which parses it, rewrites its what elements
 * and appends it again as UTF-16. DICO_AppendRefs and DICO_AppendSynonymGroup follow the same
 * read-and-append path.
 */
#include "modules/dictionary/dico_records.h"

#include <cstring>
#include <string>
#include <vector>

#include "modules/dictionary/dico_engine.h"
#include "modules/dictionary/dico_text.h"
#include "platform/text/text_convert.h"

namespace verbomage {
namespace {

// Column reads a field into a buffer of this size, so a longer field cannot come back whole.
constexpr int32_t kColumnSize = 256;
// At most 16 category letters, one for each bit of the 16-bit masks that SyFE returns.
constexpr int kMaxLetters = 16;
// Sibling loops stop at this index, so the cast of k to int16_t never wraps.
constexpr int16_t kMaxSiblingIndex = 0x7FFF;  // SyEE's 16-bit index
// The word's own synonym lookup takes at most 13 lines, and sibling lookups fill the list up to 15
// lines in all, separator included, which stays within the 16 letters.
constexpr int32_t kSynonymMaximum = 13;
constexpr int32_t kSynonymLines = 15;
constexpr int32_t kLabelSize = 256;
constexpr int32_t kMaxSegment = 256;   // text segments this long or longer are dropped
constexpr int32_t kRefValueSize = 33;  // 32 bytes and the terminator
// Separator line appended after the word's synonym lines; its '-' letter keeps each letter
// position aligned with its list line.
constexpr char kNoLetterLine[] = "-\t-\t-\t-";

// Copies field n of a tab-separated line, numbered as DICO_GetTabField numbers it, into a
// std::string.
std::string Column(const std::string& line, int32_t n) {
  char out[kColumnSize];
  DICO_GetTabField(line.c_str(), n, out, kColumnSize);
  return out;
}

// Looks key up in index into list; the DiNd answer.
int32_t LookupInto(DataSession session, const char* index, int32_t kind, int32_t maximum,
                   const char* key, const char* secondKey, int32_t optionA, int32_t optionB,
                   EngineList* list) {
  // kDataBadArgument is neither done nor cut, so callers that test with Succeeded treat it as a
  // failure.
  if (Data().lookup == nullptr || list == nullptr) return kDataBadArgument;
  IndexLookupRequest r{kIndexLookupVersion, kind, maximum, key, secondKey, optionA, optionB};
  return Data().lookup(session, index, &r, list, 0);
}

// A cut lookup still counts as success, because the lines it returned up to its maximum are
// usable.
bool Succeeded(int32_t answer) { return answer == kDataDone || answer == kDataCut; }

// Engine lists are 1-based, so list line i becomes element i - 1 of the vector.
std::vector<std::string> Lines(EngineList* list) {
  std::vector<std::string> lines;
  const int32_t n = LineCount(list);
  for (int32_t i = 1; i <= n; ++i) lines.push_back(LineOf(list, i));
  return lines;
}

// The letters of lines (first byte of column 2), each once, appended while letters has room.
void AddDistinctLetters(const std::vector<std::string>& lines, std::string* letters, size_t from) {
  // Duplicates are checked only from position from on, so the sibling group after '-' may repeat a
  // letter of the word's group. For example, lines with column 2 "n", "n", "f" and from = 0 give
  // "nf". Lines with an empty column 2 add nothing.
  for (const std::string& line : lines) {
    if (letters->size() >= size_t(kMaxLetters)) return;
    const std::string c2 = Column(line, 2);
    if (c2.empty()) continue;
    if (letters->find(c2[0], from) == std::string::npos) letters->push_back(c2[0]);
  }
}

// Selected letters of letters[from, to) by the mask.
std::string Selected(const std::string& letters, size_t from, size_t to, uint16_t mask) {
  // Bit i of mask stands for letters[i] in the whole string, '-' included, so the second group
  // starts at bit dash + 1: with "n-f", mask 4 picks 'f'.
  std::string chosen;
  for (size_t i = from; i < to && i < size_t(kMaxLetters); ++i)
    if (mask & (1u << i)) chosen.push_back(letters[i]);
  return chosen;
}

// Appends a text node with text[from, to) when it is not empty and shorter than the limit.
void EmitText(XmlTreeHandle document, XmlNodeHandle element, const std::string& text, size_t from,
              size_t to, bool limited) {
  if (to <= from) return;
  // Only segments between markers are limited; the final segment is passed with limited false and
  // is kept at any length.
  if (limited && to - from >= size_t(kMaxSegment)) return;
  XmlNodeHandle node = XML_NewText(document, text.substr(from, to - from).c_str());
  // A node the tree refused has no parent to own it, so it is freed here; EmitElement follows the
  // same rule.
  if (node != nullptr && XML_AppendChild(element, node) == nullptr) XML_FreeNode(node);
}

void EmitElement(XmlTreeHandle document, XmlNodeHandle parent, const char* name, const char* text) {
  XmlNodeHandle element = XML_NewElement(document, name);
  if (element == nullptr) return;
  if (text != nullptr) {
    XmlNodeHandle t = XML_NewText(document, text);
    if (t != nullptr && XML_AppendChild(element, t) == nullptr) XML_FreeNode(t);
  }
  if (XML_AppendChild(parent, element) == nullptr) XML_FreeNode(element);
}

void RewriteOne(XmlTreeHandle document, XmlNodeHandle what, const std::string& text) {
  // The old children go first, and the element is rebuilt only from the text the caller read
  // beforehand.
  while (XmlNodeHandle child = XML_GetFirstChild(what)) {
    XML_RemoveChild(what, child);
    XML_FreeNode(child);
  }
  size_t start = 0;
  bool inBraces = false;
  // start marks where pending plain text begins, and each marker emits text[start, i) before
  // itself. For example, "aimer (qqn) / adorer {fort}" gives "aimer ", complement qqn, " ", or, "
  // adorer ", and the brace part is dropped.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Inside braces everything is skipped, markers included, until the closing brace.
    if (inBraces) {
      if (c == '}') {
        inBraces = false;
        start = i + 1;
      }
      continue;
    }
    if (c == '{') {
      EmitText(document, what, text, start, i, true);
      inBraces = true;
    } else if (c == '}') {
      start = i + 1;
    } else if (c == '(') {
      // Any other parenthesis, or one never closed, stays in the plain text, because start is not
      // moved.
      const size_t close = text.find(')', i + 1);
      if (close == std::string::npos) continue;
      const std::string inner = text.substr(i + 1, close - i - 1);
      if (inner != "qqn" && inner != "qqch") continue;
      EmitText(document, what, text, start, i, true);
      EmitElement(document, what, "complement", inner.c_str());
      // Jumping to the closing parenthesis keeps the complement's letters from being scanned
      // again.
      i = close;
      start = close + 1;
    } else if (c == '/') {
      EmitText(document, what, text, start, i, true);
      EmitElement(document, what, "or", nullptr);
      start = i + 1;
    }
  }
  // An unclosed brace drops the rest like brace content; its text before it is out already.
  if (!inBraces) EmitText(document, what, text, start, text.size(), false);
}

// Windows-1252 (extended) text to UTF-8, at most 255 bytes.
std::string LabelText(const char* text) {
  char out[kLabelSize];
  // out starts as an empty string, so the label is empty when the conversion writes nothing.
  out[0] = 0;
  TXT_Cp1252xToUtf8Z(text, out, kLabelSize);
  return out;
}

}  // namespace

// Column 4 is the key passed to Data().read, so equal column 4 means the same record.
bool DICO_SameKey(const char* a, const char* b) { return Column(a, 4) == Column(b, 4); }

int32_t DICO_FindEntries(DataSession session, const char* index, const EntryRequest* request,
                         EngineList* out, int32_t* count) {
  const SiblingCalls& s = Siblings();
  // l1 gathers the word's lines and l2 the lines of all siblings. Keeping them apart lets SyFE
  // choose categories for each group separately.
  List l1, l2;
  if (l1.get() == nullptr || l2.get() == nullptr) return kFindFailed;
  bool cut = false, failed = false;
  // The same maximum caps the word lookup and, shared between them, all sibling lookups together.
  const int32_t maximum = *count;
  if (maximum > 0) {
    const int32_t a = LookupInto(session, index, kLookupWord, maximum, request->word, nullptr,
                                 request->optionA, request->optionB, l1.get());
    if (!Succeeded(a)) return kFindFailed;
    cut = a == kDataCut;
  }
  if (s.SyEE != nullptr) {
    for (int32_t k = 1; k <= kMaxSiblingIndex; ++k) {
      char key[kSiblingTextSize] = {}, letters[kSiblingTextSize] = {};
      if (s.SyEE(request->session, reinterpret_cast<intptr_t>(request->word),
                 ListText(request->list), int16_t(request->line), key, letters, int16_t(k)) == 0)
        break;
      key[kSiblingTextSize - 1] = 0;
      // room is what is left of maximum in l2. With maximum 2 and two sibling lines already
      // present, room is 0, so the loop keeps walking the siblings but makes no more lookups.
      const int32_t room = maximum < 1 ? 0 : maximum - LineCount(l2.get());
      if (room <= 0) continue;
      const int32_t a = LookupInto(session, index, kLookupWord, room, key, nullptr,
                                   request->optionA, request->optionB, l2.get());
      // A failed sibling lookup does not stop the others; it only turns the final answer into
      // kFindFailed.
      if (a == kDataCut)
        cut = true;
      else if (a != kDataDone)
        failed = true;
    }
  }
  const std::vector<std::string> lines1 = Lines(l1.get()), lines2 = Lines(l2.get());
  std::string letters;
  AddDistinctLetters(lines1, &letters, 0);
  size_t dash = std::string::npos;
  // The '-' slot and the sibling letters are added only while fewer than 15 letters are used.
  // Otherwise dash stays npos, chosen2 is empty, and no sibling line is kept.
  if (letters.size() < 15) {
    dash = letters.size();
    letters.push_back('-');
    AddDistinctLetters(lines2, &letters, dash + 1);
  }
  uint16_t mask1 = 0, mask2 = 0;
  if (s.SyFE == nullptr) return kFindFailed;
  s.SyFE(ListText(request->list), int16_t(request->line), letters.c_str(), 0, &mask1, &mask2, 0);
  // mask2 is used only when mask1 selects nothing.
  const uint16_t mask = mask1 != 0 ? mask1 : mask2;
  const std::string chosen1 =
      Selected(letters, 0, dash == std::string::npos ? letters.size() : dash, mask);
  const std::string chosen2 =
      dash == std::string::npos ? std::string() : Selected(letters, dash + 1, letters.size(), mask);
  int32_t appended = 0;
  // A line is kept when the first byte of its column 2 is among the chosen letters of its own
  // group.
  auto keep = [&](const std::vector<std::string>& lines, const std::string& chosen) {
    for (const std::string& line : lines) {
      const std::string c2 = Column(line, 2);
      if (c2.empty() || chosen.find(c2[0]) == std::string::npos) continue;
      if (AppendLine(out, line.c_str())) ++appended;
    }
  };
  keep(lines1, chosen1);
  keep(lines2, chosen2);
  *count = appended;
  // Lines have already been appended to out and counted even when kFindFailed is returned.
  if (failed) return kFindFailed;
  return cut ? kFindCut : kFindComplete;
}

void DICO_AppendRecords(TextBuffer* result, DataSession session, const char* index,
                        const EntryRequest* request, const char* kind) {
  List found;
  // count goes in as the cap for each lookup, and its value after the call is not used.
  int32_t count = kMaxEntries;
  if (found.get() == nullptr ||
      DICO_FindEntries(session, index, request, found.get(), &count) == kFindFailed)
    return;
  // Only defs and prop records get a term and nature from BTSwO. Other kinds pass empty strings,
  // which still become an empty label element.
  const bool labelled = std::strcmp(kind, "defs") == 0 || std::strcmp(kind, "prop") == 0;
  const bool referring = std::strcmp(kind, "prop") == 0;
  const std::vector<std::string> lines = Lines(found.get());
  const std::string entryLine = LineOf(request->list, request->line);
  Buffer record;
  for (size_t i = 0; i < lines.size(); ++i) {
    bool seen = false;
    // A line is skipped when an earlier line has the same column 4, so each record is read and
    // appended once.
    for (size_t j = 0; j < i && !seen; ++j) seen = DICO_SameKey(lines[j].c_str(), lines[i].c_str());
    if (seen || Data().read == nullptr) continue;
    ClearBuffer(record.get());
    const std::string key = Column(lines[i], 4);
    if (Data().read(session, index, key.c_str(), record.get(), 0) != kDataDone) continue;
    char term[kSiblingTextSize] = {}, nature[kSiblingTextSize] = {}, scratch[kSiblingTextSize] = {};
    if (labelled && Siblings().BTSwO != nullptr) {
      const std::string c2 = Column(lines[i], 2);
      Siblings().BTSwO(term, nature, scratch, entryLine.c_str(), uint8_t(c2.empty() ? 0 : c2[0]),
                       6);
      // The last byte is forced to 0 so both labels stay terminated whatever BTSwO wrote.
      term[kSiblingTextSize - 1] = nature[kSiblingTextSize - 1] = 0;
    }
    // The buffer length is in bytes, and DICO_AppendRecord takes UTF-16 units of two bytes each.
    const int32_t units = record.length() / 2;
    DICO_AppendRecord(result, record.text(), units, term, nature);
    // Each prop record is directly followed by its own refs block.
    if (referring) DICO_AppendRefs(result, session, record.text(), units, kPropIndex);
  }
}

int32_t DICO_AppendRecord(TextBuffer* result, const char* record, int32_t units, const char* term,
                          const char* nature) {
  XmlTreeHandle document = nullptr;
  // The parser is handed units * 2 bytes, and units of zero or less are rejected before parsing.
  if (units <= 0 || XML_ReadMemory(&document, record, units * 2, "UTF-16", nullptr) != kXmlOk)
    return kRecordNotParsed;
  // The return value is ignored, so a failed query leaves the record as parsed.
  DICO_RewriteWhat(document);
  XmlNodeHandle root = XML_GetRootElement(document);
  // An empty term or nature still creates the label, only without that child; a null one leaves no
  // label at all.
  if (root != nullptr && term != nullptr && nature != nullptr) {
    XmlNodeHandle label = XML_NewElement(document, "label");
    if (label != nullptr && XML_AppendChild(root, label) == nullptr) {
      XML_FreeNode(label);
      label = nullptr;
    }
    if (label != nullptr && *term != 0)
      EmitElement(document, label, "term", LabelText(term).c_str());
    if (label != nullptr && *nature != 0)
      EmitElement(document, label, "nature", LabelText(nature).c_str());
  }
  XmlBufferHandle dump = nullptr;
  int32_t answer = kRecordNotDumped;
  if (root != nullptr && XML_DumpNode(root, &dump) == kXmlOk) {
    const char* utf8 = XML_GetBufferContent(dump);
    int32_t in = XML_GetBufferLength(dump);
    // Each UTF-16 unit comes from at least one UTF-8 byte, so in + 1 units are always enough.
    std::vector<char16_t> units16(size_t(in) + 1);
    int32_t out = int32_t(units16.size());
    if (utf8 != nullptr && TXT_Utf8ToUtf16(utf8, &in, units16.data(), &out) == kTxtDone) {
      std::string bytes;
      bytes.reserve(size_t(out) * 2);
      // Units are written low byte first, which is UTF-16LE.
      for (int32_t i = 0; i < out; ++i) {
        bytes.push_back(char(units16[size_t(i)] & 0xFF));
        bytes.push_back(char(units16[size_t(i)] >> 8));
      }
      // A missing root, a failed dump, a failed conversion or a failed append leaves
      // kRecordNotDumped.
      if (AppendBytes(result, bytes.data(), int32_t(bytes.size()))) answer = kRecordAppended;
    }
  }
  if (dump != nullptr) XML_FreeBuffer(dump);
  // After a successful parse, the document is freed on every path.
  XML_FreeDoc(document);
  return answer;
}

int32_t DICO_RewriteWhat(XmlTreeHandle document) {
  XmlNodeHandle root = XML_GetRootElement(document);
  // The query matches what elements at any depth, nested ones included.
  XPathResultHandle found = root != nullptr ? XML_EvalXPath(root, "//what") : nullptr;
  if (found == nullptr) return 1;
  // Every text is taken first, then the elements are rewritten last first: a what inside
  // another is done before the outer one frees it, and the outer one keeps its whole text.
  const int32_t n = XML_NodeSetCount(found);
  std::vector<std::string> texts;
  // For <what>a<what>b/c</what>{x}</what>, the outer text is taken whole as "ab/c{x}" and becomes
  // "ab", an or element, then "c".
  for (int32_t i = 0; i < n; ++i) {
    char* value = XML_GetNodeString(XML_NodeSetItem(found, i), nullptr, 0);
    texts.push_back(value != nullptr ? value : "");
    if (value != nullptr) XML_FreeNodeString(value);
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    XmlNodeHandle what = XML_NodeSetItem(found, i);
    if (what != nullptr) RewriteOne(document, what, texts[size_t(i)]);
  }
  XML_FreeXPathResult(found);
  return 0;
}

void DICO_AppendRefs(TextBuffer* result, DataSession session, const char* record, int32_t units,
                     const char* index) {
  // The wrapper tags are written even when the record does not parse or has no ref attributes.
  DICO_AppendText(result, "<refs>\n");
  XmlTreeHandle document = nullptr;
  // The raw record bytes are parsed again here, independently of DICO_AppendRecord.
  if (units > 0 && XML_ReadMemory(&document, record, units * 2, "UTF-16", nullptr) == kXmlOk) {
    XmlNodeHandle root = XML_GetRootElement(document);
    XPathResultHandle refs = root != nullptr ? XML_EvalXPath(root, ".//@ref") : nullptr;
    const int32_t n = refs != nullptr ? XML_NodeSetCount(refs) : 0;
    Buffer referenced;
    for (int32_t i = 0; i < n; ++i) {
      char value[kRefValueSize];
      // The value is read into 32 bytes plus the terminator, and an attribute whose read fails is
      // skipped.
      if (XML_GetNodeValue(XML_NodeSetItem(refs, i), value, kRefValueSize) == nullptr) continue;
      // Only non-empty, all-digit values with a nonzero digit are looked up: "12" passes, while
      // "0", "000" and "x1" are skipped.
      bool digits = value[0] != 0;
      bool positive = false;
      for (const char* p = value; *p != 0; ++p) {
        if (*p < '0' || *p > '9')
          digits = false;
        else if (*p != '0')
          positive = true;
      }
      if (!digits || !positive) continue;
      List lines;
      // The reference must match exactly one index line, and that line's column 4 is the key of
      // the referenced record.
      const int32_t a =
          LookupInto(session, index, kLookupReference, 1, value, nullptr, 0, 0, lines.get());
      if (!Succeeded(a) || LineCount(lines.get()) != 1 || Data().read == nullptr) continue;
      ClearBuffer(referenced.get());
      const std::string key = Column(LineOf(lines.get(), 1), 4);
      if (Data().read(session, index, key.c_str(), referenced.get(), 0) != kDataDone) continue;
      // The referenced record is appended as read, without parsing or rewriting.
      AppendBytes(result, referenced.text(), referenced.length());
    }
    XML_FreeXPathResult(refs);
    XML_FreeDoc(document);
  }
  DICO_AppendText(result, "</refs>\n");
}

void DICO_AppendSynonymGroup(DataSession session, const EntryRequest* request, TextBuffer* group) {
  const SiblingCalls& s = Siblings();
  // Without both sibling calls no group is written at all.
  if (s.SyEE == nullptr || s.SyFE == nullptr) return;
  List list;
  if (list.get() == nullptr) return;
  const int32_t first = LookupInto(session, kSynoIndex, kLookupWord, kSynonymMaximum, request->word,
                                   nullptr, request->optionA, request->optionB, list.get());
  if (!Succeeded(first)) return;
  // One letter per line, zero for a line without one; SyFE reads the 16 bytes.
  char letters[kMaxLetters + 1] = {};
  // lettered is both the number of letters and the index of the next one, and letters[i] belongs
  // to list line i + 1.
  int32_t lettered = 0;
  // addLetters(from) adds one letter for each line after line from, stopping at 16 letters.
  auto addLetters = [&](int32_t from) {
    for (int32_t i = from + 1; i <= LineCount(list.get()) && lettered < kMaxLetters; ++i) {
      const std::string c2 = Column(LineOf(list.get(), i), 2);
      letters[lettered++] = c2.empty() ? '\0' : c2[0];
    }
  };
  addLetters(0);
  // If the separator line cannot be appended, no group is built.
  if (!AppendLine(list.get(), kNoLetterLine)) return;
  if (lettered < kMaxLetters) letters[lettered++] = '-';
  for (int32_t k = 1; k <= kMaxSiblingIndex; ++k) {
    char key[kSiblingTextSize] = {}, out[kSiblingTextSize] = {};
    // Unlike DICO_FindEntries, this call passes 0 for the word.
    if (s.SyEE(request->session, 0, ListText(request->list), int16_t(request->line), key, out,
               int16_t(k)) == 0)
      break;
    key[kSiblingTextSize - 1] = 0;
    const int32_t before = LineCount(list.get());
    // Each sibling fills the list only up to kSynonymLines lines in all: with 5 lines already, at
    // most 10 more.
    const int32_t a = LookupInto(session, kSynoIndex, kLookupWord, kSynonymLines - before, key,
                                 nullptr, request->optionA, request->optionB, list.get());
    addLetters(before);
    // A cut lookup ends the sibling walk but the group is still built; any other failure abandons
    // it.
    if (a == kDataCut) break;
    if (a != kDataDone) return;
  }
  uint16_t mask = 0, other = 0;
  // Mode 2 is passed and only mask is used; bit i keeps list line i + 1.
  s.SyFE(ListText(request->list), int16_t(request->line), letters, 2, &mask, &other, 0);
  std::vector<std::string> kept;
  std::string keptLetters;
  for (int32_t i = 0; i < lettered; ++i) {
    if ((mask & (1u << i)) == 0) continue;
    kept.push_back(LineOf(list.get(), i + 1));
    keptLetters.push_back(letters[i]);
  }
  if (kept.empty()) return;
  // The group tags are written once any line is selected, even if none of its records is then
  // read.
  DICO_AppendText(group, "<group id=\"synos\">\n");
  const std::string entryLine = LineOf(request->list, request->line);
  Buffer record;
  for (size_t i = 0; i < kept.size(); ++i) {
    // A kept line whose column 2 was empty has letter 0 and is skipped, as is the separator when
    // its key cannot be read.
    if (keptLetters[i] == 0 || Data().read == nullptr) continue;
    ClearBuffer(record.get());
    const std::string key = Column(kept[i], 4);
    if (Data().read(session, kSynoIndex, key.c_str(), record.get(), 0) != kDataDone) continue;
    char term[kSiblingTextSize] = {}, nature[kSiblingTextSize] = {}, scratch[kSiblingTextSize] = {};
    if (s.BTSwO != nullptr) {
      s.BTSwO(term, nature, scratch, entryLine.c_str(), uint8_t(keptLetters[i]), 2);
      term[kSiblingTextSize - 1] = nature[kSiblingTextSize - 1] = 0;
    }
    DICO_AppendRecord(group, record.text(), record.length() / 2, term, nature);
  }
  DICO_AppendText(group, "</group>\n");
}

}  // namespace verbomage
