#include "modules/english/tools/lexicon_builder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "interfaces/engine_file_header.h"
#include "modules/english/char_tables.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/engine_calls.h"
#include "modules/english/lexicon_compiler.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/lexicon_io.h"
#include "modules/english/neighbour_forms.h"
#include "modules/english/search_lines.h"
#include "modules/english/source_coder.h"
#include "modules/english/terminations.h"
#include "modules/english/tools/alternative_list.h"
#include "modules/wordlist/word_list_format.h"
#include "platform/system/sys_file.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"

namespace {

// ---- Engine text buffers: a heap text with its terminating zero counted in `used`. The
// engine's word holds the capacity, grown geometrically: listings append line by line.
int32_t NewBuffer(TextBuffer* b) {
  b->data = static_cast<char*>(std::calloc(1, 1));
  b->used = 1;
  b->engineWord = 1;
  return b->data != nullptr ? 0 : -2;
}
int32_t AppendBytes(TextBuffer* b, const void* bytes, int32_t count) {
  if (b->data == nullptr && NewBuffer(b) != 0) return -2;
  if (count < 0 || count > INT32_MAX / 2 - b->used) return -4;
  int32_t capacity = b->engineWord > b->used ? b->engineWord : b->used;
  if (b->used + count > capacity) {
    int32_t grown = capacity * 2 > b->used + count ? capacity * 2 : b->used + count;
    char* d = static_cast<char*>(std::realloc(b->data, static_cast<size_t>(grown)));
    if (d == nullptr) return -2;
    b->data = d;
    capacity = grown;
  }
  std::memcpy(b->data + b->used - 1, bytes, static_cast<size_t>(count));
  b->data[b->used - 1 + count] = 0;
  b->used += count;
  b->engineWord = capacity;
  return 0;
}
// The module formats its reports itself and hands "%s" with one text.
int32_t AppendFormatted(TextBuffer* b, const char* format, intptr_t argument) {
  if (std::strcmp(format, "%s") != 0) return -4;
  const char* text = reinterpret_cast<const char*>(argument);
  return AppendBytes(b, text, static_cast<int32_t>(std::strlen(text)));
}
int32_t FreeBuffer(TextBuffer* b) {
  std::free(b->data);
  *b = TextBuffer{};
  return 0;
}
int32_t ClearBuffer(TextBuffer* b) {
  FreeBuffer(b);
  return NewBuffer(b);
}

struct Buffer {
  TextBuffer tb{};
  Buffer() { NewBuffer(&tb); }
  ~Buffer() { FreeBuffer(&tb); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  std::string Text() const { return tb.data != nullptr ? std::string(tb.data, tb.used - 1) : ""; }
};

// ---- Engine file headers.
int32_t WriteHeader(const SysPath* path, int32_t version, int32_t, int32_t count,
                    const void* records) {
  if (count < 0 || count > engine_file_header::kMaxRecords) return -1;
  std::vector<uint8_t> head(engine_file_header::Size(count));
  engine_file_header::Encode(head.data(), version, count);
  if (count > 0)
    std::memcpy(head.data() + engine_file_header::kFixedSize, records,
                engine_file_header::kRecordSize * static_cast<size_t>(count));
  SysFile* f = nullptr;
  if (FILE_Open(&f, path, kSysFileWrite | kSysFileCreate | kSysFileTruncate) != 0) return -1;
  int64_t n = static_cast<int64_t>(head.size());
  int32_t r = FILE_Write(f, head.data(), &n);
  FILE_Close(f);
  return r == 0 && n == static_cast<int64_t>(head.size()) ? static_cast<int32_t>(n) : -1;
}

int32_t ReadHeader(const SysPath* path) {
  SysFile* f = nullptr;
  if (FILE_Open(&f, path, kSysFileRead) != 0) return -1;
  uint8_t head[engine_file_header::kFixedSize] = {};
  int64_t n = sizeof head, size = -1;
  FILE_GetSize(f, &size);
  int32_t r = FILE_Read(f, head, &n);
  FILE_Close(f);
  if (r != 0) return -1;
  return engine_file_header::DataOffset(head, static_cast<size_t>(n), size);
}

// ---- Sources.
bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// alphabet.txt: the characters of codes 1.. (Windows-1252) on its first line; on an optional
// second line the extra letters of the alternative list (LEXB_FoldedTables).
bool ReadAlphabet(const std::string& dir, DictDescriptor* d, std::string* extraLetters) {
  std::string text;
  if (!ReadFile(dir + "/alphabet.txt", text)) return false;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const size_t lineEnd = text.find('\n');
  if (lineEnd != std::string::npos) {
    *extraLetters = text.substr(lineEnd + 1);
    text.resize(lineEnd);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (extraLetters->size() > 26) return false;
  }
  if (text.empty() || text.size() >= kLexCodeToCharSize) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == 0 || d->charToCode[c] != 0) return false;
    d->charToCode[c] = static_cast<uint8_t>(i + 1);
    d->codeToChar[i + 1] = c;
  }
  return true;
}

