/*
 * Checks the folder-atom conversions against the process atom table. Atoms are read back raw
 * through GetAtomName, so the trailing backslash can be seen, and paths are compared through their
 * UTF-8 text. Each test drives the calls on their success paths and through their argument and
 * size failures.
 */
#include "modsupport/folder_atom.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "standins/winsys/atom_table.h"

namespace {

struct PathFree {
  void operator()(SysPath* p) const { PATH_Free(p); }
};
using Path = std::unique_ptr<SysPath, PathFree>;

// Builds an owned SysPath from UTF-8 text; PathFree releases it through PATH_Free when the Path
// goes out of scope.
Path P(const char* utf8) { return Path(PATH_FromUtf8(utf8)); }
std::string Text(const SysPath* p) {
  char buffer[600];
  // A null path or a failed conversion becomes "<null>", so a failed call shows up as a string
  // mismatch rather than a crash.
  if (p == nullptr || PATH_ToUtf8(p, buffer, sizeof buffer) != 0) return "<null>";
  return buffer;
}
std::u16string AtomName(FolderAtom atom) {
  char16_t buffer[300];
  unsigned n = winsys::GetAtomName(atom, buffer, 300);
  return std::u16string(buffer, n);
}

TEST(FolderAtom, FolderRoundTrip) {
  Path folder = P("C:\\data\\dict");
  FolderAtom atom = 1234;
  ASSERT_EQ(ATOM_FromPath(folder.get(), &atom), 0);
  EXPECT_EQ(AtomName(atom), u"C:\\data\\dict\\");
  Path back(ATOM_ToPath(&atom));
  EXPECT_EQ(Text(back.get()), "C:\\data\\dict");
  // The same folder again raises the same atom's count; nothing deletes it.
  FolderAtom again = 0;
  // Different letter case still yields the same atom: the atom table matches these names without
  // regard to case, as this expectation shows.
  ASSERT_EQ(ATOM_FromPath(P("c:\\DATA\\dict").get(), &again), 0);
  EXPECT_EQ(again, atom);
}

TEST(FolderAtom, FileSplitAndJoin) {
  Path file = P("C:\\data\\dict\\main.xsl");
  FolderAtom atom = 0;
  char name[16] = "junk";
  ASSERT_EQ(ATOM_FromFilePath(file.get(), &atom, name, sizeof name), 0);
  EXPECT_EQ(AtomName(atom), u"C:\\data\\dict\\");
  EXPECT_STREQ(name, "main.xsl");

  FolderAtom cut = 0;
  char small[8];
  // "main.xsl" needs 9 bytes with its terminator. Size 8 fails with -3 after the atom has been
  // added; size 9 succeeds.
  EXPECT_EQ(ATOM_FromFilePath(file.get(), &cut, small, sizeof small), -3);
  EXPECT_EQ(cut, atom);  // already added
  char exact[9];
  EXPECT_EQ(ATOM_FromFilePath(file.get(), &cut, exact, sizeof exact), 0);

  Path joined(ATOM_ToFilePath(&atom, "fields.xml"));
  EXPECT_EQ(Text(joined.get()), "C:\\data\\dict\\fields.xml");
  // File names are in the ANSI code page.
  Path accented(ATOM_ToFilePath(&atom, "caf\xe9.xml"));
  EXPECT_EQ(Text(accented.get()), "C:\\data\\dict\\caf\xc3\xa9.xml");
  Path ansiFile = P("C:\\data\\d\xc3\xa9\\r\xc3\xa9sum\xc3\xa9.txt");
  // Non-ASCII text is UTF-8 in SysPath objects and single ANSI bytes in the split file name, while
  // the atom name holds UTF-16.
  ASSERT_EQ(ATOM_FromFilePath(ansiFile.get(), &atom, name, sizeof name), 0);
  EXPECT_STREQ(name, "r\xe9sum\xe9.txt");
  EXPECT_EQ(AtomName(atom), u"C:\\data\\d\u00e9\\");
}

TEST(FolderAtom, RootsKeepTheirSingleBackslash) {
  FolderAtom atom = 0;
  ASSERT_EQ(ATOM_FromPath(P("D:\\").get(), &atom), 0);
  EXPECT_EQ(AtomName(atom), u"D:\\");
  EXPECT_EQ(Text(Path(ATOM_ToPath(&atom)).get()), "D:\\");
  char name[16];
  FolderAtom fileAtom = 0;
  // The root's atom is reused for a file directly under it, since neither name gains a second
  // backslash.
  ASSERT_EQ(ATOM_FromFilePath(P("D:\\x.txt").get(), &fileAtom, name, sizeof name), 0);
  EXPECT_EQ(fileAtom, atom);
  EXPECT_STREQ(name, "x.txt");
  EXPECT_EQ(Text(Path(ATOM_ToFilePath(&atom, "y.txt")).get()), "D:\\y.txt");
  // A bare root has no file name to split off.
  EXPECT_EQ(ATOM_FromFilePath(P("D:\\").get(), &fileAtom, name, sizeof name), -4);
}

TEST(FolderAtom, LongestFolder) {
  // "C:\" and 251 letters: 254 units, 255 with the backslash, which an atom can hold.
  std::string fits = "C:\\" + std::string(251, 'a');
  FolderAtom atom = 0;
  EXPECT_EQ(ATOM_FromPath(P(fits.c_str()).get(), &atom), 0);
  EXPECT_NE(atom, 0);
  EXPECT_EQ(Text(Path(ATOM_ToPath(&atom)).get()), fits);
  std::string tooLong = fits + "a";
  atom = 77;
  EXPECT_EQ(ATOM_FromPath(P(tooLong.c_str()).get(), &atom), -1);
  EXPECT_EQ(atom, 0);
  char name[16];
  // The folder part is refused by the atom table before any name is written, so the out atom stays
  // cleared.
  EXPECT_EQ(ATOM_FromFilePath(P((tooLong + "\\f").c_str()).get(), &atom, name, 16), -1);
  EXPECT_EQ(atom, 0);
}

TEST(FolderAtom, UnknownAtomsAndMissingArguments) {
  // 0xFFF7 lies in the string-atom range but was never added; 12 is an integer atom, which names
  // no folder.
  FolderAtom unknown = 0xFFF7;
  EXPECT_EQ(ATOM_ToPath(&unknown), nullptr);
  EXPECT_EQ(ATOM_ToFilePath(&unknown, "a.txt"), nullptr);
  FolderAtom integer = 12;
  EXPECT_EQ(ATOM_ToPath(&integer), nullptr);
  EXPECT_EQ(ATOM_ToPath(nullptr), nullptr);
  EXPECT_EQ(ATOM_ToFilePath(nullptr, "a.txt"), nullptr);

  Path folder = P("C:\\x");
  FolderAtom atom = 5;
  EXPECT_EQ(ATOM_FromPath(nullptr, &atom), -4);
  EXPECT_EQ(atom, 0);
  EXPECT_EQ(ATOM_FromPath(folder.get(), nullptr), -4);
  char name[8] = "keep";
  // Size 0 leaves the buffer untouched. A null file with size 8 still clears the first byte,
  // because clearing comes before the argument checks.
  EXPECT_EQ(ATOM_FromFilePath(folder.get(), &atom, name, 0), -4);
  EXPECT_STREQ(name, "keep");
  EXPECT_EQ(ATOM_FromFilePath(folder.get(), &atom, nullptr, 8), -4);
  EXPECT_EQ(ATOM_FromFilePath(nullptr, &atom, name, 8), -4);
  EXPECT_EQ(name[0], '\0');
  EXPECT_EQ(ATOM_FromFilePath(folder.get(), nullptr, name, 8), -4);
}

TEST(FolderAtom, AnsiTexts) {
  Path p = P("C:\\donn\xc3\xa9\x65s\\\xc5\x93uvre");  // "œ" is 0x9C in Windows-1252
  char ansi[32];
  ASSERT_EQ(ATOM_PathToAnsi(p.get(), ansi, sizeof ansi), 0);
  EXPECT_STREQ(ansi, "C:\\donn\xe9\x65s\\\x9cuvre");
  char small[6] = "xxxxx";
  // Six bytes cannot hold the ANSI text, so the conversion fails and the result is -1.
  EXPECT_EQ(ATOM_PathToAnsi(p.get(), small, sizeof small), -1);
  EXPECT_EQ(ATOM_PathToAnsi(nullptr, small, sizeof small), -4);
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(ATOM_PathToAnsi(p.get(), nullptr, 4), -4);
  EXPECT_EQ(ATOM_PathToAnsi(p.get(), small, 0), -4);

  Path back(ATOM_PathFromAnsi(ansi));
  EXPECT_EQ(Text(back.get()), Text(p.get()));
  EXPECT_EQ(ATOM_PathFromAnsi(nullptr), nullptr);
  // More than 511 units cannot be a path.
  EXPECT_EQ(ATOM_PathFromAnsi(("C:\\" + std::string(600, 'a')).c_str()), nullptr);
}

}  // namespace
