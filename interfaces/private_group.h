// Whether a group is one user's alone (the user-private-group rule of desktop systems, where
// each user has a group of their own and umask 002): every user whose primary group it is and
// every user it lists is that user, and there is one. A group without any member (as programs
// that run with a group's rights use) is no one's own, and so is a group the database does not
// know or cannot say in full.
//
// The user and group database can be said in full only when every source that nsswitch.conf
// names for passwd, group and initgroups can list all its entries: "files", "systemd" (its users
// and groups are listed with the files'), and "compat" while the files hold no "+"/"-" line (which
// would pull in a network directory). A directory service (ldap, sss, winbind, nis, ...) need not
// list its users, so there no group is found to be one user's alone: a folder its group may
// write into is then another user's way in (chmod g-w mends it). A missing nsswitch.conf means
// "files", as the C library reads it. A line of the files that is no account's (which the C
// library skips) could hide a member: the group is then not found to be anyone's alone.
//
// A look lists the groups and users, which costs as the accounts grow; so the answer for a
// group and a user is kept in the process, and all answers are dropped once /etc/passwd,
// /etc/group, nsswitch.conf or systemd's user records change (device, inode, size, time of
// change). Tests and benchmarks point a Rule at files of their own.
//
// Header-only; any thread, also while the process exits. Each library that includes it keeps its
// own answers, and takes them along when it is unloaded.
#pragma once
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace private_group {

struct Database {
  std::string passwd = "/etc/passwd";
  std::string group = "/etc/group";
  std::string nsswitch = "/etc/nsswitch.conf";
  // Whether the system's sources (through the C library) are asked too when nsswitch.conf names
  // more than the files: only for the system's own database.
  bool system = true;
};

namespace detail {

inline constexpr size_t kFirstBuffer = 16384, kLastBuffer = size_t{1} << 22;

// Runs look (which answers 0, ERANGE when an entry does not fit the buffer, or another error)
// again from its start with a larger buffer while an entry does not fit: whether it ended.
template <typename Look>
inline bool LookWhole(Look look) {
  for (size_t size = kFirstBuffer; size <= kLastBuffer; size *= 2) {
    std::vector<char> buffer(size);
    const int error = look(buffer.data(), buffer.size());
    if (error == 0) return true;
    if (error != ERANGE) return false;
  }
  return false;
}

// What nsswitch.conf says of one database.
enum class Sources {
  kFiles,     // the files alone (or with compat)
  kWithNss,   // the files and systemd's records, which the C library lists
  kUnlisted,  // a source that need not list its entries
};

// *compat is set when compat is named.
inline Sources SourcesOf(const std::string& nsswitch, const char* database, bool* compat) {
  std::FILE* file = std::fopen(nsswitch.c_str(), "re");
  if (file == nullptr) return errno == ENOENT ? Sources::kFiles : Sources::kUnlisted;
  Sources said = Sources::kFiles;
  bool seen = false;
  char line[4096];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    std::string text(line);
    if (text.find('\n') == std::string::npos && !std::feof(file)) {  // longer than read
      said = Sources::kUnlisted;
      break;
    }
    if (const size_t hash = text.find('#'); hash != std::string::npos) text.resize(hash);
    const size_t colon = text.find(':');
    if (colon == std::string::npos) continue;
    std::string name = text.substr(0, colon);
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    if (name != database) continue;
    seen = true;  // the C library reads the first line of a database; later ones too are heeded
    std::string rest = text.substr(colon + 1);
    for (size_t at = 0; at < rest.size();) {
      if (rest[at] == ' ' || rest[at] == '\t' || rest[at] == '\n' || rest[at] == '\r') {
        ++at;
        continue;
      }
      if (rest[at] == '[') {  // an action ([NOTFOUND=return]): it can only cut a listing short
        const size_t end = rest.find(']', at);
        at = end == std::string::npos ? rest.size() : end + 1;
        continue;
      }
      size_t end = rest.find_first_of(" \t\r\n[", at);
      if (end == std::string::npos) end = rest.size();
      const std::string source = rest.substr(at, end - at);
      at = end;
      if (source == "compat") *compat = true;
      if (source == "files" || source == "compat") continue;
      if (source == "systemd") {
        if (said == Sources::kFiles) said = Sources::kWithNss;
        continue;
      }
      said = Sources::kUnlisted;
    }
  }
  std::fclose(file);
  if (!seen) return Sources::kFiles;
  return said;
}

// Whether the file holds a "+" or "-" line (compat's pull from a network directory); true too
// when it cannot be read.
inline bool PullsFromDirectory(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return errno != ENOENT;
  bool pulls = false;
  bool lineStart = true;
  char chunk[4096];
  while (!pulls && std::fgets(chunk, sizeof chunk, file) != nullptr) {
    if (lineStart && (chunk[0] == '+' || chunk[0] == '-')) pulls = true;
    lineStart = std::strchr(chunk, '\n') != nullptr;
  }
  std::fclose(file);
  return pulls;
}

// The whole file in *text: true, or false when it could not be read (a missing file is empty).
inline bool ReadWhole(const std::string& path, std::string* text) {
  text->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  struct stat st;
  bool read = fstat(fd, &st) == 0;
  if (read) text->reserve(static_cast<size_t>(st.st_size) + 1);
  char chunk[16384];
  for (ssize_t n; read && (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
    if (n < 0) {
      read = errno == EINTR;
      continue;
    }
    text->append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return read;
}

// Calls each(fields) for every line of an account file (fields split at ':'), blank lines and
// comments left out: false when a line has fewer than `least` fields, or each says false.
template <typename Each>
inline bool EachLine(const std::string& text, size_t least, Each each) {
  std::vector<std::string_view> fields;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (line.find_first_not_of(" \t\r") == std::string_view::npos || line[0] == '#') continue;
    fields.clear();
    for (size_t from = 0;;) {
      const size_t colon = line.find(':', from);
      fields.push_back(line.substr(from, colon == std::string_view::npos ? colon : colon - from));
      if (colon == std::string_view::npos) break;
      from = colon + 1;
    }
    if (fields.size() < least || !each(fields)) return false;
  }
  return true;
}

// A user or group number as the file spells it: false when it is not one.
inline bool Number(std::string_view text, uint32_t* value) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  if (n > UINT32_MAX) return false;
  *value = static_cast<uint32_t>(n);
  return true;
}

// The members of the group in the files: the users each entry of that group lists (a group
// may have several lines) and those whose primary group it is; the names listed that name no
// user there are kept in *unknown. False when a file could not be read whole, or holds a line
// that is not an account's (the C library would skip it, and so could hide a member).
inline bool AddFileMembers(const Database& db, gid_t group, std::set<uid_t>* members,
                           std::set<std::string>* unknown, bool* known) {
  std::string text;
  std::set<std::string, std::less<>> listed;
  if (!ReadWhole(db.group, &text)) return false;
  const bool groups = EachLine(text, 4, [&](const std::vector<std::string_view>& f) {
    uint32_t gid;
    if (!Number(f[2], &gid)) return false;
    if (gid != group) return true;
    *known = true;
    for (size_t from = 0; from < f[3].size();) {
      size_t comma = f[3].find(',', from);
      if (comma == std::string_view::npos) comma = f[3].size();
      if (comma > from) listed.emplace(f[3].substr(from, comma - from));
      from = comma + 1;
    }
    return true;
  });
  if (!groups || !ReadWhole(db.passwd, &text)) return false;
  std::set<std::string, std::less<>> named;
  const bool users = EachLine(text, 7, [&](const std::vector<std::string_view>& f) {
    uint32_t uid, gid;
    if (!Number(f[2], &uid) || !Number(f[3], &gid)) return false;
    if (gid == group) members->insert(uid);
    if (listed.find(f[0]) != listed.end()) {
      members->insert(uid);
      named.emplace(f[0]);
    }
    return true;
  });
  if (!users) return false;
  for (const std::string& name : listed) {
    if (named.count(name) == 0) unknown->insert(name);
  }
  return true;
}

// The members of the group as the C library lists them (systemd's records with the files'):
// false when they could not all be listed. The system's listing of users is one per process,
// so it is listed under a lock; another library's copy of this code has a lock of its own and
// could move the listing meanwhile, which would skip users, never add one: the files were read
// on streams of their own first.
inline bool AddSystemMembers(gid_t group, std::set<uid_t>* members, std::set<std::string>* unknown,
                             bool* known) {
  const bool listed = LookWhole([&](char* buffer, size_t size) {
    struct group entry;
    struct group* found = nullptr;
    const int error = getgrgid_r(group, &entry, buffer, size, &found);
    if (error != 0) return error;
    if (found == nullptr) return 0;
    *known = true;
    for (char** name = found->gr_mem; *name != nullptr; ++name) unknown->insert(*name);
    return 0;
  });
  if (!listed) return false;
  // Every name listed, by the files or the system, is looked up in full.
  for (auto name = unknown->begin(); name != unknown->end();) {
    bool isUser = false;
    const bool looked = LookWhole([&](char* buffer, size_t size) {
      struct passwd user;
      struct passwd* found = nullptr;
      const int failed = getpwnam_r(name->c_str(), &user, buffer, size, &found);
      if (failed == 0 && found != nullptr) {
        members->insert(found->pw_uid);
        isUser = true;
      }
      return failed;
    });
    if (!looked) return false;
    name = isUser ? unknown->erase(name) : std::next(name);
  }
  static std::mutex listing;
  std::lock_guard<std::mutex> hold(listing);
  return LookWhole([&](char* buffer, size_t size) {
    std::set<uid_t> found;
    struct passwd entry;
    struct passwd* user = nullptr;
    int error;
    setpwent();
    while ((error = getpwent_r(&entry, buffer, size, &user)) == 0) {
      if (user->pw_gid == group) found.insert(user->pw_uid);
    }
    endpwent();
    if (error != ENOENT) return error;
    members->insert(found.begin(), found.end());
    return 0;
  });
}

// What a file or folder is now, to see that it changed: device, inode, size, time of change.
struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  long long seconds = 0, nanoseconds = 0;
  int error = 0;
  bool operator==(const Stamp&) const = default;
};

