// Registry string values, one store per user: the file "registry" of the kernel's state
// folder, one value a line (root, key, value name and value, tab-separated, with control
// bytes, '%' and DEL written as %XX), read whole at each query so every process sees the
// last change. Keys are kept without a leading or trailing backslash.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "standins/kernel/kernel.h"
#include "standins/kernel/kernel_test.h"
#include "standins/kernel/state_folder.h"
#include "standins/state_lock.h"

namespace kernel {
namespace {

// One line of the store, after unescaping.
struct Value {
  RegKey root;
  std::string key;
  std::string name;
  std::string value;
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Whether key is the path itself or lies below it.
bool AtOrBelow(const std::string& key, const std::string& path) {
  // An empty path matches every key. The backslash check keeps "Software\Micro" from matching
  // "Software\Microsoft".
  if (path.empty()) return true;
  if (key.size() < path.size() || !SameName(key.substr(0, path.size()), path)) return false;
  return key.size() == path.size() || key[path.size()] == '\\';
}

// For example, "\Software\X\" becomes "Software\X".
std::string TrimSlashes(std::string s) {
  while (!s.empty() && s.back() == '\\') s.pop_back();
  size_t start = 0;
  while (start < s.size() && s[start] == '\\') ++start;
  return s.substr(start);
}

// Tab and newline separate fields and lines, so they must be escaped. '%' is escaped so Unescape
// gives back the original: "default\tvalue%" is stored as "default%09value%25".
std::string Escape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x20 || c == '%' || c == 0x7F) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only uppercase hex digits, as Escape writes them, are decoded; a '%' not followed by two of them
// is kept literally.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    int high = i + 2 < s.size() && s[i] == '%' ? HexDigit(s[i + 1]) : -1;
    int low = high >= 0 ? HexDigit(s[i + 2]) : -1;
    if (low >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool IsRoot(RegKey k) { return k >= kHKeyClassesRoot && k <= kHKeyUsers; }

// A locked visit of the store; `work` may edit the list (when `write`), which is then written
// back whole when it says so. kErrSuccess; kErrFileNotFound without the state folder; when the
// lock is not taken (standins/state_lock.h), kErrTimeout for one another process held past the
// bound, else kErrAccessDenied, as for a store that cannot be written.
template <typename Work>
int32_t Visit(bool write, Work work) {
  const std::string folder = detail::StateFolder();
  if (folder.empty()) return kErrFileNotFound;
  const std::string path = folder + "/registry";
  // Taken by readers too: a visit is short.
  const standin_lock::Held lock(folder, "registry.lock", "Kernel");
  if (!lock.held())
    return lock.why().fault == lock_file::Fault::kStillLocked ? kErrTimeout : kErrAccessDenied;
  std::vector<Value> values;
  {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> fields;
      std::stringstream ss(line);
      std::string f;
      while (std::getline(ss, f, '\t')) fields.push_back(f);
      // getline drops an empty last field, so a line ending in a tab (an empty value) gets it back
      // here.
      if (line.size() > 0 && line.back() == '\t') fields.push_back("");
      // Lines with the wrong field count or a root outside the range are skipped.
      if (fields.size() != 4) continue;
      char* end = nullptr;
      // The root is read back as hex, as written with "%lx" below.
      RegKey root = std::strtoul(fields[0].c_str(), &end, 16);
      if (!IsRoot(root)) continue;
      values.push_back({root, Unescape(fields[1]), Unescape(fields[2]), Unescape(fields[3])});
    }
  }
  // The return value of work says whether the list must be written back.
  bool changed = work(values);
  bool ok = true;
  if (write && changed) {
    // The list is written beside the store and renamed over it, so a reader never sees half a
    // store; the lock keeps writers from interleaving.
    const std::string temp = path + ".new";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      for (const Value& v : values) {
        char root[16];
        std::snprintf(root, sizeof root, "%lx", static_cast<unsigned long>(v.root));
        out << root << '\t' << Escape(v.key) << '\t' << Escape(v.name) << '\t' << Escape(v.value)
            << '\n';
      }
      ok = static_cast<bool>(out.flush());
    }
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  }
  // A failed write or rename is reported as kErrAccessDenied.
  return ok ? kErrSuccess : kErrAccessDenied;
}

struct OpenKey {
  RegKey root;
  std::string path;
};

// It guards g_keys and g_next, which belong to this process only, unlike the store.
std::mutex g_mu;
// Maps each handle RegOpenKeyEx hands out to its root and path.
std::map<RegKey, OpenKey> g_keys;
RegKey g_next = 0x1000;

// A root handle resolves without the mutex to an empty path; any other handle must be in g_keys.
bool Resolve(RegKey key, OpenKey* out) {
  if (IsRoot(key)) {
    *out = {key, ""};
    return true;
  }
  std::lock_guard lk(g_mu);
  auto it = g_keys.find(key);
  if (it == g_keys.end()) return false;
  *out = it->second;
  return true;
}

}  // namespace

