/*
 * Lays out and edits the integration block as raw little-endian bytes: a fixed header holding the
 * installation slots, counts, capacities and entry sizes, then the adapter array, then the host
 * array placed right after the adapter capacity. Entry structs are copied in and out field by
 * field through the Load/Store helpers, so the block does not depend on struct padding or machine
 * byte order. Adding entries grows the block with realloc, which can move it, so callers pass the
 * block by address and must use the updated pointer afterwards. Readers check indexes against the
 * stored counts, and INTEG_CheckData validates foreign bytes before they are read as a block.
 */
#include "menuhost/integration_data.h"

#include <cstdlib>
#include <cstring>

using namespace integ_layout;

namespace {

// Every field access is an offset from this byte view of the opaque block.
uint8_t* Bytes(IntegrationData* block) { return reinterpret_cast<uint8_t*>(block); }
const uint8_t* Bytes(const IntegrationData* block) {
  return reinterpret_cast<const uint8_t*>(block);
}

// Builds the value least significant byte first, so the block reads the same on any machine byte
// order and at any alignment.
uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// Low byte first: 0x01020304 is stored as 04 03 02 01.
void Store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
// Signed fields go through the unsigned form, so -1 is stored as FF FF FF FF.
int32_t LoadI32(const uint8_t* p) { return static_cast<int32_t>(Load32(p)); }
void StoreI32(uint8_t* p, int32_t v) { Store32(p, static_cast<uint32_t>(v)); }

// Copies a fixed text field out of the block, always terminated.
void LoadText(char* out, const uint8_t* p, size_t size) {
  // size must be at least 1. A field with no zero byte loses its last character to the terminator.
  std::memcpy(out, p, size);
  out[size - 1] = '\0';
}
// Writes a fixed text field: the text, then zeros to the field's end.
void StoreText(uint8_t* p, const char* text, size_t size) {
  // At most size - 1 bytes are kept, so the field always holds a zero byte and a longer text is
  // cut. The memset also clears what a previous, longer text left behind.
  size_t len = strnlen(text, size - 1);
  std::memset(p, 0, size);
  std::memcpy(p, text, len);
}

// Header, then adapter slots, then host slots. With the 2880-byte header and the 72- and 80-byte
// entries the tests expect, 10 and 20 slots give 2880 + 720 + 1600 = 5200 bytes.
size_t SizeFor(int32_t adapterCapacity, int32_t hostCapacity) {
  return kHeaderSize + static_cast<size_t>(adapterCapacity) * kAdapterEntrySize +
         static_cast<size_t>(hostCapacity) * kHostEntrySize;
}

// The host array follows the adapter capacity, not the adapter count, so it moves whenever that
// capacity changes. This reads the capacity stored in the header at the moment of the call.
uint8_t* HostArray(uint8_t* b) {
  return b + kHeaderSize + static_cast<size_t>(LoadI32(b + kAdapterCapacity)) * kAdapterEntrySize;
}
const uint8_t* HostArray(const uint8_t* b) {
  return b + kHeaderSize + static_cast<size_t>(LoadI32(b + kAdapterCapacity)) * kAdapterEntrySize;
}

// hostFlags is written as given; INTEG_AddAdapter zeroes it in its copy beforehand.
void WriteAdapter(uint8_t* p, const AdapterEntry& e) {
  StoreText(p + kAdapterFileName, e.fileName, kAdapterFileNameSize);
  Store32(p + kAdapterFlags, e.adapterFlags);
  Store32(p + kAdapterHostFlags, e.hostFlags);
}
void ReadAdapter(const uint8_t* p, AdapterEntry* e) {
  LoadText(e->fileName, p + kAdapterFileName, kAdapterFileNameSize);
  e->adapterFlags = Load32(p + kAdapterFlags);
  e->hostFlags = Load32(p + kAdapterHostFlags);
}
void WriteHost(uint8_t* p, const HostEntry& e) {
  StoreI32(p + kHostAdapterIndex, e.adapterIndex);
  Store32(p + kHostLowest, e.lowest);
  Store32(p + kHostHighest, e.highest);
  Store32(p + kHostFlags, e.hostFlags);
  StoreText(p + kHostPattern, e.pattern, kHostPatternSize);
  StoreText(p + kHostQualifier, e.qualifier, kHostQualifierSize);
}
void ReadHost(const uint8_t* p, HostEntry* e) {
  e->adapterIndex = LoadI32(p + kHostAdapterIndex);
  e->lowest = Load32(p + kHostLowest);
  e->highest = Load32(p + kHostHighest);
  e->hostFlags = Load32(p + kHostFlags);
  LoadText(e->pattern, p + kHostPattern, kHostPatternSize);
  LoadText(e->qualifier, p + kHostQualifier, kHostQualifierSize);
}

}  // namespace