inline Stamp StampOf(const std::string& path) {
  Stamp s;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    s.error = errno;
    return s;
  }
  // The time of change moves with every write and every rename over it, which a time of
  // modification set back by hand would not.
  s = Stamp{st.st_dev, st.st_ino, st.st_size, st.st_ctim.tv_sec, st.st_ctim.tv_nsec, 0};
  return s;
}

}  // namespace detail

// The look itself, without keeping anything: whether the group is the owner's alone in db.
inline bool Uncached(const Database& db, gid_t group, uid_t owner) {
  bool compat = false;
  const detail::Sources users = detail::SourcesOf(db.nsswitch, "passwd", &compat);
  const detail::Sources groups = detail::SourcesOf(db.nsswitch, "group", &compat);
  // Where supplementary groups come from, when told apart from the group database.
  const detail::Sources joined = detail::SourcesOf(db.nsswitch, "initgroups", &compat);
  if (users == detail::Sources::kUnlisted || groups == detail::Sources::kUnlisted ||
      joined == detail::Sources::kUnlisted)
    return false;
  if (compat && (detail::PullsFromDirectory(db.passwd) || detail::PullsFromDirectory(db.group)))
    return false;
  std::set<uid_t> members;
  std::set<std::string> unknown;
  bool known = false;
  if (!detail::AddFileMembers(db, group, &members, &unknown, &known)) return false;
  const bool withNss = users == detail::Sources::kWithNss || groups == detail::Sources::kWithNss ||
                       joined == detail::Sources::kWithNss;
  if (withNss && db.system && !detail::AddSystemMembers(group, &members, &unknown, &known))
    return false;
  // A name listed that names no user is someone's to be: not the owner's alone.
  if (!known || !unknown.empty()) return false;
  return members.size() == 1 && *members.begin() == owner;
}