// *out is zeroed first, so every failure leaves 0. A key exists when any value of the same root
// lies at or below its path; an empty path (a root, or an empty subKey) exists without reading the
// store. The handle keeps only the path, so a later deletion shows up as kErrFileNotFound on
// query.
int32_t RegOpenKeyEx(RegKey key, const char* subKey, uint32_t, uint32_t, RegKey* out) {
  if (out == nullptr) return kErrInvalidParameter;
  *out = 0;
  OpenKey parent;
  if (!Resolve(key, &parent)) return kErrInvalidHandle;
  std::string path = parent.path;
  std::string sub = TrimSlashes(subKey != nullptr ? subKey : "");
  if (!sub.empty()) path = path.empty() ? sub : path + "\\" + sub;
  bool exists = path.empty();
  if (!exists) {
    const int32_t visited = Visit(false, [&](std::vector<Value>& values) {
      for (const Value& v : values) {
        if (v.root == parent.root && AtOrBelow(v.key, path)) exists = true;
      }
      return false;
    });
    if (visited != kErrSuccess) return visited;
  }
  if (!exists) return kErrFileNotFound;
  std::lock_guard lk(g_mu);
  *out = g_next++;
  g_keys[*out] = {parent.root, path};
  return kErrSuccess;
}

int32_t RegQueryValueEx(RegKey key, const char* valueName, uint32_t*, uint32_t* type, uint8_t* data,
                        uint32_t* size) {
  OpenKey k;
  if (!Resolve(key, &k)) return kErrInvalidHandle;
  // A data buffer without a size is refused.
  if (data != nullptr && size == nullptr) return kErrInvalidParameter;
  const std::string name = valueName != nullptr ? valueName : "";
  bool found = false;
  std::string value;
  const int32_t visited = Visit(false, [&](std::vector<Value>& values) {
    for (const Value& v : values) {
      if (v.root == k.root && SameName(v.key, k.path) && SameName(v.name, name)) {
        found = true;
        value = v.value;
        break;
      }
    }
    return false;
  });
  if (visited != kErrSuccess) return visited;
  if (!found) return kErrFileNotFound;
  if (type != nullptr) *type = kRegSz;
  // The count includes the zero: "9.11.19041.0" has 12 characters and needs 13.
  const uint32_t needed = static_cast<uint32_t>(value.size() + 1);
  // Without size, only existence and type are reported. Without data, size receives the count
  // needed. A buffer that is too small gives kErrMoreData with the count needed.
  if (size == nullptr) return kErrSuccess;
  const uint32_t room = *size;
  *size = needed;
  if (data == nullptr) return kErrSuccess;
  if (room < needed) return kErrMoreData;
  std::memcpy(data, value.c_str(), needed);
  return kErrSuccess;
}

int32_t RegCloseKey(RegKey key) {
  if (IsRoot(key)) return kErrSuccess;
  std::lock_guard lk(g_mu);
  // Closing an unknown or already closed handle gives kErrInvalidHandle.
  return g_keys.erase(key) == 1 ? kErrSuccess : kErrInvalidHandle;
}

namespace test {

// The first value with the same key and name, in any case, is replaced; otherwise one is appended.
// The key is trimmed of backslashes; the name is stored as given.
bool SetRegistryString(RegKey root, const std::string& subKey, const std::string& valueName,
                       const std::string& value) {
  if (!IsRoot(root)) return false;
  const std::string key = TrimSlashes(subKey);
  const int32_t visited = Visit(true, [&](std::vector<Value>& values) {
    for (Value& v : values) {
      if (v.root == root && SameName(v.key, key) && SameName(v.name, valueName)) {
        v.value = value;
        return true;
      }
    }
    values.push_back({root, key, valueName, value});
    return true;
  });
  return visited == kErrSuccess;
}

// Removes every value of root at or below the key; an empty subKey clears the whole root. work
// always returns true, so the store is always rewritten.
bool DeleteRegistryKey(RegKey root, const std::string& subKey) {
  const std::string key = TrimSlashes(subKey);
  const int32_t visited = Visit(true, [&](std::vector<Value>& values) {
    std::erase_if(values, [&](const Value& v) { return v.root == root && AtOrBelow(v.key, key); });
    return true;
  });
  return visited == kErrSuccess;
}

// Zero or a negative value restores the default bound.
void SetLockWaitMs(int64_t ms) { standin_lock::WaitMs() = ms > 0 ? ms : standin_lock::kWaitMs; }

}  // namespace test
}  // namespace kernel
