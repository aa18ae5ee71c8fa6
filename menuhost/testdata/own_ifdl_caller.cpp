// The module's own call of its entry `ifDL`.
#include <cstdint>

#include "platform/system/export.h"

extern "C" int32_t ifDL(int16_t kind, int32_t subCode, void* buffer);

BREV_EXPORT int32_t CallOwnIfDL(char* buffer) { return ifDL(86, 1, buffer); }
