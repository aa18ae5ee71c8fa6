// Atom tables of the window-system stand-in: 16-bit numbers standing for names.
//
// The local table belongs to the process (one per process, since this library is loaded
// once per process); the global table belongs to the user and is shared by all of that
// user's processes. Names are UTF-16, 1 to 255 units, matched without regard to case
// (the spelling of the first addition is kept). String atoms are numbered from 0xC000
// and reference counted: each addition of a known name counts once more, each deletion
// once less, and the atom goes away at zero. Integer atoms (1 to 0xBFFF) are their own
// numbers: given as MakeIntAtom(n) or as the text "#n", they are never stored.
//
// Failures answer as the familiar atom calls do: 0 from the add, find and name calls,
// and the atom itself from a delete that failed (0 when it succeeded).
#pragma once
#include <cstdint>
#include <string>

#include "standins/standin_export.h"

namespace winsys {

using Atom = uint16_t;

// First number of string atoms; integer atoms lie below it.
constexpr Atom kFirstStringAtom = 0xC000;
// Longest atom name, in UTF-16 units.
constexpr int kMaxAtomName = 255;

// A "name" argument that carries an integer atom instead of text: the number in the
// low 16 bits of an otherwise invalid pointer, as the name parameters of the
// window system accept it (properties, classes, atoms).
inline const char16_t* MakeIntAtom(Atom atom) {
  return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(atom));
}
// True when a name argument carries an integer atom (or is null) instead of text.
inline bool IsIntAtomName(const char16_t* name) {
  return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}

// Local (per-process) table. `name` is zero-terminated UTF-16 text or MakeIntAtom(n).
STANDIN_API Atom AddAtom(const char16_t* name);
STANDIN_API Atom FindAtom(const char16_t* name);
// 0 when done (one reference fewer, or an integer atom); the atom itself when unknown.
STANDIN_API Atom DeleteAtom(Atom atom);
// Copies the name (an integer atom's is "#n") and a terminating zero into buffer, cut to
// size - 1 units when longer; returns the units copied without the zero, 0 on failure.
STANDIN_API unsigned GetAtomName(Atom atom, char16_t* buffer, int size);

// Global (per-user) table, same rules, shared between processes.
STANDIN_API Atom GlobalAddAtom(const char16_t* name);
STANDIN_API Atom GlobalFindAtom(const char16_t* name);
STANDIN_API Atom GlobalDeleteAtom(Atom atom);
STANDIN_API unsigned GlobalGetAtomName(Atom atom, char16_t* buffer, int size);

// A per-user table kept in a file of the user's private state folder (the global atom
// table is one of these, under "global-atoms"). Other per-user name tables of the window
// system (registered messages, clipboard formats) can use their own file name. Every
// call takes the table's lock, so that processes see each other's changes at once.
class STANDIN_API SharedAtomTable {
 public:
  explicit SharedAtomTable(std::string fileName);
  Atom Add(const char16_t* name);
  Atom Find(const char16_t* name);
  Atom Delete(Atom atom);
  unsigned GetName(Atom atom, char16_t* buffer, int size);

 private:
  std::string fileName_;
};

// The user's private state folder of the window system, created on first use: a folder of
// mode 0700 owned by the user, "brevoran-winsys" in the session's private folder
// (interfaces/session_folder.h). Empty when it cannot be made or is not the user's own. Read
// from the environment at each call.
STANDIN_API std::string UserStateFolder();

}  // namespace winsys
