/*
 * Keeps the user word lists of dictionary descriptor 0 built from the user's saved dictionary
 * names. UD_LoadUserDictBlob reads that text from the preference store into a shared blob and
 * drops lines starting with ':'. UD_RefreshUserLists then rebuilds userList1: first from the user
 * list file, then from each personal dictionary named in the blob. The blob is then replaced by
 * the lines that compiled. All state lives in the UD_State singleton plus the context copied in by
 * UD_SetContext, and each host entry point in bound:: is checked for null before use.
 */
#include "modules/english/user_lists.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "modules/english/dict_descriptor.h"
#include "modules/english/engine_calls.h"
#include "modules/english/lexicon_compiler.h"
#include "modules/english/personal_dict.h"
#include "modules/english/user_prefs.h"

namespace {

UserListContext g_context{};

// The bits of the main list's flags a user list takes: how its entries are read, not who
// owns the tables or what the reader found in a file.
constexpr uint8_t kUserListFlagsKept = kWLUseCodeFlags | kWLTailText | kWLExtHeader;
constexpr int16_t kUserListVersion = 31;
constexpr char kEmptyTerminations[] = "\x01";

// Copies exactly length bytes and always adds a terminating zero; the caller frees the result,
// which is null when allocation fails.
char* CopyText(const char* text, size_t length) {
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

// Takes ownership of text and frees the previous blob; a null text forces the length to 0.
void SetBlob(char* text, int32_t length) {
  UserListState& s = UD_State();
  std::free(s.blob);
  s.blob = text;
  s.blobLength = text != nullptr ? length : 0;
}

// Appends a text to a heap text (malloc'd), each "'" becoming the typographic apostrophe.
void AppendWithApostrophes(char** target, const char* text, int32_t length) {
  // On null input, empty text or failed realloc the target is left as it was and still valid;
  // "don't" appended to "a\n" gives "a\ndon", then the apostrophe byte, then "t".
  if (*target == nullptr || text == nullptr || length <= 0) return;
  size_t old = std::strlen(*target);
  char* grown = static_cast<char*>(std::realloc(*target, old + static_cast<size_t>(length) + 1));
  if (grown == nullptr) return;
  for (int32_t i = 0; i < length; ++i) grown[old + i] = text[i] == '\'' ? '\x92' : text[i];
  grown[old + static_cast<size_t>(length)] = 0;
  *target = grown;
}

// The text of an engine list, cut at its first zero; null when the list gave none.
char* ListText(EngineList* list, int32_t* length) {
  *length = 0;
  // The text's size comes from kGLOb, and strnlen keeps the copy within it even if the list text
  // has no zero.
  if (bound::kGLDP == nullptr || bound::kGLOb == nullptr) return nullptr;
  const char* text = bound::kGLDP(list);
  int32_t size = bound::kGLOb(list, kEngineListTextSize);
  if (text == nullptr || size < 0) return nullptr;
  size_t n = strnlen(text, static_cast<size_t>(size));
  char* copy = CopyText(text, n);
  if (copy != nullptr) *length = static_cast<int32_t>(n);
  return copy;
}

// An unbound kGLOb or a negative answer both count as no lines, so callers' loops simply do not
// run.
int32_t LineCount(EngineList* list) {
  int32_t count = bound::kGLOb != nullptr ? bound::kGLOb(list, kEngineListLineCount) : 0;
  return count > 0 ? count : 0;
}

// Covers each engine-list entry point that CleanBlob, CompilePersonalDictionaries and
// ReportFailures call, so those need no further checks.
bool EngineListsBound() {
  return bound::kNL != nullptr && bound::kFL != nullptr && bound::kPDiL != nullptr &&
         bound::kADiL != nullptr && bound::kGLOb != nullptr && bound::kGCfL != nullptr &&
         bound::kDLfL != nullptr && bound::kGLDP != nullptr;
}

void Alert(intptr_t reference, int32_t list, int32_t item, const char* text) {
  if (bound::alXR != nullptr) bound::alXR(reference, 1, list, item, text);
}

// The host's format applied to a name: each "%s" takes the name and "%%" is a percent sign;
// the host text is never handed to printf.
std::string FormatWithName(const char* format, const char* name) {
  // Example: format "Cannot open %s (100%%)" with name "Medical" gives "Cannot open Medical
  // (100%)"; any other '%' is copied unchanged.
  std::string out;
  for (const char* p = format; *p != 0; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += name;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// Lines of the blob whose first character is ':' are deleted through an engine list; the
// cleaned text replaces the blob and is stored.
void CleanBlob() {
  UserListState& s = UD_State();
  // The memchr finds ':' anywhere, not only at a line start, so it only skips the engine work when
  // no line can qualify.
  if (s.blob == nullptr || std::memchr(s.blob, ':', static_cast<size_t>(s.blobLength)) == nullptr)
    return;
  if (!EngineListsBound()) return;
  EngineList* list = bound::kNL();
  if (list == nullptr) return;
  if (bound::kPDiL(list, s.blob, s.blobLength) == 0) {
    // Lines are walked from last to first so deleting one does not renumber the lines still to be
    // checked.
    for (int32_t line = LineCount(list); line >= 1; --line) {
      char first[2] = {};
      if (bound::kGCfL(list, line, 1, first, sizeof first) >= 1 && first[0] == ':')
        bound::kDLfL(list, line);
    }
    int32_t length = 0;
    if (char* text = ListText(list, &length)) {
      SetBlob(text, length);
      // The store converts what it is given in place: it gets a copy.
      if (bound::WrPs != nullptr) {
        if (char* stored = CopyText(text, static_cast<size_t>(length))) {
          // The length passed includes the terminating zero.
          bound::WrPs(kPrefKeyDictionaries, 0, stored, length + 1, g_context.mode,
                      UP_ByteOrderCallback, 0);
          std::free(stored);
        }
      }
    }
  }
  // The list is freed whether or not the blob parsed.
  bound::kFL(list);
}

// Step 1 of the rebuild: descriptor 0's user lists emptied and userList1 made anew.
bool PrepareLists() {
  UserListState& s = UD_State();
  DictDescriptor* d0 = DICT_Get(0);
  if (d0 == nullptr) return false;
  DiFr(d0->userList1);
  d0->userList1 = nullptr;
  std::free(d0->userText);
  d0->userText = nullptr;
  DiFr(d0->userList2);
  d0->userList2 = nullptr;
  // Refresh sets the counter to 0, so this makes it 1: number 1 stays with the user list file and
  // personal dictionaries start at 2.
  ++s.counter;
  d0->userText = CopyText("\n", 1);
  const WordList* main = d0->mainList;
  if (main != nullptr) {
    // The new list takes the main list's geometry, with an entry one longer, mask bit 0x4 added,
    // and only the kept flag bits plus kWLTailText.
    d0->userList1 = DiCr(d0->codeToChar, d0->charToCode, main->lengthIncrement,
                         static_cast<int8_t>(main->baseEntryLength + 1),
                         static_cast<uint8_t>(main->lengthMask | 0x4),
                         static_cast<uint8_t>((main->flags & kUserListFlagsKept) | kWLTailText),
                         kUserListVersion, nullptr);
    if (d0->userList1 != nullptr) d0->userList1->codeFlags = d0->codeFlags;
  }
  if (d0->userText != nullptr && d0->userList1 != nullptr) return true;
  // Once failed is set, UD_RefreshUserLists skips every later rebuild until UD_Reset clears the
  // state.
  s.failed = true;
  Alert(g_context.resourceReference, kUDAlertList, kUDAlertNotPrepared, nullptr);
  return false;
}

void CompileUserListFile() {
  char name[kPDNameSize] = {};
  // The name is zero-terminated after each host call, since either may fill the buffer; the
  // compile answer is ignored.
  if (bound::gLFl == nullptr || bound::gLFl(kUDUserListNameCode, name) == 0) return;
  name[kPDNameSize - 1] = 0;
  if (bound::AdaptStdDicoNameToDialect != nullptr)
    bound::AdaptStdDicoNameToDialect(name, kUDUserListDialect);
  name[kPDNameSize - 1] = 0;
  UD_CompileIntoUserList(nullptr, name, kPDUserList, 1);
}

void ReportFailures(EngineList* failures) {
  int32_t count = LineCount(failures);
  if (count == 0) return;
  // The format stays "%s" when no host string lookup is bound.
  char format[kUDStringSize] = "%s";
  if (bound::myGetIndString != nullptr) {
    format[0] = 0;
    bound::myGetIndString(g_context.resourceReference, format, kUDAlertList, kUDAlertFailedFormat);
    format[kUDStringSize - 1] = 0;
  }
  for (int32_t line = 1; line <= count; ++line) {
    char name[kPDNameSize] = {};
    // Lines whose name cannot be read are skipped, not reported.
    if (bound::kGCfL(failures, line, 1, name, sizeof name) < 0) continue;
    Alert(0, 0, 0, FormatWithName(format, name).c_str());
  }
}

// Step 3 of the rebuild: every dictionary of the blob compiled into userList1 in turn.
void CompilePersonalDictionaries() {
  UserListState& s = UD_State();
  if (!EngineListsBound()) return;
  EngineList* names = bound::kNL();
  EngineList* failures = bound::kNL();
  EngineList* results = bound::kNL();
  if (names != nullptr && failures != nullptr && results != nullptr) {
    // The blob is parsed into names and then freed; it is rebuilt from results at the end.
    if (s.blob != nullptr) bound::kPDiL(names, s.blob, s.blobLength);
    UD_FreeBlob();
    const int32_t count = LineCount(names);
    for (int32_t line = 1; line <= count; ++line) {
      char name[kPDNameSize] = {};
      int32_t nameLength = bound::kGCfL(names, line, 1, name, sizeof name);
      if (nameLength <= 0) continue;
      char column[8] = {};
      int32_t codeLength = bound::kGCfL(names, line, 2, column, sizeof column);
      // Column 2's first character, cut to 7 bits, is the dictionary's code; with no column it is
      // 0. "Medical" with column "A" gives code 0x41 and result "Medical", a tab, and 0x41 with
      // kUDLineCodeBit set.
      uint8_t code = codeLength >= 1 ? static_cast<uint8_t>(column[0]) & 0x7F : 0;
      char result[kPDNameSize + 4];
      std::snprintf(result, sizeof result, "%s\t%c", name,
                    static_cast<char>(code | kUDLineCodeBit));
      if (s.counter + 1 > kUDLastPersonalNumber) {
        // No number left: reported, and kept in the blob for the user.
        bound::kADiL(failures, name);
        bound::kADiL(results, result);
        continue;
      }
      const int16_t number = static_cast<int16_t>(s.counter + 1);
      // A name cut to the buffer names no file of the folder.
      int16_t answer = nameLength < static_cast<int32_t>(sizeof name)
                           ? UD_CompileIntoUserList(nullptr, name, 0, number)
                           : int16_t{kPDReadNoFile};
      // Running out of memory stops the loop. Failed is then set, the blob is freed, and
      // UD_RefreshUserLists rebuilds empty lists.
      if (answer == kCompileNoMemory) {
        Alert(g_context.resourceReference, kUDAlertList, kUDAlertNoList, nullptr);
        Alert(g_context.resourceReference, kUDAlertList, kUDAlertNotPrepared, nullptr);
        s.failed = true;
        break;
      }
      // A number is spent on every attempt that did not run out of memory, including failed ones.
      ++s.counter;
      if (answer != kCompileDone) {
        bound::kADiL(failures, name);
        continue;
      }
      // codes is indexed by dictionary number, so slot 2 holds the first personal dictionary's
      // code.
      s.codes[s.counter] = code;
      bound::kADiL(results, result);
    }
    if (s.failed) {
      UD_FreeBlob();
    } else {
      // Names that failed to compile are reported and left out of the new blob; the blob is not
      // written back to the store here.
      ReportFailures(failures);
      int32_t length = 0;
      char* text = ListText(results, &length);
      SetBlob(text, length);
    }
  }
  // All three lists are freed even when creating one of them failed.
  for (EngineList* list : {names, failures, results})
    if (list != nullptr) bound::kFL(list);
}

}  // namespace

UserListState& UD_State() {
  // A function-local static shared by every function of this file.
  static UserListState state{};
  return state;
}

void UD_Reset() {
  // The blob is freed before the state is overwritten, and the reset also clears failed so
  // rebuilds can run again.
  std::free(UD_State().blob);
  UD_State() = UserListState{};
}

void UD_SetContext(const UserListContext& context) { g_context = context; }

void UD_FreeBlob() { SetBlob(nullptr, 0); }

void UD_LoadUserDictBlob() {
  UD_FreeBlob();
  void* data = nullptr;
  int32_t length = 0;
  int32_t answer = kPrefNotFound;
  if (bound::RdPs != nullptr)
    answer = bound::RdPs(kPrefKeyDictionaries, 0, &data, &length, g_context.mode,
                         UP_ByteOrderCallback, 0);
  // A text stored in an older form is written back at once and then treated as a current one.
  if (answer == kPrefFoundOlder && data != nullptr && length > 0 && bound::WrPs != nullptr) {
    bound::WrPs(kPrefKeyDictionaries, 0, data, length, g_context.mode, UP_ByteOrderCallback, 0);
    answer = kPrefFound;
  }
  if (answer == kPrefFound && data != nullptr && length > 0) {
    void* converted = nullptr;
    int32_t convertedLength = 0;
    const char* text = static_cast<const char*>(data);
    int32_t textLength = length;
    // The converted text is used only when the call reports a copy; otherwise the store's own data
    // is read.
    if (cPlV(kPrefKeyDictionaries, 0, data, length, &converted, &convertedLength) ==
            kConvertCopied &&
        converted != nullptr && convertedLength >= 0) {
      text = static_cast<const char*>(converted);
      textLength = convertedLength;
    }
    // The text runs to its first zero, within the length the store gave.
    size_t n = strnlen(text, static_cast<size_t>(textLength));
    SetBlob(CopyText(text, n), static_cast<int32_t>(n));
    std::free(converted);
  }
  if (data != nullptr && bound::FrPf != nullptr) bound::FrPf(data);
  // An empty blob stands in when nothing was read, so later steps always find a text unless
  // allocation failed.
  if (UD_State().blob == nullptr) SetBlob(CopyText("", 0), 0);
  CleanBlob();
}

int16_t UD_CompileIntoUserList(const char* text, const char* name, int16_t readMode,
                               int16_t number) {
  char* owned = nullptr;
  if (text == nullptr) {
    int32_t lines = 0, size = 0;
    uint8_t code = 0;
    int16_t read = PD_Read(name, &owned, &lines, &code, readMode, &size);
    // With no text given the file is read by name, and any read failure code is returned as is.
    if (read != kPDReadDone) return read;
    text = owned;
  }
  DictDescriptor* d0 = DICT_Get(0);
  if (d0 == nullptr || d0->userList1 == nullptr || number > kUDLastPersonalNumber) {
    std::free(owned);
    return kUDNoUserList;
  }
  // Number 5 gives option "-U05" and 12 gives "-U0c"; 0 gives 1, negatives give 0, and 1 uses
  // kUDUserListFileCode.
  const uint8_t codeByte = number < 0    ? 0
                           : number == 0 ? 1
                           : number == 1 ? kUDUserListFileCode
                                         : static_cast<uint8_t>(number);
  char options[32];
  std::snprintf(options, sizeof options, "-M-C-D-L-.-U%02x", codeByte);
  TextBuffer buffers[3] = {};
  bool made[3] = {};
  // A report buffer that could not be made is handed to the compiler as null and skipped
  // afterwards.
  for (int i = 0; i < 3; ++i) made[i] = bound::NwBP != nullptr && bound::NwBP(&buffers[i]) == 0;
  LexiconReports reports{};
  reports.capitalClass64 = made[0] ? &buffers[0] : nullptr;
  reports.derivedKind1 = made[1] ? &buffers[1] : nullptr;
  reports.separatorListing = made[2] ? &buffers[2] : nullptr;
  WordList* list = d0->userList1;
  int16_t answer = LEXC_Compile(text, kEmptyTerminations, list, options, 0, &reports);
  // Only a successful compile adds its reports: the first to userText, the second to the list's
  // tail text when it has one.
  if (answer == kCompileDone) {
    if (made[0]) AppendWithApostrophes(&d0->userText, buffers[0].data, ENG_TextLength(&buffers[0]));
    if (made[1] && (list->flags & kWLTailText))
      AppendWithApostrophes(&list->tailText, buffers[1].data, ENG_TextLength(&buffers[1]));
  }
  for (int i = 0; i < 3; ++i)
    if (made[i] && bound::FrBP != nullptr) bound::FrBP(&buffers[i]);
  // The text read from the file is freed on every path past the read.
  std::free(owned);
  return answer;
}

void UD_RefreshUserLists(int32_t flags) {
  UserListState& s = UD_State();
  // The running flag makes a call made during a rebuild return at once.
  if (s.running) return;
  if (!s.failed) {
    s.running = true;
    s.counter = 0;
    if (PrepareLists()) {
      CompileUserListFile();
      if (!(flags & kUDSkipPersonal)) CompilePersonalDictionaries();
      // After a failure the lists are prepared again, so descriptor 0 is left with empty lists,
      // not partly filled ones.
      if (s.failed) PrepareLists();
    }
    s.running = false;
  }
  // dictInUse is cleared even when a recorded failure skipped the rebuild.
  s.dictInUse = false;
}

bool UD_MakeScratchList() {
  DictDescriptor* d0 = DICT_Get(0);
  if (d0 == nullptr || d0->userList1 == nullptr) return false;
  // The old scratch list is freed only once userList1 exists; otherwise it is kept and false
  // returned.
  DiFr(d0->scratchList);
  const WordList* user = d0->userList1;
  // The scratch list copies userList1's geometry, with flags 0.
  d0->scratchList = DiCr(d0->codeToChar, d0->charToCode, user->lengthIncrement,
                         user->baseEntryLength, user->lengthMask, 0, kUserListVersion, nullptr);
  return d0->scratchList != nullptr;
}
