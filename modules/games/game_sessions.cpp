/*
 * Implements the module's exported entry points and a table of two game sessions kept in one
 * function-local static. iDLL binds the engine's functions through its record, and every later
 * call depends on that binding. GSOp fills the first free slot: it picks the spelling and
 * dictionary modules, opens a dictionary session when none is given, reads the mode's lexicon and
 * binds the sibling functions by name. GPly serves base forms, hints and word checks in every
 * mode, and hands other actions to the mode's play function. GSlv goes to the mode's solve
 * function, and GSCl closes only what GSOp opened itself.
 */
#include "modules/games/game_sessions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "interfaces/dictionary_data.h"
#include "modsupport/xml_wrapper.h"
#include "modules/english/module_binder.h"
#include "modules/games/game_tables.h"
#include "modules/games/games_engine.h"
#include "modules/games/letter_games.h"
#include "modules/games/solver.h"
#include "modules/wordlist/word_list.h"
#include "modules/wordlist/word_list_file.h"
#include "platform/text/text_convert.h"

namespace {

constexpr int32_t kSiblingQuery = -13;
// Packs the four characters 'O','r','t','h' into one int, the first in the high byte; kDiNdKind
// packs 'D','i','N','d' the same way.
constexpr int32_t kOrthKind =
    int32_t(uint32_t('O') << 24 | uint32_t('r') << 16 | uint32_t('t') << 8 | uint32_t('h'));
constexpr int32_t kDiNdKind =
    int32_t(uint32_t('D') << 24 | uint32_t('i') << 16 | uint32_t('N') << 8 | uint32_t('d'));
// Two characters packed with the first in the low byte; kDialectAny packs "**" in the same order.
constexpr int32_t kDialectFR = int32_t(uint32_t('F') | uint32_t('R') << 8);
constexpr int32_t kDialectAny = int32_t(uint32_t('*') | uint32_t('*') << 8);
constexpr int32_t kDataFolderMode = 64;
constexpr int32_t kPathSize = 4096;
constexpr int16_t kLexiconMinVersion = 10;
constexpr int32_t kBaseFormOptions = 0x8010;
constexpr int32_t kBaseFormOptionsWider = 0x8018;
constexpr int32_t kFormsOptions = 17;
constexpr int32_t kRetrieveMaximum = 128;

// Slots start null, and so does the resolver until iDLL binds through a record.
struct ModuleState {
  GameSession* slots[kGameSlots] = {};
  NameResolver resolver = nullptr;
};
ModuleState& M() {
  static ModuleState m;
  return m;
}

GameSession* SessionAt(int16_t slot) {
  // Out-of-range slots answer null just like free slots, so callers that must tell the two apart
  // check the range themselves.
  if (slot < 0 || slot >= kGameSlots) return nullptr;
  return M().slots[slot];
}

void* Resolve(intptr_t module, const char* name) {
  // A module of 0, the value ifXR or the record can leave, resolves to null without asking the
  // resolver.
  if (M().resolver == nullptr || module == 0) return nullptr;
  return M().resolver(module, name);
}

template <typename F>
bool Bind(F* slot, intptr_t module, const char* name) {
  *slot = reinterpret_cast<F>(Resolve(module, name));
  // The looked-up pointer is stored even when it is null, so a failed name leaves its slot null.
  return *slot != nullptr;
}

bool BindSiblings(GameSession* s) {
  // Using &= rather than stopping early tries every name, so all seven slots are assigned even
  // after one fails.
  bool ok = true;
  GameSiblings& f = s->siblings;
  ok &= Bind(&f.SpFd, s->spellingModule, "SpFd");
  ok &= Bind(&f.gSfA, s->spellingModule, "gSfA");
  ok &= Bind(&f.BdFLwO, s->spellingModule, "BdFLwO");
  ok &= Bind(&f.okFT, s->spellingModule, "okFT");
  ok &= Bind(&f.FAWs, s->spellingModule, "FAWs");
  ok &= Bind(&f.DIC_Search, s->dictionaryModule, "DIC_Search");
  ok &= Bind(&f.DIC_Retrieve, s->dictionaryModule, "DIC_Retrieve");
  return ok;
}

int32_t PlayOfMode(GameSession* s, int32_t action, int32_t flags, const char* text,
                   TextBuffer* output) {
  // Passes the session's letters field by address, so the puzzle code can change it between calls.
  return PlayPuzzle(s->lexicon, s->record.mode, action, flags, text, output, &s->letters);
}

int32_t SolveOfMode(GameSession* s, const int16_t* dictionaries, int32_t flags, const char* pattern,
                    TextBuffer* output) {
  return SolvePattern(s->siblings, dictionaries, flags, pattern, output);
}

bool HasLexicon(int16_t mode) { return mode == kGameAnagram || mode == kGameTwoWordAnagram; }

void SetModeFunctions(GameSession* s) {
  // Only the two anagram modes get a play function and only the pattern solver gets a solve
  // function; any other mode gets neither, so GPly's default and GSlv answer 0.
  s->play = HasLexicon(s->record.mode) ? &PlayOfMode : nullptr;
  s->solve = s->record.mode == kGamePatternSolver ? &SolveOfMode : nullptr;
}

// Reads the lexicon of the session's mode; 0 or the reading's error.
int16_t OpenGameLexicon(GameSession* s) {
  if (bound::RDPp == nullptr) return kWLReadOpen;
  std::string folder(kPathSize, '\0');
  // RDPp writes into a 4096-byte zeroed buffer, which is then cut at its first zero byte.
  if (bound::RDPp(folder.data(), kDataFolderMode) == 0) return kWLReadOpen;
  folder.resize(std::strlen(folder.c_str()));
  char path[kPathSize];
  if (!GameLexiconPath(folder.c_str(), s->record.folder, s->record.mode, path, sizeof path)) {
    return kWLReadOpen;
  }
  int16_t error = kWLReadOk;
  s->lexicon = WL_ReadFile(WordListReadArgs{nullptr, path, 0, kLexiconMinVersion, nullptr, &error});
  // A null list with no error from the reader is turned into kWLReadNoRecord, so callers that
  // compare with kWLReadOk always see the failure.
  if (s->lexicon == nullptr && error == kWLReadOk) error = kWLReadNoRecord;
  return error;
}

void FreeLexicon(GameSession* s) {
  if (s->lexicon != nullptr) DiFr(s->lexicon);
  // Resetting to null makes a second call do nothing.
  s->lexicon = nullptr;
}

bool AppendHint(TextBuffer* output, const char* format, int32_t number, char letter) {
  char text[64];
  // A negative number means the format takes only the letter; with 6 and 'N', "%de lettre : %c"
  // gives "6e lettre : N".
  if (number >= 0) {
    std::snprintf(text, sizeof text, format, int(number), letter);
  } else {
    std::snprintf(text, sizeof text, format, letter);
  }
  return games::AppendText(output, text);
}

int32_t BaseForm(GameSession* s, int32_t flags, const char* text, TextBuffer* output) {
  games::ScratchBuffer buffer;
  if (!buffer.ok()) return 0;
  // The word is copied because BdFLwO takes a writable char pointer.
  std::string word(text);
  s->siblings.BdFLwO(0, word.data(), 0, buffer.get(),
                     (flags & kBaseFormWider) ? kBaseFormOptionsWider : kBaseFormOptions, 0);
  // BdFLwO's own answer is ignored; only whether a base form can be read from the buffer it filled
  // decides the result.
  const std::string_view base = BaseFormOfLine(games::BufferText(buffer.get()));
  if (base.empty()) return 0;
  return games::AppendText(output, base) ? 1 : 0;
}

int32_t CheckWord(GameSession* s, const char* text) {
  games::ScratchBuffer forms;
  if (!forms.ok()) return 0;
  FormsRequest request{};
  request.forms = forms.get();
  if (s->siblings.FAWs(0, text, &request, 0, kFormsOptions) != 0) return 0;
  std::string_view all = games::BufferText(forms.get());
  if (all.empty()) return 0;
  // The first byte of the forms text is skipped; the forms come as "\nélan\nélans\n", with each
  // form on its own line.
  all.remove_prefix(1);
  const std::string wanted = GameFoldText(text);
  size_t at = 0;
  // Each line is folded with GameFoldText before comparing, so "ELAN" matches the form "élan".
  // Because the test is <=, the last segment after the final newline is checked too, and then at
  // passes the end.
  while (at <= all.size()) {
    size_t end = all.find('\n', at);
    if (end == std::string_view::npos) end = all.size();
    if (GameFoldText(all.substr(at, end - at)) == wanted) return 1;
    at = end + 1;
  }
  return 0;
}

// Frees the engine list on every return path of Definition, including early failures.
struct ListHolder {
  EngineList* list = nullptr;
  ~ListHolder() {
    if (list != nullptr && bound::kFL != nullptr) bound::kFL(list);
  }
};

int32_t Definition(GameSession* s, int32_t flags, const char* text, TextBuffer* output) {
  if (bound::kNL == nullptr || bound::kGLDP == nullptr) return 0;
  ListHolder entries;
  entries.list = bound::kNL();
  if (entries.list == nullptr) return 0;
  static const int32_t kOne = 1;
  const DicSearchRequest search{kDicSearchVersion, text, 0, &kOne, 1, &kOne, 1};
  DicSearchResult found{kDicSearchVersion, entries.list};
  if (s->siblings.DIC_Search(s->dictionarySession, &search, &found, 0) != 0) return 0;
  const char* data = bound::kGLDP(entries.list);
  if (data == nullptr) return 0;
  // The key ends at the first tab or newline of the first result line; "k12\tn\t0x1\tk12\n" gives
  // "k12".
  const std::string key(data, std::strcspn(data, "\n\t"));
  games::ScratchBuffer entry;
  if (!entry.ok()) return 0;
  const DicRetrieveRequest retrieve{kDicRetrieveVersion, key.c_str(), kRetrieveMaximum};
  DicRetrieveResult result{kDicRetrieveVersion, 0, entry.get()};
  if (s->siblings.DIC_Retrieve(s->dictionarySession, &retrieve, &result, 0) != 0) return 0;
  games::ScratchBuffer definitions;
  if (!definitions.ok() || DefinitionHint(entry.get(), definitions.get()) <= 0) return 0;
  std::string first(games::BufferText(definitions.get()));
  // Only the first definition line is kept.
  first = first.substr(0, first.find('\n'));
  if (!(flags & kHintWholeDefinition) && first.size() > size_t(kDefinitionHintMax)) {
    first.resize(kDefinitionHintMax);
  }
  // The cut to kDefinitionHintMax happens first, and then a trailing ", " before the final period
  // is removed: "un mot, ." becomes "un mot.".
  if (first.size() > 3 && first.compare(first.size() - 3, 3, ", .") == 0) {
    first.replace(first.size() - 3, 3, ".");
  }
  return games::AppendText(output, first) ? 1 : 0;
}

int32_t Hint(GameSession* s, int32_t flags, const char* text, TextBuffer* output) {
  const size_t length = std::strlen(text);
  // The low byte picks the hint; other bits such as kHintWholeDefinition pass through to the
  // definition hint.
  switch (flags & kHintNumberMask) {
    case 1:
      if (length < 1) return 0;
      return AppendHint(output, "1re lettre : %c", -1, char(GameUpper(text[0]))) ? 1 : 0;
    case 2:
      if (length < 1) return 0;
      return AppendHint(output, "%de lettre : %c", int32_t(length),
                        char(GameUpper(text[length - 1])))
                 ? 1
                 : 0;
    case 3:
      if (length < 2) return 0;
      return AppendHint(output, "2e lettre : %c", -1, char(GameUpper(text[1]))) ? 1 : 0;
    case 4: return BaseForm(s, kBaseFormWider, text, output);
    case 5: return Definition(s, flags, text, output);
    default: return 0;
  }
}

// False when a character has no Windows-1252 byte (or the text is not UTF-8).
bool ToWindows1252(const std::string& utf8, std::string* out) {
  // UTF-8 never yields more UTF-16 units than it has bytes, so one unit per byte plus a terminator
  // is enough room.
  std::u16string units(utf8.size() + 1, u'\0');
  if (TXT_Utf8ToUtf16Z(utf8.c_str(), units.data(), int32_t(units.size())) != 0) return false;
  units.resize(std::char_traits<char16_t>::length(units.c_str()));
  for (char16_t u : units) {
    int32_t index = 0;
    // Every unit is looked up in the code page first, so a character without a byte fails here
    // instead of being replaced during conversion.
    if (!TXT_CodePageFindUnit(TXT_Cp1252Table(), u, &index)) return false;
  }
  out->assign(units.size() + 1, '\0');
  if (TXT_Utf16ToCp1252Z(units.c_str(), out->data(), int32_t(out->size())) != 0) return false;
  out->resize(units.size());
  return true;
}

void AppendThroughEngine(void* buffer, const char* text) {
  // Given to the word-list library; it does nothing while A2BP is unbound.
  if (bound::A2BP != nullptr) {
    bound::A2BP(static_cast<TextBuffer*>(buffer), nullptr, reinterpret_cast<intptr_t>(text));
  }
}

void FreeSession(int16_t slot) {
  // Frees the lexicon and the session but does not close the dictionary session; GSCl does that
  // before calling here.
  GameSession* s = M().slots[slot];
  if (s == nullptr) return;
  FreeLexicon(s);
  std::free(s);
  M().slots[slot] = nullptr;
}

}  // namespace

