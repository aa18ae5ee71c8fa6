// The integrator request function and its selectors.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "menuhost/adapter_registry.h"
#include "menuhost/installations.h"
#include "menuhost/integration_data.h"
#include "menuhost/integrator.h"
#include "menuhost/program_file.h"
#include "platform/system/export.h"
#include "platform/system/sys_error.h"
#include "platform/system/sys_path.h"
#include "platform/text/text_convert.h"

namespace {

// The default provider: with it every selector sees no data block.
const IntegrationData* NoBlock() { return nullptr; }

// Requests may come from the engine's threads: the cached table and the standard adapter
// slots are built under this lock.
std::mutex gLock;
// Replaced through INTEG_SetDataBlockProvider, never left NULL.
IntegDataProviderFn gProvider = &NoBlock;
// The installation table built on first use and kept until INTEG_FreeInstallTable; gTableCount and
// gTableSelected describe it and are meaningful only while gTable is set.
InstallationInfo* gTable = nullptr;
int32_t gTableCount = 0;
int32_t gTableSelected = -1;
// One 256-byte slot for "*" and one for "**": the name handed back in the request points here, so
// it stays valid after the call and changes on the next request of the same kind.
char gStandardSlots[2][256];

// Requires gLock held. The table is built on the first call only; later calls return the cached
// one whatever the provider now answers.
InstallationInfo* CachedTableLocked(int32_t* count, int32_t* selected) {
  if (gTable == nullptr) {
    const IntegrationData* block = INTEG_DataBlockProvider();
    // A first call with no output buffers gives the count; no block or no installations leaves the
    // cache unbuilt, answered by NULL.
    int32_t n = INTEG_GetInstallations(block, nullptr, nullptr);
    if (block == nullptr || n <= 0) return nullptr;
    InstallationRecord records[integ_layout::kMaxInstallations] = {};
    int32_t sel = -1;
    n = INTEG_GetInstallations(block, records, &sel);
    InstallationInfo* table = static_cast<InstallationInfo*>(
        std::calloc(static_cast<size_t>(n), sizeof(InstallationInfo)));
    // A partly built table is freed and dropped, so the cache is never left half filled; a later
    // request tries again.
    if (table != nullptr && INTEG_BuildInstallationInfo(records, n, table) != kIntegRecordBuilt) {
      INTEG_FreeInstallationInfo(n, table);
      std::free(table);
      table = nullptr;
    }
    // The installation records are released in every case; the table keeps its own C-heap copies
    // of their texts.
    CFG_FreeRecords(records, n);
    if (table == nullptr) return nullptr;
    gTable = table;
    gTableCount = n;
    gTableSelected = sel;
  }
  if (count) *count = gTableCount;
  if (selected) *selected = gTableSelected;
  return gTable;
}

// Fills the caller's own record in place: no new memory is handed out, and the strings are copied
// into buffers the caller points to.
int32_t CopyIntegratorRecord(void* buffer, int32_t size) {
  if (buffer == nullptr || size < static_cast<int32_t>(sizeof(IntegratorRecord)))
    return kIntegBufferTooSmall;
  IntegratorRecord* caller = static_cast<IntegratorRecord*>(buffer);
  // The caller states which record version it has; one older than kIntegratorRecordVersion gets
  // nothing written.
  if (caller->version < kIntegratorRecordVersion) return kIntegRecordTooOld;
  IntegratorRecord temp;
  INTEG_BuildIntegratorRecord(&temp);
  // The version and every field not listed here keep the caller's values.
  caller->flags = temp.flags;
  caller->request = temp.request;
  caller->integratorWindow = temp.integratorWindow;
  int32_t result = kIntegOk;
  // Parallel arrays, so each of the three strings is handled the same way by the loop below.
  char* const* sources[] = {&temp.configPath, &temp.text24, &temp.text28};
  char** targets[] = {&caller->configPath, &caller->text24, &caller->text28};
  for (int i = 0; i < 3; ++i) {
    char* target = *targets[i];
    // A NULL target means the caller wants that string and gave no buffer for it, so it is
    // skipped.
    if (target == nullptr) continue;
    target[0] = '\0';
    const char* source = *sources[i];
    // A target whose source is NULL is left empty; with the menu host's record this is the case
    // for text24 and text28.
    if (source == nullptr) continue;
    // Callers hand in buffers of kIntegratorStringSize bytes: a longer text is not cut.
    size_t len = std::strlen(source);
    if (len >= static_cast<size_t>(kIntegratorStringSize)) {
      result = kIntegBufferTooSmall;
      // The target stays empty, the other strings are still copied, and the call reports
      // kIntegBufferTooSmall.
      continue;
    }
    std::memcpy(target, source, len + 1);
  }
  INTEG_FreeIntegratorRecord(&temp);
  return result;
}

// The count is checked before the buffer, so with no installation data the buffer is never
// touched.
int32_t InstallCount(void* buffer, int32_t size) {
  std::lock_guard<std::mutex> lock(gLock);
  int32_t count = 0;
  if (CachedTableLocked(&count, nullptr) == nullptr) return kIntegNoInstallData;
  if (buffer == nullptr || size < 2) return kIntegBufferTooSmall;
  // Exactly 4 bytes gets a 32-bit count; any other size of 2 or more gets a 16-bit one, e.g. count
  // 2 in a 2-byte buffer as bytes 02 00.
  if (size == 4) {
    int32_t v = count;
    std::memcpy(buffer, &v, 4);
  } else {
    int16_t v = static_cast<int16_t>(count);
    std::memcpy(buffer, &v, 2);
  }
  return kIntegOk;
}

int32_t InstallTable(void* buffer, int32_t size) {
  std::lock_guard<std::mutex> lock(gLock);
  int32_t count = 0;
  InstallationInfo* table = CachedTableLocked(&count, nullptr);
  if (table == nullptr) return kIntegNoInstallData;
  // size 0 is accepted: nothing is written, and the call still answers kIntegOk.
  if (buffer == nullptr || size < 0) return kIntegBufferTooSmall;
  std::memset(buffer, 0, static_cast<size_t>(size));
  // count is at least 1 here, as the cache is built only for a positive count. The buffer is
  // shared equally among the entries, at most one whole entry each: a buffer of one entry's size
  // with two installations gets the first half of each.
  size_t each = static_cast<size_t>(size) / static_cast<size_t>(count);
  if (each > sizeof(InstallationInfo)) each = sizeof(InstallationInfo);
  for (int32_t i = 0; i < count; ++i) {
    // The entries are copied byte for byte, pointers included, so the strings stay the
    // integrator's, valid until INTEG_FreeInstallTable.
    std::memcpy(static_cast<char*>(buffer) + static_cast<size_t>(i) * each, &table[i], each);
  }
  return kIntegOk;
}

// The size must be exactly 4, checked before the buffer, so a NULL buffer with a wrong size
// answers kIntegBadBufferSize.
int32_t Reserved(void* buffer, int32_t size) {
  if (size != 4) return kIntegBadBufferSize;
  if (buffer == nullptr) return kIntegBufferTooSmall;
  int32_t zero = 0;
  std::memcpy(buffer, &zero, 4);
  return kIntegOk;
}

// "*" and "**" are answered from the block's standard adapters; any other name goes to
// INTEG_AdapterByFileName.
int32_t StandardAdapter(void* buffer, int32_t size) {
  const IntegrationData* block = INTEG_DataBlockProvider();
  if (block == nullptr) return kIntegNoDataBlock;
  if (buffer == nullptr || size < static_cast<int32_t>(sizeof(StandardAdapterRequest)))
    return kIntegBufferTooSmall;
  StandardAdapterRequest* request = static_cast<StandardAdapterRequest*>(buffer);
  // A NULL name answers kIntegRecordTooOld, the code an unknown adapter name also gets.
  if (request->name == nullptr) return kIntegRecordTooOld;
  int slot;
  const char* name;
  if (std::strcmp(request->name, "*") == 0) {
    slot = 0;
    name = kStandardAdapterName;
  } else if (std::strcmp(request->name, "**") == 0) {
    slot = 1;
    name = kStandardTuvoAdapterName;
  } else {
    return INTEG_AdapterByFileName(block, request);
  }
  AdapterEntry entry;
  if (INTEG_FindStandardAdapter(block, name, &entry) != kIntegDataOk) return kIntegRecordTooOld;
  // The lock is taken only here, to write the shared slot; the lookup above runs without it.
  std::lock_guard<std::mutex> lock(gLock);
  // The file name field is 64 bytes: it always fits the 256-byte slot.
  if (TXT_Utf8ToCp1252(entry.fileName, gStandardSlots[slot]) != 0) return kIntegNoDataBlock;
  // The caller's name pointer is replaced by the slot holding the adapter's file name.
  request->name = gStandardSlots[slot];
  request->adapterFlags = entry.adapterFlags;
  request->reserved = nullptr;
  return kIntegOk;
}

// The texts appended to the main folder for each sub-selector; NULL for any other, which
// SpecialFile answers with kIntegFailed.
const char* SuffixOf(int32_t subSelector) {
  switch (subSelector) {
    case kSpecialBootErrors: return "\\Res\\BootErrors.ini";
    case kSpecialIntegratorFolder: return "\\Integrateur\\";
    case kSpecialMainFolder: return "\\";
    case kSpecialResFolder: return "\\Res\\";
    case kSpecialSystemFolder: return "\\System\\";
    case kSpecialLibsFolder: return "\\Libs\\";
    case kSpecialTuvoBundle: return "\\Libs\\BrevoranTuvoBundle.dll";
    default: return nullptr;
  }
}

// Builds the selected installation's adapters folder joined with the standard adapter's file name,
// e.g. "Z:\opt\Scribane\Adaptateurs\" and "StdAdapter.dll".
int32_t StandardAdapterPath(SpecialFileRequest* request) {
  std::lock_guard<std::mutex> lock(gLock);
  int32_t count = 0, selected = -1;
  InstallationInfo* table = CachedTableLocked(&count, &selected);
  if (table == nullptr) return kIntegNoInstallData;
  // The selected index comes from the block and may lie outside the table.
  if (selected < 0 || selected >= count) return kIntegNoAdapterPath;
  // 300 selects the standard adapter; 301 selects the Tuvo adapter.
  const char* name = request->subSelector == kSpecialStandardAdapter ? kStandardAdapterName
                                                                     : kStandardTuvoAdapterName;
  AdapterEntry entry;
  if (INTEG_FindStandardAdapter(INTEG_DataBlockProvider(), name, &entry) != kIntegDataOk)
    return kIntegNoAdapterPath;
  char utf8[512];
  if (table[selected].adaptersFolder == nullptr ||
      TXT_Cp1252ToUtf8(table[selected].adaptersFolder, utf8, sizeof utf8) != 0)
    return kIntegNoAdapterPath;
  SysPath* path = PATH_FromUtf8(utf8);
  if (path == nullptr) return kIntegNoAdapterPath;
  if (PATH_Append(path, entry.fileName) != 0) {
    PATH_Free(path);
    return kIntegNoAdapterPath;
  }
  // A missing buffer, a size of zero or less, or a path that does not fit all count as not
  // written.
  bool written = request->buffer != nullptr && request->bufferSize > 0 &&
                 PATH_ToUtf8(path, request->buffer, request->bufferSize) == kSysOk;
  PATH_Free(path);
  if (!written) {
    // The size the caller is told to retry with is always 1024, whatever the path's real length.
    request->bufferSize = 1024;
    return kIntegBufferTooSmall;
  }
  // Converted in place; the Windows-1252 text is no longer than the UTF-8 one it replaces.
  if (TXT_Utf8ToCp1252(request->buffer, request->buffer) != 0) return kIntegNoDataBlock;
  request->bufferSize = static_cast<int32_t>(std::strlen(request->buffer)) + 1;
  // installIndex is overwritten with the selected installation's kind, not its index.
  request->installIndex = table[selected].kind;
  return kIntegOk;
}

// The program's file name is written into the caller's buffer and cut back two levels, to the main
// folder, and the suffix is appended there.
int32_t SpecialFile(SpecialFileRequest* request) {
  if (request == nullptr) return kIntegBufferTooSmall;
  if (request->subSelector == kSpecialStandardAdapter ||
      request->subSelector == kSpecialStandardTuvoAdapter)
    return StandardAdapterPath(request);
  const char* suffix = SuffixOf(request->subSelector);
  if (suffix == nullptr) return kIntegFailed;
  if (request->buffer == nullptr || request->bufferSize <= 0) return kIntegBufferTooSmall;
  char* buffer = request->buffer;
  // Zero ends the request with kIntegFailed before any cutting, e.g. when the program's name does
  // not fit the buffer.
  if (MENU_GetModuleFileName(buffer, request->bufferSize) == 0) return kIntegFailed;
  // The first cut removes the program's file name, the second its folder: "M\Integrateur\Host.exe"
  // becomes "M".
  char* last = std::strrchr(buffer, '\\');
  if (last == nullptr) return kIntegFailed;
  *last = '\0';
  char* parent = std::strrchr(buffer, '\\');
  if (parent == nullptr) return kIntegFailed;
  *parent = '\0';
  size_t len = std::strlen(buffer);
  size_t suffixLen = std::strlen(suffix);
  // The length check counts the terminator; a result that does not fit answers kIntegFailed, and
  // the buffer is left holding the cut folder.
  if (len + suffixLen + 1 > static_cast<size_t>(request->bufferSize)) return kIntegFailed;
  std::memcpy(buffer + len, suffix, suffixLen + 1);
  return kIntegOk;
}

}  // namespace

