/*
 * Turns an adapter's registration resource into adapter and host entries of an IntegrationData
 * block. The resource reads "Name=" followed by comma-separated quoted host patterns, each with an
 * optional "/InternalName:" or "/ProductName:" qualifier and an optional "(low-high, flags)".
 * ADREG_AddRegistration splits the resource bytes into the registration text and the flags text.
 * It then calls ADREG_ParseHostPattern repeatedly; each call fills one host entry and moves a
 * shared cursor to the next quoted item. Two standard adapter names bypass pattern parsing
 * altogether.
 */
#include <cstring>
#include <string>

#include "menuhost/adapter_registry.h"
#include "menuhost/ascii_text.h"
#include "menuhost/integration_data.h"
#include "menuhost/number_text.h"

namespace {

constexpr char kInternalNameTag[] = "/InternalName:";
constexpr char kProductNameTag[] = "/ProductName:";

// Returns the opening quote of the next item, or null. A comma followed, after spaces, by anything
// but '"' is passed over, so the comma in "(9-, 0x100)" does not start an item.
const char* FindNextPattern(const char* from) {
  const char* p = from;
  for (;;) {
    p = std::strchr(p, ',');
    if (p == nullptr) return nullptr;
    ++p;
    while (menuhost::IsAsciiSpace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '"') return p;
  }
}

// Finds `tag` within [begin, end).
const char* FindWithin(const char* begin, const char* end, const char* tag) {
  // The scan stops where the tag would run past end, so a tag crossing the closing quote is not
  // found.
  size_t tagLen = std::strlen(tag);
  for (const char* p = begin; p + tagLen <= end; ++p) {
    if (std::memcmp(p, tag, tagLen) == 0) return p;
  }
  return nullptr;
}

// Reads "major[.minor]" at p: major into the high 16 bits, minor into the low 16.
uint32_t ReadVersion(const char* p, bool absolute, const char** end, bool* negative) {
  // "5.2" gives 0x50002 with end after the 2; a dot without digits leaves end on the dot. Only the
  // low 16 bits of each part are kept. With absolute set, a negative major is negated, so "-7"
  // reads as 0x70000.
  int32_t major = menuhost::ParseDecimal(p, end);
  if (negative) *negative = major < 0;
  uint32_t m = static_cast<uint32_t>(major);
  if (absolute && major < 0) m = 0u - m;
  uint32_t v = (m & 0xFFFF) << 16;
  if (**end == '.') {
    const char* minorEnd;
    int32_t minor = menuhost::ParseDecimal(*end + 1, &minorEnd);
    if (minorEnd != *end + 1) {
      v |= static_cast<uint32_t>(minor) & 0xFFFF;
      *end = minorEnd;
    }
  }
  return v;
}

}  // namespace

// Outputs are reset first, so a refused pattern leaves empty strings and zero versions. cursor
// moves to the next quoted item before the current one is checked, which lets the caller's loop
// pass a refused item; it becomes null when no item follows.
int32_t ADREG_ParseHostPattern(const char** cursor, char* pattern, char* qualifier,
                               uint32_t* lowest, uint32_t* highest, uint32_t* flags) {
  pattern[0] = '\0';
  qualifier[0] = '\0';
  *lowest = 0;
  *highest = 0;
  *flags = 0;
  if (cursor == nullptr || *cursor == nullptr) return kHostPatternSkipped;
  const char* at = *cursor;
  const char* next = FindNextPattern(at);
  *cursor = next;
  // Only later items have leading spaces skipped, so the first item must start right at the
  // cursor.
  if (*at != '"') return kHostPatternSkipped;
  const char* open = at + 1;
  const char* close = std::strchr(open, '"');
  if (close == nullptr) return kHostPatternSkipped;

  // InternalName is looked for first and wins when both tags appear.
  const char* tag = FindWithin(open, close, kInternalNameTag);
  size_t tagLen = sizeof(kInternalNameTag) - 1;
  if (tag == nullptr) {
    tag = FindWithin(open, close, kProductNameTag);
    tagLen = sizeof(kProductNameTag) - 1;
  }
  const char* patternEnd = tag ? tag : close;
  size_t patternLen = static_cast<size_t>(patternEnd - open);
  // An empty pattern, as in "\"/InternalName:X\"", or one without room for its terminator is
  // refused.
  if (patternLen == 0 || patternLen >= integ_layout::kHostPatternSize) return kHostPatternSkipped;
  if (tag != nullptr) {
    const char* q = tag + tagLen;
    size_t qualifierLen = static_cast<size_t>(close - q);
    if (qualifierLen >= integ_layout::kHostQualifierSize) return kHostPatternSkipped;
    std::memcpy(qualifier, q, qualifierLen);
    qualifier[qualifierLen] = '\0';
  }
  std::memcpy(pattern, open, patternLen);
  pattern[patternLen] = '\0';

  // A parenthesis at or after the next item's quote belongs to that item.
  const char* paren = std::strchr(close + 1, '(');
  if (paren != nullptr && (next == nullptr || paren < next) &&
      std::strchr(paren + 1, ')') != nullptr) {
    const char* end;
    bool negative = false;
    // For "(5.2-7.1, 0x8)", low is 0x50002 with end on '-', and high is read from "7.1" as
    // 0x70001, leaving end on ','. A leading minus, as in "(-7)", makes the number an upper bound
    // only: low 0, high 0x70000.
    uint32_t low = ReadVersion(paren + 1, false, &end, &negative);
    uint32_t high;
    if (negative) {
      low = 0;
      high = ReadVersion(paren + 1, true, &end, nullptr);
    } else {
      // One character after the low version is skipped, normally the '-'.
      high = ReadVersion(end + (*end != '\0' ? 1 : 0), true, &end, nullptr);
    }
    // A high of 0 means no upper bound, so "(0-0)" spans 0 to 0xFFFFFFFF.
    if (high == 0) high = 0xFFFFFFFFu;
    while (menuhost::IsAsciiSpace(static_cast<unsigned char>(*end))) ++end;
    // Flags follow the comma in any base that ParseUnsignedAnyBase accepts; "010" gives 8.
    if (*end == ',') *flags = menuhost::ParseUnsignedAnyBase(end + 1, nullptr);
    *lowest = low;
    *highest = high;
  }
  return kHostPatternRead;
}

