// Folders reached so that no other user can steer where they lead. A name checked and then used
// again by name is a race another user can win (make, rename or replace the name in between),
// so a folder is opened one component after the other from the root, each through the
// descriptor of the folder before it (openat without following a link), and checked through its
// own descriptor:
//   - every folder on the way is the user's or the super-user's, and one that others may write
//     into keeps the sticky bit (as /tmp does), so no one else can rename or replace what lies
//     in it; the folder asked for is held to the same rule, or to being the user's own;
//   - a link met on the way is followed (by its text, from the folder it lies in, or from the
//     root) only when it is the user's or the super-user's: another user's link never is;
//   - a missing folder, when asked, is made relative to its parent's descriptor and then opened
//     the same way, so what is opened is what was made or something the same checks accept.
// Relative paths start from the current folder's path, walked from the root the same way. Any
// thread; nothing is kept.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>

// What stopped a walk. The first three are refusals of a folder or link that another user could
// change; the others are failures to reach or make one.
enum class SysFolderFault {
  kNone,
  kOtherUsersFolder,  // owned by someone else (on the way: by neither the user nor root)
  kOpenToOthers,      // others may write into it and it has no sticky bit
  kOtherUsersLink,    // a link that neither the user nor root made
  kNotAFolder,        // something other than a folder at the name
  kMissing,           // not there, and not to be made
  kCannotMake,        // making it failed (error holds why)
  kCannotOpen,        // opening or examining it failed (error holds why)
  kTooManyLinks,      // more links than a path may pass through (a loop)
  kKeepsChanging,     // what is at the name changed each time it was looked at
};

// Whether the fault is the rule about other users (rather than a failure).
inline bool SYS_FolderFaultIsRefusal(SysFolderFault fault) {
  return fault == SysFolderFault::kOtherUsersFolder || fault == SysFolderFault::kOpenToOthers ||
         fault == SysFolderFault::kOtherUsersLink;
}

struct SysFolderRefusal {
  SysFolderFault fault = SysFolderFault::kNone;
  std::string path;       // the folder or link at fault, as walked (links resolved)
  int error = 0;          // the system's error number for kCannotMake and kCannotOpen
  bool onTheWay = false;  // the fault lies on the way, not at the folder asked for
};

// The points of a walk a test may act at, as another user would between two steps.
enum class SysFolderStep {
  kLook,      // before the name is opened
  kMake,      // the name was missing: before the folder is made
  kOpenMade,  // the folder was made: before it is opened
};

struct SysFolderWalk {
  bool make = false;  // make the missing folders, with mode (less the umask)
  mode_t mode = 0700;
  bool ownFolder = true;  // the folder asked for must be the user's (else the user's or root's)
  // Called with the step and the path of the name, for tests; empty in the programs.
  std::function<void(SysFolderStep, const std::string& path)> beforeStep;
};

// The folder at path, opened for its path only (O_PATH: for the *at calls and fstat; open "."
// relative to it to list it): a descriptor, or -1 with why.
int SYS_OpenFolderWalked(const std::string& path, const SysFolderWalk& how, SysFolderRefusal* why);