// codeflags.txt: "CC FF" per line, hexadecimal.
bool ReadCodeFlags(const std::string& dir, DictDescriptor* d) {
  std::ifstream in(dir + "/codeflags.txt");
  if (!in) return false;
  unsigned code = 0, flags = 0;
  while (in >> std::hex >> code >> flags) {
    if (code > 255 || flags > 255) return false;
    d->codeFlags[code] = static_cast<uint8_t>(flags);
  }
  return in.eof();
}

// Codes that carry an extra byte are one longer, as the lexicon reader makes them for the main
// and termination lists.
void AddExtraBytes(WordList* l, const DictDescriptor* d) {
  for (int c = 0; c < kLexCodeFlagsSize; ++c)
    if (d->codeFlags[c] & kCodeExtraByte) ++l->entryLengthTable[c];
}
// A list over the descriptor's tables, with its per-code flags when asked.
WordList* NewList(DictDescriptor* d, uint8_t flags, bool codeFlags) {
  int16_t error = 0;
  WordList* l = DiCr(d->codeToChar, d->charToCode, 0, 2, 0, flags, 31, &error);
  if (l == nullptr || !codeFlags) return l;
  l->codeFlags = d->codeFlags;
  AddExtraBytes(l, d);
  return l;
}

struct ListSource {
  const char* file;
  const char* options;
  int32_t section;
  uint8_t listFlags;
  bool codeFlags;
};

// ---- Forms whose lemma the reference list gives (reference_forms.txt, optional): "form<TAB>
// lemma<TAB>selector" per line, the line number (from 1) being the form's sub-code. The source
// lines' codes cannot say code 1, so the builder writes these entries itself:
//  - the main list: the form with code 1, which sends its analysis to the reference list;
//  - the reference list: the form with {selector, sub-code}, which the analysis turns into the
//    record {1, sub-code, selector, 0} (the selector picks the describers' code-1 text), and
//    the key line of code 1 and the sub-code followed by the form, which the base form strips
//    whole;
//  - code 1's sub-table of the code text: the lemma by sub-code, which the base form appends.
// The main list's code-1 entries keep 0 after their code: no sub-table item is numbered 0, so
// listings append no termination to the form.
constexpr uint8_t kReferenceCode = 1;
constexpr uint8_t kReferenceKeyLineCode = 8;  // as the generated key lines ("/b")
constexpr int kMaxReferenceForms = 255;

struct ReferenceForm {
  std::string form, lemma;
  int selector = 0;
};

bool ReadReferenceForms(const std::string& dir, std::vector<ReferenceForm>* out,
                        std::string* report) {
  std::string text;
  if (!ReadFile(dir + "/reference_forms.txt", text)) return true;  // none
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
    ReferenceForm f;
    if (b != std::string::npos) {
      f.form = line.substr(0, a);
      f.lemma = line.substr(a + 1, b - a - 1);
      f.selector = std::atoi(line.c_str() + b + 1);
    }
    if (f.form.empty() || f.lemma.empty() || f.selector <= 0 || f.selector > 255 ||
        f.lemma.find('/') != std::string::npos) {
      *report += "reference_forms.txt: bad line: " + line + "\n";
      return false;
    }
    out->push_back(f);
  }
  if (out->size() > static_cast<size_t>(kMaxReferenceForms)) {
    *report += "reference_forms.txt: more than 255 forms\n";
    return false;
  }
  return true;
}

