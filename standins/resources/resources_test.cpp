/*
 * Tests run the resource compiler and reader end to end. Descriptions compiled in memory are
 * loaded back and queried. The library built with sample resources is read from disk, and version
 * blocks are fetched and queried by path. Damaged ELF files, images and version blocks must be
 * refused. Test data comes from the folder named by BREV_TESTDATA, and each TempDir gives a test a
 * scratch folder that is removed when it goes out of scope.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "standins/resources/resource_compiler.h"
#include "standins/resources/resource_reader.h"

namespace resources {
namespace {

// The test data folder, taken from BREV_TESTDATA; these tests expect the build to set it.
std::string TestData() { return std::getenv("BREV_TESTDATA"); }

// A file that cannot be opened yields an empty vector, since the stream then gives no bytes.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// mkdtemp creates a folder with a unique name. File writes the bytes under a name in it and
// answers the path; an empty vector still creates an empty file.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the template must be writable and end in
    // those six characters.
    std::string tmpl = std::filesystem::temp_directory_path() / "brevres.XXXXXX";
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }

 private:
  std::string path_;
};

// Four statements give four entries. String 100 joins its two literals into "a\tbc", 4 bytes. A
// raw resource keeps each literal with its zero: "Standard32=*" is 12 + 1 and "0" is 1 + 1, so 15
// bytes. The empty literal of type 240 gives one zero byte.
TEST(ResourceCompiler, CompiledImageReadsBack) {
  const char* text =
      "string 100 \"a\\tb\" \"c\"\n"
      "resource AdaptRegInfo 1 \"Standard32=*\" \"0\"\n"
      "resource 240 2 \"\"\n"
      "resource MENU 9 \"m\"\n";
  CompileResult r = CompileDescription(text, TestData(), "inline");
  ASSERT_TRUE(r.ok) << r.error;
  ResourceFile f;
  ASSERT_EQ(f.Load(r.image), Status::kOk);
  EXPECT_EQ(f.Entries().size(), 4u);

  char buf[16];
  EXPECT_EQ(f.LoadString(100, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "a\tbc");
  // With size 3, at most 2 bytes are copied, "a" and the tab, then the terminating zero.
  EXPECT_EQ(f.LoadString(100, buf, 3), 2);  // cut to size - 1 and terminated
  EXPECT_STREQ(buf, "a\t");
  EXPECT_EQ(f.LoadString(101, buf, sizeof buf), 0);

  std::vector<uint8_t> data;
  // Named types match without regard to ASCII case, so "ADAPTREGINFO" finds the AdaptRegInfo
  // entry.
  ASSERT_EQ(f.Read(ResType::Named("ADAPTREGINFO"), 1, &data), Status::kOk);
  EXPECT_EQ(std::string(data.begin(), data.end()), std::string("Standard32=*\0"
                                                               "0\0",
                                                               15));
  // Type and id must both match, and AdaptRegInfo has only id 1.
  EXPECT_EQ(f.Read(ResType::Named("AdaptRegInfo"), 2, &data), Status::kNotFound);
  ASSERT_EQ(f.Read(ResType::Number(240), 2, &data), Status::kOk);
  EXPECT_EQ(data, std::vector<uint8_t>(1, 0));
  EXPECT_NE(f.Find(ResType::Number(kTypeMenu), 9), nullptr);
  EXPECT_EQ(f.Find(ResType::Named("MENU"), 9), nullptr);  // a named type is not the number
  EXPECT_EQ(f.List(ResType::Number(kTypeString)).size(), 1u);
}

// Each bad description must fail with a message containing the expected text. Where a line is
// shown, the message starts with the source name and the 1-based line, as in "inline:3" for an
// error on the third line.
TEST(ResourceCompiler, ReportsErrorsWithTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"string 1 \"open\n", "inline:1: line end inside a string"},
      {"\n\nstring 1 \"bad \\q\"", "inline:3: unknown escape"},
      {"string 1 \"\\x4\"", "two hex digits"},
      {"strng 1 \"a\"", "unknown statement 'strng'"},
      {"string 1 \"a\"\nstring 1 \"b\"", "inline:2: duplicate resource"},
      {"resource Foo 1 \"a\"\nresource FOO 1 \"b\"", "duplicate resource"},
      {"string x1 \"a\"", "bad number"},
      {"string 0x100000000 \"a\"", "too large"},
      {"version { fileversion 1.70000 }", "above 65535"},
      {"version { strings \"040C04\" { } }", "eight hex digits"},
      {"version { colour 3 }", "unknown version field"},
      {"version { } version { }", "second version block"},
      {"icon 1 \"missing.ico\"", "cannot read"},
      {"resource VERSION 1 \"x\"", "use a version block"},
      {"resource 0 1 \"x\"", "type number 0"},
      {"string 5", "string expected"},
  };
  for (const Case& c : cases) {
    CompileResult r = CompileDescription(c.text, TestData(), "inline");
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << c.text << " -> " << r.error;
  }
}

TEST(ResourceCompiler, SourceCarriesTheImage) {
  std::string src = ImageToSource({1, 2, 255});
  EXPECT_NE(src.find(".pushsection .brevres"), std::string::npos);
  EXPECT_NE(src.find(".byte 1,2,255"), std::string::npos);
}

// The test library is built with testdata/sample.res attached.
TEST(ResourceFileOnDisk, ReadsTheBuiltLibrary) {
  ResourceFile f;
  ASSERT_EQ(f.Open(RESOURCES_SAMPLE_PATH), Status::kOk);
  char buf[64];
  // "Nouveau document" is 16 bytes, counted without the terminator; string 7 is absent and gives
  // 0.
  EXPECT_EQ(f.LoadString(50, buf, sizeof buf), 16);
  EXPECT_STREQ(buf, "Nouveau document");
  EXPECT_EQ(f.LoadString(7, buf, sizeof buf), 0);
  std::vector<uint8_t> data;
  ASSERT_EQ(f.Read(ResType::Named("adaptreginfo"), 1, &data), Status::kOk);
  EXPECT_EQ(std::string(data.begin(), data.end()), std::string("Standard32=*\0"
                                                               "0x10\0",
                                                               18));
  // The icon resource holds the .ico file's bytes unchanged.
  ASSERT_EQ(f.Read(ResType::Number(kTypeIcon), 20001, &data), Status::kOk);
  EXPECT_EQ(data, ReadAll(TestData() + "/tiny.ico"));
  ASSERT_EQ(f.Read(ResType::Number(240), 3, &data), Status::kOk);
  EXPECT_EQ(data.size(), 8u);
}

TEST(ResourceFileOnDisk, VersionQueries) {
  uint32_t size = GetFileVersionInfoSize(RESOURCES_SAMPLE_PATH);
  ASSERT_GT(size, 64u);
  std::vector<uint8_t> block(size);
  EXPECT_FALSE(GetFileVersionInfo(RESOURCES_SAMPLE_PATH, size - 1, block.data()));
  ASSERT_TRUE(GetFileVersionInfo(RESOURCES_SAMPLE_PATH, size, block.data()));

  const void* v;
  uint32_t len;
  ASSERT_TRUE(QueryVersionValue(block.data(), "\\", &v, &len));
  ASSERT_EQ(len, 52u);
  FixedFileInfo fixed = DecodeFixedInfo(v);
  EXPECT_EQ(fixed.signature, 0xFEEF04BDu);
  EXPECT_EQ(fixed.fileVersionMS, 5u << 16 | 3);
  EXPECT_EQ(fixed.fileVersionLS, 4u << 16 | 2);
  EXPECT_EQ(fixed.productVersionLS, 3u);
  EXPECT_EQ(fixed.fileType, 2u);

  // Eight bytes hold two pairs of 16-bit words. The first pair, 040C and 04E4, matches the string
  // table key 040C04E4.
  ASSERT_TRUE(QueryVersionValue(block.data(), "\\VarFileInfo\\Translation", &v, &len));
  ASSERT_EQ(len, 8u);
  const uint8_t* t = static_cast<const uint8_t*>(v);
  EXPECT_EQ(ReadLe16(t), 0x040C);
  EXPECT_EQ(ReadLe16(t + 2), 0x04E4);
  EXPECT_EQ(ReadLe16(t + 4), 0x0409);

  // Table keys and value names match without regard to case. A table key alone, a prefix of a
  // name, or a table the block lacks answers false.
  struct Case {
    const char* query;
    const char* value;  // null: absent
  } cases[] = {
      {"\\StringFileInfo\\040C04E4\\InternalName", "SampleModule"},
      {"\\StringFileInfo\\040c04e4\\internalname", "SampleModule"},
      {"\\StringFileInfo\\040C04E4\\ProductName", "Brevoran essai"},
      {"\\StringFileInfo\\040C04E4\\Comments", "d\xE9j\xE0 vu"},
      {"\\StringFileInfo\\040904E4\\InternalName", "SampleModuleEn"},
      {"\\StringFileInfo\\040904E4\\ProductName", nullptr},
      {"\\StringFileInfo\\041004E4\\InternalName", nullptr},
      {"\\StringFileInfo\\040C04E4", nullptr},
      {"\\StringFileInfo\\040C04E4\\InternalNam", nullptr},
      {"\\VarFileInfo\\Other", nullptr},
  };
  for (const Case& c : cases) {
    bool found = QueryVersionValue(block.data(), c.query, &v, &len);
    if (c.value == nullptr) {
      EXPECT_FALSE(found) << c.query;
      // On failure the length must be reset to 0, though it still held the previous query's
      // length.
      EXPECT_EQ(len, 0u);
      continue;
    }
    ASSERT_TRUE(found) << c.query;
    EXPECT_STREQ(static_cast<const char*>(v), c.value);
    // The length counts the terminating zero: "SampleModule" gives 12 + 1 = 13.
    EXPECT_EQ(len, std::strlen(c.value) + 1) << c.query;
  }
}

// The test program itself is ELF without a resource section. A text file and an empty file are not
// ELF, and a missing path and a folder cannot be opened.
TEST(ResourceFileOnDisk, FilesWithoutResources) {
  TempDir dir;
  ResourceFile f;
  std::string self = ModuleFileOf(reinterpret_cast<const void*>(&TestData));
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(f.Open(self), Status::kNoResources);
  EXPECT_EQ(GetFileVersionInfoSize(self), 0u);
  std::string text = dir.File("x.dll", {'h', 'e', 'l', 'l', 'o', '\n'});
  EXPECT_EQ(f.Open(text), Status::kNotElf);
  EXPECT_EQ(GetFileVersionInfoSize(text), 0u);
  EXPECT_EQ(f.Open(dir.File("empty.dll", {})), Status::kNotElf);
  EXPECT_EQ(f.Open(TestData() + "/nothing-here.dll"), Status::kCannotOpen);
  EXPECT_EQ(f.Open(TestData()), Status::kCannotOpen);  // a folder
  // A pipe named like a library: refused at once, never waited on for a writer.
  TempDir pipes;
  // File creates the name, which is then removed so mkfifo can put a named pipe there.
  const std::string fifo = pipes.File("fifo.dll", {});
  std::filesystem::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(f.Open(fifo), Status::kCannotOpen);
  EXPECT_EQ(GetFileVersionInfoSize(fifo), 0u);
}

TEST(ResourceFileOnDisk, ModuleFileOfMainProgram) {
  // readlink does not add a terminator, so the string is built from the count it answers.
  std::string self = ModuleFileOf(reinterpret_cast<const void*>(&TestData));
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(self, std::string(exe, size_t(n)));
}

TEST(ResourceFileMalformed, DamagedFilesAreRefused) {
  // Each damaged copy starts from the sample library's bytes. sectionAt is the resource section's
  // offset in the file, so image offsets are added to it.
  std::vector<uint8_t> file = ReadAll(RESOURCES_SAMPLE_PATH);
  std::span<const uint8_t> section;
  ASSERT_EQ(FindElfSection(file, kSectionName, &section), Status::kOk);
  const size_t sectionAt = size_t(section.data() - file.data());
  TempDir dir;
  ResourceFile f;

  // Cut inside the section headers (they sit at the end of the file).
  std::vector<uint8_t> cut(file.begin(), file.end() - 10);
  EXPECT_EQ(f.Open(dir.File("cut.dll", cut)), Status::kMalformed);
  // Cut before the resource section.
  std::vector<uint8_t> head(file.begin(), file.begin() + long(sectionAt));
  EXPECT_NE(f.Open(dir.File("head.dll", head)), Status::kOk);
  // Section header table offset beyond the end.
  std::vector<uint8_t> far = file;
  // In a 64-bit ELF header, bytes 0x28 to 0x2F hold the section header table offset; 0x7F in each
  // puts it far past the end.
  for (int i = 0; i < 8; ++i) far[0x28 + i] = 0x7F;
  EXPECT_EQ(f.Open(dir.File("far.dll", far)), Status::kMalformed);
  // Big-endian or unknown class.
  std::vector<uint8_t> be = file;
  // Byte 5 of the ELF identification gives the byte order, and 2 means big-endian.
  be[5] = 2;
  EXPECT_EQ(f.Open(dir.File("be.dll", be)), Status::kNotElf);
  // An entry whose data runs past the image.
  std::vector<uint8_t> entry = file;
  entry[sectionAt + kImageHeaderSize + 20] = 0xFF;
  entry[sectionAt + kImageHeaderSize + 21] = 0xFF;
  EXPECT_EQ(f.Open(dir.File("entry.dll", entry)), Status::kMalformed);
  // A count of entries that the image cannot hold.
  std::vector<uint8_t> count = file;
  count[sectionAt + 11] = 0x40;
  EXPECT_EQ(f.Open(dir.File("count.dll", count)), Status::kMalformed);
  // A refused Open leaves no entries from the file read before.
  EXPECT_TRUE(f.Entries().empty());
}

TEST(ResourceFileMalformed, DamagedImagesAndVersionBlocks) {
  CompileResult r = CompileDescription(
      "version { fileversion 1.2 strings \"040C04E4\" { InternalName \"X\" } }\n"
      "resource Named 4 \"abc\"",
      TestData(), "inline");
  ASSERT_TRUE(r.ok) << r.error;
  std::vector<ResEntry> entries;
  // Each single-byte damage, and a cut to the first 15 bytes, must make ParseImage answer
  // kMalformed. The version entry comes first in this image.
  ASSERT_EQ(ParseImage(r.image, &entries), Status::kOk);
  ASSERT_EQ(entries.size(), 2u);

  struct Damage {
    size_t at;
    uint8_t value;
  } damages[] = {{0, 'X'}, {4, 2}, {12, 0xFF}, {kImageHeaderSize + 24 + 8, 0xFF}};
  for (const Damage& d : damages) {
    std::vector<uint8_t> img = r.image;
    img[d.at] = d.value;
    EXPECT_EQ(ParseImage(img, &entries), Status::kMalformed) << d.at;
  }
  EXPECT_EQ(ParseImage(std::span<const uint8_t>(r.image).first(15), &entries), Status::kMalformed);

  ASSERT_EQ(ParseImage(r.image, &entries), Status::kOk);
  // The version entry's bytes are copied into their own buffer, so queries see exactly the block.
  std::vector<uint8_t> block(r.image.begin() + entries[0].offset,
                             r.image.begin() + entries[0].offset + entries[0].length);
  const void* v;
  uint32_t len;
  ASSERT_TRUE(
      QueryVersionValue(block.data(), "\\StringFileInfo\\040C04E4\\InternalName", &v, &len));
  // The description gives no translation list, so the query answers false.
  EXPECT_FALSE(QueryVersionValue(block.data(), "\\VarFileInfo\\Translation", &v, &len));

  // A string length that runs past the block, a missing terminator, a wrong signature.
  const size_t str = kTranslationsOffset + 4 + kTableKeySize + 4;
  std::vector<uint8_t> longName = block;
  longName[str] = 0xF0;
  EXPECT_FALSE(ValidVersionBlock(longName));
  // A block that fails validation is refused by QueryVersionValue as well, even for the root
  // query.
  EXPECT_FALSE(QueryVersionValue(longName.data(), "\\", &v, &len));
  std::vector<uint8_t> unterminated = block;
  unterminated[str + 4 + 12] = 'y';  // "InternalName" then its zero
  EXPECT_FALSE(ValidVersionBlock(unterminated));
  std::vector<uint8_t> signature = block;
  signature[kFixedInfoOffset] ^= 1;
  EXPECT_FALSE(ValidVersionBlock(signature));
  std::vector<uint8_t> translations = block;
  translations[kTranslationCountOffset + 3] = 0x10;
  EXPECT_FALSE(ValidVersionBlock(translations));
}

}  // namespace
}  // namespace resources