// A NULL block counts as a bare header. Otherwise the size follows from the two stored capacities,
// not from the counts.
size_t INTEG_DataSize(const IntegrationData* block) {
  if (block == nullptr) return kHeaderSize;
  const uint8_t* b = Bytes(block);
  return SizeFor(LoadI32(b + kAdapterCapacity), LoadI32(b + kHostCapacity));
}

IntegrationData* INTEG_NewData() {
  size_t size = SizeFor(kAdapterGrowth, kHostGrowth);
  uint8_t* b = static_cast<uint8_t*>(std::malloc(size));
  if (b == nullptr) return nullptr;
  // This zeroes the counts and the selected index in the header. Host slots are left as malloc
  // returned them, and only slots below the host count are ever read.
  std::memset(b, 0, kHeaderSize + kAdapterGrowth * kAdapterEntrySize);
  StoreI32(b + kAdapterCapacity, kAdapterGrowth);
  StoreI32(b + kAdapterEntrySizeField, kAdapterEntrySize);
  StoreI32(b + kHostCapacity, kHostGrowth);
  StoreI32(b + kHostEntrySizeField, kHostEntrySize);
  return reinterpret_cast<IntegrationData*>(b);
}

void INTEG_FreeData(IntegrationData* block) { std::free(block); }

// Adds kAdapterGrowth adapter slots and returns the block, which may have moved. On realloc
// failure it returns NULL and realloc leaves the old block untouched.
IntegrationData* INTEG_GrowAdapters(IntegrationData* block) {
  // From nothing, it makes a zeroed block with adapter slots but zero host capacity, so the first
  // INTEG_AddHost grows the host array.
  if (block == nullptr) {
    size_t size = SizeFor(kAdapterGrowth, 0);
    uint8_t* b = static_cast<uint8_t*>(std::calloc(1, size));
    if (b == nullptr) return nullptr;
    StoreI32(b + kAdapterCapacity, kAdapterGrowth);
    StoreI32(b + kAdapterEntrySizeField, kAdapterEntrySize);
    StoreI32(b + kHostEntrySizeField, kHostEntrySize);
    return reinterpret_cast<IntegrationData*>(b);
  }
  uint8_t* old = Bytes(block);
  int32_t adapterCapacity = LoadI32(old + kAdapterCapacity);
  int32_t hostCapacity = LoadI32(old + kHostCapacity);
  int32_t hostCount = LoadI32(old + kHostCount);
  uint8_t* b = static_cast<uint8_t*>(
      std::realloc(old, SizeFor(adapterCapacity + kAdapterGrowth, hostCapacity)));
  if (b == nullptr) return nullptr;
  // HostArray still reads the old adapter capacity here, so this is where the hosts sit now. They
  // shift up by the added adapter bytes; memmove handles the overlap, and only the hostCount used
  // slots move.
  uint8_t* oldHosts = HostArray(b);
  std::memmove(oldHosts + kAdapterGrowth * kAdapterEntrySize, oldHosts,
               static_cast<size_t>(hostCount) * kHostEntrySize);
  // Stored after the HostArray call above. Storing it first would make that call point past the
  // hosts and move the wrong bytes.
  StoreI32(b + kAdapterCapacity, adapterCapacity + kAdapterGrowth);
  return reinterpret_cast<IntegrationData*>(b);
}

