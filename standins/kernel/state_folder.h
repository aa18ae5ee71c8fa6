// The kernel stand-in's per-user state folder and the small file helpers its parts share.
#pragma once
#include <cstdint>
#include <string>

namespace kernel::detail {

// The folder (created 0700 on first use); empty when it cannot be made or is not ours.
std::string StateFolder();

// Sets the calling thread's last error.
void SetError(uint32_t code);

}  // namespace kernel::detail