int32_t ADREG_AddRegistration(IntegrationData** block, const char* fileName, const void* data,
                              size_t size) {
  if (block == nullptr || fileName == nullptr || (data == nullptr && size != 0))
    return kRegistrationSkipped;
  // The resource comes from a file: never read past its bytes, whatever it holds.
  const char* bytes = static_cast<const char*>(data);
  // Neither string is read past size. The first ends at its zero or at size, and the flags string
  // starts after that zero only when one exists, so data without zeros has empty flags.
  size_t firstLen = strnlen(bytes, size);
  std::string text(bytes, firstLen);
  std::string flagsText;
  if (firstLen < size)
    flagsText.assign(bytes + firstLen + 1, strnlen(bytes + firstLen + 1, size - firstLen - 1));

  // name is the text before the first '='.
  size_t eq = text.find('=');
  if (eq == std::string::npos) return kRegistrationSkipped;
  std::string name = text.substr(0, eq);
  if (name.size() >= integ_layout::kAdapterEntrySize) return kRegistrationSkipped;

  AdapterEntry adapter{};
  if (!menuhost::CopyField(adapter.fileName, sizeof adapter.fileName, fileName))
    return kRegistrationSkipped;
  adapter.adapterFlags = menuhost::ParseUnsignedAnyBase(flagsText.c_str(), nullptr);

  // Standard names skip pattern parsing: whatever follows '=' is ignored. The single host entry
  // has an empty pattern, the name as qualifier and a 0 to 0 version range.
  if (name == kStandardAdapterName || name == kStandardTuvoAdapterName) {
    int32_t index = INTEG_AddAdapter(block, &adapter);
    if (index < 0) return kRegistrationNoMemory;
    HostEntry host{};
    host.adapterIndex = index;
    menuhost::CopyField(host.qualifier, sizeof host.qualifier, name.c_str());
    return INTEG_AddHost(block, &host) < 0 ? kRegistrationNoMemory : kRegistrationAdded;
  }

  int32_t index = -1;
  const char* cursor = text.c_str() + eq + 1;
  // continue is reached only after the cursor has moved, and a null cursor ends the loop.
  while (cursor != nullptr) {
    HostEntry host{};
    if (ADREG_ParseHostPattern(&cursor, host.pattern, host.qualifier, &host.lowest, &host.highest,
                               &host.hostFlags) != kHostPatternRead)
      continue;
    // The adapter entry is added at the first parsed pattern, so all its hosts share one index and
    // a registration without any pattern adds nothing.
    if (index < 0) {
      index = INTEG_AddAdapter(block, &adapter);
      if (index < 0) return kRegistrationNoMemory;
    }
    host.adapterIndex = index;
    if (INTEG_AddHost(block, &host) < 0) return kRegistrationNoMemory;
  }
  return index < 0 ? kRegistrationSkipped : kRegistrationAdded;
}