// Answers kept for one database while its files stay as they were.
class Rule {
 public:
  explicit Rule(Database db) : db_(std::move(db)) {}

  bool IsOwnersAlone(gid_t group, uid_t owner) {
    const std::vector<detail::Stamp> now = Stamps();
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (now != stamps_) {
        answers_.clear();
        stamps_ = now;
      }
      const auto kept = answers_.find({group, owner});
      if (kept != answers_.end()) return kept->second;
    }
    const bool alone = Uncached(db_, group, owner);
    looks_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> hold(lock_);
    // Kept only when nothing changed during the look.
    if (stamps_ == now && Stamps() == now) {
      if (answers_.size() >= kMostKept) answers_.clear();
      answers_[{group, owner}] = alone;
    }
    return alone;
  }

  // How many looks listed the database (the others answered from what was kept).
  size_t Looks() const { return looks_.load(std::memory_order_relaxed); }

 private:
  static constexpr size_t kMostKept = 256;

  std::vector<detail::Stamp> Stamps() const {
    std::vector<detail::Stamp> s = {detail::StampOf(db_.passwd), detail::StampOf(db_.group),
                                    detail::StampOf(db_.nsswitch)};
    // systemd's user and group records (and the memberships they give) live in these folders.
    if (db_.system) {
      for (const char* folder : {"/etc/userdb", "/run/userdb", "/run/host/userdb",
                                 "/usr/local/lib/userdb", "/usr/lib/userdb"})
        s.push_back(detail::StampOf(folder));
    }
    return s;
  }

  const Database db_;
  std::atomic<size_t> looks_{0};
  std::mutex lock_;
  std::vector<detail::Stamp> stamps_;
  std::map<std::pair<gid_t, uid_t>, bool> answers_;
};

