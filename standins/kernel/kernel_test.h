// Test-only access to the kernel stand-in: registry values as an installer would have left
// them. The system's own code never calls these.
#pragma once
#include <cstdint>
#include <string>

#include "standins/kernel/kernel.h"
#include "standins/standin_export.h"

namespace kernel::test {

// Sets a string value (creating its key); false when the user's store cannot be written.
STANDIN_API bool SetRegistryString(RegKey root, const std::string& subKey,
                                   const std::string& valueName, const std::string& value);
// Removes every value of the key and of its subkeys.
STANDIN_API bool DeleteRegistryKey(RegKey root, const std::string& subKey);
// The longest wait for a lock of the user's state (standins/state_lock.h), in milliseconds;
// 0 gives back the default.
STANDIN_API void SetLockWaitMs(int64_t ms);

}  // namespace kernel::test