// One entry of a list: its first bytes as given, zeros up to the length the list measures.
bool AddEntry(WordList* l, const std::string& word, std::vector<uint8_t> bytes,
              std::string* report) {
  const uint8_t* codeFlags = (l->flags & kWLUseCodeFlags) ? l->codeFlags : nullptr;
  const int n = WL_EntryLength(l, bytes.data(), l->entryLengthTable, codeFlags);
  if (n <= 0) return false;
  bytes.resize(static_cast<size_t>(n), 0);
  const int16_t r = WdAd(l, word.c_str(), bytes.data(), nullptr, kWdAdNoDuplicates);
  if (r < 0) {
    *report += "reference_forms.txt: " + word + " refused (" + std::to_string(r) + ")\n";
    return false;
  }
  return true;
}

std::string KeyLetters(uint8_t value) {
  return {static_cast<char>('a' + (value >> 4)), static_cast<char>('a' + (value & 0x0F))};
}

bool AddReferenceForms(DictDescriptor* d, const std::vector<ReferenceForm>& forms,
                       std::string* report) {
  if (forms.empty()) return true;
  std::string subTable = "/";
  std::set<std::string> inMain;
  for (size_t i = 0; i < forms.size(); ++i) {
    const ReferenceForm& f = forms[i];
    const uint8_t sub = static_cast<uint8_t>(i + 1);
    // A form of two lemmas (better: good, well) has one code-1 entry in the main list.
    const bool again = !inMain.insert(f.form).second;
    if ((!again && !AddEntry(d->mainList, f.form, {kReferenceCode, 0}, report)) ||
        !AddEntry(d->list0x4, f.form, {static_cast<uint8_t>(f.selector), sub}, report) ||
        !AddEntry(d->list0x4, KeyLetters(kReferenceCode) + KeyLetters(sub) + f.form,
                  {kReferenceKeyLineCode, 0}, report))
      return false;
    char item[8];
    std::snprintf(item, sizeof item, "%02X", sub);
    subTable += item + f.lemma + "/";
  }
  // The sub-table goes after the code text's last zero, and ends with its own.
  const size_t position = d->prefixText != nullptr ? static_cast<size_t>(d->prefixTextLength) : 0;
  if (position > 0xFFFF) {
    *report += "reference_forms.txt: the code text is too long\n";
    return false;
  }
  const size_t length = position + subTable.size() + 1;
  char* text = static_cast<char*>(std::realloc(d->prefixText, length));
  if (text == nullptr) return false;
  std::memcpy(text + position, subTable.c_str(), subTable.size() + 1);
  d->prefixText = text;
  d->prefixTextLength = static_cast<int32_t>(length);
  uint8_t* record = d->terminations + kLexTerminationRecord * kReferenceCode;
  char ref[8];
  std::snprintf(ref, sizeof ref, "%c%04X", kLexPrefixRefMark, static_cast<unsigned>(position));
  record[0] = 0;
  std::memcpy(record + 1, ref, 5);
  record[6] = 0;
  return true;
}

// ---- The neighbour index (the file's tagged record 0x1000, which the dictionary keeps when it
// is read): every word of the main list as its listing writes it (stems with their
// termination, make for mak), in the order of their letters folded, then of their bytes; one
// entry per word, each word followed by a separator so that its neighbour forms are looked up
// exactly. Words with capitals are left out: the look-up lower-cases the word it is given, so
// their forms could never be found.
constexpr int16_t kNeighbourVersion = 2;  // version 1 numbers the codes differently

std::vector<std::string>* g_listed = nullptr;
int32_t CollectListedWord(char* line, int16_t, WordQuery*) {
  const char* tab = std::strchr(line, '\t');
  g_listed->emplace_back(line, tab != nullptr ? static_cast<size_t>(tab - line) : std::strlen(line));
  return 1;
}

