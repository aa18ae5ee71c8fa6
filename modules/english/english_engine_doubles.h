// Test helper: an in-test engine for the English module's start. One resolver answers the
// engine's names (context kEngineContext) and the sibling modules' exports (by module
// handle); the engine functions the module calls are small doubles recording what they are
// asked; names the tested paths never call resolve to a function that fails the test.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "modsupport/module_records.h"
#include "modules/english/english_test_support.h"
#include "modules/english/lexicon_compiler.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/module_protocol.h"
#include "modules/english/module_state.h"
#include "modules/english/source_coder.h"
#include "modules/english/user_prefs.h"
#include "platform/system/sys_file.h"
#include "platform/system/sys_path.h"

// Engine lists of the doubles: lines of TAB-separated columns.
struct EngineList {
  // PutText keeps only the non-empty lines, while AddLine keeps whatever line it is given.
  std::vector<std::string> lines;
  // The lines joined, each one followed by '\n', and rebuilt after every change; Count and
  // ListData both read it.
  std::string text;
};

namespace endbl {

// Resolve treats this context as the engine itself. Any other context is looked up as a sibling
// module's handle.
constexpr intptr_t kEngineContext = 7;
// Size of the header that WriteHeader writes and ReadHeader reports: the 4-byte marker "ENGH"
// followed by zeros.
constexpr int kEngineHeader = 16;

struct Alert {
  int32_t list, item;
  std::string text;
};

struct Engine {
  std::string folder;                                          // RDPp's answer (with a final '/')
  std::map<int32_t, std::string> names;                        // gLFl answers by code (absent: 0)
  std::map<std::pair<int32_t, int32_t>, std::string> strings;  // string lists
  std::vector<Alert> alerts;
  // One entry per ifXR call, holding its selector, kind and language, in call order.
  std::vector<std::vector<intptr_t>> ifXRCalls;
  // Bytes kept after WritePref's byte-order callback has run over them toward the stored form.
  std::map<uint32_t, std::vector<uint8_t>> prefs;  // stored form
  int prefWrites = 0;
  // Sibling modules: exports by (handle, name).
  std::map<std::pair<intptr_t, std::string>, void*> siblings;
  // Counts NewList calls minus FreeList calls. TearDown expects 0, so every list the module
  // creates must also be freed.
  int listsOpen = 0;
};
// Shared state of all the doubles; SetUp replaces it with a fresh Engine before each test.
inline Engine& E() {
  static Engine e;
  return e;
}

inline void NeverCalled() { ADD_FAILURE() << "an engine function the path never calls"; }

// Answers the stored string for (list, item), or empty text when none is stored, along with its
// length. The copy assumes the caller's buffer holds at least 256 bytes.
inline int32_t GetString(intptr_t, char* buffer, int32_t list, int32_t item) {
  auto it = E().strings.find({list, item});
  std::string s = it != E().strings.end() ? it->second : "";
  std::snprintf(buffer, 256, "%s", s.c_str());
  return static_cast<int32_t>(s.size());
}
inline int32_t ShowAlert(intptr_t, int32_t, int32_t list, int32_t item, const char* text) {
  // A null text is recorded as empty, so tests can compare the text without a null check.
  E().alerts.push_back({list, item, text != nullptr ? text : ""});
  return 0;
}
inline intptr_t EngineQuery(int32_t selector, int32_t kind, int32_t language) {
  E().ifXRCalls.push_back({selector, kind, language});
  return 0;
}
inline int32_t PrefFolder(char* buffer, int32_t) {
  // Always succeeds. SetUp ends folder with '/', so a file name can be appended to it directly.
  std::snprintf(buffer, 256, "%s", E().folder.c_str());
  return 1;
}
inline int32_t FileName(int32_t code, char* buffer) {
  auto it = E().names.find(code);
  // An unknown code answers 0 with an empty name, so the caller sees no file for that code.
  if (it == E().names.end()) {
    buffer[0] = 0;
    return 0;
  }
  std::snprintf(buffer, 256, "%s", it->second.c_str());
  return 1;
}
inline int32_t AdaptName(char* name, int32_t dialect) {
  // For dialect 3 only, a name starting "UK " is rewritten in place, e.g. "UK Lexique" becomes "US
  // Lexique". Any other name or dialect is left unchanged.
  if (dialect == 3 && std::strncmp(name, "UK ", 3) == 0) std::memcpy(name, "US ", 3);
  return 1;
}
inline int32_t WriteHeader(const SysPath* path, int32_t, int32_t, int32_t, const void*) {
  SysFile* f = nullptr;
  // Creates or truncates the file and then writes 16 bytes: "ENGH" followed by the array's zero
  // fill. Answers -1 only when the file cannot be opened.
  if (FILE_Open(&f, path, kSysFileWrite | kSysFileCreate | kSysFileTruncate) != 0) return -1;
  char head[kEngineHeader] = "ENGH";
  int64_t n = kEngineHeader;
  FILE_Write(f, head, &n);
  FILE_Close(f);
  return kEngineHeader;
}
inline int32_t ReadHeader(const SysPath* path) {
  SysFile* f = nullptr;
  if (FILE_Open(&f, path, kSysFileRead) != 0) return -1;
  char head[4] = {};
  int64_t n = 4;
  FILE_Read(f, head, &n);
  FILE_Close(f);
  // Answers the header size only when all four marker bytes were read and match, so a short or
  // foreign file reads as -1.
  return n == 4 && std::memcmp(head, "ENGH", 4) == 0 ? kEngineHeader : -1;
}
inline int32_t ReadPref(uint32_t key, int32_t, void** data, int32_t* length, int32_t,
                        PrefByteOrderCallback callback, int32_t) {
  auto it = E().prefs.find(key);
  if (it == E().prefs.end()) return kPrefNotFound;
  // The copy is malloc'd so that FreePref can free it. The byte-order callback runs on the copy
  // with direction 0 before the copy is handed out.
  void* copy = std::malloc(it->second.size() + 1);
  std::memcpy(copy, it->second.data(), it->second.size());
  callback(key, 0, copy, static_cast<int32_t>(it->second.size()), 0);
  *data = copy;
  *length = static_cast<int32_t>(it->second.size());
  return kPrefFound;
}
inline int32_t WritePref(uint32_t key, int32_t, const void* data, int32_t length, int32_t,
                         PrefByteOrderCallback callback, int32_t) {
  // Copies the caller's bytes first, so the callback's conversion to stored form changes only the
  // copy.
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data),
                             static_cast<const uint8_t*>(data) + length);
  callback(key, 0, bytes.data(), length, kPrefToStored);
  E().prefs[key] = bytes;
  ++E().prefWrites;
  return kPrefWritten;
}
inline int32_t FreePref(void* data) {
  std::free(data);
  return 0;
}
inline void Rebuild(EngineList* l) {
  // Rebuilds the text from scratch, so after the last line is deleted it becomes empty.
  l->text.clear();
  for (const std::string& line : l->lines) l->text += line + "\n";
}
inline EngineList* NewList() {
  ++E().listsOpen;
  return new EngineList;
}
inline int32_t FreeList(EngineList* l) {
  --E().listsOpen;
  delete l;
  return 0;
}
inline int32_t PutText(EngineList* l, const char* text, int32_t length) {
  l->lines.clear();
  std::string line;
  // The loop runs one step past the end so that i == length flushes the last line. Splitting on
  // either '\n' or '\r' and skipping empty pieces turns "a\r\nb" into two lines.
  for (int32_t i = 0; i <= length; ++i) {
    if (i == length || text[i] == '\n' || text[i] == '\r') {
      if (!line.empty()) l->lines.push_back(line);
      line.clear();
    } else {
      line += text[i];
    }
  }
  Rebuild(l);
  return 0;
}
inline int32_t AddLine(EngineList* l, const char* line) {
  l->lines.push_back(line);
  Rebuild(l);
  return 0;
}
inline int32_t Count(EngineList* l, int32_t selector) {
  if (selector == kEngineListLineCount) return static_cast<int32_t>(l->lines.size());
  if (selector == kEngineListTextSize) return static_cast<int32_t>(l->text.size());
  // Any selector other than line count or text size answers -1.
  return -1;
}
inline int32_t Column(EngineList* l, int32_t line, int32_t column, char* buffer, int32_t size) {
  // Line numbers are 1-based, and a line outside 1..count answers -1.
  if (line < 1 || line > static_cast<int32_t>(l->lines.size())) return -1;
  std::string s = l->lines[static_cast<size_t>(line - 1)];
  // Each step drops text up to and including the first tab. In "a\tb\tc", column 2 gives "b", and
  // column 4 gives "" because no tab is left.
  for (int32_t c = 1; c < column; ++c) {
    size_t tab = s.find('\t');
    s = tab == std::string::npos ? "" : s.substr(tab + 1);
  }
  s = s.substr(0, s.find('\t'));
  std::snprintf(buffer, static_cast<size_t>(size), "%s", s.c_str());
  // Answers the column's full length even when snprintf cut it to fit size.
  return static_cast<int32_t>(s.size());
}
// The engine's list functions that the line and browse-list exports call.
inline void BindEngineLists() {
  bound::kNL = NewList;
  bound::kFL = FreeList;
  bound::kPDiL = PutText;
  bound::kGLOb = Count;
  bound::kGCfL = Column;
}
inline int32_t DeleteLine(EngineList* l, int32_t line) {
  // Has no range check, so line must lie between 1 and the current line count.
  l->lines.erase(l->lines.begin() + (line - 1));
  Rebuild(l);
  return 0;
}
inline const char* ListData(EngineList* l) { return l->text.c_str(); }

