// Paths and folders of the engine stand-in's English side: path records to POSIX paths,
// the per-user data folder, and the host string lists read from the script or the
// installation.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "interfaces/folder_walk.h"
#include "standins/engine/engine_english.h"
#include "standins/engine/standin_script.h"

namespace engine_standin {
namespace {

// UTF-16 to UTF-8; false for an unpaired surrogate.
bool ToUtf8(const char16_t* text, int32_t length, std::string* out) {
  // Builds the UTF-8 text from scratch, so on a false answer `out` holds only the part converted
  // before the bad unit.
  out->clear();
  for (int32_t i = 0; i < length; ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      // A high surrogate must be followed by a low one, and the two combine: 0xD83D then 0xDE00
      // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and `++i` consumes the low unit.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      // A low surrogate with no high one before it is refused.
      return false;
    }
    if (c < 0x80) {
      out->push_back(char(c));
    } else if (c < 0x800) {
      // Two bytes for U+0080 to U+07FF: 0xE9 becomes 0xC3 0xA9.
      out->push_back(char(0xC0 | c >> 6));
      out->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out->push_back(char(0xE0 | c >> 12));
      out->push_back(char(0x80 | (c >> 6 & 0x3F)));
      out->push_back(char(0x80 | (c & 0x3F)));
    } else {
      out->push_back(char(0xF0 | c >> 18));
      out->push_back(char(0x80 | (c >> 12 & 0x3F)));
      out->push_back(char(0x80 | (c >> 6 & 0x3F)));
      out->push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return true;
}

// The folder a drive letter stands for, from BREVORAN_DRIVES.
bool DriveFolder(char letter, std::string* folder) {
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
  // Drive Z always stands for the root, whatever BREVORAN_DRIVES says.
  if (letter == 'Z') {
    *folder = "/";
    return true;
  }
  const char* drives = std::getenv("BREVORAN_DRIVES");
  if (drives == nullptr) return false;
  std::istringstream in(drives);
  // Entries such as "D=/mnt/data" are separated by ';'. Entries shorter than three characters or
  // without '=' after the letter are skipped, and the first entry with a matching letter wins.
  for (std::string entry; std::getline(in, entry, ';');) {
    if (entry.size() < 3 || entry[1] != '=') continue;
    char l = entry[0];
    if (l >= 'a' && l <= 'z') l = char(l - 'a' + 'A');
    if (l == letter) {
      *folder = entry.substr(2);
      return true;
    }
  }
  return false;
}

}  // namespace

bool NativePath(const SysPath* path, std::string* native) {
  // The length must leave room for the terminating zero, and that zero must be present.
  if (path == nullptr || path->length < 3 || path->length >= kSysPathUnits ||
      path->path[path->length] != 0)
    return false;
  std::string text;
  if (!ToUtf8(path->path, path->length, &text)) return false;
  if (text.size() < 3 || text[1] != ':' || (text[2] != '\\' && text[2] != '/')) return false;
  std::string folder;
  if (!DriveFolder(text[0], &folder)) return false;
  std::string out = folder;
  std::istringstream parts(text.substr(3));
  // Splits on backslashes and drops empty and "." parts. ".." or a part holding '/' refuses the
  // path, so the result stays under the drive folder. For example, "Z:\tmp\\a\.\b" becomes
  // "/tmp/a/b".
  for (std::string part; std::getline(parts, part, '\\');) {
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.find('/') != std::string::npos) return false;
    // Adds no second slash after a folder that already ends in one, such as "/".
    if (out.empty() || out.back() != '/') out += '/';
    out += part;
  }
  *native = out;
  return true;
}

bool MakeFolders(const std::string& folder) {
  folder_walk::Way how;
  how.makeMissing = true;
  how.fromWorkingFolder = true;
  folder_walk::Refusal why;
  const int fd = folder_walk::Open(folder, how, &why);
  if (fd < 0) return false;
  struct stat st {};
  // The folder counts as made only when fstat succeeds and folder_walk::Unchangeable accepts it
  // for the effective user.
  const bool kept = ::fstat(fd, &st) == 0 && folder_walk::Unchangeable(fd, st, ::geteuid());
  ::close(fd);
  return kept;
}

int OpenUserDataFolder(std::string* path) {
  std::string base;
  // Only absolute values are used, and XDG_DATA_HOME is tried before HOME/.local/share.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
    base = data;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.local/share";
  } else {
    return -1;
  }
  *path = base + "/BrevMoteur";
  folder_walk::Way how;
  how.makeMissing = true;
  folder_walk::Refusal why;
  const int fd = folder_walk::Open(*path, how, &why);
  if (fd < 0) return -1;
  struct stat st {};
  // Refused unless the effective user owns the folder and WritersOf reports the owner as its only
  // writer. On success the caller owns the descriptor.
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() ||
      folder_walk::WritersOf(fd, st) != folder_walk::Writers::kOwner) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string UserDataFolder() {
  std::string folder;
  const int fd = OpenUserDataFolder(&folder);
  // The descriptor serves only to check the folder; an empty string means no usable folder.
  if (fd < 0) return "";
  ::close(fd);
  return folder;
}

std::string EngineFolder() {
  Dl_info info{};
  // dladdr on a function of this code names the file it was loaded from. The result always ends
  // with '/', and "./" is the fallback.
  if (::dladdr(reinterpret_cast<void*>(&EngineFolder), &info) == 0 || info.dli_fname == nullptr)
    return "./";
  std::string file = info.dli_fname;
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? "./" : file.substr(0, slash + 1);
}

bool StringItem(int32_t list, int32_t item, std::string* text) {
  const std::string section = "strings " + std::to_string(list);
  std::vector<std::string> lines = Section(section);
  // The installed strings file is read only when the script gives no lines for this section.
  if (lines.empty()) lines = FileSection(EngineFolder() + kInstalledStrings, section);
  const std::string wanted = std::to_string(item);
  for (const std::string& line : lines) {
    size_t space = line.find(' ');
    // The item number is the text before the first space. A line holding only the number matches
    // with empty text.
    if (line.substr(0, space) != wanted) continue;
    *text = space == std::string::npos ? "" : line.substr(space + 1);
    return true;
  }
  return false;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // Partial writes continue from where they stopped; a zero or failed write ends with false.
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

int CreateBeside(const std::string& path, const char* suffix, int mode) {
  const std::string temp = path + suffix;
  ::unlink(temp.c_str());
  return ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "a" gives ".", "/a" gives "/", and "/x/y" gives "/x".
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Syncing the folder makes a rename inside it durable.
  bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

void PutBE32(std::string* out, uint32_t v) {
  // Writes the most significant byte first: 0x12345678 becomes 12 34 56 78.
  for (int s = 24; s >= 0; s -= 8) out->push_back(char(v >> s));
}

}  // namespace engine_standin
