// Special folders and the current folder: where the OS keeps them, given back as SysPaths.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "interfaces/session_folder.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"

namespace {

// Gives the variable only when it holds an absolute path, so every caller treats an unset, empty
// or relative value alike and falls back.
std::string EnvFolder(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || v[0] != '/') return std::string();  // unset, empty or relative
  return v;
}

// Tries HOME, then the password entry of the real user ID, then "/", so the result is never empty.
std::string HomeFolder() {
  std::string home = EnvFolder("HOME");
  if (!home.empty()) return home;
  // 16384 bytes hold the entry's strings; if getpwuid_r fails for any reason, such as ERANGE for a
  // longer entry, the result falls through to "/".
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return "/";
}

// XDG_DATA_HOME when absolute, else the home folder plus "/.local/share".
std::string DataFolder() {
  std::string data = EnvFolder("XDG_DATA_HOME");
  if (!data.empty()) return data;
  return HomeFolder() + "/.local/share";
}

// A user folder of the XDG user-dirs set: the environment, then user-dirs.dirs, then the
// usual name in the home folder.
std::string UserDirFolder(const char* key, const char* fallback) {
  std::string folder = EnvFolder(key);
  if (!folder.empty()) return folder;
  std::string home = HomeFolder();
  std::string config = EnvFolder("XDG_CONFIG_HOME");
  if (config.empty()) config = home + "/.config";
  // A missing file leaves the stream failed, so the loop reads nothing and the usual name is used.
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  // The first line that parses for the key wins; later lines for the same key are never read.
  while (std::getline(in, line)) {
    if (sys_path_detail::ParseUserDirsLine(line, key, home, &folder)) return folder;
  }
  return home + "/" + fallback;
}

}  // namespace

namespace sys_path_detail {

// Takes a line of the form KEY="value" after optional blanks. A backslash takes the next character
// as it is. The value must be "$HOME" alone, "$HOME/..." or an absolute path. Example:
// XDG_DOCUMENTS_DIR="$HOME/Docs/" with home /home/a gives /home/a/Docs.
bool ParseUserDirsLine(const std::string& line, const std::string& key, const std::string& home,
                       std::string* folder) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (line.compare(i, key.size(), key) != 0) return false;
  i += key.size();
  // Requiring '=' right after the key keeps a longer key that merely starts with this one from
  // matching.
  if (i >= line.size() || line[i] != '=') return false;
  ++i;
  if (i >= line.size() || line[i] != '"') return false;
  ++i;
  std::string value;
  bool closed = false;
  for (; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      closed = true;
      break;
    }
    // A backslash that ends the line is kept as a plain character.
    if (c == '\\' && i + 1 < line.size()) c = line[++i];
    value.push_back(c);
  }
  if (!closed) return false;
  static const std::string kHome = "$HOME";
  // "$HOMEX" is not the home folder: after "$HOME" only the end or '/' may follow.
  if (value.compare(0, kHome.size(), kHome) == 0 &&
      (value.size() == kHome.size() || value[kHome.size()] == '/')) {
    *folder = home + value.substr(kHome.size());
  } else if (!value.empty() && value[0] == '/') {
    *folder = value;
  } else {
    // An empty or relative value is refused, so the caller keeps scanning.
    return false;
  }
  while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
  return true;
}

}  // namespace sys_path_detail

// Returns false, with *folder untouched, for any number not listed.
bool PATH_SpecialFolderNative(int32_t number, std::string* folder) {
  switch (number) {
    case kSysFolderTemp:
      *folder = EnvFolder("TMPDIR");
      if (folder->empty()) *folder = "/tmp";
      return true;
    case kSysFolderProgramFiles:
      *folder = EnvFolder("BREVORAN_PROGRAM_FILES");
      if (folder->empty()) *folder = DataFolder() + "/brevoran-programs";
      return true;
    case kSysFolderCommonAppData:
      *folder = EnvFolder("BREVORAN_COMMON_DATA");
      if (folder->empty()) *folder = DataFolder() + "/brevoran-common";
      return true;
    case kSysFolderAppData: *folder = DataFolder(); return true;
    case kSysFolderDocuments:
      *folder = UserDirFolder("XDG_DOCUMENTS_DIR", "Documents");
      return true;
    case kSysFolderDesktop: *folder = UserDirFolder("XDG_DESKTOP_DIR", "Desktop"); return true;
    default: return false;
  }
}

SysPath* PATH_SpecialFolder(int32_t number) {
  std::string folder;
  if (!PATH_SpecialFolderNative(number, &folder)) return nullptr;
  return PATH_FromNative(folder.c_str());
}

// The temporary folder itself when the session-folder check accepts it, else the session folder;
// nullptr when that is empty too.
SysPath* PATH_PrivateTemporaryFolder() {
  std::string tmp = EnvFolder("TMPDIR");
  if (tmp.empty()) tmp = "/tmp";
  if (session_folder::IsUsersOwnFolder(tmp)) return PATH_FromNative(tmp.c_str());
  const std::string session = session_folder::Folder();
  return session.empty() ? nullptr : PATH_FromNative(session.c_str());
}

// A path longer than the buffer makes getcwd fail, which gives nullptr.
SysPath* PATH_CurrentDirectory() {
  char buffer[4 * kSysPathUnits];
  if (getcwd(buffer, sizeof buffer) == nullptr) return nullptr;
  return PATH_FromNative(buffer);
}