inline void* Resolve(intptr_t context, const char* name) {
  // A sibling lookup answers null for an unknown export. A miss among the engine's names instead
  // falls through to NeverCalled below.
  if (context != kEngineContext) {
    auto it = E().siblings.find({context, name});
    return it != E().siblings.end() ? it->second : nullptr;
  }
  // The table is built once. Each double is stored as void*, and the binder casts it back to its
  // slot's own signature.
  static const std::map<std::string, void*> doubles = {
      {"myGetIndString", reinterpret_cast<void*>(&GetString)},
      {"alXR", reinterpret_cast<void*>(&ShowAlert)},
      {"ifXR", reinterpret_cast<void*>(&EngineQuery)},
      {"RDPp", reinterpret_cast<void*>(&PrefFolder)},
      {"gLFl", reinterpret_cast<void*>(&FileName)},
      {"AdaptStdDicoNameToDialect", reinterpret_cast<void*>(&AdaptName)},
      {"HdRd", reinterpret_cast<void*>(&ReadHeader)},
      {"HdWr", reinterpret_cast<void*>(&WriteHeader)},
      {"RdPs", reinterpret_cast<void*>(&ReadPref)},
      {"WrPs", reinterpret_cast<void*>(&WritePref)},
      {"FrPf", reinterpret_cast<void*>(&FreePref)},
      {"NwBP", reinterpret_cast<void*>(&entest::NewBuffer)},
      {"n2BP", reinterpret_cast<void*>(&entest::AppendBytes)},
      {"A2BP", reinterpret_cast<void*>(&entest::AppendFormatted)},
      {"FrBP", reinterpret_cast<void*>(&entest::FreeBuffer)},
      {"ClBP", reinterpret_cast<void*>(&entest::ClearBuffer)},
      {"kNL", reinterpret_cast<void*>(&NewList)},
      {"kFL", reinterpret_cast<void*>(&FreeList)},
      {"kPDiL", reinterpret_cast<void*>(&PutText)},
      {"kADiL", reinterpret_cast<void*>(&AddLine)},
      {"kGLOb", reinterpret_cast<void*>(&Count)},
      {"kGCfL", reinterpret_cast<void*>(&Column)},
      {"kDLfL", reinterpret_cast<void*>(&DeleteLine)},
      {"kGLDP", reinterpret_cast<void*>(&ListData)},
  };
  auto it = doubles.find(name);
  return it != doubles.end() ? it->second : reinterpret_cast<void*>(&NeverCalled);
}