bool BuildNeighbourIndex(DictDescriptor* d, std::string* report) {
  std::vector<std::string> words;
  WordQuery* q = SRCH_NewQuery(d, "-GE-X0-T", nullptr);
  if (q == nullptr) return false;
  char word[kWQWordBufferSize] = {};
  int32_t hits = 0;
  g_listed = &words;
  const WordList* l = d->mainList;
  WL_EnumerateEntries(q, l, nullptr, word, l->data, l->data + l->dataSize, &hits,
                      CollectListedWord);
  g_listed = nullptr;
  EnWLS(q);
  const CharTableSet& t = ENG_CharTables();
  auto folded = [&t](const std::string& w) {
    std::string f = w;
    for (char& c : f) c = static_cast<char>(t.folding[static_cast<uint8_t>(c)]);
    return f;
  };
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(words.size());
  for (const std::string& w : words) {
    bool lower = true;
    for (char c : w) lower = lower && t.lowerCase[static_cast<uint8_t>(c)] == static_cast<uint8_t>(c);
    if (lower) keyed.emplace_back(folded(w), w);
  }
  std::sort(keyed.begin(), keyed.end());
  keyed.erase(std::unique(keyed.begin(), keyed.end()), keyed.end());
  std::vector<uint8_t> block(kNeighbourHeadSize);
  for (const auto& [key, w] : keyed) {
    const size_t start = block.size();
    bool coded = !w.empty();
    for (size_t i = 0; i < w.size() && coded; ++i) {
      uint8_t code = d->charToCode[static_cast<uint8_t>(w[i])];
      if (code == 0 || code > kNeighbourCodeMask) coded = false;
      if (i == 0) code |= kNeighbourEntryStart;
      if (i + 1 == w.size()) code |= kNeighbourWordEnd;
      block.push_back(code);
    }
    if (!coded) {
      block.resize(start);  // a character the list cannot code (none in the lexicons)
      *report += "neighbour index: " + w + " left out\n";
      continue;
    }
    block.push_back(kNeighbourSeparator);
  }
  const uint32_t size = static_cast<uint32_t>(block.size() - kNeighbourHeadSize);
  LEX_StoreBE16(block.data(), static_cast<uint16_t>(kNeighbourVersion));
  LEX_StoreBE32(block.data() + 2, size);
  uint8_t* chain = static_cast<uint8_t*>(std::malloc(block.size()));
  if (chain == nullptr) return false;
  std::memcpy(chain, block.data(), block.size());
  std::free(d->taggedChain);
  d->taggedChain = chain;
  return true;
}

// ---- The coder of the builder's lines: "/=" followed by pairs of hexadecimal digits gives
// those bytes as the entry, for entries the source lines' codes cannot write (the ending list's
// lines of a sub-coded code end with the sub-code, which its forms are looked up by). Every
// other line goes to the lexicon's coder.
SuffixRuleCallback g_lineCoder = MORPH_CodeSourceLine;
constexpr char kRawBytesRule = '=';
constexpr char kRawBytesStandIn = 'b';  // a code the English coder cuts the word for
constexpr int kMaxRawBytes = 8;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

uint8_t* BuilderCoder(const WordList* list, char* line, char* derived, int32_t flags) {
  char* slash = line != nullptr ? std::strchr(line, '/') : nullptr;
  if (slash == nullptr || slash[1] != kRawBytesRule)
    return g_lineCoder(list, line, derived, flags);
  uint8_t bytes[kMaxRawBytes];
  int n = 0;
  const char* p = slash + 2;
  for (; n < kMaxRawBytes && HexDigit(p[0]) >= 0 && HexDigit(p[1]) >= 0; p += 2)
    bytes[n++] = static_cast<uint8_t>(HexDigit(p[0]) * 16 + HexDigit(p[1]));
  if (n == 0 || bytes[0] == 0 || (*p != 0 && *p != ' ' && *p != '\t')) return nullptr;
  // The English coder cuts the word as for any line; its record is then replaced.
  slash[1] = kRawBytesStandIn;
  slash[2] = 0;
  uint8_t* record = MORPH_CodeSourceLine(list, line, derived, 0);
  if (record == nullptr) return nullptr;
  std::memcpy(record, bytes, static_cast<size_t>(n));
  return record;
}

// Form numbers of termination-list lines ("/FA" is form 1 ... "/FI" form 9): the code list
// puts the item number into the low bits of the rule, which the coder makes the flag byte.
constexpr char kTerminationOptions[] = "-I-.-E-\xA3'+FA+FB+FC+FD+FE+FF+FG+FH+FI'";

// A path a user gave, named as the system's paths name it. A POSIX path keeps each of its names
// whole: one holding a backslash, which the system's paths would read as two names and so lead
// to another folder, is refused (NULL) and *why says so: "<what> is refused: <reason>: <path>".
SysPath* UserPath(const std::string& text, const char* what, std::string* why) {
  if (text.empty()) {
    *why = std::string(what) + " is not named\n";
    return nullptr;
  }
  SysPath* path = PATH_FromNative(text.c_str());
  if (path != nullptr) return path;
  const std::string refusal = PATH_NativeRefusal(text);
  *why = std::string(what) +
         (refusal.empty() ? " cannot be named (too long): " : " is refused: " + refusal + ": ") +
         text + "\n";
  return nullptr;
}

