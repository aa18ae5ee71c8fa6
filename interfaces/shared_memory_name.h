// How a named shared memory of a session ("Local\<name>") is known as a POSIX object, so
// that every process of the user in the same runtime folder meets at the same object:
// "/brevoran-<uid>-<runtime digest>-Local%5C<name>", bytes other than letters, digits, '-',
// '_' and '.' written as %XX so that names never collide and never contain '/'. A name whose
// escaped form is too long for the system is known by a digest of the whole name instead
// ('#' never occurs in the escaped form). The runtime folder is XDG_RUNTIME_DIR, else TMPDIR.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <string>

namespace shared_memory_name {

inline constexpr size_t kMaxWholeName = 1024;  // "Local\" + name stays under this
inline constexpr size_t kMaxPosixName = 255;
inline constexpr char kHex[] = "0123456789ABCDEF";

// 128-bit FNV-1a of the text, in hex.
inline std::string Digest(const std::string& whole) {
  unsigned __int128 h =
      (static_cast<unsigned __int128>(0x6c62272e07bb0142ull) << 64) | 0x62b821756295c58dull;
  const unsigned __int128 prime = (static_cast<unsigned __int128>(1) << 88) | 0x13B;
  for (unsigned char c : whole) {
    h ^= c;
    h *= prime;
  }
  std::string hex;
  for (int shift = 124; shift >= 0; shift -= 4) hex += kHex[static_cast<unsigned>(h >> shift) & 15];
  return hex;
}

// The runtime folder the RPC endpoints of this session live in: processes meet through
// shared memory exactly where they meet through RPC.
inline std::string RuntimeKey() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return runtime;
  const char* tmp = std::getenv("TMPDIR");
  return std::string("tmp:") + (tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp");
}

// The POSIX object name of the session's shared memory `name`; false for a NULL or too long
// name.
inline bool PosixName(const char* name, std::string* out) {
  if (name == nullptr) return false;
  const std::string whole = std::string("Local\\") + name;
  if (whole.size() >= kMaxWholeName) return false;
  const std::string prefix =
      "/brevoran-" + std::to_string(geteuid()) + "-" + Digest(RuntimeKey()).substr(0, 16) + "-";
  std::string posix = prefix;
  for (unsigned char c : whole) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.') {
      posix += static_cast<char>(c);
    } else {
      posix += '%';
      posix += kHex[c >> 4];
      posix += kHex[c & 15];
    }
  }
  if (posix.size() > kMaxPosixName) posix = prefix + "#" + Digest(whole);
  *out = std::move(posix);
  return true;
}

}  // namespace shared_memory_name
