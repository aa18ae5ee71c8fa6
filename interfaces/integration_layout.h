// The byte layout of the integration data block the menu host publishes in the shared
// memory "BrevIntegData": little-endian, a header with up to four installation entries, then
// the adapter entries and the host entries (each array's count, capacity and entry size in
// the header). The menu host writes it; other processes of the user read it.
#pragma once
#include <cstddef>
#include <cstdint>

// Byte layout of the block.
namespace integ_layout {
constexpr size_t kInstallationEntrySize = 712;
constexpr size_t kInstKind = 0;
constexpr size_t kInstVersion = 4;
constexpr size_t kInstFolder = 8;
constexpr size_t kInstFolderSize = 512;
constexpr size_t kInstEngineFile = 520;
constexpr size_t kInstEngineFileSize = 64;
constexpr size_t kInstAdaptersFolder = 584;
constexpr size_t kInstAdaptersFolderSize = 64;
constexpr size_t kInstProductName = 648;
constexpr size_t kInstProductNameSize = 64;
static_assert(kInstFolder + kInstFolderSize == kInstEngineFile);
static_assert(kInstEngineFile + kInstEngineFileSize == kInstAdaptersFolder);
static_assert(kInstAdaptersFolder + kInstAdaptersFolderSize == kInstProductName);
static_assert(kInstProductName + kInstProductNameSize == kInstallationEntrySize);

constexpr int kMaxInstallations = 4;
constexpr size_t kInstallCount = 0;
constexpr size_t kSelectedInstall = 4;
constexpr size_t kInstallations = 8;
constexpr size_t kAdapterCount = 2856;
constexpr size_t kAdapterCapacity = 2860;
constexpr size_t kAdapterEntrySizeField = 2864;
constexpr size_t kHostCount = 2868;
constexpr size_t kHostCapacity = 2872;
constexpr size_t kHostEntrySizeField = 2876;
constexpr size_t kHeaderSize = 2880;
static_assert(kInstallations + kMaxInstallations * kInstallationEntrySize == kAdapterCount);
static_assert(kHostEntrySizeField + 4 == kHeaderSize);

constexpr size_t kAdapterEntrySize = 72;
constexpr size_t kAdapterFileName = 0;
constexpr size_t kAdapterFileNameSize = 64;
constexpr size_t kAdapterFlags = 64;
constexpr size_t kAdapterHostFlags = 68;
static_assert(kAdapterHostFlags + 4 == kAdapterEntrySize);

constexpr size_t kHostEntrySize = 80;
constexpr size_t kHostAdapterIndex = 0;
constexpr size_t kHostLowest = 4;
constexpr size_t kHostHighest = 8;
constexpr size_t kHostFlags = 12;
constexpr size_t kHostPattern = 16;
constexpr size_t kHostPatternSize = 32;
constexpr size_t kHostQualifier = 48;
constexpr size_t kHostQualifierSize = 32;
static_assert(kHostPattern + kHostPatternSize == kHostQualifier);
static_assert(kHostQualifier + kHostQualifierSize == kHostEntrySize);

constexpr int32_t kAdapterGrowth = 10;
constexpr int32_t kHostGrowth = 20;
}  // namespace integ_layout
// The adapter array starts at kHeaderSize (capacity entries of kAdapterEntrySize); the host
// array follows it. Texts are zero-terminated within their fields.