// The lexicon's path from a command line's text: a POSIX path, or a Windows-model one with
// its drive. A relative path is taken from the current folder: the writer puts its temporary
// file beside the lexicon, in the lexicon's folder, which a bare relative name does not name.
SysPath* OutputPath(const std::string& text, std::string* why) {
  const bool drive = text.size() >= 2 && text[1] == ':';
  if (drive) {
    SysPath* path = PATH_FromUtf8(text.c_str());
    if (path == nullptr) *why = "the lexicon file cannot be named: " + text + "\n";
    return path;
  }
  SysPath* given = UserPath(text, "the lexicon file", why);
  if (given == nullptr || text[0] == '/') return given;
  SysPath* current = PATH_CurrentDirectory();
  if (current == nullptr) {
    char folder[PATH_MAX];
    const std::string named = getcwd(folder, sizeof folder) != nullptr ? folder : "";
    const std::string refusal = PATH_NativeRefusal(named);
    *why = refusal.empty() ? "the current folder cannot be named\n"
                           : "the current folder is refused: " + refusal + ": " + named + "\n";
    PATH_Free(given);
    return nullptr;
  }
  SysPath* absolute = PATH_Combine(given, current);
  PATH_Free(given);
  PATH_Free(current);
  return absolute;
}

// A file of the source folder as the module's compiler and readers take it: the system's path,
// as UTF-8 text.
std::string SourceFile(const SysPath* folder, const char* name) {
  SysPath* path = PATH_Clone(folder);
  char text[4 * kSysPathUnits] = "";
  const bool named =
      path != nullptr && PATH_Append(path, name) == 0 && PATH_ToUtf8(path, text, sizeof text) == 0;
  PATH_Free(path);
  return named ? text : "";
}

}  // namespace

void LEXB_InstallEngineCalls() {
  bound::NwBP = NewBuffer;
  bound::n2BP = AppendBytes;
  bound::A2BP = AppendFormatted;
  bound::FrBP = FreeBuffer;
  bound::ClBP = ClearBuffer;
  bound::HdWr = WriteHeader;
  bound::HdRd = ReadHeader;
  LEX_SetHeaderReader(ReadHeader);
  ENG_InstallWordListServices();
  LEXC_SetSuffixRuleCallback(MORPH_CodeSourceLine, nullptr);
}

int32_t LEXB_Build(const std::string& dir, const std::string& outputPath,
                   LexiconBuildStats* stats) {
  LexiconBuildOptions options;
  options.alternativeList = true;
  options.neighbourIndex = true;
  return LEXB_BuildWithOptions(dir, outputPath, options, stats);
}

