// A folder that a program writes files into for the user to open (the demos' pages): one the
// user names, a default one, or a new one made for the run in a temporary folder. Another user
// may be able to write in or near it, so:
//   - it is reached from the root through descriptors (interfaces/folder_walk.h): a folder on
//     its way that another user could change (neither the user's nor root's, or open to others
//     without the sticky bit) is refused, and so is a link another user made; missing folders
//     are made relative to their parent's descriptor and opened the same way;
//   - the folder itself is refused when another user owns it, or others may write into it and
//     it has no sticky bit, and so is a path with a name that holds a backslash (the suite's
//     Windows-style paths would read it as two names: sys_path_native.h);
//   - once accepted it is held open, and every file goes into that folder, whatever its name
//     comes to point to;
//   - each file is made new under a random name relative to the folder held open, exclusively
//     and without following a link (0644 less the umask), written and synced through its
//     descriptor, and renamed over its name in one step: a reader finds the old file or the new
//     one, never neither, and what was at the name (a link, another user's file) is replaced,
//     never written through;
//   - folders made inside it are checked by the same rule; every folder made, on its way or
//     inside it, gets its mode (the one asked for, less others' and the group's write access),
//     whatever the umask;
//   - a file in it is read through the folder held open, never through a link;
//   - a folder made for the run is removed with what it holds through descriptors, never by a
//     name another user could change.
// One thread at a time per object.
#pragma once
#include <sys/types.h>

#include <string>
#include <utility>

namespace folder_walk {
struct Way;
}

enum class OutputFolderOpen {
  kOpen,
  kRefused,  // it, or a folder or link on its way, could be changed by another user
  kFailed,   // it could not be made or opened
};

class OutputFolder {
 public:
  OutputFolder() = default;
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Opens the folder at path, making it and its missing parents first with the given mode
  // less others' and the group's write access (whatever the umask). When it is not kOpen, *why says
  // what, as a phrase that follows "the folder is refused: " ("it is another user's folder",
  // "its name holds a backslash",
  // "others may write into /srv/team on its way and it has no sticky bit") or "the folder " ("could
  // not be made: Permission denied"). `how` lets a test act between the walk's steps (its
  // beforeStep alone is used).
  OutputFolderOpen Open(const std::string& path, mode_t makeMode, std::string* why,
                        const folder_walk::Way* how = nullptr);
  // Makes a new folder of the user's alone, named prefix and random digits, in the folder at
  // parent, which no other user may change (it may be root's, as /tmp is), and opens it;
  // path() is then parent/name, the parent named without links (what the caller makes in the
  // folder and hands on by name, a link too, stays within the system's bound of links per
  // lookup however many led to the parent). Results as Open.
  OutputFolderOpen OpenNew(const std::string& parent, const std::string& prefix, std::string* why);
  // Writes bytes to the file at relative (parts separated by '/', none of them "." or "..";
  // missing folders are made with the mode given to Open). False with the reason in *why.
  bool Write(const std::string& relative, const std::string& bytes, std::string* why);

  // A file that Write would write, written and synced under its fresh name beside its own but
  // not yet in place: files staged first are then put in place together, the slow part done.
  // It holds the folder it lies in; one that is not put in place is removed when it goes.
  class Staged {
   public:
    Staged() = default;
    ~Staged() { Discard(); }
    Staged(Staged&& other) noexcept { *this = std::move(other); }
    Staged& operator=(Staged&& other) noexcept;
    Staged(const Staged&) = delete;
    Staged& operator=(const Staged&) = delete;

    // Puts the file at its name in one step (what was there is replaced, never written
    // through). False with the reason in *why, the staged file then removed.
    bool Place(std::string* why);
    // Removes the file unless it was put in place.
    void Discard();

   private:
    friend class OutputFolder;
    int folder_ = -1;  // the folder that holds it, this object's
    std::string fresh_, name_, relative_;
  };
  // Writes bytes as Write does, but leaves the file under its fresh name in *staged. False with
  // the reason in *why.
  bool Stage(const std::string& relative, const std::string& bytes, Staged* staged,
             std::string* why);
  // Opens the folder at relative (named as for Write, not empty), making what is missing with
  // the mode given to Open, each folder on the way checked as Write checks them: a descriptor
  // (O_PATH, close-on-exec) the caller closes, for making what it holds relative to it, or -1
  // with the reason in *why.
  int OpenFolder(const std::string& relative, std::string* why);
  // Reads the whole file at relative (named as for Write), a regular file of the user's, into
  // *bytes. False with the reason in *why.
  bool Read(const std::string& relative, std::string* bytes, std::string* why) const;
  // Removes the folder that OpenNew made, with all it holds, and closes it. False with the
  // reason in *why when something stays (or the folder was not made by OpenNew).
  bool Remove(std::string* why);

  bool IsOpen() const { return fd_ >= 0; }
  // The folder held open (O_PATH), for what the caller makes or locks relative to it; -1 when
  // none. It stays this object's.
  int descriptor() const { return fd_; }
  // The path given to Open, or the one of the folder OpenNew made: the parent as the walk
  // reached it, without links, and the new name.
  const std::string& path() const { return path_; }

 private:
  void Close();

  int fd_ = -1;       // the folder, for its path only
  int parent_ = -1;   // the folder OpenNew made it in
  std::string name_;  // its name there
  mode_t makeMode_ = 0700;
  std::string path_;
};

// What a program says of a folder that Open or OpenNew did not open: "<subject> is refused:
// <why>: <path>" when another user could change it or its way, else "<subject> <why>: <path>".
std::string OutputFolderMessage(const std::string& subject, OutputFolderOpen opened,
                                const std::string& why, const std::string& path);

// Why the open folder (fd, any kind; its status `folder`) may not receive files, or "" when it
// may: it is another user's, or others may write into it without the sticky bit (by its mode or
// its access ACL, whose entry it names).
std::string OutputFolderRefusal(int fd, const struct stat& folder);
