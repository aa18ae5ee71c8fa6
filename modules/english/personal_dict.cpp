/*
 * Gives access to personal dictionary files through the bound bloc-file functions. It keeps one
 * open BlocFile cached under its cleaned name, and a block callback byte-swaps the counts block
 * and converts text blocks between Mac and Windows character sets. PD_SetBlockType must come
 * first, since the callback and every block lookup filter on g_blockType. PD_Read opens through
 * PD_Open and copies the text block into a malloc'd, zero-terminated string with CRs turned into
 * LFs. It fills the line count from the stored counts block or, under a write lock, adds and saves
 * that block, and it unlocks a write-locked file on every return.
 */
#include "modules/english/personal_dict.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "modules/english/engine_calls.h"
#include "modules/english/lexicon_io.h"
#include "platform/system/sys_path.h"
#include "platform/text/text_macroman.h"

namespace {
uint32_t g_blockType = 0;
int32_t g_moduleMode = 0;
// The one open file shared by all reads; g_cachedName holds its cleaned name.
BlocFile* g_cached = nullptr;
char g_cachedName[kPDNameSize] = {};
}  // namespace

void PD_SetBlockType(uint32_t type) { g_blockType = type; }
uint32_t PD_BlockType() { return g_blockType; }

void PD_BlockCallback(uint32_t type, int32_t number, int32_t length, void* data, int32_t flags) {
  if (type != g_blockType || data == nullptr || length <= 0) return;
  uint8_t* p = static_cast<uint8_t*>(data);
  if (number == kPDBlockCounts) {
    // Only whole 4-byte words within the first min(length, kPDCountsSize) bytes are swapped. For a
    // 10-byte block, when the counts size is larger, bytes 0–3 and 4–7 are swapped and bytes 8–9
    // are left as they are.
    for (int32_t k = 0; k + 4 <= std::min(length, kPDCountsSize); k += 4) LEX_Swap32(p + k);
  } else if (number == kPDBlockText || number == kPDBlockText2) {
    // Stored text without a counterpart gets '_', never a zero that would cut it.
    int32_t selector = (flags & kPDToStored) ? (kTxtWinToMac | ('_' << 8)) : int32_t{kTxtMacToWin};
    TXT_TranslateBytes(reinterpret_cast<char*>(p), length, nullptr, selector);
  }
}

// Counts LF, and CR only when no LF follows it, so CRLF counts once; the count stops at size or at
// the first zero. Example: "a\r\nb\rc\n" gives 3.
int32_t PD_CountLineEnds(const char* text, int32_t size) {
  int32_t count = 0;
  for (int32_t i = 0; i < size && text[i] != 0; ++i) {
    if (text[i] == '\n')
      ++count;
    else if (text[i] == '\r' && (i + 1 >= size || text[i + 1] != '\n'))
      ++count;
  }
  return count;
}

bool PD_CleanName(const char* name, char* out) {
  out[0] = 0;
  if (name == nullptr) return false;
  std::string n = name;
  // The search restarts from the start after each erase, so every occurrence is removed, not just
  // a suffix.
  for (size_t at; (at = n.find(kPDExtension)) != std::string::npos;)
    n.erase(at, sizeof kPDExtension - 1);
  // The name must fit with its zero in kPDNameSize. On any failure out stays "".
  if (n.empty() || n.size() >= kPDNameSize) return false;
  if (n.find_first_of("/\\:") != std::string::npos || n == "." || n.find("..") != std::string::npos)
    return false;
  std::memcpy(out, n.c_str(), n.size() + 1);
  return true;
}

void PD_SetModuleMode(int32_t mode) { g_moduleMode = mode; }

// buffer must hold kPDNameSize bytes. When no subfolder is bound or found, the base folder alone
// counts as success.
bool PD_Folder(char* buffer, int16_t variant) {
  buffer[0] = 0;
  if (bound::RDPp == nullptr) return false;
  int32_t mode = g_moduleMode + (variant != 0 ? kPDFolderVariantMode : 0);
  if (bound::RDPp(buffer, mode) == 0) return false;
  buffer[kPDNameSize - 1] = 0;
  char sub[kPDNameSize] = {};
  if (bound::gLFl == nullptr || bound::gLFl(kPDFolderNameCode, sub) == 0) return true;
  sub[kPDNameSize - 1] = 0;
  std::string folder = buffer;
  // A backslash is added only when the base does not already end in a separator. The result must
  // fit with its zero, or the call fails.
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  folder += std::string(sub) + "\\";
  if (folder.size() >= kPDNameSize) return false;
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return true;
}

