// The system folder: where the system's libraries are found by their bare names. It is the
// folder named by the environment variable BREVORAN_SYSTEM_DIR, read at each call (a test or
// a host program points it at the stand-ins' libraries). Any thread.
#pragma once
#include <cstdint>

#include "standins/standin_export.h"

namespace kernel {

inline constexpr char kSystemFolderVariable[] = "BREVORAN_SYSTEM_DIR";

// Copies the folder (no trailing separator) and a terminating zero into buffer; answers its
// length. When the buffer is too small, answers the size needed (length + 1) and copies
// nothing; 0 with kErrFileNotFound when no system folder is set.
STANDIN_API uint32_t GetSystemDirectory(char* buffer, uint32_t size);

}  // namespace kernel
