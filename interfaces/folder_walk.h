// Folders reached so that no other user can steer the way there: the path is opened one name
// after the other from the root, through descriptors, never by a name checked first and used
// again. Every folder crossed is the user's or the super-user's, and one that others may write
// into keeps the sticky bit (so that only its owner, the user or the super-user can rename or
// replace what lies in it); a symbolic link met on the way is followed only when it is the
// user's or the super-user's, since its owner chooses where it leads, and only when its whole
// target could be read. A path so checked names the same folder for as long as only the user
// or the super-user changes it, also when it is used again by name (a socket's address).
//
// The folder itself is not checked here: what it must be (the user's alone, closed to others)
// is the caller's to say, on the descriptor. Missing folders on the way can be made, each
// relative to its parent's descriptor and then opened and checked as any other, so that
// nothing is ever made where another user's link points. A file's place is found the same way
// (OpenHolder): the folder that holds its last name, a link there followed on the same terms
// and only from a folder no other user can change; the file itself is the caller's to open
// without following a link, and to check on its descriptor.
//
// Who may write into a folder is said once, here, for every part of the suite (WritersOf):
// everyone when it is open to all (o+w); its group when it is open to its group (g+w), unless
// that group has no member but the folder's owner (the user-private-group rule of desktop
// systems, where each user has a group of their own and umask 002, as OpenSSH judges ~/.ssh
// there). Under a POSIX access ACL the group bits are only the ACL's mask: there the ACL's
// entries say it (interfaces/access_acl.h), read on the folder's descriptor. Missing folders
// the walk makes get the mode asked for, whatever the umask.
//
// Used by the platform library, the menu host and the stand-ins alike (header-only, nothing to
// link). Any thread. Whether a group is its owner's alone is kept per process while the user
// database stays as it was (interfaces/private_group.h).
#pragma once
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "interfaces/access_acl.h"
#include "interfaces/private_group.h"