int32_t LEXB_BuildWithOptions(const std::string& dir, const std::string& outputPath,
                              const LexiconBuildOptions& options, LexiconBuildStats* stats) {
  g_lineCoder = options.coder != nullptr ? options.coder : MORPH_CodeSourceLine;
  const SuffixRuleCallback coder = BuilderCoder;
  LEXC_SetSuffixRuleCallback(coder, nullptr);
  struct EnglishCoderAgain {
    ~EnglishCoderAgain() { LEXC_SetSuffixRuleCallback(MORPH_CodeSourceLine, nullptr); }
  } englishAgain;
  LexiconBuildStats local;
  LexiconBuildStats& s = stats != nullptr ? *stats : local;
  DictDescriptor* d = DICT_New();
  if (d == nullptr) return kLexBuildNoMemory;
  struct Free {
    DictDescriptor* d;
    ~Free() { DICT_Free(d); }
  } freeAtEnd{d};
  // Both paths are named as the module's readers and writer take them before any work.
  std::unique_ptr<SysPath, decltype(&PATH_Free)> sources(
      UserPath(dir, "the source folder", &s.report), PATH_Free);
  if (sources == nullptr) return kLexBuildBadSources;
  std::unique_ptr<SysPath, decltype(&PATH_Free)> out(OutputPath(outputPath, &s.report), PATH_Free);
  if (out == nullptr) return kLexBuildWrite;
  std::string extraLetters;
  if (!ReadAlphabet(dir, d, &extraLetters) || !ReadCodeFlags(dir, d)) return kLexBuildBadSources;

  Buffer errors, class64, kind1, codes, separated;
  LexiconReports reports{&errors.tb, &class64.tb, &kind1.tb, &codes.tb, &separated.tb};

  d->mainList = NewList(d, kWLUseCodeFlags | kWLTailText | kWLExtHeader, true);
  if (d->mainList == nullptr) return kLexBuildNoMemory;
  if (options.mainLengthMask != 0) {
    // The lengths as the file reader rebuilds them from the mask, then the per-code bytes.
    d->mainList->lengthMask = options.mainLengthMask;
    d->mainList->lengthIncrement = options.mainLengthIncrement;
    WL_BuildEntryLengthTable(d->mainList);
    AddExtraBytes(d->mainList, d);
  }

  // The termination table and its sub-tables, in reading order (the compiler reads its own
  // reversed copy for stripping).
  const std::string endings = SourceFile(sources.get(), "endings.term");
  {
    Buffer prefix;
    SysPath* path = PATH_FromUtf8(endings.c_str());
    if (path == nullptr) return kLexBuildBadSources;
    int16_t r = TERM_ReadFile(coder, path, d->mainList, d->terminations, &prefix.tb,
                              nullptr, &errors.tb, 0);
    PATH_Free(path);
    if (r != kTermDone) {
      s.report = errors.Text();
      return kLexBuildBadSources;
    }
    int32_t n = ENG_TextLength(&prefix.tb);
    if (n > 0) {
      d->prefixText = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
      if (d->prefixText == nullptr) return kLexBuildNoMemory;
      std::memcpy(d->prefixText, prefix.tb.data, static_cast<size_t>(n) + 1);
      d->prefixTextLength = n + 1;
    }
  }

  const std::string main = SourceFile(sources.get(), "main.lex");
  int16_t r = LEXC_Compile(main.c_str(), endings.c_str(), d->mainList, "-\xA9-D-E",
                           kCompileMainLexicon, &reports);
  if (r != kCompileDone) {
    s.report = errors.Text() + "main.lex: compile answered " + std::to_string(r) + "\n";
    return kLexBuildCompile;
  }

  // The case list: capitalised words as written, after the list's first line break.
  std::string cases;
  if (!ReadFile(dir + "/case.txt", cases)) return kLexBuildBadSources;
  cases = "\n" + cases;
  char* tail = static_cast<char*>(std::malloc(cases.size() + 1));
  if (tail == nullptr) return kLexBuildNoMemory;
  std::memcpy(tail, cases.c_str(), cases.size() + 1);
  std::free(d->mainList->tailText);
  d->mainList->tailText = tail;

  const ListSource lists[] = {
      {"variant.lex", "-E", kSecList0x200, 0, false},
      {"termination.lex", kTerminationOptions, kSecList0x2, kWLUseCodeFlags, true},
      {"reference.lex", "-E", kSecList0x4, 0, false},
      {"ending.lex", "-E", kSecList0x800, 0, false},
      {"phrases.lex", "-.-E", kSecList0x2000, 0, false},  // its keys begin with a dot
  };
  int32_t sections = kSecMainList | kSecCharToCode | kSecCodeToChar | kSecTerminations |
                     kSecCodeFlags | (d->prefixText != nullptr ? kSecPrefixText : 0);
  for (const ListSource& l : lists) {
    if (l.section == kSecList0x2000 && !options.phraseList) continue;
    const bool extra = l.section == kSecList0x4 && options.referenceExtraLength != 0;
    WordList* list = NewList(d, l.listFlags | (extra ? kWLExtHeader : 0), l.codeFlags);
    if (list == nullptr) return kLexBuildNoMemory;
    if (extra) list->ext.extraEntryLength = options.referenceExtraLength;
    switch (l.section) {
      case kSecList0x200: d->list0x200 = list; break;
      case kSecList0x2: d->list0x2 = list; break;
      case kSecList0x4: d->list0x4 = list; break;
      case kSecList0x2000: d->list0x2000 = list; break;
      default: d->list0x800 = list; break;
    }
    const std::string source = SourceFile(sources.get(), l.file);
    r = LEXC_Compile(source.c_str(), nullptr, list, l.options, 0, &reports);
    if (r != kCompileDone) {
      s.report = errors.Text() + l.file + ": compile answered " + std::to_string(r) + "\n";
      return kLexBuildCompile;
    }
    sections |= l.section;
  }
  s.report = errors.Text();
  std::vector<ReferenceForm> referenceForms;
  if (!ReadReferenceForms(dir, &referenceForms, &s.report)) return kLexBuildBadSources;
  if (!AddReferenceForms(d, referenceForms, &s.report)) return kLexBuildCompile;
  if (d->prefixText != nullptr) sections |= kSecPrefixText;
  if (options.alternativeList) {
    // The words of the alternative list alone (alternative.lex, optional), compiled as the
    // main list's are.
    WordList* only = nullptr;
    struct FreeOnly {
      WordList** l;
      ~FreeOnly() { DiFr(*l); }
    } freeOnly{&only};
    const std::string alternative = SourceFile(sources.get(), "alternative.lex");
    if (std::ifstream(dir + "/alternative.lex")) {
      only = NewList(d, kWLUseCodeFlags | kWLExtHeader, true);
      if (only == nullptr) return kLexBuildNoMemory;
      r = LEXC_Compile(alternative.c_str(), endings.c_str(), only, "-D-E", kCompileMainLexicon,
                       &reports);
      if (r != kCompileDone) {
        s.report += errors.Text() + "alternative.lex: compile answered " + std::to_string(r) + "\n";
        return kLexBuildCompile;
      }
    }
    // The loanwords with the extra letters (accented.lex, optional), compiled over the
    // alternative list's own tables, which alone have codes for those letters.
    WordList* loanwords = nullptr;
    struct FreeLoanwords {
      WordList** l;
      ~FreeLoanwords() { DiFr(*l); }
    } freeLoanwords{&loanwords};
    const std::string accented = SourceFile(sources.get(), "accented.lex");
    if (std::ifstream(dir + "/accented.lex")) {
      uint8_t* block = LEXB_FoldedTables(d, extraLetters);
      if (block == nullptr) return kLexBuildNoMemory;
      int16_t error = 0;
      loanwords = DiCr(block + kLexCharToCodeSize, block, 0, 2, 0,
                       kWLUseCodeFlags | kWLExtHeader, 31, &error);
      if (loanwords == nullptr) {
        std::free(block);
        return kLexBuildNoMemory;
      }
      loanwords->flags |= kWLOwnTables | kWLTablesRead;
      loanwords->codeFlags = d->codeFlags;
      AddExtraBytes(loanwords, d);
      r = LEXC_Compile(accented.c_str(), endings.c_str(), loanwords, "-D-E", kCompileMainLexicon,
                       &reports);
      if (r != kCompileDone) {
        s.report += errors.Text() + "accented.lex: compile answered " + std::to_string(r) + "\n";
        return kLexBuildCompile;
      }
    }
    if (!LEXB_BuildAlternativeList(d, only, loanwords, extraLetters, &s.report))
      return kLexBuildCompile;
    sections |= kSecList0x400;
    s.words[5] = d->list0x400->wordCount;
  }
  if (options.neighbourIndex) {
    if (!BuildNeighbourIndex(d, &s.report)) return kLexBuildNoMemory;
    sections |= kSecTaggedChain;
  }
  const WordList* counted[] = {d->mainList, d->list0x200, d->list0x2, d->list0x4, d->list0x800};
  for (int i = 0; i < 5; ++i) s.words[i] = counted[i]->wordCount;

  const int16_t version = 3;
  std::memcpy(d->header + kLexBlockVersion, &version, sizeof version);
  std::memcpy(d->header + kLexBlockKindTag, options.kindTag, sizeof options.kindTag);
  std::memcpy(d->header + kLexBlockLanguage, options.language, sizeof options.language);
  std::memcpy(d->header + kLexBlockOptions, &options.headerOptions, sizeof options.headerOptions);
  DICT_SetSectionBits(d, sections);
  errno = 0;
  std::string problem;
  int32_t w = LEX_WriteFile(d, out.get(), kLexWriteNoRecord, &problem);
  const int reason = errno;
  out.reset();
  if (w != kLexWriteDone) {
    s.report += "write answered " + std::to_string(w);
    if (!problem.empty()) {
      s.report += " (" + problem + ")";
    } else if (reason != 0) {
      s.report += " (" + outputPath + ": " + std::strerror(reason) + ")";
    }
    s.report += "\n";
    return kLexBuildWrite;
  }
  if (!problem.empty()) s.report += outputPath + ": " + problem + "\n";
  return kLexBuildDone;
}
