/*
 * Makes one working folder per process inside a checked private parent and fills it from two
 * engine sources. The sources are records of the data module's "common" index, converted from
 * UTF-16 to UTF-8 behind an XML declaration, and resources named by items of a host string list.
 * gWorkFolder holds the folder: DICO_MakeWorkFolder sets it once, WorkFile and
 * DICO_WriteResourceFile build paths under it, and DICO_RemoveWorkFolder deletes the tree and
 * clears it. Every file goes through WriteFile, which creates it truncated. Every folder a
 * resource path crosses goes through EnsurePrivateFolder.
 */
#include "modules/dictionary/dico_work_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "modsupport/xml_wrapper.h"
#include "modules/dictionary/dico_engine_calls.h"
#include "modules/dictionary/dico_seams.h"
#include "platform/system/sys_file.h"
#include "platform/system/sys_path_native.h"
#include "platform/text/text_convert.h"

namespace dico {

// The host resource reference passed to every GetIndString, GetResource and GetResourceSize call;
// no code here assigns it beyond its initial zero.
intptr_t gResourceReference = 0;

namespace {

constexpr int32_t kCreateAlways = kSysFileWrite | kSysFileCreate | kSysFileTruncate;  // 14
// Capacity handed to column() with the key buffer, which is zero-filled so that an unwritten key
// reads as empty.
constexpr int32_t kKeySize = 256;
constexpr int32_t kResourceNameSize = 256;  // what the toolbox writes for a list item

// Lets PathPtr free a SysPath with PATH_Free on every early return, so ownership leaves only
// through release().
struct PathDeleter {
  void operator()(SysPath* path) const { PATH_Free(path); }
};
using PathPtr = std::unique_ptr<SysPath, PathDeleter>;

// Owned working-folder path. It is null until DICO_MakeWorkFolder succeeds, and null again after
// DICO_RemoveWorkFolder or a failed chmod.
SysPath* gWorkFolder = nullptr;

// Creates the folder 0700 unless it exists, then accepts it only when it is a real folder
// (not a link), ours, closed to group and others.
bool EnsurePrivateFolder(const SysPath* folder) {
  std::string native;
  if (PATH_ToNative(folder, &native) != kSysOk) return false;
  // EEXIST is accepted so that an existing folder is checked instead of refused. Its mode is not
  // changed, so an existing 0770 folder then fails below.
  if (mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // lstat, not stat: a symbolic link to a private folder reports a link and is refused rather than
  // followed.
  if (lstat(native.c_str(), &st) != 0) return false;
  // 077 masks the group and other bits, so 0700 passes and 0770 or 0707 fail. A closed folder
  // owned by another user still fails on uid.
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool WriteAll(SysFile* file, const void* bytes, int64_t size) {
  // count goes in as the size asked and comes back as the bytes written; a short write fails even
  // when FILE_Write returns kSysOk.
  int64_t count = size;
  return FILE_Write(file, bytes, &count) == kSysOk && count == size;
}

// Creates (always, truncated) the file and writes the parts in order.
bool WriteFile(const SysPath* path, std::initializer_list<std::pair<const void*, int64_t>> parts) {
  SysFile* file = nullptr;
  if (FILE_Open(&file, path, kCreateAlways) != kSysOk) return false;
  bool ok = true;
  // The short-circuit stops writing at the first failed part.
  for (const auto& [bytes, size] : parts) ok = ok && WriteAll(file, bytes, size);
  // Close runs even after a failed write, and a failed close also fails the whole write.
  ok = FILE_Close(file) == kSysOk && ok;
  return ok;
}

// The record of the name in index "common" as UTF-16LE bytes; false unless exactly one line
// names it and its record reads.
bool ReadCommonRecord(const char* name, std::vector<char>* record) {
  auto newList = engine::NewList();
  auto freeList = engine::FreeList();
  auto count = engine::ListValue();
  auto column = engine::ListColumn();
  auto newBuffer = engine::NewBuffer();
  auto freeBuffer = engine::FreeBuffer();
  const verbomage::DataCalls& data = verbomage::Data();
  // Six engine entry points and both data calls must all exist before the engine is touched.
  if (data.lookup == nullptr || data.read == nullptr || newList == nullptr || freeList == nullptr ||
      count == nullptr || column == nullptr || newBuffer == nullptr || freeBuffer == nullptr)
    return false;
  EngineList* lines = newList();
  if (lines == nullptr) return false;
  // Asks for at most one line naming name. kDataCut, meaning more exist, is still accepted as long
  // as exactly one line came back.
  IndexLookupRequest request{kIndexLookupVersion, kLookupName, 1, name, nullptr, 0, 0};
  int32_t answer = data.lookup(data.session, kCommonIndex, &request, lines, 0);
  char key[kKeySize] = {};
  bool found = (answer == kDataDone || answer == kDataCut) &&
               count(lines, kEngineListLineCount) == 1 && column(lines, 1, 4, key, kKeySize) >= 0 &&
               key[0] != 0;
  // Freed before the read, so the list is released on both outcomes.
  freeList(lines);
  if (!found) return false;
  TextBuffer text{};
  if (newBuffer(&text) != 0) return false;
  bool read = data.read(data.session, kCommonIndex, key, &text, 0) == 0 && text.data != nullptr &&
              text.used > 1;
  if (read) record->assign(text.data, text.data + (text.used - 1));
  freeBuffer(&text);
  return read;
}

// Splits a "/"-separated relative path; false for an empty, "." or ".." component.
bool SplitRelative(const char* relativePath, std::vector<std::string>* parts) {
  std::string path(relativePath);
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    // With npos, substr takes the rest of the string; otherwise the length is slash - start. E.g.
    // "a/b.xsl" gives "a", then "b.xsl".
    std::string part = path.substr(start, slash == std::string::npos ? slash : slash - start);
    // A leading, doubled or trailing slash yields an empty part here, so "/abs.xsl", "a//b.xsl",
    // "a/" and "" are all refused.
    if (part.empty() || part == "." || part == "..") return false;
    parts->push_back(part);
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

const SysPath* WorkFolder() { return gWorkFolder; }

SysPath* WorkFile(const char* name) {
  if (gWorkFolder == nullptr) return nullptr;
  // Cloned so the caller owns a separate path; released only after Append succeeds, otherwise
  // PathPtr frees it.
  PathPtr path(PATH_Clone(gWorkFolder));
  if (path == nullptr || PATH_Append(path.get(), name) != kSysOk) return nullptr;
  return path.release();
}

int32_t DICO_MakeWorkFolder() {
  // Once made, later calls reuse the same folder.
  if (gWorkFolder != nullptr) return kWorkFolderOk;
  // The user's temporary folder when it is theirs alone, else the session's private folder: in
  // a temporary folder others share, another user could make "Verbomage" first.
  PathPtr parent(PATH_PrivateTemporaryFolder());
  // If the parent fails EnsurePrivateFolder, the call refuses instead of trying another place.
  if (parent == nullptr || PATH_CreateDirectories(parent.get()) != kSysOk ||
      PATH_Append(parent.get(), kWorkParentName) != kSysOk || !EnsurePrivateFolder(parent.get()))
    return kWorkFolderRefused;
  gWorkFolder = PATH_CreateUnique(parent.get(), nullptr, kSysKindFolder);
  if (gWorkFolder == nullptr) return kWorkFolderRefused;
  // Made in a folder only the user can change: its mode is set by name, whatever the umask.
  std::string native;
  if (PATH_ToNative(gWorkFolder, &native) != kSysOk || chmod(native.c_str(), 0700) != 0) {
    // The new folder is removed and forgotten, so gWorkFolder never points at a folder whose mode
    // was not set.
    PATH_RemoveTree(gWorkFolder);
    PATH_Free(gWorkFolder);
    gWorkFolder = nullptr;
    return kWorkFolderRefused;
  }
  return kWorkFolderOk;
}

void DICO_RemoveWorkFolder() {
  if (gWorkFolder != nullptr) {
    PATH_RemoveTree(gWorkFolder);
    PATH_Free(gWorkFolder);
    gWorkFolder = nullptr;
  }
  // Runs even without a working folder, so each call releases the XML layer once.
  XML_Cleanup();
}

void DICO_WriteSupportFiles() {
  if (DICO_MakeWorkFolder() != kWorkFolderOk) return;
  for (const auto& [name, file] :
       {std::pair{"registers", kRegistersFile}, {"fields", kFieldsFile}}) {
    PathPtr path(WorkFile(file));
    if (path != nullptr) DICO_WriteCommonFile(name, path.get());
  }
  DICO_WriteResourceFiles(kStylesheetList, engine::FourCharCode("XHTR"));
  DICO_WriteResourceFiles(kDictionaryFileList, engine::FourCharCode("XHDI"));
}

int32_t DICO_WriteCommonFile(const char* name, const SysPath* path) {
  if (name == nullptr || path == nullptr) return kFileNotWritten;
  std::vector<char> record;
  if (!ReadCommonRecord(name, &record)) return kFileNotWritten;
  // A UTF-16 unit becomes at most 3 UTF-8 bytes (a surrogate pair, two units, 4).
  const size_t units = record.size() / 2;
  // Keeps units * 3 + 1 within int32 for out: the largest accepted count, 715827881 units, needs a
  // buffer of 2147483644 bytes.
  if (units > size_t(INT32_MAX / 3 - 1)) return kFileNotWritten;
  std::u16string wide(units, u'\0');
  // The guard skips a copy from an empty vector when units is 0.
  if (units > 0) std::memcpy(wide.data(), record.data(), units * 2);
  std::vector<char> utf8(units * 3 + 1);
  int32_t in = int32_t(units);
  int32_t out = int32_t(utf8.size());
  // in and out are in/out counts. Success also needs every unit consumed, and out is then used as
  // the UTF-8 length.
  if (TXT_Utf16ToUtf8(wide.data(), &in, utf8.data(), &out) != 0 || size_t(in) != units)
    return kFileNotWritten;
  // sizeof - 1 drops the declaration's terminating null.
  return WriteFile(path, {{kXmlDeclaration, int64_t(sizeof kXmlDeclaration - 1)},
                          {utf8.data(), int64_t(out)}})
             ? kFileWritten
             : kFileNotWritten;
}

void DICO_WriteResourceFiles(int32_t list, uint32_t type) {
  auto getString = engine::GetIndString();
  if (getString == nullptr) return;
  // Items are 1-based and read until getString returns 0, so an item after that gap is never
  // reached. An empty item is skipped without ending the list.
  for (int32_t i = 1;; ++i) {
    char text[kResourceNameSize] = {};
    if (getString(gResourceReference, text, list, i) == 0) break;
    // The item index is also the resource id: item i is written from resource (type, i).
    if (text[0] != 0) DICO_WriteResourceFile(text, type, i);
  }
}

int32_t DICO_WriteResourceFile(const char* relativePath, uint32_t type, int32_t id) {
  std::vector<std::string> parts;
  if (gWorkFolder == nullptr || relativePath == nullptr || !SplitRelative(relativePath, &parts))
    return kFileNotWritten;
  PathPtr path(PATH_Clone(gWorkFolder));
  if (path == nullptr) return kFileNotWritten;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (PATH_Append(path.get(), parts[i].c_str()) != kSysOk) return kFileNotWritten;
    // Every component but the last is a folder, created 0700 or checked as private. E.g.
    // "a/b/deep.xsl" makes a and a/b, then writes deep.xsl.
    if (i + 1 < parts.size() && !EnsurePrivateFolder(path.get())) return kFileNotWritten;
  }
  auto getResource = engine::GetResource();
  auto getSize = engine::GetResourceSize();
  if (getResource == nullptr || getSize == nullptr) return kFileNotWritten;
  // The resource is fetched only after the folders exist, so a missing resource can leave those
  // folders behind.
  void* resource = getResource(gResourceReference, type, id);
  if (resource == nullptr) return kFileNotWritten;
  int32_t size = getSize(gResourceReference, resource);
  // A zero or negative size fails, so no empty file is created.
  if (size <= 0) return kFileNotWritten;
  return WriteFile(path.get(), {{resource, int64_t(size)}}) ? kFileWritten : kFileNotWritten;
}

}  // namespace dico
