// Named resources, menus and accelerator tables: compiled, read back, and images of the
// first format still read.
#include <gtest/gtest.h>

#include "standins/resources/resource_compiler.h"
#include "standins/resources/resource_reader.h"

namespace resources {
namespace {

// Named menus and accelerators make the compiler write the named format. FindNamed matches
// "documentmenu" to DocumentMenu without regard to case. The menu's bytes, as the test reads them,
// open with a popup record whose text starts at offset 6, followed at 13 by a command record whose
// id is at 15.
TEST(NamedResources, MenusAndAcceleratorsReadBackByName) {
  const char* text =
      "string 1 \"x\"\n"
      "menu DocumentMenu {\n"
      "  popup \"Fichier\" { item \"Nouveau\\tCtrl+N\" 1 separator item \"Fermer\" 9 grayed }\n"
      "  popup \"?\" { popup \"Sous\" { item \"A\" 7 } }\n"
      "}\n"
      "menu 5 { item \"Seul\" 2 }\n"
      "accelerators DocumentAccelerators { key N 1 virtkey control  key 0x2E 14 virtkey }\n";
  CompileResult r = CompileDescription(text, ".", "inline");
  ASSERT_TRUE(r.ok) << r.error;
  // Byte 4 of an image starts the little-endian 32-bit format version.
  EXPECT_EQ(ReadLe32(r.image.data() + 4), kFormatVersionNamed);
  ResourceFile f;
  ASSERT_EQ(f.Load(r.image), Status::kOk);
  const ResEntry* menu = f.FindNamed(ResType::Number(kTypeMenu), "documentmenu");
  ASSERT_NE(menu, nullptr);
  auto bytes = f.Data(*menu);
  // popup "Fichier", item 1, separator, item 9 greyed, end, popup "?", popup "Sous", ...
  ASSERT_GE(bytes.size(), 6u + 7);
  EXPECT_EQ(bytes[0], kMenuPopup);
  EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 13), "Fichier");
  EXPECT_EQ(bytes[13], kMenuCommand);
  EXPECT_EQ(ReadLe16(bytes.data() + 15), 1);
  EXPECT_EQ(f.Find(ResType::Number(kTypeMenu), 0), nullptr);  // names are not id 0
  EXPECT_NE(f.Find(ResType::Number(kTypeMenu), 5), nullptr);
  EXPECT_EQ(f.FindNamed(ResType::Number(kTypeMenu), "ClipboardMenu"), nullptr);
  const ResEntry* keys = f.FindNamed(ResType::Number(kTypeAccelerator), "DocumentAccelerators");
  ASSERT_NE(keys, nullptr);
  auto k = f.Data(*keys);
  // Two key statements give two records of kAcceleratorSize bytes. The test expects a flags byte
  // of 1 | 8 for "virtkey control", the key at offset 2 and the command at 4, and the second key
  // 0x2E at offset 10.
  ASSERT_EQ(k.size(), 2 * kAcceleratorSize);
  EXPECT_EQ(k[0], 1 | 8);
  EXPECT_EQ(ReadLe16(k.data() + 2), 'N');
  EXPECT_EQ(ReadLe16(k.data() + 4), 1);
  EXPECT_EQ(ReadLe16(k.data() + 10), 0x2E);
  char buf[4];
  // The count excludes the terminator, so "x" answers 1 with a four-byte buffer.
  EXPECT_EQ(f.LoadString(1, buf, sizeof buf), 1);

  // Without names the first format is written, and read as before.
  CompileResult plain =
      CompileDescription("string 1 \"x\"\nmenu 3 { item \"A\" 1 }\n", ".", "inline");
  ASSERT_TRUE(plain.ok) << plain.error;
  // A description with numbered resources only is written in the first format, kFormatVersion.
  EXPECT_EQ(ReadLe32(plain.image.data() + 4), kFormatVersion);
  ResourceFile g;
  ASSERT_EQ(g.Load(plain.image), Status::kOk);
  EXPECT_NE(g.Find(ResType::Number(kTypeMenu), 3), nullptr);
}

TEST(NamedResources, ErrorsAndDamagedNames) {
  // Each text must fail: an item id of 0 or of 70000, an unclosed popup with a bare item, an
  // unknown word, a key without a command, a misspelt key word, and two menu names differing only
  // in case.
  const char* bad[] = {
      "menu M { item \"A\" 0 }",
      "menu M { item \"A\" 70000 }",
      "menu M { popup \"P\" { item }",
      "menu M { thing }",
      "accelerators A { key N }",
      "accelerators A { nokey N 1 }",
      "menu M { item \"A\" 1 }\nmenu m { item \"B\" 2 }",
  };
  for (const char* text : bad) EXPECT_FALSE(CompileDescription(text, ".", "inline").ok) << text;
  CompileResult r = CompileDescription("menu M { item \"A\" 1 }", ".", "inline");
  ASSERT_TRUE(r.ok);
  // An id name pointing outside the image is refused.
  std::vector<uint8_t> damaged = r.image;
  // Each damage starts from a fresh copy of r.image. Offset kImageHeaderSize + 24 is where the
  // test places the first entry's id-name offset; a value this large points far past the image.
  SetLe32(damaged, kImageHeaderSize + 24, 0xFFFFFF00u);
  ResourceFile f;
  EXPECT_EQ(f.Load(damaged), Status::kMalformed);
  // An unknown format version too.
  damaged = r.image;
  // f is reused after a refused Load, and each Load checks the new image whole.
  SetLe32(damaged, 4, 3);
  EXPECT_EQ(f.Load(damaged), Status::kMalformed);
}

}  // namespace
}  // namespace resources
