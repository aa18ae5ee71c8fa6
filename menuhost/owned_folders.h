// Folders of the user's reached through descriptors, so that no other user can redirect them by
// creating, renaming or replacing a name between a check and a use: a folder is opened one
// component after the other from the root, each checked through its own descriptor, and a
// folder of the user's is made and opened in one so checked. A refusal names the folder at
// fault and what is wrong with it (a MenuString of the kStrDefect kind, menu_startup.h), for the
// balloon of the start it stops. Any thread; nothing is kept.
#pragma once
#include <cstdint>
#include <string>

struct FolderRefusal {
  std::string path;
  uint32_t defect = 0;
};

// Opens the folder so that no other user can change a name on the way (interfaces/
// folder_walk.h: every folder crossed is the user's or the super-user's, one that others may
// write into keeps the sticky bit, and a link is followed only when it is the user's or the
// super-user's, and read whole). The folder itself, when theUsers, is the user's and closed to
// writing by others; else it is checked as one on the way. With makeMissing, missing folders
// are made (0700) through their parents' descriptors. A descriptor, or -1 and why.
int FOLDER_OpenUnchangeable(const std::string& folder, bool theUsers, FolderRefusal* why,
                            bool makeMissing = false);
// The folder `name` in the open folder: made (0700) when missing, opened without following a
// link, checked to be the user's, and closed to others when an older start left it open. A
// descriptor, or -1 and why.
int FOLDER_OpenOwnSubfolder(int parent, const char* name, FolderRefusal* why);
// The path of an open folder as the system names it ("" when unknown).
std::string FOLDER_PathOf(int fd);
