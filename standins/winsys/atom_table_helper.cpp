// Helper process of the atom table tests: runs one atom call on the per-user table a
// given number of times and prints the last answer.
//   winsys_atom_helper add|find|delete|name <name or atom> [times]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "standins/winsys/atom_table.h"

namespace {

// The tests pass ASCII names.
std::u16string Widen(const char* text) {
  std::u16string out;
  for (const char* p = text; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const char* command = argv[1];
  int times = argc > 3 ? std::atoi(argv[3]) : 1;
  std::u16string name = Widen(argv[2]);
  winsys::Atom atom = static_cast<winsys::Atom>(std::strtoul(argv[2], nullptr, 0));
  unsigned long answer = 0;
  for (int i = 0; i < times; ++i) {
    if (std::strcmp(command, "add") == 0) {
      answer = winsys::GlobalAddAtom(name.c_str());
    } else if (std::strcmp(command, "find") == 0) {
      answer = winsys::GlobalFindAtom(name.c_str());
    } else if (std::strcmp(command, "delete") == 0) {
      answer = winsys::GlobalDeleteAtom(atom);
    } else if (std::strcmp(command, "name") == 0) {
      char16_t buffer[256];
      unsigned n = winsys::GlobalGetAtomName(atom, buffer, 256);
      for (unsigned k = 0; k < n; ++k) std::putchar(static_cast<char>(buffer[k]));
      std::putchar('\n');
      return n == 0;
    } else {
      return 2;
    }
  }
  std::printf("%lu\n", answer);
  return 0;
}