// Host slots are last in the block, so growing them needs no move. Unlike INTEG_GrowAdapters, a
// NULL block gives NULL.
IntegrationData* INTEG_GrowHosts(IntegrationData* block) {
  if (block == nullptr) return nullptr;
  uint8_t* old = Bytes(block);
  int32_t adapterCapacity = LoadI32(old + kAdapterCapacity);
  int32_t hostCapacity = LoadI32(old + kHostCapacity);
  uint8_t* b = static_cast<uint8_t*>(
      std::realloc(old, SizeFor(adapterCapacity, hostCapacity + kHostGrowth)));
  if (b == nullptr) return nullptr;
  StoreI32(b + kHostCapacity, hostCapacity + kHostGrowth);
  return reinterpret_cast<IntegrationData*>(b);
}

int32_t INTEG_AddAdapter(IntegrationData** block, const AdapterEntry* entry) {
  if (block == nullptr || *block == nullptr || entry == nullptr) return kIntegDataFailed;
  uint8_t* b = Bytes(*block);
  int32_t count = LoadI32(b + kAdapterCount);
  // Full when the count reaches the capacity. After growing, both *block and b must be refreshed
  // because the block may have moved.
  if (count >= LoadI32(b + kAdapterCapacity)) {
    IntegrationData* grown = INTEG_GrowAdapters(*block);
    if (grown == nullptr) return kIntegDataFailed;
    *block = grown;
    b = Bytes(grown);
  }
  // The block never holds host flags for adapters; a lookup fills them only in the caller's copy.
  AdapterEntry copy = *entry;
  copy.hostFlags = 0;
  WriteAdapter(b + kHeaderSize + static_cast<size_t>(count) * kAdapterEntrySize, copy);
  StoreI32(b + kAdapterCount, count + 1);
  // The new entry's index is the count before the add: 0 for the first adapter.
  return count;
}

int32_t INTEG_AddHost(IntegrationData** block, const HostEntry* entry) {
  if (block == nullptr || *block == nullptr || entry == nullptr) return kIntegDataFailed;
  uint8_t* b = Bytes(*block);
  int32_t count = LoadI32(b + kHostCount);
  if (count >= LoadI32(b + kHostCapacity)) {
    IntegrationData* grown = INTEG_GrowHosts(*block);
    if (grown == nullptr) return kIntegDataFailed;
    *block = grown;
    b = Bytes(grown);
  }
  // The slot position follows the current adapter capacity through HostArray.
  WriteHost(HostArray(b) + static_cast<size_t>(count) * kHostEntrySize, *entry);
  StoreI32(b + kHostCount, count + 1);
  return count;
}

const uint8_t* INTEG_DataBytes(const IntegrationData* block) { return Bytes(block); }

int32_t INTEG_InstallCount(const IntegrationData* block) {
  return block ? LoadI32(Bytes(block) + kInstallCount) : 0;
}
// -1 stands for no block. With a block, the stored value comes back as written, even when there
// are no installations.
int32_t INTEG_SelectedIndex(const IntegrationData* block) {
  return block ? LoadI32(Bytes(block) + kSelectedInstall) : -1;
}
int32_t INTEG_AdapterCount(const IntegrationData* block) {
  return block ? LoadI32(Bytes(block) + kAdapterCount) : 0;
}
int32_t INTEG_HostCount(const IntegrationData* block) {
  return block ? LoadI32(Bytes(block) + kHostCount) : 0;
}

