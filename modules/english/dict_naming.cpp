/*
 * Produces folder and file names for a dictionary. It first writes a 16-byte query record into the
 * caller's buffer and hands it to the dictionary's host callback when there is one; otherwise it
 * asks the engine's folder and naming calls. LEX_SetNamingContext must run first, since the
 * language, mode, record-bound flag and dialect setting come from its stored copy.
 * LEX_GetDictFilePaths joins the folder, sub-folder and file names into full paths.
 */
#include "modules/english/dict_naming.h"

#include <cstring>

#include "modules/english/engine_calls.h"

namespace {

DictNamingContext g_context{};

int16_t EngineName(int32_t code, char* buffer, int16_t dialect, bool adapt) {
  // Code 0 means there is no such file (the record-bound flavour's second and third), so nothing
  // is written.
  if (code == 0 || bound::gLFl == nullptr) return 0;
  int16_t answer = static_cast<int16_t>(bound::gLFl(code, buffer));
  // The last byte is forced to 0 so an overlong engine name still ends inside the buffer.
  buffer[kDictNameBufferSize - 1] = 0;
  if (adapt && bound::AdaptStdDicoNameToDialect != nullptr)
    bound::AdaptStdDicoNameToDialect(buffer, dialect);
  return answer;
}

}  // namespace

void LEX_SetNamingContext(const DictNamingContext& context) { g_context = context; }

int16_t LEX_GetDictFileName(DictDescriptor* d, int16_t selector, char* buffer, int16_t dialect,
                            int16_t options) {
  DictNameQuery q{};
  std::memcpy(q.lng, "Lng:", 4);
  q.language = g_context.language;
  q.index = DICT_IndexOf(d);
  std::memcpy(q.dia, "Dia:", 4);
  const DictDescriptor* main = DICT_Get(0);
  // For example, descriptor 0 with dialect 3 and a setting of 1 gives 0x301.
  q.dialect = ((main != nullptr ? main->dialect : 0) << 8) | g_context.dialectSetting;
  std::memcpy(buffer, &q, sizeof q);
  // With a callback, every selector goes to the owner, the folder included, and its answer is
  // returned cut to 16 bits.
  if (d != nullptr && d->hostCallback != nullptr)
    return static_cast<int16_t>(d->hostCallback(kDictNamingCallbackCode, selector, buffer));
  const bool recordBound = g_context.recordBound;
  switch (selector) {
    case kNameFolder:
      if (bound::RDPp == nullptr) return 0;
      bound::RDPp(buffer, g_context.mode + ((options & kNameFolderVariant) ? 0x20000 : 0));
      buffer[kDictNameBufferSize - 1] = 0;
      return 1;
    case kNameSubFolder: return EngineName(kGlflPersonalFolder, buffer, dialect, false);
    case kNameLexicon:
      if (recordBound) {
        std::memcpy(buffer, kRecordBoundLexiconName, sizeof kRecordBoundLexiconName);
        return 1;
      }
      return EngineName(kGlflLexicon, buffer, dialect, true);
    case kNameSecond: return EngineName(recordBound ? 0 : kGlflSecond, buffer, dialect, true);
    case kNameThird: return EngineName(recordBound ? 0 : kGlflThird, buffer, dialect, true);
    case kNameUserList: return EngineName(kGlflUserListFile, buffer, dialect, false);
    default: return 0;
  }
}

namespace {

std::string JoinFolder(std::string folder, const char* name) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder + name;
}

}  // namespace

bool LEX_GetDictFilePaths(DictDescriptor* d, std::string* main, std::string* second) {
  char buffer[kDictNameBufferSize] = {};
  // d must not be null, since its dialect is read for each name. The result reflects only whether
  // a folder was named.
  const bool named = LEX_GetDictFileName(d, kNameFolder, buffer, d->dialect, 0) != 0;
  buffer[kDictNameBufferSize - 1] = 0;
  std::string folder = buffer;
  if (LEX_GetDictFileName(d, kNameSubFolder, buffer, d->dialect, 0) != 0) {
    buffer[kDictNameBufferSize - 1] = 0;
    folder = JoinFolder(folder, buffer) + "\\";
  }
  if (LEX_GetDictFileName(d, kNameLexicon, buffer, d->dialect, 0) != 0) {
    buffer[kDictNameBufferSize - 1] = 0;
    *main = JoinFolder(folder, buffer);
  }
  if (second != nullptr && LEX_GetDictFileName(d, kNameSecond, buffer, d->dialect, 0) != 0) {
    buffer[kDictNameBufferSize - 1] = 0;
    *second = JoinFolder(folder, buffer);
  }
  return named;
}