// The record of a mode-5 start.
struct StartRecord {
  // Sized to kBindErrorRecordSize and zeroed, so it starts as an empty record.
  char bindError[kBindErrorRecordSize] = {};
  ModuleInitRecord record{};
  StartRecord() {
    record.version = 2;
    record.context = kEngineContext;
    record.resolver = Resolve;
    record.resourceReference = 0x55;
    // The record points into this same object, so a StartRecord must stay where it was
    // constructed; a copy would still point at the original's buffer.
    record.bindError = bindError;
  }
};

// A small lexicon file written by the module's own writer: "walk", "cat", "happy".
inline void WriteLexicon(const std::string& path,
                         const char* source = "walk /v\ncat /n\nhappy /a01\n",
                         const char* kindAndLanguage = nullptr) {
  DictDescriptor* d = DICT_New();
  entest::Alphabet& a = entest::TheAlphabet();
  std::memcpy(d->charToCode, a.charToCode, 256);
  std::memcpy(d->codeToChar, a.codeToChar, 64);
  // The main list uses the same parameters as entest's engine user list: base 2 and version 31.
  d->mainList = DiCr(d->codeToChar, d->charToCode, 0, 2, 0, 0, 31, nullptr);
  EXPECT_EQ(LEXC_Compile(source, nullptr, d->mainList, "-M", 0, nullptr), 0);
  int16_t version = 4;
  // Writes block version 4 into the header. A non-null kindAndLanguage then overwrites six bytes
  // at the kind tag.
  std::memcpy(d->header + kLexBlockVersion, &version, 2);
  if (kindAndLanguage != nullptr) std::memcpy(d->header + kLexBlockKindTag, kindAndLanguage, 6);
  DICT_SetSectionBits(d, kSecMainList | kSecCharToCode | kSecCodeToChar);
  SysPath* p = PATH_FromUtf8(path.c_str());
  // HdWr points at the double only during the write, so the file always gets the "ENGH" header.
  // The slot is then restored to what it held.
  bound_sig::HdWr* saved = bound::HdWr;
  bound::HdWr = WriteHeader;
  EXPECT_EQ(LEX_WriteFile(d, p, 0), 0);
  bound::HdWr = saved;
  PATH_Free(p);
  DICT_Free(d);
}