bool INTEG_GetInstallationEntry(const IntegrationData* block, int32_t index,
                                InstallationEntry* out) {
  // Checking kMaxInstallations as well as the stored count keeps an oversized count from reaching
  // past the installation slots.
  if (block == nullptr || out == nullptr || index < 0 || index >= kMaxInstallations ||
      index >= INTEG_InstallCount(block))
    return false;
  const uint8_t* p =
      Bytes(block) + kInstallations + static_cast<size_t>(index) * kInstallationEntrySize;
  out->kind = LoadI32(p + kInstKind);
  out->version = LoadI32(p + kInstVersion);
  LoadText(out->folder, p + kInstFolder, kInstFolderSize);
  LoadText(out->engineFile, p + kInstEngineFile, kInstEngineFileSize);
  LoadText(out->adaptersFolder, p + kInstAdaptersFolder, kInstAdaptersFolderSize);
  LoadText(out->productName, p + kInstProductName, kInstProductNameSize);
  return true;
}

bool INTEG_GetAdapter(const IntegrationData* block, int32_t index, AdapterEntry* out) {
  if (block == nullptr || out == nullptr || index < 0 || index >= INTEG_AdapterCount(block))
    return false;
  ReadAdapter(Bytes(block) + kHeaderSize + static_cast<size_t>(index) * kAdapterEntrySize, out);
  return true;
}

bool INTEG_GetHost(const IntegrationData* block, int32_t index, HostEntry* out) {
  if (block == nullptr || out == nullptr || index < 0 || index >= INTEG_HostCount(block))
    return false;
  ReadHost(HostArray(Bytes(block)) + static_cast<size_t>(index) * kHostEntrySize, out);
  return true;
}

// Accepts bytes only when the counts are within range, the entry sizes match this build and the
// byte size covers both capacities.
bool INTEG_CheckData(const uint8_t* b, size_t size) {
  if (b == nullptr || size < kHeaderSize) return false;
  int32_t installs = LoadI32(b + kInstallCount);
  int32_t adapters = LoadI32(b + kAdapterCount);
  int32_t adapterCapacity = LoadI32(b + kAdapterCapacity);
  int32_t hosts = LoadI32(b + kHostCount);
  int32_t hostCapacity = LoadI32(b + kHostCapacity);
  if (installs < 0 || installs > kMaxInstallations) return false;
  if (LoadI32(b + kAdapterEntrySizeField) != static_cast<int32_t>(kAdapterEntrySize) ||
      LoadI32(b + kHostEntrySizeField) != static_cast<int32_t>(kHostEntrySize))
    return false;
  // Since each count is non-negative and each capacity is at least its count, the uint64 casts
  // below never see a negative value.
  if (adapters < 0 || adapterCapacity < adapters || hosts < 0 || hostCapacity < hosts) return false;
  // Capacities are bounded by the bytes, so the size computation cannot overflow.
  if (static_cast<uint64_t>(adapterCapacity) > size / kAdapterEntrySize ||
      static_cast<uint64_t>(hostCapacity) > size / kHostEntrySize)
    return false;
  // A new block copied whole passes. One byte shorter fails here, because its capacities still
  // need 5200 bytes.
  return SizeFor(adapterCapacity, hostCapacity) <= size;
}

void INTEG_StoreInstallations(IntegrationData* block, const InstallationEntry* entries,
                              int32_t count, int32_t selected) {
  if (block == nullptr) return;
  // count is clamped to 0..kMaxInstallations, and entries must hold that many. selected is stored
  // unchecked, and slots past count keep their old bytes.
  if (count < 0) count = 0;
  if (count > kMaxInstallations) count = kMaxInstallations;
  uint8_t* b = Bytes(block);
  StoreI32(b + kInstallCount, count);
  StoreI32(b + kSelectedInstall, selected);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* p = b + kInstallations + static_cast<size_t>(i) * kInstallationEntrySize;
    const InstallationEntry& e = entries[i];
    StoreI32(p + kInstKind, e.kind);
    StoreI32(p + kInstVersion, e.version);
    StoreText(p + kInstFolder, e.folder, kInstFolderSize);
    StoreText(p + kInstEngineFile, e.engineFile, kInstEngineFileSize);
    StoreText(p + kInstAdaptersFolder, e.adaptersFolder, kInstAdaptersFolderSize);
    StoreText(p + kInstProductName, e.productName, kInstProductNameSize);
  }
}