void PD_ReleaseCache() {
  if (g_cached != nullptr && bound::BF_FreeBlocFile != nullptr) bound::BF_FreeBlocFile(g_cached);
  g_cached = nullptr;
  g_cachedName[0] = 0;
}

BlocFile* PD_Open(const char* name, int16_t mode) {
  char clean[kPDNameSize];
  if (!PD_CleanName(name, clean)) return nullptr;
  bool same = g_cached != nullptr && std::strcmp(clean, g_cachedName) == 0;
  // A read-mode open of the cached name reuses the file without locking it again.
  if (same && !(mode & kPDWrite)) return g_cached;
  int32_t lock = (mode & kPDUserList) ? kPDLockNone
                 : (mode & kPDWrite)  ? kPDLockWrite
                                      : kPDLockRead;
  // A new lock replaces the cached file, also for the same name: the old one is released.
  PD_ReleaseCache();
  std::memcpy(g_cachedName, clean, std::strlen(clean) + 1);
  char folder[kPDNameSize];
  if (!PD_Folder(folder, (mode & kPDUserList) ? 0 : 1) || bound::BF_LockBlocFile == nullptr)
    return nullptr;
  SysPath* path = PATH_FromUtf8(folder);
  if (path == nullptr) return nullptr;
  BlocFile* file = nullptr;
  int32_t second = 0;
  // The file is kept only when the append and the lock both succeed; otherwise g_cached stays null
  // after the release above.
  if (PATH_Append(path, clean) == 0 &&
      bound::BF_LockBlocFile(path, PD_BlockCallback, 0, lock, &file, &second) != 0)
    g_cached = file;
  PATH_Free(path);
  return g_cached;
}

// On kPDReadDone *text is a malloc'd copy that the caller frees. On any other result it stays
// null.
int16_t PD_Read(const char* name, char** text, int32_t* lines, uint8_t* code, int16_t mode,
                int32_t* size) {
  *text = nullptr;
  BlocFile* file = PD_Open(name, static_cast<int16_t>(mode & (kPDWrite | kPDUserList)));
  if (file == nullptr || bound::BF_GetBlocAddress == nullptr) return kPDReadNoFile;
  const bool writable = (mode & kPDWrite) != 0;
  // Only a write lock is undone here; a read-locked file stays open in the cache.
  auto finish = [&](int16_t result) {
    if (writable && bound::BF_UnlockBlocFile != nullptr) bound::BF_UnlockBlocFile(file);
    return result;
  };
  int32_t length = 0;
  const char* block =
      static_cast<const char*>(bound::BF_GetBlocAddress(file, g_blockType, kPDBlockText, &length));
  if (block == nullptr || length < 0) return finish(kPDReadNoText);
  // One byte more for the terminator, so a zero-length block gives "".
  char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (copy == nullptr) return finish(kPDReadNoMemory);
  std::memcpy(copy, block, static_cast<size_t>(length));
  copy[length] = 0;
  if (size != nullptr) *size = length;
  int32_t codeSize = 0;
  const uint8_t* codeBlock = static_cast<const uint8_t*>(
      bound::BF_GetBlocAddress(file, g_blockType, kPDBlockCode, &codeSize));
  if (codeBlock != nullptr && codeSize >= 1 && code != nullptr) *code = codeBlock[0];
  // Line ends are counted before the CR-to-LF rewrite; afterwards each CRLF would read as two LFs
  // and count twice.
  const int32_t lineEnds = PD_CountLineEnds(copy, length);
  for (char* p = copy; p < copy + length; ++p)
    if (*p == '\r') *p = '\n';
  // The defaults used when no counts block exists: line ends, byte length, line ends.
  int32_t counts[3] = {lineEnds, length, lineEnds};
  int32_t countsSize = 0;
  const void* countBlock = bound::BF_GetBlocAddress(file, g_blockType, kPDBlockCounts, &countsSize);
  if (countBlock != nullptr && countsSize >= kPDCountsSize) {
    std::memcpy(counts, countBlock, kPDCountsSize);
  } else if (writable) {
    // Block 0 is added and saved only under a write lock.
    void* added = bound::BF_AddBloc != nullptr
                      ? bound::BF_AddBloc(file, g_blockType, kPDBlockCounts, kPDCountsSize)
                      : nullptr;
    if (added == nullptr) {
      std::free(copy);
      return finish(kPDReadNoCounts);
    }
    std::memcpy(added, counts, kPDCountsSize);
    if (bound::BF_WriteFile != nullptr) bound::BF_WriteFile(file);
  }
  // The line count comes from the third count, either stored in the file or the default.
  if (lines != nullptr) *lines = counts[2];
  *text = copy;
  return finish(kPDReadDone);
}