// A fixture with a temporary folder, the engine's strings and names, and a clean module.
class EnglishEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Module state and every bound slot are cleared first, so no binding from an earlier test
    // survives into this one.
    ENG_ResetModuleState();
    for (const bound::OrderedSlot& s : bound::kOrderedSlots) *s.slot = nullptr;
    E() = Engine{};
    char pattern[] = "/tmp/brev_engmod_XXXXXX";
    // mkdtemp replaces the Xs in pattern itself, so dir_ takes its name from the array after the
    // call.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    E().folder = dir_ + "/";
    // Name code 23 answers the file name that Start writes the lexicon under.
    E().names[23] = "UK Lexique";
    E().strings[{20003, 2}] = "EN";
    E().strings[{20003, 7}] = "UKpd";
    E().strings[{20004, 1}] = "Echec: %s";
    E().strings[{20004, 2}] = "Manque: %s";
    E().strings[{20004, 4}] = "lexique";
    E().strings[{20004, 6}] = "Code 200: %s";
    E().strings[{321, 2}] = "British";
    LEXC_SetSuffixRuleCallback(MORPH_CodeSourceLine, nullptr);
    // Installs the in-memory text buffers and the word-list services over them, after the slots
    // were cleared above.
    entest::InstallTextBuffers();
  }
  void TearDown() override {
    ENG_ResetModuleState();
    for (const bound::OrderedSlot& s : bound::kOrderedSlots) *s.slot = nullptr;
    // Checked after the module has been reset, so any list still open at that point was never
    // freed.
    EXPECT_EQ(E().listsOpen, 0);
    std::system(("rm -rf " + dir_).c_str());
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Starts the module in mode 5 (and mode 0 when asked) over the lexicon "UK Lexique".
  int32_t Start(bool thenEngineHosted = false, const uint8_t* pairs = nullptr) {
    // The lexicon file is written before each start, under the name gLFl answers for code 23.
    WriteLexicon(Path("UK Lexique"));
    int32_t r = iDLL(0x04006003, ModuleModeWord(5, 1), &start_.record, pairs);
    // Mode 0 runs only when mode 5 answered 0 and it was asked for. In that case its result is
    // returned instead.
    if (r != 0 || !thenEngineHosted) return r;
    return iDLL(0x04006003, ModuleModeWord(0, 1), &start_.record, pairs);
  }
  std::string dir_;
  // A fixture member, so the record and its bindError buffer stay at one address across both iDLL
  // calls.
  StartRecord start_;
};

}  // namespace endbl