bool GameLexiconPath(const char* dataFolder, const char folder[2], int16_t mode, char* path,
                     int32_t size) {
  for (int i = 0; i < 2; ++i) {
    const char c = folder[i];
    // Only ASCII letters and digits pass, so names such as "..", "a/", " a" or one with a zero
    // byte are refused before any path is made.
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  std::string base = dataFolder;
  if (!base.empty() && base.back() != '/') base += '/';
  const int n = std::snprintf(path, size_t(size), "%s%c%c/Letterplay %d", base.c_str(), folder[0],
                              folder[1], int(mode));
  // snprintf returns the full length it wanted, so a path that does not fit in size, terminator
  // included, answers false.
  return n > 0 && n < size;
}

// Whether this module took the XML layer (for the definitions), which its end gives back: the
// layer's libraries keep what they set up until the last of their users lets them go.
namespace {
bool g_xmlTaken = false;
}  // namespace

int32_t DefinitionHint(const TextBuffer* entry, TextBuffer* output) {
  if (entry == nullptr || entry->data == nullptr || entry->used <= 0 || output == nullptr) return 0;
  // XML_Init is tried again on each call until one call succeeds, and then it is not called again
  // until eDLL.
  if (!g_xmlTaken) g_xmlTaken = XML_Init() == kXmlOk;
  if (!g_xmlTaken) return 0;
  // The entry's bytes: UTF-16 units, its own zero byte not among them.
  int32_t size = entry->used;
  // An odd byte count drops its last byte so that only whole UTF-16 units are parsed.
  if (size % 2 != 0) size -= 1;
  XmlTreeHandle document = nullptr;
  if (XML_ReadMemory(&document, entry->data, size, "UTF-16", nullptr) != kXmlOk ||
      document == nullptr) {
    return 0;
  }
  int32_t added = 0;
  std::string text;
  XPathResultHandle defs = XML_EvalXPath(XML_GetRootElement(document), "//def");
  for (int32_t i = 0; defs != nullptr && i < XML_NodeSetCount(defs); ++i) {
    char* value = XML_GetNodeString(XML_NodeSetItem(defs, i), nullptr, 0);
    if (value == nullptr) continue;
    std::string utf8 = value;
    XML_FreeNodeString(value);
    // Only one leading space is removed; " bâtiment" becomes "bâtiment".
    if (!utf8.empty() && utf8[0] == ' ') utf8.erase(0, 1);
    std::string ansi;
    // A definition that fails conversion is skipped and not counted.
    if (!ToWindows1252(utf8, &ansi)) continue;
    text += ansi + '\n';
    ++added;
  }
  if (defs != nullptr) XML_FreeXPathResult(defs);
  XML_FreeDoc(document);
  // Nothing is appended when no definition was kept; a failed append answers 0 even though
  // definitions were found.
  if (added > 0 && !games::AppendText(output, text)) return 0;
  return added;
}

BREV_EXPORT int16_t iDLL(int32_t engine, int32_t modeWord, ModuleInitRecord* record,
                         const uint8_t*) {
  // A negative engine value is refused before the mode word is read.
  if (engine < 0) return kModuleEngineRefused;
  const ModuleMode mm = ModuleModeFromWord(uint32_t(modeWord));
  if (mm.mode == kModeBindThroughRecord) {
    if (record == nullptr) return kModuleNotStarted;
    // The resolver is cleared before binding, so a failed bind leaves GSOp answering kGameUnbound.
    M().resolver = nullptr;
    ModuleBinding kept{};
    if (MOD_BindThroughRecord(record, BindErrorPolicy::kVersionExactly2, MOD_BindEngineFunctions,
                              &kept) != kModuleStarted) {
      return kModuleBindFailed;
    }
    M().resolver = kept.resolver;
    // The word-list library writes through the engine and keeps the lexicon's own case.
    WordListServices services{};
    services.appendText = &AppendThroughEngine;
    services.recapitalize = &ANPCs;
    WL_SetServices(&services);
  }
  // The engine's starts without binding ask only for the answer word, when a record is given.
  if ((mm.mode == kModeEngineStart || mm.mode == kModeEngineStart2) && record != nullptr) {
    record->answer = kAnswerGamesModule;
  }
  // Every start that gets this far leaves both slots empty.
  M().slots[0] = M().slots[1] = nullptr;
  return kModuleStarted;
}

BREV_EXPORT int32_t eDLL() {
  // Gives back the XML layer only if DefinitionHint took it, and clears the flag so a later hint
  // starts it again.
  if (g_xmlTaken) XML_Cleanup();
  g_xmlTaken = false;
  return 1;
}
BREV_EXPORT int16_t pDLL() { return 1; }
BREV_EXPORT intptr_t ifDL(int16_t, int32_t, intptr_t) { return 0; }
BREV_EXPORT void sDLL(int16_t, SiblingModuleItem*) {}
BREV_EXPORT int16_t VeSi(void*) { return 1; }
// Entries keep the case stored in the game lexicon.
BREV_EXPORT int16_t ANPCs(char*, const char*, int16_t) { return 0; }

// These checks make the build fail if an export's signature drifts from the engine's entry type.
static_assert(std::is_same_v<decltype(&iDLL), ModuleStartEntry>);
static_assert(std::is_same_v<decltype(&sDLL), ModuleSiblingsEntry>);
static_assert(std::is_same_v<decltype(&eDLL), ModuleEndEntry>);
static_assert(std::is_same_v<decltype(&ifDL), ModuleInfoEntry>);

BREV_EXPORT int16_t GSOp(const GameOpenRecord* record) {
  if (record == nullptr) return kGameBadSlot;
  int16_t slot = 0;
  while (slot < kGameSlots && M().slots[slot] != nullptr) ++slot;
  if (slot == kGameSlots) return kGameNoFreeSlot;
  // Without a binding through the engine's record nothing can be asked of the engine.
  if (M().resolver == nullptr || bound::ifXR == nullptr) return kGameUnbound;
  // calloc zeroes every field, so lexicon, play, solve and the sibling pointers start null.
  auto* s = static_cast<GameSession*>(std::calloc(1, sizeof(GameSession)));
  if (s == nullptr) return kGameNoMemory;
  // The slot is taken before the steps that can fail, so FreeSession can clear it on any failure
  // below.
  M().slots[slot] = s;
  s->record = *record;
  // When the record names no module, ifXR is asked for one by kind and dialect; a 0 answer leaves
  // binding to fail later.
  s->spellingModule = record->spellingModule != 0
                          ? record->spellingModule
                          : bound::ifXR(kSiblingQuery, kOrthKind, kDialectFR);
  s->dictionaryModule = record->dictionaryModule != 0
                            ? record->dictionaryModule
                            : bound::ifXR(kSiblingQuery, kDiNdKind, kDialectAny);
  s->dictionarySession = record->dictionarySession;
  if (s->dictionarySession == 0) {
    auto open =
        reinterpret_cast<DicSessionOpenFunction>(Resolve(s->dictionaryModule, "DIC_SessionOpen"));
    DataSession session = 0;
    // A failed or unavailable open leaves the session at 0; GSCl then has nothing to close.
    if (open != nullptr && open(&session, 0, 0) == 0) s->dictionarySession = session;
  }
  if (HasLexicon(s->record.mode) && OpenGameLexicon(s) != kWLReadOk) {
    // FreeSession frees a lexicon that was read but not bound, and clears the slot.
    FreeSession(slot);
    return kGameNoLexicon;
  }
  SetModeFunctions(s);
  if (!BindSiblings(s)) {
    FreeSession(slot);
    return kGameUnbound;
  }
  // On success the answer is the slot number, 0 or 1; errors are negative or the two 0xFFFx
  // values.
  return slot;
}

BREV_EXPORT int16_t GCgG(int16_t slot, int16_t mode) {
  GameSession* s = SessionAt(slot);
  // A slot in range that holds no session answers kGameFreeSlot; one out of range answers
  // kGameBadSlot.
  if (s == nullptr) return (slot < 0 || slot >= kGameSlots) ? kGameBadSlot : kGameFreeSlot;
  if (s->record.mode == mode) return kGameOk;
  FreeLexicon(s);
  s->record.mode = mode;
  // A failure to read the new lexicon is not reported; the session stays open without a play
  // function.
  if (HasLexicon(mode)) OpenGameLexicon(s);
  SetModeFunctions(s);
  // Without its lexicon the mode has nothing to play.
  if (HasLexicon(mode) && s->lexicon == nullptr) s->play = nullptr;
  return kGameOk;
}

BREV_EXPORT int32_t GPly(int16_t slot, int32_t action, int32_t flags, const char* text,
                         TextBuffer* output) {
  GameSession* s = SessionAt(slot);
  if (s == nullptr || output == nullptr) return 0;
  // The built-in actions get "" for a null text, while the play function receives text unchanged,
  // null included.
  const char* word = text != nullptr ? text : "";
  switch (action) {
    case kActionBaseForm: return BaseForm(s, flags, word, output);
    case kActionHint: return Hint(s, flags, word, output);
    case kActionCheckWord: return CheckWord(s, word);
    default: return s->play != nullptr ? s->play(s, action, flags, text, output) : 0;
  }
}

BREV_EXPORT int32_t GSlv(int16_t slot, const int16_t* dictionaries, int32_t flags,
                         const char* pattern, TextBuffer* output) {
  GameSession* s = SessionAt(slot);
  // Only a pattern-solver session has solve, so any other mode answers 0.
  if (s == nullptr || s->solve == nullptr) return 0;
  return s->solve(s, dictionaries, flags, pattern, output);
}

BREV_EXPORT int16_t GSCl(int16_t slot) {
  if (slot < 0 || slot >= kGameSlots) return kGameBadSlot;
  GameSession* s = M().slots[slot];
  if (s == nullptr) return kGameFreeSlot;
  int16_t answer = kGameOk;
  // Only a session this module opened is closed; one that came from the record belongs to the
  // caller.
  if (s->dictionarySession != 0 && s->dictionarySession != s->record.dictionarySession) {
    auto close =
        reinterpret_cast<DicSessionCloseFunction>(Resolve(s->dictionaryModule, "DIC_SessionClose"));
    // The session is freed even when closing fails, and the answer then is kGameSessionNotClosed.
    if (close == nullptr || close(s->dictionarySession) != 0) answer = kGameSessionNotClosed;
  }
  FreeSession(slot);
  return answer;
}