// Called without gLock, so the provider in force at the moment of the call is used.
const IntegrationData* INTEG_DataBlockProvider() { return gProvider(); }

// NULL restores the provider with no block. The cached table is not rebuilt by this;
// INTEG_FreeInstallTable drops it.
void INTEG_SetDataBlockProvider(IntegDataProviderFn provider) {
  std::lock_guard<std::mutex> lock(gLock);
  gProvider = provider ? provider : &NoBlock;
}

// The cached table itself; its strings belong to the integrator and must not be freed by the
// caller.
InstallationInfo* INTEG_GetInstallTable(int32_t* count, int32_t* selected) {
  std::lock_guard<std::mutex> lock(gLock);
  return CachedTableLocked(count, selected);
}

// The table, its strings and its count and selection are all dropped, so the next request builds
// the table again from the current provider.
void INTEG_FreeInstallTable() {
  std::lock_guard<std::mutex> lock(gLock);
  INTEG_FreeInstallationInfo(gTableCount, gTable);
  std::free(gTable);
  gTable = nullptr;
  gTableCount = 0;
  gTableSelected = -1;
}

// The first argument is not read. Each selector checks its own buffer and size.
int32_t INTEG_GetIntegratorDataImpl(int32_t, int32_t selector, void* buffer, int32_t size) {
  switch (selector) {
    case kGetIntegratorRecord: return CopyIntegratorRecord(buffer, size);
    case kGetInstallCount: return InstallCount(buffer, size);
    case kGetInstallTable: return InstallTable(buffer, size);
    case kGetReserved: return Reserved(buffer, size);
    case kGetStandardAdapter: return StandardAdapter(buffer, size);
    // The default special file is the boot errors file: the caller's buffer and size are wrapped
    // into a request of that sub-selector.
    case kGetSpecialBrevFileDefault: {
      SpecialFileRequest request{kSpecialFileRequestVersion, kCurrentInstallation,
                                 kSpecialBootErrors, static_cast<char*>(buffer), size};
      return SpecialFile(&request);
    }
    case kGetSpecialBrevFile:
      // Here the buffer is the SpecialFileRequest itself, which must be of at least its full size.
      if (buffer == nullptr || size < static_cast<int32_t>(sizeof(SpecialFileRequest)))
        return kIntegBufferTooSmall;
      return SpecialFile(static_cast<SpecialFileRequest*>(buffer));
    // These selectors are recognised but not served, and answer the same as unknown ones.
    case kGetMainFolder:
    case kGetAdaptFolder:
    case kGetAdaptCustomData:
    case kRereadHostList:
    case kGetHostCount:
    default: return kIntegNotServed;
  }
}

BREV_EXPORT int32_t GetIntegratorData(int32_t unused, int32_t selector, void* buffer,
                                      int32_t size) {
  int32_t r = INTEG_GetIntegratorDataImpl(unused, selector, buffer, size);
  // The export turns kIntegNotServed into kIntegFailed (-1); every other result passes through
  // unchanged.
  return r == kIntegNotServed ? kIntegFailed : r;
}
