// Caller blocks scripted by the input, read the way the open reads them: every field of
// every version, the pair text converted and the engine's pair text built within their
// buffers.
#include <cstdint>
#include <cstring>
#include <vector>

#include "adapters/standard/em_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  uint16_t version;
  uint32_t options;
  memcpy(&version, data, 2);
  memcpy(&options, data + 2, 4);
  const uint8_t shape = data[6];
  // The rest: a pair text (zero-terminated here, as the caller's must be), or the bytes of
  // an extension or a character record with a zero-terminated '<' text.
  std::vector<uint8_t> tail(data + 7, data + size);
  tail.push_back(0);
  tail.push_back(0);
  EmExtension x{};
  memcpy(&x, tail.data(), std::min(tail.size(), offsetof(EmExtension, charSpec)));
  x.version = version;
  x.options = options;
  x.charSpec.lessText = reinterpret_cast<const char*>(tail.data());
  EmCharRecord record{};
  record.charSpec = x.charSpec;
  EmBlock block{};
  block.version = version;
  block.options = options;
  if (shape & 1) {
    block.charSpec = version >= kEmVersionExtension    ? reinterpret_cast<intptr_t>(&x)
                     : version >= kEmVersionCharRecord ? reinterpret_cast<intptr_t>(&record)
                                                       : reinterpret_cast<intptr_t>(tail.data());
  }
  DOC_RewriteOldOptions(&block);
  for (int32_t field = 0; field <= 10; ++field) DOC_GetEmField(&block, field, 0);
  const intptr_t given = DOC_GetEmField(&block, kEmFieldCharSpec, 0);
  EmCharSpec spec{};
  char less[256];
  if (given != 0 && DOC_GetEmField(&block, kEmFieldVersion, 0) < kEmVersionCharRecord) {
    DOC_CharSpecFromPairs(reinterpret_cast<const uint8_t*>(given), &spec, less);
  } else if (given != 0) {
    spec = *reinterpret_cast<const EmCharSpec*>(given);
  }
  char text[kPairTextSize];
  DOC_BuildCharSpecText(&spec, text);
  DOC_MapOptions(uint32_t(DOC_GetEmField(&block, kEmFieldOptions, 0)));
  return 0;
}
