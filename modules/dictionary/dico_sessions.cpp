// The dictionary module's session on the spelling module's dictionary service, its data
// path, and the command texts of its menu entries.
#include <cstdio>
#include <cstring>

#include "interfaces/engine_services.h"
#include "modsupport/folder_atom.h"
#include "modules/dictionary/brev_dictionary_bindings/bound_functions.h"
#include "modules/dictionary/dico_protocol.h"
#include "modules/dictionary/dico_state.h"
#include "platform/system/sys_path.h"
#include "platform/text/text_convert.h"

namespace dico {
namespace {

constexpr int32_t kSiblingQuery = -6;
constexpr int32_t kFolderQuery = 89;
constexpr int32_t kDictionaryFolderKind = 64;
constexpr int32_t kDictionaryNameCode = 0x4040004D;
constexpr int32_t kNameSize = 256;
constexpr int32_t kDataPathSize = 260;
constexpr int32_t kDialectWithFeminine = 10;
constexpr int32_t kNoSpellingDialect = 1;
constexpr int32_t kQuietClose = 0x1;

// Asks the engine through ifXR for the sibling module of that four-character kind and dialect; 0
// when ifXR is not bound.
intptr_t Sibling(const char (&kind)[5], int16_t dialect) {
  return bound::ifXR != nullptr ? bound::ifXR(kSiblingQuery, FourCC(kind), dialect) : 0;
}

// Null when there is no spelling module handle or no host lookup function.
void* SpellingExport(const char* name) {
  if (g_state.spelling == 0 || bound::myGetProcAddress == nullptr) return nullptr;
  return bound::myGetProcAddress(g_state.spelling, name);
}

// Every service record starts zeroed, with the 'iDLL' tag and the service version; callers set
// only the fields of their request.
DictServiceRecord ServiceRecord() {
  DictServiceRecord record{};
  std::memcpy(record.tag, "iDLL", 4);
  record.version = kDicoServiceVersion;
  return record;
}

// Registers the dictionary with the service and opens it on the data path; the failure bits.
int32_t OpenService(orth::DiSvFn service, const char* path, bool pathOk) {
  // A bad data path is recorded as not opened, yet registration is still tried, so both bits can
  // come back together.
  int32_t bits = pathOk ? 0 : kServiceNotOpened;
  if (service == nullptr) return bits | kServiceNotRegistered;
  DictServiceRecord add = ServiceRecord();
  DicoSetServiceReference(&add, g_state.resources);
  add.kindAndFlags = kDicoServiceKind;
  // Only the low 16 bits of the service's answer are tested.
  if (int16_t(service(0, kDicoServiceAdd, &add)) != 0) return bits | kServiceNotRegistered;
  g_state.session = add.index;
  DictServiceRecord open = ServiceRecord();
  open.bits = kDicoServiceUseNames;
  open.mainName = path;
  open.secondName = path;
  if (int16_t(service(g_state.session, kDicoServiceOpen, &open)) != 0) bits |= kServiceNotOpened;
  if (bits != 0) {
    // The dictionary added for nothing is closed again (a quiet close of an entry that never
    // opened gives it back) and forgotten, so that no later close reaches another one.
    DictServiceRecord close = ServiceRecord();
    close.requestFlags = kQuietClose;
    service(g_state.session, kDicoServiceClose, &close);
    g_state.session = -1;
  }
  return bits;
}

}  // namespace

// Finds the three sibling modules for FR, then opens the service on the data path for the spelling
// module's own dialect (kNoSpellingDialect when it exports no ifDL). Any failure there clears the
// spelling handle. The missing-grammar and missing-frequency bits are added only after full
// spelling success, so at most one of them is ever returned.
int32_t DICO_OpenSessions() {
  g_state.session = -1;
  g_state.spelling = Sibling("Orth", DialectCode('F', 'R'));
  g_state.grammar = Sibling("Gram", DialectCode('F', 'R'));
  g_state.frequency = Sibling("Freq", DialectCode('F', 'R'));
  int32_t bits = 0;
  if (g_state.spelling == 0) {
    bits |= kNoSpellingModule;
  } else {
    auto service = reinterpret_cast<orth::DiSvFn>(SpellingExport("DiSv"));
    auto info = reinterpret_cast<orth::InfoFn>(SpellingExport("ifDL"));
    const int32_t dialect =
        info != nullptr ? int32_t(info(orth::kInfoDialect, 0, 0)) : kNoSpellingDialect;
    char path[kDataPathSize];
    const bool pathOk = DICO_GetDataPath(path, dialect, kDataPathSize);
    bits |= OpenService(service, path, pathOk);
  }
  if (bits != 0) g_state.spelling = 0;
  if (bits == 0 && g_state.grammar == 0) bits |= kNoGrammarModule;
  if (bits == 0 && g_state.frequency == 0) bits |= kNoFrequencyModule;
  return bits;
}

// The session is forgotten even when DiSv is no longer exported.
void DICO_CloseSession() {
  if (g_state.session == -1) return;
  auto service = reinterpret_cast<orth::DiSvFn>(SpellingExport("DiSv"));
  if (service != nullptr) service(g_state.session, kDicoServiceClose, nullptr);
  g_state.session = -1;
}

bool DICO_GetDataPath(char* buffer, int32_t dialect, int32_t size) {
  if (buffer == nullptr || size <= 0) return false;
  // Emptied first, so every later false return leaves an empty string.
  buffer[0] = 0;
  if (bound::ifXR == nullptr || bound::gLFl == nullptr ||
      bound::AdaptStdDicoNameToDialect == nullptr) {
    return false;
  }
  FolderAtom atom = 0;
  // ifXR is called with the engine's address-query signature so that it can write the dictionary
  // folder's atom into atom.
  reinterpret_cast<EngineQueryAddressFn*>(reinterpret_cast<void (*)()>(bound::ifXR))(
      kFolderQuery, kDictionaryFolderKind, reinterpret_cast<intptr_t>(&atom));
  SysPath* path = ATOM_ToPath(&atom);
  if (path == nullptr) return false;
  char name[kNameSize] = {};
  char utf8[kNameSize * 3];
  // The path grows to the dictionary folder, then Data, then FR, then the adapted name with its
  // suffix.
  bool ok = PATH_Append(path, "Data") == 0 && PATH_Append(path, "FR") == 0 &&
            bound::gLFl(kDictionaryNameCode, name) != 0;
  if (ok) {
    bound::AdaptStdDicoNameToDialect(name, dialect);
    // The last byte is forced to 0 so that strlen stops inside name whatever the adaptation wrote.
    name[kNameSize - 1] = 0;
    const char* suffix = dialect == kDialectWithFeminine ? " (F) 2" : " 2";
    // The suffix must fit with its terminator: a 250-character name plus " (F) 2" (6 characters)
    // makes 256, which fails.
    ok = std::strlen(name) + std::strlen(suffix) < size_t(kNameSize);
    if (ok) std::strcat(name, suffix);
  }
  // The name is converted from Windows-1252 to UTF-8 into a buffer three times the size of name
  // before it is joined.
  ok = ok && TXT_Cp1252ToUtf8(name, utf8, int32_t(sizeof utf8)) == 0 &&
       PATH_Append(path, utf8) == 0 && PATH_ToUtf8(path, buffer, size) == 0;
  // Freed on every outcome once ATOM_ToPath has succeeded.
  PATH_Free(path);
  if (!ok) buffer[0] = 0;
  return ok;
}

// For example, dialect 2 and n 112 give (512 + 112) * 65536; DICO_CommandText reads n back from
// bits 16 to 22.
int32_t CommandWord(int32_t n) { return (int32_t(g_state.dialect) * 256 + n) * 65536; }

int32_t DICO_CommandText(int32_t commandWord, char* text) {
  struct Item {
    int32_t command;
    int32_t item;
  };
  // Maps a command number to the index of its text in the host command list; an unlisted number
  // gives an empty text and 0.
  static constexpr Item kItems[] = {{2, 1},   {112, 2},  {113, 3}, {114, 4},
                                    {115, 5}, {122, 11}, {123, 12}};
  const int32_t n = (commandWord >> 16) & 0x7F;
  text[0] = 0;
  for (const Item& i : kItems) {
    if (i.command != n) continue;
    if (bound::myGetIndString == nullptr) return 0;
    return bound::myGetIndString(g_state.resources, text, kCommandList, i.item);
  }
  return 0;
}

int32_t CommandTextToBuffer(int32_t commandWord, TextBuffer* buffer) {
  char text[kCommandTextSize];
  const int32_t status = DICO_CommandText(commandWord, text);
  // The buffer is cleared and refilled only when a text was found and both buffer functions are
  // bound; otherwise it stays as it was.
  if (status != 0 && buffer != nullptr && bound::ClBP != nullptr && bound::A2BP != nullptr) {
    bound::ClBP(buffer);
    bound::A2BP(buffer, "%s", reinterpret_cast<intptr_t>(text));
  }
  return status;
}

}  // namespace dico