namespace folder_walk {

// The most links one walk follows, as the system's own lookup allows.
inline constexpr int kMostLinks = 40;
// Looks at one walk's names that found something else than the look before (a folder made and
// gone again, a link gone, a folder put where the open met something else): more only when
// something changes them over and over.
inline constexpr int kMostChanges = 8;

enum class Fault {
  kNone,
  kNotAbsolute,       // the path does not start at the root (path: as given)
  kMissing,           // nothing of that name (path: the first name missing)
  kOtherUsersFolder,  // a folder crossed belongs to another user
  kOpenToOthers,      // a folder crossed that everyone may write into, without the sticky bit
  kOpenToGroup,       // a folder crossed that its group may write into, without the sticky bit,
                      // and the group is not its owner's alone (chmod g-w mends it)
  kOpenByAcl,         // a folder crossed whose access ACL lets another user or a group write
                      // into it (`entry` names it), or says nothing sure, without the sticky bit
  kOtherUsersLink,    // a link on the way belongs to another user
  kReplaceableLink,   // OpenHolder: a link at the last name, in a folder that another user
                      // owns or others may write into without the sticky bit
  kLinkCutShort,      // a link whose target is longer than can be read whole
  kTooManyLinks,      // more than kMostLinks links
  kKeepsChanging,     // a name found something else each time, more than kMostChanges times
  kCannotMake,        // a missing folder could not be made (error)
  kCannotOpen,        // the name could not be opened as a folder: what stands there is in
                      // `there` when `found` (error: the open's errno), else it could not be
                      // looked at (error: the look's errno)
};

// Whether the fault is the rule about other users, rather than a failure to reach the folder.
inline bool IsRefusal(Fault fault) {
  return fault == Fault::kOtherUsersFolder || fault == Fault::kOpenToOthers ||
         fault == Fault::kOpenToGroup || fault == Fault::kOpenByAcl ||
         fault == Fault::kOtherUsersLink || fault == Fault::kReplaceableLink;
}

// Who besides its owner may write into a folder.
enum class Writers {
  kOwner,       // no one: closed to others, or open to a group that is the owner's alone
  kGroup,       // the others in its owning group (by its mode, or its access ACL's entry)
  kEveryone,    // every user
  kAclEntry,    // a named user or group of its access ACL (the entry says which)
  kAclUnknown,  // its access ACL is malformed or could not be read: anyone, for all we know
};

struct Refusal {
  std::string path;  // the folder, link or name at fault, as walked (links resolved)
  Fault fault = Fault::kNone;
  int error = 0;          // the errno of the call that failed, 0 when none did
  bool onTheWay = false;  // the fault lies on the way, not at the folder or name asked for
  bool found = false;     // kCannotOpen: `there` holds what stands at the name (lstat)
  struct stat there {};
  Writers writers = Writers::kOwner;  // kOpenToOthers, kOpenToGroup, kOpenByAcl: who may write
  std::string entry;                  // kOpenByAcl: the ACL's entry, as WritersOf names it
};

// The points of a walk where a test may act, as another user would between two steps.
enum class Step {
  kLook,      // before the name is opened
  kMake,      // the name was missing: before the folder is made
  kOpenMade,  // the folder was made: before it is opened
};

// An entry met on the way in a folder that others may write into (with the sticky bit): there
// a name that the user gives up can be taken by another user, so a check made again later, by
// name, looks at these (the others only the user or the super-user can change).
struct SharedEntry {
  std::string path;
  dev_t device;
  ino_t inode;
  uid_t owner;
};

// How to walk.
struct Way {
  bool makeMissing = false;  // make missing folders (the folder itself too), with mode
  mode_t mode = 0700;        // exactly, whatever the umask
  // A relative path starts at the working folder, whose own path is walked from the root;
  // else it is refused (kNotAbsolute).
  bool fromWorkingFolder = false;
  // OpenHolder: a link at the last name in the kernel's /proc (an open file's, such as
  // /dev/stderr's target) is not read but left to the caller to open, which the kernel
  // resolves to the open file whatever its target's text says.
  bool kernelLinks = false;
  // With it, the entries met in folders others may write into are added to it.
  std::vector<SharedEntry>* shared = nullptr;
  // With it, Open's folder is named there by the way the walk reached it, every link resolved
  // and "." and ".." gone: a path without links, for what is later opened by name in it (the
  // system bounds the links of one lookup, and a path that used them all up leaves none for a
  // link inside). It names the same folder as long as only the user or the super-user changes it.
  std::string* reached = nullptr;
  // Called with the step and the path of the name, for tests; empty in the programs.
  std::function<void(Step, const std::string& path)> beforeStep;
};

// Where OpenHolder's walk ends: the folder (a descriptor, the caller's to close) and the last
// name of the path there; kernelLink when that name is a link of the kernel's to open.
struct Place {
  int folder = -1;
  std::string name;
  bool kernelLink = false;
};

// Whether the group has no member but the owner (interfaces/private_group.h: answers kept per
// process while the user database stays as it was; never so where it cannot be listed in full).
inline bool GroupIsOwnersAlone(gid_t group, uid_t owner) {
  return private_group::GroupIsOwnersAlone(group, owner);
}

namespace detail {

// A named entry as a user sees it and setfacl takes it: "user:NAME", "group:NAME" (the number
// when the user or group has no name).
inline std::string EntryName(const access_acl::Entry& entry) {
  const bool user = entry.tag == access_acl::kUser;
  std::string name = std::to_string(entry.id);
  private_group::detail::LookWhole([&](char* buffer, size_t size) {
    const char* known = nullptr;
    int error;
    if (user) {
      struct passwd found;
      struct passwd* is = nullptr;
      error = getpwuid_r(entry.id, &found, buffer, size, &is);
      if (error == 0 && is != nullptr) known = is->pw_name;
    } else {
      struct group found;
      struct group* is = nullptr;
      error = getgrgid_r(entry.id, &found, buffer, size, &is);
      if (error == 0 && is != nullptr) known = is->gr_name;
    }
    if (known != nullptr && known[0] != '\0') name = known;
    return error;
  });
  return (user ? "user:" : "group:") + name;
}

// Who the access ACL lets write into the folder besides its owner, with the entry in *entry.
inline Writers WritersOfAcl(const std::vector<access_acl::Entry>& acl, const struct stat& st,
                            std::string* entry) {
  uint16_t mask = access_acl::kRead | access_acl::kWrite | access_acl::kExecute;
  for (const access_acl::Entry& e : acl) {
    if (e.tag == access_acl::kMask) mask = e.perm;
  }
  // The other entry is never limited by the mask.
  for (const access_acl::Entry& e : acl) {
    if (e.tag == access_acl::kOther && (e.perm & access_acl::kWrite) != 0)
      return Writers::kEveryone;
  }
  for (const access_acl::Entry& e : acl) {
    if ((e.perm & mask & access_acl::kWrite) == 0) continue;
    if ((e.tag == access_acl::kUser && e.id != st.st_uid) || e.tag == access_acl::kGroup) {
      *entry = EntryName(e);
      return Writers::kAclEntry;
    }
  }
  for (const access_acl::Entry& e : acl) {
    if (e.tag == access_acl::kGroupObj && (e.perm & mask & access_acl::kWrite) != 0 &&
        !GroupIsOwnersAlone(st.st_gid, st.st_uid))
      return Writers::kGroup;
  }
  return Writers::kOwner;
}

}  // namespace detail

// Who besides its owner may write into the open folder (any descriptor, O_PATH too) whose
// status is st. Without an access ACL its mode says it: everyone when it is open to all (o+w);
// its group when it is open to its group (g+w), unless that group is the owner's alone. With
// one, its entries say it, each limited by the mask (which the group bits then show): a named
// user other than the owner or any named group that may write is kAclEntry (named in *entry:
// "user:NAME", "group:NAME"), the owning group kGroup unless it is the owner's alone, other
// kEveryone; a malformed ACL or one that could not be read is kAclUnknown (*entry says which,
// in English: "is malformed", "cannot be read: <reason>"; *unreadable holds the errno of the
// read that failed, 0 when the ACL was read and is malformed, for a message in another language).
inline Writers WritersOf(int folder, const struct stat& st, std::string* entry = nullptr,
                         int* unreadable = nullptr) {
  std::string named;
  std::vector<access_acl::Entry> acl;
  int error = 0;
  Writers writers = Writers::kOwner;
  switch (access_acl::OfFile(folder, &acl, &error)) {
    case access_acl::Found::kNone:
      if ((st.st_mode & S_IWOTH) != 0) {
        writers = Writers::kEveryone;
      } else if ((st.st_mode & S_IWGRP) != 0 && !GroupIsOwnersAlone(st.st_gid, st.st_uid)) {
        writers = Writers::kGroup;
      }
      break;
    case access_acl::Found::kAcl: writers = detail::WritersOfAcl(acl, st, &named); break;
    case access_acl::Found::kMalformed:
      writers = Writers::kAclUnknown;
      named = "is malformed";
      break;
    case access_acl::Found::kUnreadable:
      writers = Writers::kAclUnknown;
      named = std::string("cannot be read: ") + std::strerror(error);
      break;
  }
  if (entry != nullptr) *entry = named;
  if (unreadable != nullptr) *unreadable = error;
  return writers;
}

// WritersOf for a folder named by path, for a message about a folder already judged: looked at
// on a descriptor of it (kOwner when it cannot be opened, *st then cleared).
inline Writers WritersOfFolderAt(const std::string& path, struct stat* st, std::string* entry,
                                 int* unreadable = nullptr) {
  *st = {};
  if (unreadable != nullptr) *unreadable = 0;
  const int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Writers::kOwner;
  const Writers writers =
      fstat(fd, st) == 0 ? WritersOf(fd, *st, entry, unreadable) : Writers::kOwner;
  close(fd);
  return writers;
}

// Says who else may write into a folder (WritersOf's answer and entry) as a phrase about it
// ("it"): "" for kOwner. Where the user can close it, the phrase names the mend: chmod g-w for
// kGroup (which under an ACL lowers its mask and so closes it to every named entry too); for
// kAclEntry, removing that entry or the whole ACL, as setfacl is told to.
inline std::string WritersPhrase(Writers writers, const std::string& entry) {
  switch (writers) {
    case Writers::kOwner: return "";
    case Writers::kGroup: return "others in its group may write into it (chmod g-w mends that)";
    case Writers::kEveryone: return "others may write into it";
    case Writers::kAclEntry:
      return "its access ACL lets " + entry + " write into it (setfacl -x " + entry +
             " or setfacl -b mends that)";
    case Writers::kAclUnknown:
      return "its access ACL " + entry + ": others may write into it for all it says";
  }
  return "";
}

// Whether names in the open folder (its status st) can be changed by the user and the
// super-user only: the user's or the super-user's, and open to writing by others only with the
// sticky bit.
inline bool Unchangeable(int folder, const struct stat& st, uid_t user) {
  if (st.st_uid != 0 && st.st_uid != user) return false;
  return (st.st_mode & S_ISVTX) != 0 || WritersOf(folder, st) == Writers::kOwner;
}

// Makes the folder `name` in the open folder with exactly `mode`, whatever the umask: 0, or -1
// with errno (EEXIST when something stands at the name). The mode is set by name once the
// folder is made, so the open folder must be one where no other user can change a name
// (Unchangeable): there the name made stays the folder made.
inline int MakeFolder(int folder, const char* name, mode_t mode) {
  if (mkdirat(folder, name, mode) != 0) return -1;
  if (fchmodat(folder, name, mode, 0) == 0) return 0;
  const int error = errno;
  unlinkat(folder, name, AT_REMOVEDIR);
  errno = error;
  return -1;
}

// The target of the link `name` in the folder: 0, or -1 with errno set; ENAMETOOLONG when it
// fills the buffer it is read into (the system cuts a longer target short without a word).
inline int ReadLinkTarget(int folder, const char* name, std::string* target) {
  char buffer[PATH_MAX];
  const ssize_t n = readlinkat(folder, name, buffer, sizeof buffer);
  if (n < 0) return -1;
  if (static_cast<size_t>(n) >= sizeof buffer) {
    errno = ENAMETOOLONG;
    return -1;
  }
  if (n == 0) {
    errno = ENOENT;
    return -1;
  }
  target->assign(buffer, static_cast<size_t>(n));
  return 0;
}

namespace detail {

inline constexpr long kProcFileSystem = 0x9FA0;  // PROC_SUPER_MAGIC

// One walk: the folders open from the root to where it stands, and the names still to go.
class Walk {
 public:
  Walk(const Way& how, Refusal* why) : how_(how), why_(why), user_(geteuid()) { *why = {}; }
  ~Walk() {
    for (const Walked& entry : walked_) close(entry.fd);
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  // Walks to the folder at path (O_PATH | O_DIRECTORY, close-on-exec), or with `holder` to the
  // folder that holds its last name: a descriptor, or -1 and why.
  int Run(const std::string& given, Place* holder);

 private:
  struct Walked {
    int fd;
    std::string path;   // "" for the root
    bool openToOthers;  // others may write into it (it has the sticky bit)
  };

  // The components of a path, pushed so that the first one is next.
  void Push(const std::string& path) {
    std::vector<std::string> parts;
    for (size_t from = 0; from <= path.size();) {
      size_t slash = path.find('/', from);
      if (slash == std::string::npos) slash = path.size();
      std::string part = path.substr(from, slash - from);
      if (!part.empty() && part != ".") parts.push_back(std::move(part));
      from = slash + 1;
    }
    left_.insert(left_.end(), parts.rbegin(), parts.rend());
  }
  void Up() {
    if (walked_.size() <= 1) return;  // ".." of the root is the root
    close(walked_.back().fd);
    walked_.pop_back();
  }
  int Refuse(Fault fault, const std::string& path, int error = 0) {
    return Refuse(fault, path, error, !left_.empty());
  }
  int Refuse(Fault fault, const std::string& path, int error, bool onTheWay) {
    why_->fault = fault;
    why_->path = path.empty() ? "/" : path;
    why_->error = error;
    why_->onTheWay = onTheWay;
    return -1;
  }
  void Before(Step step, const std::string& path) const {
    if (how_.beforeStep) how_.beforeStep(step, path);
  }
  bool Changed() { return ++changes_ <= kMostChanges; }
  // The descriptor of the folder where the walk stands, handed to the caller.
  int Hand() {
    const int fd = walked_.back().fd;
    walked_.pop_back();
    return fd;
  }
  int CheckCrossed();

  const Way& how_;
  Refusal* why_;
  const uid_t user_;
  std::vector<Walked> walked_;
  std::vector<std::string> left_;  // the next name last
  std::string made_;               // the last folder the walk made
  int links_ = 0, changes_ = 0;
  bool toHolder_ = false;
};

// Checks the folder where the walk stands as one to cross: 0, or -1 and why.
inline int Walk::CheckCrossed() {
  Walked& here = walked_.back();
  struct stat st;
  if (fstat(here.fd, &st) != 0) return Refuse(Fault::kCannotOpen, here.path, errno);
  Fault fault = Fault::kNone;
  std::string entry;
  Writers writers = Writers::kOwner;
  if (st.st_uid != 0 && st.st_uid != user_) {
    fault = Fault::kOtherUsersFolder;
  } else if (writers = WritersOf(here.fd, st, &entry); writers != Writers::kOwner) {
    if ((st.st_mode & S_ISVTX) == 0) {
      fault = writers == Writers::kEveryone ? Fault::kOpenToOthers
              : writers == Writers::kGroup  ? Fault::kOpenToGroup
                                            : Fault::kOpenByAcl;
    } else {
      here.openToOthers = true;
    }
  }
  if (fault == Fault::kNone) return 0;
  // On the way to a file's place, another user's link at the next name is named first: it is
  // what steers the file, as a link at the file's own name is (a folder's walk names the
  // folder).
  const std::string& next = left_.back();
  struct stat link;
  if (toHolder_ && next != ".." &&
      fstatat(here.fd, next.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode) &&
      link.st_uid != 0 && link.st_uid != user_)
    return Refuse(Fault::kOtherUsersLink, here.path + "/" + next, 0, left_.size() > 1);
  why_->writers = writers;
  why_->entry = entry;
  return Refuse(fault, here.path);
}

inline int Walk::Run(const std::string& given, Place* holder) {
  toHolder_ = holder != nullptr;
  std::string path = given;
  if (path.empty() || path[0] != '/') {
    if (!how_.fromWorkingFolder) {
      why_->fault = Fault::kNotAbsolute;
      why_->path = given;
      return -1;
    }
    if (path.empty()) return Refuse(Fault::kMissing, "");
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) return Refuse(Fault::kCannotOpen, ".", errno);
    path = std::string(here) + "/" + path;
  }
  // Folders are opened for their path only: the user may pass through one without being
  // allowed to list it.
  const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return Refuse(Fault::kCannotOpen, "/", errno);
  walked_.push_back({root, "", false});
  Push(path);
  for (bool checked = false;;) {  // checked: the folder where the walk stands, as one to cross
    if (left_.empty()) {
      if (holder == nullptr) {
        if (how_.reached != nullptr)
          *how_.reached = walked_.back().path.empty() ? "/" : walked_.back().path;
        return Hand();
      }
      *holder = Place{-1, ".", false};
      holder->folder = Hand();
      return holder->folder;
    }
    // The folder that holds a file's name is the caller's to check, as the folder itself is.
    const bool last = holder != nullptr && left_.size() == 1 && left_.back() != "..";
    if (!checked && !last) {
      if (CheckCrossed() != 0) return -1;
      checked = true;
    }
    const int fd = walked_.back().fd;
    const std::string here = walked_.back().path;
    const bool inShared = how_.shared != nullptr && checked && walked_.back().openToOthers;
    const std::string name = left_.back();
    left_.pop_back();
    if (name == "..") {
      Up();  // a folder already checked
      continue;
    }
    const std::string next = here + "/" + name;
    struct stat st;
    if (!last) {
      Before(Step::kLook, next);
      const int child = openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) {
        walked_.push_back({child, next, false});
        checked = false;
        if (inShared) {
          if (fstat(child, &st) != 0) return Refuse(Fault::kCannotOpen, next, errno);
          how_.shared->push_back({next, st.st_dev, st.st_ino, st.st_uid});
        }
        continue;
      }
      const int number = errno;
      // Something else than a folder, or nothing: what, as the name is now.
      if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return Refuse(Fault::kCannotOpen, next, errno);
        if (!how_.makeMissing) return Refuse(Fault::kMissing, next);
        // Making a missing folder is no change; a folder the walk made and finds gone is.
        if (next == made_ && !Changed()) return Refuse(Fault::kKeepsChanging, next);
        Before(Step::kMake, next);
        if (MakeFolder(fd, name.c_str(), how_.mode) == 0) {
          made_ = next;
        } else if (errno != EEXIST) {
          return Refuse(Fault::kCannotMake, next, errno);
        } else if (!Changed()) {  // something came there since the look
          return Refuse(Fault::kKeepsChanging, next);
        }
        Before(Step::kOpenMade, next);
        left_.push_back(name);  // opened as any other: whatever is there now meets the same checks
        continue;
      }
      if (S_ISDIR(st.st_mode) && (number == ELOOP || number == ENOTDIR || number == ENOENT)) {
        // A folder put in place of what the open met: looked at again.
        if (!Changed()) return Refuse(Fault::kKeepsChanging, next);
        left_.push_back(name);
        continue;
      }
      if (!S_ISLNK(st.st_mode)) {
        Refuse(Fault::kCannotOpen, next, number);
        why_->found = true;
        why_->there = st;
        return -1;
      }
    } else if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
      *holder = Place{-1, name, false};  // what is there, or nothing: the caller's to open
      holder->folder = Hand();
      return holder->folder;
    }
    // A link. Its owner may point it anywhere at any time, the user's own folders included.
    if (st.st_uid != 0 && st.st_uid != user_) return Refuse(Fault::kOtherUsersLink, next);
    if (last) {
      // Followed only from a folder where no other user can replace it.
      struct stat folder;
      if (fstat(fd, &folder) != 0) return Refuse(Fault::kCannotOpen, here, errno);
      if (!Unchangeable(fd, folder, user_)) return Refuse(Fault::kReplaceableLink, next);
      checked = true;
      struct statfs kind;
      if (how_.kernelLinks && fstatfs(fd, &kind) == 0 && kind.f_type == kProcFileSystem) {
        *holder = Place{-1, name, true};
        holder->folder = Hand();
        return holder->folder;
      }
    }
    if (++links_ > kMostLinks) return Refuse(Fault::kTooManyLinks, next);
    std::string target;
    if (ReadLinkTarget(fd, name.c_str(), &target) != 0) {
      const int error = errno;
      if (error == ENAMETOOLONG) return Refuse(Fault::kLinkCutShort, next, error);
      if (error != EINVAL && error != ENOENT) return Refuse(Fault::kCannotOpen, next, error);
      // No link there any more: looked at again, as it is now.
      if (!Changed()) return Refuse(Fault::kKeepsChanging, next);
      left_.push_back(name);
      continue;
    }
    if (inShared) how_.shared->push_back({next, st.st_dev, st.st_ino, st.st_uid});
    if (target[0] == '/') {
      while (walked_.size() > 1) Up();
    }
    // A link of the user's or the super-user's in a folder only they can change: its text is
    // what the walk goes on with, from that folder.
    Push(target);
  }
}

}  // namespace detail

// Opens the folder at path (O_PATH | O_DIRECTORY, close-on-exec) so that no other user can
// change a name on the way (see above): a descriptor, or -1 and why.
inline int Open(const std::string& path, const Way& how, Refusal* why) {
  detail::Walk walk(how, why);
  return walk.Run(path, nullptr);
}

// The same, with only makeMissing (0700) and shared to say.
inline int OpenWay(const std::string& folder, bool makeMissing, Refusal* why,
                   std::vector<SharedEntry>* shared = nullptr) {
  Way how;
  how.makeMissing = makeMissing;
  how.shared = shared;
  return Open(folder, how, why);
}

// Walks to the folder that holds the last name of path (a file's, as a rule): the folder's
// descriptor in place->folder (returned too), or -1 and why. A link at the last name is
// followed as one on the way, and only from a folder that no other user can change; with
// how.kernelLinks a link of the kernel's stays the place's name. What else is at the name, or
// nothing, is the caller's to open there (O_NOFOLLOW) and check on its descriptor. A path
// without a last name ("/") gives ".".
inline int OpenHolder(const std::string& path, const Way& how, Place* place, Refusal* why) {
  *place = Place{};
  detail::Walk walk(how, why);
  return walk.Run(path, place);
}

}  // namespace folder_walk