namespace detail {

// The system's rule of one library or program, with the calls that use it. What it keeps must
// serve every call, to the very end: at the process's exit the static objects are destroyed
// while threads it left running (detached ones) may still look a folder up. And a library
// unloaded must take what it kept along. So the holder is never destroyed (constant-initialised,
// nothing to destroy), the rule is made on the heap at the first call, and closing the holder
// (at exit, or when the library is unloaded) hands the rule to the last call in progress, which
// deletes it; a call that comes after the close looks without keeping anything.
class SystemRule {
 public:
  constexpr SystemRule() = default;

  bool IsOwnersAlone(gid_t group, uid_t owner) {
    if (!Enter()) return Uncached(Database{}, group, owner);
    Rule* rule = rule_.load();
    if (rule == nullptr) {
      Rule* made = new Rule(Database{});
      if (rule_.compare_exchange_strong(rule, made)) {
        rule = made;
      } else {
        delete made;  // another call made it first
      }
    }
    const bool alone = rule->IsOwnersAlone(group, owner);
    Leave();
    return alone;
  }

  // Once: no call keeps answers any more, and the rule goes with the last call in progress.
  void Close() { Leave(); }

 private:
  // The calls in progress, and one more until the holder is closed: once it is 0, it stays so.
  bool Enter() {
    for (int now = users_.load(); now > 0;) {
      if (users_.compare_exchange_weak(now, now + 1)) return true;
    }
    return false;
  }
  void Leave() {
    if (users_.fetch_sub(1) == 1) delete rule_.exchange(nullptr);
  }

  std::atomic<int> users_{1};
  std::atomic<Rule*> rule_{nullptr};
};

// Closes the holder when its library is unloaded or the process exits.
class Closing {
 public:
  explicit Closing(SystemRule* rule) : rule_(rule) {}
  ~Closing() { rule_->Close(); }
  Closing(const Closing&) = delete;
  Closing& operator=(const Closing&) = delete;

 private:
  SystemRule* rule_;
};

}  // namespace detail

// Whether the group is the owner's alone in the system's database (answers kept as said above).
inline bool GroupIsOwnersAlone(gid_t group, uid_t owner) {
  static constinit detail::SystemRule rule;  // never destroyed: any thread, to the very end
  static const detail::Closing closing(&rule);
  return rule.IsOwnersAlone(group, owner);
}

}  // namespace private_group
