// Where a named shared memory of a session ("Local\<name>") lives, so that every process of
// the user in the same session meets at the same object and nobody else can make or open it:
// a file in "brevoran-shm", a folder of mode 0700 in the session's private folder
// (interfaces/session_folder.h), mapped by its users. The file is named "Local%5C<name>",
// bytes other than letters, digits, '-', '_' and '.' written as %XX so that names never
// collide and never contain '/'. A name whose escaped form is too long for a file name is known
// by a digest of the whole name instead ('#' never occurs in the escaped form).
#pragma once
#include <cstddef>
#include <string>

#include "interfaces/session_folder.h"

namespace shared_memory_name {

inline constexpr size_t kMaxWholeName = 1024;  // "Local\" + name stays under this
inline constexpr size_t kMaxFileName = 255;
inline constexpr char kFolderName[] = "brevoran-shm";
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

// The session's folder of shared memory; "" when the session has no private folder.
inline std::string Folder() {
  const std::string base = session_folder::Folder();
  return base.empty() ? std::string() : base + "/" + kFolderName;
}

// The file name (no folder) of the session's shared memory `name`; false for a NULL or too
// long name.
inline bool FileName(const char* name, std::string* out) {
  if (name == nullptr) return false;
  const std::string whole = std::string("Local\\") + name;
  if (whole.size() >= kMaxWholeName) return false;
  std::string file;
  for (unsigned char c : whole) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.') {
      file += static_cast<char>(c);
    } else {
      file += '%';
      file += kHex[c >> 4];
      file += kHex[c & 15];
    }
  }
  if (file.size() > kMaxFileName) file = "#" + Digest(whole);
  *out = std::move(file);
  return true;
}

// The whole path of the session's shared memory `name`; false for a NULL or too long name or
// without a private folder.
inline bool FilePath(const char* name, std::string* out) {
  std::string file;
  const std::string folder = Folder();
  if (folder.empty() || !FileName(name, &file)) return false;
  *out = folder + "/" + file;
  return true;
}

}  // namespace shared_memory_name
