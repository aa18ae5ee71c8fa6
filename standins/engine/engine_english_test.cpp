// The engine stand-in's English side, driven as a language module drives it: names resolved
// through the engine's resolver, then called.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/engine_file_header.h"
#include "interfaces/engine_records.h"
#include "interfaces/engine_services.h"
#include "interfaces/english_module.h"
#include "interfaces/sys_path_record.h"
#include "standins/engine/module_start.h"
#include "standins/engine/standin_script.h"
#include "standins/testenv/lock_holder.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/private_folders.h"
#include "standins/testenv/system_faults.h"

namespace {

const auto* const kFolders = brev_testing::InstallPrivateFolders();

constexpr intptr_t kContext = 0x454E47;

class EngineEnglish : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = std::filesystem::temp_directory_path() / "brevenglish.XXXXXX";
    dir_ = mkdtemp(tmpl.data());
    script_ = dir_ + "/script.txt";
    log_ = dir_ + "/calls.log";
    setenv(engine_standin::kScriptVariable, script_.c_str(), 1);
    setenv(engine_standin::kLogVariable, log_.c_str(), 1);
    engine_ = dlopen(ENGINE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine_, nullptr) << dlerror();
    resolve_ = reinterpret_cast<EngineNameResolver>(dlsym(engine_, "EngineResolveName"));
    ASSERT_NE(resolve_, nullptr);
  }
  void TearDown() override {
    if (engine_ != nullptr) dlclose(engine_);
    unsetenv(engine_standin::kScriptVariable);
    unsetenv(engine_standin::kLogVariable);
    std::filesystem::remove_all(dir_);
  }
  // A new script file renamed over the old one, so the stand-in sees the change.
  void Script(const std::string& text) {
    std::ofstream(script_ + ".new") << text;
    std::filesystem::rename(script_ + ".new", script_);
  }
  std::vector<std::string> Log() {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Logged(const std::string& line) {
    for (const std::string& l : Log())
      if (l == line) return true;
    return false;
  }
  // The engine's preference functions, read and write.
  using ReadPref = int32_t(uint32_t, int32_t, void**, int32_t*, int32_t, PrefByteOrderCallback,
                           int32_t);
  using WritePref = int32_t(uint32_t, int32_t, const void*, int32_t, int32_t,
                            PrefByteOrderCallback, int32_t);
  template <typename F>
  F* Fn(const char* name) {
    void* f = resolve_(kContext, name);
    EXPECT_NE(f, nullptr) << name;
    return reinterpret_cast<F*>(f);
  }
  template <typename F>
  F* Export(const char* name) {
    void* f = dlsym(engine_, name);
    EXPECT_NE(f, nullptr) << name;
    return reinterpret_cast<F*>(f);
  }

  // The one-byte preference record of index (key kKey, mode 0), or -1 without one.
  int StoredByte(int32_t index);

  std::string dir_, script_, log_;
  void* engine_ = nullptr;
  EngineNameResolver resolve_ = nullptr;
};

// A path record for a POSIX path, as the system layer builds it ("Z:\dir\file").
SysPath PathOf(const std::string& posix) {
  SysPath p{};
  p.version = 0x10000;
  std::string text = "Z:" + posix;
  for (char& c : text)
    if (c == '/') c = '\\';
  for (size_t i = 0; i < text.size(); ++i) p.path[i] = char16_t(uint8_t(text[i]));
  p.length = int32_t(text.size());
  p.rootLength = 3;
  return p;
}

std::vector<std::string> EngineNames() {
  std::ifstream in(ENGLISH_NAMES_PATH);
  std::vector<std::string> names;
  bool engine = false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      engine = line == "[engine]";
      continue;
    }
    std::istringstream words(line);
    for (std::string w; engine && words >> w;) names.push_back(w);
  }
  return names;
}

TEST_F(EngineEnglish, EveryBoundNameResolvesAndUnservedOnesRecordAndAnswerZero) {
  std::vector<std::string> names = EngineNames();
  ASSERT_EQ(names.size(), 67u);
  for (const std::string& n : names) EXPECT_NE(resolve_(kContext, n.c_str()), nullptr) << n;
  EXPECT_EQ(resolve_(kContext, "NoSuchEngineName"), nullptr);
  for (const char* unserved : {"mtnGPA", "kSLOb", "BF_NewEmptyBlocFile", "WC3D"}) {
    auto f = Fn<intptr_t()>(unserved);
    EXPECT_EQ(f(), 0) << unserved;
    EXPECT_TRUE(Logged(std::string(unserved) + " unserved")) << unserved;
  }
  // Distinct functions, so each call is recorded under its own name.
  EXPECT_NE(resolve_(kContext, "RC2H"), resolve_(kContext, "RC3D"));
}

TEST_F(EngineEnglish, TextBuffersGrowAndA2BPFormatsItsOneArgument) {
  auto nw = Fn<int32_t(TextBuffer*)>("NwBP");
  auto cl = Fn<int32_t(TextBuffer*)>("ClBP");
  auto fr = Fn<int32_t(TextBuffer*)>("FrBP");
  auto n2 = Fn<int32_t(TextBuffer*, const void*, int32_t)>("n2BP");
  auto a2 = reinterpret_cast<A2BPFunction>(resolve_(kContext, "A2BP"));
  ASSERT_NE(a2, nullptr);
  TextBuffer b{};
  ASSERT_EQ(nw(&b), 0);
  EXPECT_EQ(b.used, 1);
  EXPECT_STREQ(b.data, "");

  const char* word = "mot";
  struct Case {
    const char* label;
    const char* format;
    intptr_t argument;
    int32_t answer;
    const char* appended;
  } cases[] = {
      {"text", "[%s]", reinterpret_cast<intptr_t>(word), 0, "[mot]"},
      {"null text", "%s", 0, 0, "(null)"},
      {"int32 from a wide argument", "%d", intptr_t(0x1FFFFFFFFLL), 0, "-1"},
      {"pointer-sized", "%ld", intptr_t(-5000000000LL), 0, "-5000000000"},
      {"hex", "%X;%%", 255, 0, "FF;%"},
      {"char", "%c", 'Z', 0, "Z"},
      {"no conversion", "100%%", 0, 0, "100%"},
      {"two conversions", "%s %s", reinterpret_cast<intptr_t>(word), kA2BPBadFormat, ""},
      {"float", "%f", 0, kA2BPBadFormat, ""},
      {"write-back", "%n", 0, kA2BPBadFormat, ""},
      {"width", "%5d", 1, kA2BPBadFormat, ""},
      {"trailing percent", "abc%", 0, kA2BPBadFormat, ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(cl(&b), 0);
    EXPECT_EQ(a2(&b, c.format, c.argument), c.answer) << c.label;
    EXPECT_STREQ(b.data, c.appended) << c.label;
    EXPECT_EQ(b.used, int32_t(std::strlen(c.appended)) + 1) << c.label;
  }

  // Bytes with a zero inside, then many appends: the text and its count stay exact.
  ASSERT_EQ(cl(&b), 0);
  EXPECT_EQ(n2(&b, "a\0b", 3), 0);
  EXPECT_EQ(b.used, 4);
  EXPECT_EQ(std::memcmp(b.data, "a\0b\0", 4), 0);
  EXPECT_EQ(n2(&b, "x", -1), -4);
  std::string expected("a\0b", 3);
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(a2(&b, "%d,", i), 0);
    expected += std::to_string(i) + ",";
  }
  EXPECT_EQ(std::string(b.data, size_t(b.used - 1)), expected);
  EXPECT_EQ(b.data[b.used - 1], 0);
  EXPECT_EQ(fr(&b), 0);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(a2(nullptr, "%s", 0), kA2BPBadFormat);
  EXPECT_EQ(a2(&b, nullptr, 0), kA2BPBadFormat);
  // Without a format the text goes in as it is, percent signs included.
  const char* raw = "50% done\t";
  EXPECT_EQ(a2(&b, nullptr, reinterpret_cast<intptr_t>(raw)), 0);
  EXPECT_EQ(std::string(b.data), raw);
  EXPECT_EQ(fr(&b), 0);
}

TEST_F(EngineEnglish, StringListsFromTheInstallationOrTheScript) {
  auto get = Fn<int32_t(intptr_t, char*, int32_t, int32_t)>("myGetIndString");
  char buffer[256];
  EXPECT_NE(get(0, buffer, 20003, 2), 0);
  EXPECT_STREQ(buffer, "FR");
  EXPECT_NE(get(0, buffer, 302, 9), 0);
  EXPECT_STREQ(buffer, "Mot r\xE9p\xE9t\xE9.");  // Windows-1252, as the engine keeps texts
  EXPECT_EQ(get(0, buffer, 20004, 99), 0);
  EXPECT_STREQ(buffer, "");

  std::string longText(400, 'x');
  Script("[strings 20003]\n2 EN\n3\n7 Bloc perso\n[strings 321]\n0 " + longText + "\n");
  EXPECT_NE(get(0, buffer, 20003, 2), 0);
  EXPECT_STREQ(buffer, "EN");
  EXPECT_NE(get(0, buffer, 20003, 7), 0);
  EXPECT_STREQ(buffer, "Bloc perso");
  EXPECT_NE(get(0, buffer, 20003, 3), 0);  // an empty item still exists
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(get(0, buffer, 20003, 1), 0);  // the script's list replaces the whole list
  EXPECT_NE(get(0, buffer, 321, 0), 0);
  EXPECT_EQ(std::string(buffer), longText.substr(0, 255));  // cut to the 256-byte buffer
  EXPECT_NE(get(0, buffer, 300, 11), 0);  // other lists still from the installation
  EXPECT_TRUE(Logged("myGetIndString 20003 2"));
}

TEST_F(EngineEnglish, AlertsAndQueriesAreRecordedAndScripted) {
  Script("ifXR.-1016 7\nalXR 1\nalXR 0\n");
  auto al = Fn<int32_t(intptr_t, int32_t, int32_t, int32_t, const char*)>("alXR");
  auto ifxr = Fn<intptr_t(int32_t, int32_t, int32_t)>("ifXR");
  EXPECT_EQ(ifxr(-1016, 0, 2), 7);
  EXPECT_EQ(ifxr(-6, 1, 0), 0);
  EXPECT_EQ(al(5, 1, 20004, 5, nullptr), 1);
  EXPECT_EQ(al(5, 1, 0, 0, "Texte"), 0);
  std::vector<std::string> log = Log();
  std::vector<std::string> expected = {"ifXR -1016 0 2", "ifXR -6 1 0", "alXR 5 1 20004 5 null",
                                       "alXR 5 1 0 0 \"Texte\""};
  EXPECT_EQ(log, expected);
}

TEST_F(EngineEnglish, EngineListsByLineAndColumn) {
  auto nl = Fn<EngineList*()>("kNL");
  auto fl = Fn<int32_t(EngineList*)>("kFL");
  auto pd = Fn<int32_t(EngineList*, const char*, int32_t)>("kPDiL");
  auto ad = Fn<int32_t(EngineList*, const char*)>("kADiL");
  auto ob = Fn<int32_t(EngineList*, int32_t)>("kGLOb");
  auto gc = Fn<int32_t(EngineList*, int32_t, int32_t, char*, int32_t)>("kGCfL");
  auto dl = Fn<int32_t(EngineList*, int32_t)>("kDLfL");
  auto dp = Fn<const char*(EngineList*)>("kGLDP");
  EngineList* list = nl();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ob(list, kEngineListLineCount), 0);
  EXPECT_STREQ(dp(list), "");
  // CR LF is one line end; an empty line in the middle is a line; the length bounds the text.
  const char text[] = "one\tun\tein\r\ntwo\n\rthree\tdrei\nIGNORED";
  ASSERT_EQ(pd(list, text, int32_t(std::strlen(text)) - 7), 0);
  EXPECT_EQ(ob(list, kEngineListLineCount), 4);
  EXPECT_STREQ(dp(list), "one\tun\tein\ntwo\n\nthree\tdrei\n");
  EXPECT_EQ(ob(list, kEngineListTextSize), int32_t(std::strlen(dp(list))));
  ASSERT_EQ(ad(list, "four"), 0);

  char cell[4];
  struct Case {
    int32_t line, column, answer;
    const char* cell;
  } cases[] = {
      {1, 1, 3, "one"}, {1, 2, 2, "un"},  {1, 3, 3, "ein"}, {1, 4, 0, ""},  // past the last
      {4, 2, 4, "dre"},                                                     // cut to the buffer
      {3, 1, 0, ""},    {5, 1, 4, "fou"}, {6, 1, -1, ""},   {0, 1, -1, ""},
  };
  for (const Case& c : cases) {
    std::strcpy(cell, "?");
    EXPECT_EQ(gc(list, c.line, c.column, cell, sizeof cell), c.answer) << c.line << "," << c.column;
    if (c.answer >= 0) {
      EXPECT_STREQ(cell, c.cell) << c.line << "," << c.column;
    }
  }
  EXPECT_EQ(dl(list, 2), 0);
  EXPECT_EQ(dl(list, 9), -1);
  EXPECT_STREQ(dp(list), "one\tun\tein\n\nthree\tdrei\nfour\n");
  ASSERT_EQ(pd(list, "x\ny", -1), 0);  // replaces, reads to the zero
  EXPECT_STREQ(dp(list), "x\ny\n");
  EXPECT_EQ(fl(list), 0);
}

// The test's byte order: stored records are the native ones reversed.
std::vector<std::string> g_prefCalls;
void ReverseRecord(uint32_t key, int16_t index, void* record, int32_t length, int32_t flags) {
  g_prefCalls.push_back(std::to_string(key) + "/" + std::to_string(index) + "/" +
                        std::to_string(length) + "/" + std::to_string(flags));
  auto* p = static_cast<uint8_t*>(record);
  std::reverse(p, p + length);
}

constexpr uint32_t kKey = 0x554B5046;  // 'UKPF'

int EngineEnglish::StoredByte(int32_t index) {
  void* data = nullptr;
  int32_t length = 0;
  if (Fn<ReadPref>("RdPs")(kKey, index, &data, &length, 0, nullptr, 0) != 1) return -1;
  const int value = length == 1 ? *static_cast<uint8_t*>(data) : -1;
  Fn<int32_t(void*)>("FrPf")(data);
  return value;
}

TEST_F(EngineEnglish, PreferenceRecordsPerKeyIndexAndMode) {
  auto rd = Fn<ReadPref>("RdPs");
  auto wr = Fn<WritePref>("WrPs");
  auto frpf = Fn<int32_t(void*)>("FrPf");
  auto plant = Export<int32_t(uint32_t, int32_t, int32_t, const void*, int32_t)>(
      "EngineTest_PlantPreference");
  auto stored =
      Export<int32_t(uint32_t, int32_t, int32_t, void*, int32_t)>("EngineTest_StoredPreference");
  g_prefCalls.clear();
  void* data = reinterpret_cast<void*>(1);
  int32_t length = -1;
  EXPECT_EQ(rd(kKey, 0, &data, &length, 0, ReverseRecord, 0), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(length, 0);

  uint8_t native[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(wr(kKey, 0, native, 5, 0, ReverseRecord, 0), 1);
  EXPECT_EQ(native[0], 1);  // the caller's record is not converted
  uint8_t bytes[8] = {};
  ASSERT_EQ(stored(kKey, 0, 0, bytes, sizeof bytes), 5);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 5), (std::vector<uint8_t>{5, 4, 3, 2, 1}));
  EXPECT_EQ(g_prefCalls, (std::vector<std::string>{std::to_string(kKey) + "/0/5/1"}));

  // Other index, other mode: other records.
  uint8_t other[] = {9};
  EXPECT_EQ(wr(kKey, 0, other, 1, 2, nullptr, 0), 1);
  EXPECT_EQ(wr(kKey, 3, other, 1, 0, nullptr, 0), 1);
  ASSERT_EQ(rd(kKey, 0, &data, &length, 0, ReverseRecord, 0), 1);
  ASSERT_EQ(length, 5);
  EXPECT_EQ(std::memcmp(data, native, 5), 0);  // converted back on read
  EXPECT_EQ(g_prefCalls.back(), std::to_string(kKey) + "/0/5/0");
  EXPECT_EQ(frpf(data), 0);
  ASSERT_EQ(rd(kKey, 0, &data, &length, 2, nullptr, 0), 1);
  EXPECT_EQ(length, 1);
  frpf(data);

  // Planted stored bytes, the older form forced by the script; an empty record is a record.
  const uint8_t planted[] = {0xAA, 0xBB};
  ASSERT_EQ(plant(kKey, 7, 1, planted, 2), 1);
  Script("RdPs 2\n");
  ASSERT_EQ(rd(kKey, 7, &data, &length, 1, ReverseRecord, 0), 2);
  EXPECT_EQ(static_cast<uint8_t*>(data)[0], 0xBB);
  frpf(data);
  EXPECT_EQ(rd(kKey, 8, &data, &length, 1, ReverseRecord, 0), 0);  // forcing needs a record
  Script("");
  EXPECT_EQ(wr(kKey, 9, nullptr, 0, 0, ReverseRecord, 0), 1);
  ASSERT_EQ(rd(kKey, 9, &data, &length, 0, ReverseRecord, 0), 1);
  EXPECT_EQ(length, 0);
  EXPECT_NE(data, nullptr);
  frpf(data);
  EXPECT_EQ(wr(kKey, 0, nullptr, 4, 0, nullptr, 0), 0);
  EXPECT_EQ(wr(kKey, 0, native, -1, 0, nullptr, 0), 0);
  EXPECT_EQ(rd(kKey, 0, nullptr, &length, 0, nullptr, 0), 0);
}

TEST_F(EngineEnglish, PreferencesWrittenByTwoProcessesAreAllKept) {
  auto wr = Fn<WritePref>("WrPs");
  auto rd = Fn<ReadPref>("RdPs");
  auto frpf = Fn<int32_t(void*)>("FrPf");
  constexpr int kEach = 40;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failures = 0;
    for (int i = 0; i < kEach; ++i)
      failures += wr(kKey, 1000 + i, &i, sizeof i, 0, nullptr, 0) != 1;
    _exit(failures);
  }
  for (int i = 0; i < kEach; ++i) EXPECT_EQ(wr(kKey, 2000 + i, &i, sizeof i, 0, nullptr, 0), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int base : {1000, 2000}) {
    for (int i = 0; i < kEach; ++i) {
      void* data = nullptr;
      int32_t length = 0;
      ASSERT_EQ(rd(kKey, base + i, &data, &length, 0, nullptr, 0), 1) << base + i;
      EXPECT_EQ(length, int32_t(sizeof i));
      EXPECT_EQ(*static_cast<int*>(data), i);
      frpf(data);
    }
  }
}

TEST_F(EngineEnglish, FolderAndFileNames) {
  auto rdpp = Fn<int32_t(char*, int32_t)>("RDPp");
  auto glfl = Fn<int32_t(int32_t, char*)>("gLFl");
  auto adapt = Fn<int32_t(char*, int32_t)>("AdaptStdDicoNameToDialect");
  char buffer[256];
  ASSERT_EQ(rdpp(buffer, 0), 1);
  const std::string data = std::getenv("XDG_DATA_HOME");
  EXPECT_EQ(std::string(buffer).rfind(data + "/", 0), 0u) << buffer;
  EXPECT_EQ(buffer[std::strlen(buffer) - 1], '/');
  EXPECT_TRUE(std::filesystem::is_directory(buffer));
  EXPECT_TRUE(std::filesystem::is_directory(std::string(buffer) + "Dictionnaires personnels"));
  std::string plain = buffer;
  ASSERT_EQ(rdpp(buffer, 0x20000), 1);
  EXPECT_NE(plain, buffer);
  EXPECT_TRUE(std::filesystem::is_directory(buffer));
  ASSERT_EQ(rdpp(buffer, 2), 1);
  EXPECT_NE(plain, buffer);

  struct Name {
    int32_t code;
    int32_t answer;
    const char* name;
  } names[] = {{23, 1, "UK Lexique"},
               {24, 1, "UK Listes utilisateur"},
               {26, 1, "UK Listes annexes"},
               {32, 1, "UK Liste utilisateur"},
               {39, 1, "Dictionnaires personnels"},
               {25, 0, ""}};
  for (const Name& n : names) {
    std::strcpy(buffer, "?");
    EXPECT_EQ(glfl(n.code, buffer), n.answer) << n.code;
    EXPECT_STREQ(buffer, n.name) << n.code;
  }
  Script("[files]\n23 UK Essai\n");
  EXPECT_EQ(glfl(23, buffer), 1);
  EXPECT_STREQ(buffer, "UK Essai");

  // The script's folders: relative ones beside the engine library (an installation's own
  // lexicons), absolute ones as given; other modes keep the user's folders.
  const std::string own = dir_ + "/own";
  const std::string installed = "Installed" + std::to_string(getpid());
  Script("[folders]\n0 " + installed + "\n131077 " + own + "\n[files]\n39 Lexiques\n");
  ASSERT_EQ(rdpp(buffer, 0), 1);
  const std::string engine = std::filesystem::path(ENGINE_PATH).parent_path().string();
  EXPECT_STREQ(buffer, (engine + "/" + installed + "/").c_str());
  EXPECT_TRUE(std::filesystem::is_directory(std::string(buffer) + "Lexiques"));
  std::filesystem::remove_all(buffer);
  ASSERT_EQ(rdpp(buffer, 0x20005), 1);
  EXPECT_STREQ(buffer, (own + "/").c_str());
  ASSERT_EQ(rdpp(buffer, 5), 1);
  EXPECT_EQ(std::string(buffer).rfind(data + "/", 0), 0u) << buffer;

  struct Adapt {
    const char* name;
    int32_t dialect;
    int32_t answer;
    const char* adapted;
  } adapts[] = {{"UK Lexique", 3, 1, "US Lexique"},
                {"UK Lexique", 2, 0, "UK Lexique"},
                {"UK Lexique", 9, 0, "UK Lexique"},
                {"Lexique UK", 3, 0, "Lexique UK"},
                {"UK", 3, 0, "UK"}};
  for (const Adapt& a : adapts) {
    std::strcpy(buffer, a.name);
    EXPECT_EQ(adapt(buffer, a.dialect), a.answer) << a.name << " " << a.dialect;
    EXPECT_STREQ(buffer, a.adapted);
  }
}

// The engine's data folder is reached through the folder walk: another user's link at
// XDG_DATA_HOME, on its way or at the engine's folder, or a folder on the way that another
// user owns or others may change, is never followed nor entered. The preference functions then
// fail as the engine's callers expect (no folder, nothing stored, nothing found), and nothing
// is made or written where the way leads. The user's own link is followed.
TEST_F(EngineEnglish, TheDataFolderIsNeverReachedThroughWhatAnotherUserCouldChange) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  namespace fs = std::filesystem;
  auto rdpp = Fn<int32_t(char*, int32_t)>("RDPp");
  auto wr = Fn<WritePref>("WrPs");
  auto rd = Fn<ReadPref>("RdPs");
  auto frpf = Fn<int32_t(void*)>("FrPf");
  const fs::path dir = dir_, shared = dir / "shared", sticky = dir / "sticky",
                 victim = dir / "victim", open = dir / "open", loose = dir / "loose",
                 mine = dir / "mine";
  const std::pair<fs::path, mode_t> folders[] = {
      {shared, 01777},
      {sticky, 01777},
      {victim, 0700},
      {open, 0777},
      {mine, 0700},
      {loose, 0700},
      {loose / "BrevMoteur", 0777},
  };
  for (const auto& [folder, mode] : folders) {
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    ASSERT_EQ(chmod(folder.c_str(), mode), 0) << folder;
  }
  {
    const brev_testing::PassageTo passage(shared);
    ASSERT_EQ(brev_testing::AsOtherUser([&] {
                return symlink(victim.c_str(), (shared / "dl").c_str()) == 0 &&
                       mkdir((shared / "theirs").c_str(), 0755) == 0 &&
                       symlink(victim.c_str(), (sticky / "BrevMoteur").c_str()) == 0;
              }),
              brev_testing::kStepTrue);
  }
  fs::create_directory_symlink(mine, dir / "mine-link");
  const std::string before = std::getenv("XDG_DATA_HOME");
  const struct {
    const char* label;
    fs::path data;  // XDG_DATA_HOME
  } refused[] = {
      {"their link at XDG_DATA_HOME", shared / "dl"},
      {"their link on its way", shared / "dl" / "deeper"},
      {"their folder", shared / "theirs"},
      {"a folder open to all on its way", open / "data"},
      {"their link at the engine's folder", sticky},
      {"the engine's folder open to others", loose},
  };
  char buffer[256];
  const uint8_t value = 7;
  auto found = [&] {
    void* data = nullptr;
    int32_t length = 0;
    const int32_t answer = rd(kKey, 1, &data, &length, 0, nullptr, 0);
    if (data != nullptr) frpf(data);
    return answer;
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.label);
    setenv("XDG_DATA_HOME", c.data.c_str(), 1);
    EXPECT_EQ(rdpp(buffer, 0), 0);
    EXPECT_EQ(wr(kKey, 1, &value, 1, 0, nullptr, 0), 0);
    EXPECT_EQ(found(), 0);
  }
  setenv("XDG_DATA_HOME", (dir / "mine-link").c_str(), 1);
  EXPECT_EQ(rdpp(buffer, 0), 1);
  EXPECT_EQ(wr(kKey, 1, &value, 1, 0, nullptr, 0), 1);
  EXPECT_EQ(found(), 1);
  setenv("XDG_DATA_HOME", before.c_str(), 1);
  EXPECT_TRUE(fs::is_regular_file(mine / "BrevMoteur" / "Preferences.bin"));
  for (const fs::path& untouched : {victim, shared / "theirs", open, loose / "BrevMoteur"})
    EXPECT_TRUE(fs::is_empty(untouched)) << untouched;
}

// Folders that only the user's own group may write into (as tools make them under umask 002)
// are the user's: the engine's data folder is reached through them, and used when it is one.
// One whose group has another member is neither crossed nor used. (The super-user's group,
// root, has no member but the super-user; nogroup has user 65534.)
TEST_F(EngineEnglish, TheDataFolderIsReachedThroughFoldersOnlyTheUsersGroupMayWriteInto) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder another group";
  namespace fs = std::filesystem;
  auto rdpp = Fn<int32_t(char*, int32_t)>("RDPp");
  auto wr = Fn<WritePref>("WrPs");
  const fs::path data = fs::path(dir_) / "home" / ".local" / "share";
  fs::create_directories(data / "BrevMoteur");
  for (fs::path p = data / "BrevMoteur"; p != fs::path(dir_); p = p.parent_path())
    ASSERT_EQ(chmod(p.c_str(), 0775), 0) << p;
  const std::string before = std::getenv("XDG_DATA_HOME");
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  char buffer[256];
  const uint8_t value = 7;
  EXPECT_EQ(rdpp(buffer, 0), 1);
  EXPECT_EQ(wr(kKey, 1, &value, 1, 0, nullptr, 0), 1);
  for (const fs::path& p : {data.parent_path(), data / "BrevMoteur"}) {
    SCOPED_TRACE(p);
    ASSERT_EQ(chown(p.c_str(), 0, brev_testing::kOtherGroup), 0);
    EXPECT_EQ(rdpp(buffer, 0), 0);
    EXPECT_EQ(wr(kKey, 1, &value, 1, 0, nullptr, 0), 0);
    ASSERT_EQ(chown(p.c_str(), 0, 0), 0);
  }
  setenv("XDG_DATA_HOME", before.c_str(), 1);
}

// The store's lock: one that another process holds past the wait's bound fails the write,
// which never waits for ever (a process id never says who holds a lock), and leaves the store
// as it was; a lock file that others could open is replaced by one of the user's alone.
TEST_F(EngineEnglish, ThePreferenceLockIsWaitedForWithABound) {
  auto wr = Fn<WritePref>("WrPs");
  const uint8_t one = 1, two = 2, three = 3;
  ASSERT_EQ(wr(kKey, 500, &one, 1, 0, nullptr, 0), 1);
  const std::string lock =
      std::string(std::getenv("XDG_DATA_HOME")) + "/BrevMoteur/Preferences.bin.lock";
  const int held = open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(brev_testing::InChild([&] { return wr(kKey, 500, &two, 1, 0, nullptr, 0) == 0; }, 30),
            brev_testing::kStepTrue);
  close(held);
  EXPECT_EQ(StoredByte(500), 1);

  ASSERT_EQ(chmod(lock.c_str(), 0666), 0);
  EXPECT_EQ(wr(kKey, 500, &three, 1, 0, nullptr, 0), 1);
  EXPECT_EQ(StoredByte(500), 3);
  struct stat st;
  ASSERT_EQ(stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(EngineEnglish, FileHeadersGiveWhereTheDataStarts) {
  auto hdwr = Fn<int32_t(const SysPath*, int32_t, int32_t, int32_t, const void*)>("HdWr");
  auto hdrd = Fn<int32_t(const SysPath*)>("HdRd");
  const std::string file = dir_ + "/lexique";
  SysPath path = PathOf(file);
  uint8_t records[40];
  for (int i = 0; i < 40; ++i) records[i] = uint8_t(i);
  ASSERT_EQ(hdwr(&path, 3, 0, 2, records), 56);
  EXPECT_EQ(std::filesystem::file_size(file), 56u);
  { std::ofstream(file, std::ios::app) << "DATA"; }
  EXPECT_EQ(hdrd(&path), 56);
  ASSERT_EQ(hdwr(&path, 3, 0, 0, nullptr), 16);  // replaces the file
  EXPECT_EQ(hdrd(&path), 16);
  EXPECT_EQ(hdwr(&path, 3, 0, 1, nullptr), -1);
  EXPECT_EQ(hdwr(&path, 3, 0, -1, records), -1);
  EXPECT_EQ(hdwr(&path, 3, 0, engine_file_header::kMaxRecords + 1, records), -1);

  // One format with the tools that write lexicons outside the engine: each reads the other's.
  ASSERT_EQ(hdwr(&path, 7, 0, 2, records), 56);
  {
    std::ifstream in(file, std::ios::binary);
    uint8_t head[engine_file_header::kFixedSize] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    EXPECT_EQ(engine_file_header::DataOffset(head, sizeof head, 56), 56);
    EXPECT_EQ(engine_file_header::LoadBE32(head + 8), 7u);
  }
  {
    uint8_t head[engine_file_header::kFixedSize + engine_file_header::kRecordSize] = {};
    engine_file_header::Encode(head, 3, 1);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(head), sizeof head)
        << "DATA";
  }
  EXPECT_EQ(hdrd(&path), 36);

  SysPath missing = PathOf(dir_ + "/absent");
  EXPECT_EQ(hdrd(&missing), -1);
  EXPECT_EQ(hdrd(nullptr), -1);
  SysPath escape = PathOf(dir_ + "/../x");
  EXPECT_EQ(hdrd(&escape), -1);
  { std::ofstream(file, std::ios::trunc) << "XXXX\0\3\0\0\0\0\0\0"; }
  EXPECT_EQ(hdrd(&path), -2);
  // A header counting more records than the file holds.
  ASSERT_EQ(hdwr(&path, 3, 0, 2, records), 56);
  std::filesystem::resize_file(file, 40);
  EXPECT_EQ(hdrd(&path), -2);
}

TEST_F(EngineEnglish, PathRecordsMapToTheFileSystemOrAreRefused) {
  auto hdwr = Fn<int32_t(const SysPath*, int32_t, int32_t, int32_t, const void*)>("HdWr");
  auto hdrd = Fn<int32_t(const SysPath*)>("HdRd");
  ASSERT_EQ(hdwr(nullptr, 3, 0, 0, nullptr), -1);
  setenv("BREVORAN_DRIVES", ("C=" + dir_ + ";d=" + dir_ + "/sub").c_str(), 1);
  std::filesystem::create_directory(dir_ + "/sub");
  auto record = [](const std::u16string& text) {
    SysPath p{};
    p.version = 0x10000;
    for (size_t i = 0; i < text.size(); ++i) p.path[i] = text[i];
    p.length = int32_t(text.size());
    return p;
  };
  struct Case {
    const char* label;
    SysPath path;
    int32_t written;
    const char* file;  // where it lands, relative to the test's folder
  } cases[] = {
      {"mapped drive", record(u"C:\\head"), 16, "head"},
      {"lower-case drive letter", record(u"D:\\in\\..x"), 16, "sub/in/..x"},
      {"unmapped drive", record(u"Q:\\head"), -1, nullptr},
      {"parent folder", record(u"C:\\sub\\..\\head"), -1, nullptr},
      {"no root", record(u"head"), -1, nullptr},
      {"unpaired surrogate",
       record(u"C:\\h\xD800"
              u"ad"),
       -1, nullptr},
  };
  std::filesystem::create_directory(dir_ + "/sub/in");
  for (Case& c : cases) {
    EXPECT_EQ(hdwr(&c.path, 3, 0, 0, nullptr), c.written) << c.label;
    if (c.file != nullptr) {
      EXPECT_TRUE(std::filesystem::exists(dir_ + "/" + c.file)) << c.label;
      EXPECT_EQ(hdrd(&c.path), 16) << c.label;
    }
  }
  // A record whose length disagrees with its terminator is not read.
  SysPath bad = record(u"C:\\head");
  bad.length = 3;
  EXPECT_EQ(hdrd(&bad), -1);
  bad.length = kSysPathUnits;
  EXPECT_EQ(hdrd(&bad), -1);
  unsetenv("BREVORAN_DRIVES");
}

// A store that is there but cannot be read holds records nobody knows: a write then fails
// and leaves the file whole, where a missing store is simply empty.
TEST_F(EngineEnglish, AStoreThatCannotBeReadIsNotWrittenOver) {
  auto wr = Fn<WritePref>("WrPs");
  const std::string store =
      std::string(std::getenv("XDG_DATA_HOME")) + "/BrevMoteur/Preferences.bin";
  std::filesystem::remove(store);
  for (uint8_t i = 1; i <= 5; ++i) ASSERT_EQ(wr(kKey, i, &i, 1, 0, nullptr, 0), 1);
  for (const int error : {EIO, EACCES}) {
    SCOPED_TRACE(error);
    const uint8_t six = 6;
    system_faults::Arm("read", "/Preferences.bin", error);
    EXPECT_EQ(wr(kKey, 6, &six, 1, 0, nullptr, 0), 0);
    EXPECT_TRUE(system_faults::AllStruck());
    system_faults::Disarm();
    for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(StoredByte(i), i);
    EXPECT_EQ(StoredByte(6), -1);
    EXPECT_FALSE(std::filesystem::exists(store + ".new"));
  }
  // Gone, the store starts again from nothing.
  std::filesystem::remove(store);
  const uint8_t seven = 7;
  EXPECT_EQ(wr(kKey, 7, &seven, 1, 0, nullptr, 0), 1);
  EXPECT_EQ(StoredByte(7), 7);
  EXPECT_EQ(StoredByte(1), -1);
}

TEST_F(EngineEnglish, ADamagedPreferenceStoreReadsAsEmptyAndIsRewritten) {
  auto rd = Fn<ReadPref>("RdPs");
  auto wr = Fn<WritePref>("WrPs");
  auto frpf = Fn<int32_t(void*)>("FrPf");
  const std::string store =
      std::string(std::getenv("XDG_DATA_HOME")) + "/BrevMoteur/Preferences.bin";
  const uint32_t one = 1;
  ASSERT_EQ(wr(0x41424344, 1, &one, 4, 0, nullptr, 0), 1);
  // A count past the records, then a length past the end: the records before stay readable.
  std::string bytes;
  {
    std::ifstream in(store, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bytes[7] = char(bytes[7] + 1);
  bytes += std::string("ABCD\0\0\0\2\0\0\0\0\x7F\xFF\xFF\xFFxx", 18);
  { std::ofstream(store, std::ios::binary | std::ios::trunc) << bytes; }
  void* data = nullptr;
  int32_t length = 0;
  ASSERT_EQ(rd(0x41424344, 1, &data, &length, 0, nullptr, 0), 1);
  EXPECT_EQ(length, 4);
  frpf(data);
  EXPECT_EQ(rd(0x41424344, 2, &data, &length, 0, nullptr, 0), 0);
  { std::ofstream(store, std::ios::binary | std::ios::trunc) << "garbage"; }
  EXPECT_EQ(rd(0x41424344, 1, &data, &length, 0, nullptr, 0), 0);
  ASSERT_EQ(wr(0x41424344, 3, &one, 4, 0, nullptr, 0), 1);
  ASSERT_EQ(rd(0x41424344, 3, &data, &length, 0, nullptr, 0), 1);
  frpf(data);
}

// The test's block conversion: stored bytes are the native ones with 0x80 flipped.
std::vector<std::string> g_blocCalls;
void FlipBlock(uint32_t type, int32_t number, int32_t length, void* data, int32_t flags) {
  g_blocCalls.push_back(std::to_string(number) + "/" + std::to_string(length) + "/" +
                        std::to_string(flags));
  (void)type;
  auto* p = static_cast<uint8_t*>(data);
  for (int32_t i = 0; i < length; ++i) p[i] ^= 0x80;
}

constexpr uint32_t kType = 0x55505044;  // 'UPPD'

struct BlocFns {
  int32_t (*lock)(const SysPath*, BlocCallback, int32_t, int32_t, BlocFile**, int32_t*);
  int32_t (*unlock)(BlocFile*);
  int32_t (*free)(BlocFile*);
  int32_t (*write)(BlocFile*);
  void* (*address)(BlocFile*, uint32_t, int32_t, int32_t*);
  void* (*add)(BlocFile*, uint32_t, int32_t, int32_t);
};

// The block-file entries, each bound by name through `bind`.
template <typename Bind>
BlocFns BlocFnsOf(Bind bind) {
  BlocFns f;
  f.lock = reinterpret_cast<decltype(f.lock)>(bind("BF_LockBlocFile"));
  f.unlock = reinterpret_cast<decltype(f.unlock)>(bind("BF_UnlockBlocFile"));
  f.free = reinterpret_cast<decltype(f.free)>(bind("BF_FreeBlocFile"));
  f.write = reinterpret_cast<decltype(f.write)>(bind("BF_WriteFile"));
  f.address = reinterpret_cast<decltype(f.address)>(bind("BF_GetBlocAddress"));
  f.add = reinterpret_cast<decltype(f.add)>(bind("BF_AddBloc"));
  return f;
}

// Saves text as the file's one block; false when the lock or the write is refused.
bool SaveBloc(const BlocFns& bf, SysPath* at, const std::string& text) {
  BlocFile* f = nullptr;
  int32_t second = 0;
  if (bf.lock(at, nullptr, 0, kBlocLockWrite, &f, &second) == 0) return false;
  std::memcpy(bf.add(f, kType, 1, int32_t(text.size())), text.data(), text.size());
  const bool saved = bf.write(f) != 0;
  bf.free(f);
  return saved;
}

// The file's one block, "(refused)" when the lock is, "(none)" when it has none.
std::string ReadBloc(const BlocFns& bf, SysPath* at) {
  BlocFile* f = nullptr;
  int32_t second = 0;
  if (bf.lock(at, nullptr, 0, kBlocLockRead, &f, &second) == 0) return "(refused)";
  int32_t size = 0;
  const char* text = static_cast<const char*>(bf.address(f, kType, 1, &size));
  std::string out = text != nullptr ? std::string(text, size_t(size)) : "(none)";
  bf.free(f);
  return out;
}

TEST_F(EngineEnglish, BlockFilesLoadConvertSaveAndLock) {
  const BlocFns bf = BlocFnsOf([this](const char* name) { return Fn<void>(name); });
  const std::string file = dir_ + "/perso.ofp";
  SysPath path = PathOf(file);
  BlocFile* f = nullptr;
  int32_t second = 0;
  EXPECT_EQ(bf.lock(&path, FlipBlock, 0, kBlocLockRead, &f, &second), 0);  // missing
  EXPECT_EQ(bf.lock(&path, FlipBlock, 0, kBlocLockNone, &f, &second), 0);
  EXPECT_EQ(bf.lock(&path, FlipBlock, 0, 2, &f, &second), 0);  // no such lock mode

  // A write lock on a missing file: an empty file, saved with its blocks in stored form.
  ASSERT_NE(bf.lock(&path, FlipBlock, 0, kBlocLockWrite, &f, &second), 0);
  int32_t size = -1;
  EXPECT_EQ(bf.address(f, kType, 1, &size), nullptr);
  auto* text = static_cast<char*>(bf.add(f, kType, 1, 5));
  ASSERT_NE(text, nullptr);
  std::memcpy(text, "abcde", 5);
  ASSERT_NE(bf.add(f, kType, 0, 0), nullptr);  // an empty block has an address
  g_blocCalls.clear();
  ASSERT_NE(bf.write(f), 0);
  EXPECT_EQ(g_blocCalls, (std::vector<std::string>{"0/0/1", "1/5/1"}));
  EXPECT_EQ(std::memcmp(text, "abcde", 5), 0);  // saved from a copy
  {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("abcde"), std::string::npos);
    EXPECT_NE(bytes.find("\xE1\xE2\xE3\xE4\xE5"), std::string::npos);
  }

  // Held write lock: nobody else may lock; after the unlock, anybody; no save then.
  int probe = open(file.c_str(), O_RDONLY);
  ASSERT_GE(probe, 0);
  EXPECT_NE(flock(probe, LOCK_SH | LOCK_NB), 0);
  ASSERT_NE(bf.unlock(f), 0);
  EXPECT_EQ(flock(probe, LOCK_EX | LOCK_NB), 0);
  flock(probe, LOCK_UN);
  EXPECT_EQ(bf.write(f), 0);
  ASSERT_NE(bf.free(f), 0);

  // Read lock: shared; loaded blocks come back in native form.
  g_blocCalls.clear();
  ASSERT_NE(bf.lock(&path, FlipBlock, 0, kBlocLockRead, &f, &second), 0);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(g_blocCalls, (std::vector<std::string>{"0/0/0", "1/5/0"}));
  const char* loaded = static_cast<const char*>(bf.address(f, kType, 1, &size));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(std::string(loaded, 5), "abcde");
  EXPECT_NE(bf.address(f, kType, 0, &size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(bf.address(f, kType + 1, 1, &size), nullptr);
  close(probe);
  // The read lock ended with the read: a writer elsewhere is not held up by this copy.
  probe = open(file.c_str(), O_RDONLY);
  EXPECT_EQ(flock(probe, LOCK_EX | LOCK_NB), 0);
  flock(probe, LOCK_UN);
  EXPECT_EQ(bf.write(f), 0);  // a read lock does not save
  ASSERT_NE(bf.free(f), 0);

  // No lock: read and released at once.
  ASSERT_NE(bf.lock(&path, nullptr, 0, kBlocLockNone, &f, &second), 0);
  EXPECT_EQ(flock(probe, LOCK_EX | LOCK_NB), 0);
  flock(probe, LOCK_UN);
  loaded = static_cast<const char*>(bf.address(f, kType, 1, &size));
  EXPECT_EQ(std::string(loaded, 5), "\xE1\xE2\xE3\xE4\xE5");  // without a callback: as stored
  bf.free(f);
  close(probe);
  EXPECT_EQ(bf.free(nullptr), 0);
}

// A block file's lock that another process holds past the bound fails the lock, which never
// waits for ever, and the call log says why; a shared lock held elsewhere lets readers in and
// keeps writers out. Once the holder has gone, the file locks again.
TEST_F(EngineEnglish, BlockFileLocksAreWaitedForWithABound) {
  const BlocFns bf = BlocFnsOf([this](const char* name) { return Fn<void>(name); });
  Export<void(int32_t)>("EngineTest_SetBlocLockWaitMs")(200);
  const std::string file = dir_ + "/perso.ofp";
  SysPath path = PathOf(file);
  BlocFile* f = nullptr;
  int32_t second = 0;
  ASSERT_NE(bf.lock(&path, nullptr, 0, kBlocLockWrite, &f, &second), 0);
  ASSERT_NE(bf.add(f, kType, 1, 1), nullptr);
  ASSERT_NE(bf.write(f), 0);
  bf.free(f);
  const std::string failed =
      "BF_LockBlocFile failed: " + file + " locked by another process for more than 200 ms";
  struct Case {
    const char* label;
    int held;  // LOCK_EX or LOCK_SH
    int32_t mode;
    bool locks;
  } cases[] = {
      {"read, held exclusively", LOCK_EX, kBlocLockRead, false},
      {"write, held exclusively", LOCK_EX, kBlocLockWrite, false},
      {"read, held shared", LOCK_SH, kBlocLockRead, true},
      {"write, held shared", LOCK_SH, kBlocLockWrite, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    brev_testing::LockHolder holder(file, c.held);
    ASSERT_TRUE(holder.holding());
    std::filesystem::remove(log_);
    EXPECT_EQ(bf.lock(&path, nullptr, 0, c.mode, &f, &second) != 0, c.locks);
    if (c.locks) {
      bf.free(f);
    } else {
      EXPECT_TRUE(Logged(failed)) << ::testing::PrintToString(Log());
    }
    holder.End();
    ASSERT_NE(bf.lock(&path, nullptr, 0, c.mode, &f, &second), 0);
    bf.free(f);
  }
  Export<void(int32_t)>("EngineTest_SetBlocLockWaitMs")(0);
}

// A block file is locked only where no other user could hold its lock or put another file in
// its place: one of another user, one with a second name, one reached through a link of another
// user or in a folder others may write into is refused at once, and the call log says why; one
// that others could open, as another user who holds its lock did, is replaced by a private copy
// of it, never waited for.
TEST_F(EngineEnglish, BlockFilesAnotherUserCouldHoldOrReplaceAreNeverWaitedFor) {
  const BlocFns bf = BlocFnsOf([this](const char* name) { return Fn<void>(name); });
  Export<void(int32_t)>("EngineTest_SetBlocLockWaitMs")(200);
  const std::string file = dir_ + "/perso.ofp";
  SysPath path = PathOf(file);
  auto save = [&](const std::string& text) { return SaveBloc(bf, &path, text); };
  auto read = [&] { return ReadBloc(bf, &path); };
  const bool root = geteuid() == 0;
  struct Case {
    const char* label;
    bool needsRoot;
    std::function<void()> make, undo;
    std::string why;
  } cases[] = {
      {"a file of another user", true,
       [&] {
         ASSERT_EQ(chown(file.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
       },
       [&] { ASSERT_EQ(chown(file.c_str(), geteuid(), getegid()), 0); },
       "refused: it is not a file of the user's alone"},
      {"a file with a second name", false,
       [&] { ASSERT_EQ(link(file.c_str(), (dir_ + "/second").c_str()), 0); },
       [&] { ASSERT_EQ(unlink((dir_ + "/second").c_str()), 0); },
       "refused: it is not a file of the user's alone"},
      {"a link of another user at its name", true,
       [&] {
         ASSERT_EQ(rename(file.c_str(), (dir_ + "/real").c_str()), 0);
         ASSERT_EQ(symlink("real", file.c_str()), 0);
         ASSERT_EQ(lchown(file.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
       },
       [&] { ASSERT_EQ(rename((dir_ + "/real").c_str(), file.c_str()), 0); },
       "refused: another user could change the way to it (" + file + ")"},
      {"a folder others may write into", false, [&] { ASSERT_EQ(chmod(dir_.c_str(), 0777), 0); },
       [&] { ASSERT_EQ(chmod(dir_.c_str(), 0700), 0); },
       "refused: another user could change its folder"},
  };
  ASSERT_TRUE(save("kept"));
  for (const Case& c : cases) {
    if (c.needsRoot && !root) continue;
    SCOPED_TRACE(c.label);
    c.make();
    std::filesystem::remove(log_);
    EXPECT_EQ(read(), "(refused)");
    EXPECT_FALSE(save("lost"));
    EXPECT_TRUE(Logged("BF_LockBlocFile failed: " + file + " " + c.why))
        << ::testing::PrintToString(Log());
    c.undo();
    EXPECT_EQ(read(), "kept");
  }

  if (!root) GTEST_SKIP() << "needs root to hold the lock as another user";
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  std::unique_ptr<brev_testing::LockHolder> holder;
  {
    brev_testing::PassageTo passage(file);
    holder = std::make_unique<brev_testing::LockHolder>(file, LOCK_EX,
                                                        brev_testing::LockHolder::As::kOtherUser);
  }
  if (holder->noOtherUser()) GTEST_SKIP() << "this machine does not let a process change its user";
  ASSERT_TRUE(holder->holding());
  EXPECT_EQ(read(), "kept");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(save("changed"));
  EXPECT_EQ(read(), "changed");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2)  // the file, the log
      << "a copy was left";
  Export<void(int32_t)>("EngineTest_SetBlocLockWaitMs")(0);
}

// A private copy that, once in place, finds that another process saved the file meanwhile puts
// that save back; when it cannot, the save stays under the copy's name and the call log says
// where: nothing this process did not make is removed.
TEST_F(EngineEnglish, APrivateCopyNeverRemovesASaveItFoundInItsPlace) {
  const BlocFns bf = BlocFnsOf([this](const char* name) { return Fn<void>(name); });
  const std::string file = dir_ + "/perso.ofp", other = dir_ + "/other.ofp";
  SysPath path = PathOf(file), otherPath = PathOf(other);
  auto save = [&](SysPath* at, const std::string& text) { return SaveBloc(bf, at, text); };
  auto read = [&] { return ReadBloc(bf, &path); };
  auto bytes = [](const std::string& at) {
    std::ifstream in(at, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string copyName = "perso.ofp.bfown" + std::to_string(getpid());
  const struct {
    const char* label;
    bool putBack;
    std::string read;
  } cases[] = {
      {"the save is put back", true, "newer"},
      {"the save cannot be put back", false, "(refused)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(save(&path, "kept"));
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);  // others could open it: a private copy replaces it
    ASSERT_TRUE(save(&otherPath, "newer"));
    const std::string newer = bytes(other);
    // Another process's save came just before the swap: the copy took its place.
    system_faults::AfterCall("rename", "perso.ofp", [&] {
      ASSERT_EQ(rename(other.c_str(), (dir_ + "/" + copyName).c_str()), 0);
      if (!c.putBack) system_faults::Arm("rename", "perso.ofp", EIO);
    });
    std::filesystem::remove(log_);
    EXPECT_EQ(read(), c.read);
    EXPECT_TRUE(system_faults::AllStruck());
    EXPECT_FALSE(std::filesystem::exists(other)) << "no swap was made";
    system_faults::Disarm();
    if (c.putBack) {
      EXPECT_FALSE(std::filesystem::exists(dir_ + "/" + copyName)) << "a copy was left";
      continue;
    }
    EXPECT_EQ(bytes(dir_ + "/" + copyName), newer) << "the save was removed";
    EXPECT_TRUE(Logged("BF_LockBlocFile failed: " + file +
                       " was replaced while a private copy took its place, and could not be put "
                       "back (" +
                       std::strerror(EIO) + "): the file found there is kept as " + copyName))
        << ::testing::PrintToString(Log());
    std::filesystem::remove(dir_ + "/" + copyName);
  }
  // A file at the copy's name, left by an earlier process of this id, is no more this one's.
  ASSERT_TRUE(save(&path, "kept"));
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  std::ofstream(dir_ + "/" + copyName) << "left";
  EXPECT_EQ(read(), "kept");
  EXPECT_EQ(bytes(dir_ + "/" + copyName), "left");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 3)  // and the log
      << "a copy was left";
}

TEST_F(EngineEnglish, DamagedBlockFilesAreRefused) {
  auto lock = Fn<int32_t(const SysPath*, BlocCallback, int32_t, int32_t, BlocFile**, int32_t*)>(
      "BF_LockBlocFile");
  const std::string file = dir_ + "/bad.ofp";
  SysPath path = PathOf(file);
  auto be = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  const std::string head = std::string("BRBF") + be(1);
  struct Case {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"other magic", std::string("XXXX") + be(1) + be(0)},
      {"other version", std::string("BRBF") + be(2) + be(0)},
      {"short header", head},
      {"count past the end", head + be(1)},
      {"length past the end", head + be(1) + be(kType) + be(1) + be(10) + "abc"},
      {"huge length", head + be(1) + be(kType) + be(1) + be(0xFFFFFFF0u) + "abc"},
      {"bytes after the last block", head + be(0) + "x"},
  };
  for (const Case& c : cases) {
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes; }
    BlocFile* f = reinterpret_cast<BlocFile*>(1);
    int32_t second = 0;
    EXPECT_EQ(lock(&path, nullptr, 0, kBlocLockRead, &f, &second), 0) << c.label;
    EXPECT_EQ(f, nullptr) << c.label;
  }
}

// One process saves while another reads, and two processes update one counter: no reader
// sees a torn file, and no update is lost.
TEST_F(EngineEnglish, BlockFilesShareBetweenProcesses) {
  const BlocFns bf = BlocFnsOf([this](const char* name) { return Fn<void>(name); });
  const std::string file = dir_ + "/shared.ofp";
  SysPath path = PathOf(file);
  constexpr int kRounds = 60;
  // Each round writes a counter block and a text block of round * 997 bytes, all the round's
  // letter, and unlocks before the next round.
  auto update = [&](bool increment) {
    BlocFile* f = nullptr;
    int32_t second = 0;
    if (bf.lock(&path, nullptr, 0, kBlocLockWrite, &f, &second) == 0) return false;
    int32_t size = 0;
    auto* counter = static_cast<int32_t*>(bf.address(f, kType, 0, &size));
    int32_t n = counter != nullptr && size == 4 ? *counter : 0;
    counter = static_cast<int32_t*>(bf.add(f, kType, 0, 4));
    *counter = increment ? n + 1 : n;
    int32_t length = (n % 7 + 1) * 997;
    auto* text = static_cast<char*>(bf.add(f, kType, 1, length));
    std::memset(text, 'a' + n % 26, size_t(length));
    bool ok = bf.write(f) != 0;
    bf.free(f);
    return ok;
  };
  ASSERT_TRUE(update(false));
  std::vector<pid_t> children;
  for (int c = 0; c < 2; ++c) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failures = 0;
      for (int i = 0; i < kRounds; ++i) failures += !update(true);
      _exit(failures);
    }
    children.push_back(child);
  }
  int torn = 0, reads = 0;
  for (int i = 0; i < 400; ++i) {
    BlocFile* f = nullptr;
    int32_t second = 0;
    int32_t mode = i % 2 ? kBlocLockRead : kBlocLockNone;
    if (bf.lock(&path, nullptr, 0, mode, &f, &second) == 0) {
      ++torn;  // a damaged file would be refused
      continue;
    }
    ++reads;
    int32_t size = 0, length = 0;
    auto* counter = static_cast<int32_t*>(bf.address(f, kType, 0, &size));
    auto* text = static_cast<char*>(bf.address(f, kType, 1, &length));
    if (counter == nullptr || text == nullptr || size != 4) {
      ++torn;
    } else {
      int32_t n = *counter;
      // The text was written with the count before the increment.
      int32_t before = n - 1 < 0 ? 0 : n - 1;
      bool matches = false;
      for (int32_t m : {before, n}) {
        if (length == (m % 7 + 1) * 997 &&
            std::string(text, size_t(length)) == std::string(size_t(length), char('a' + m % 26)))
          matches = true;
      }
      torn += !matches;
    }
    bf.free(f);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(torn, 0);
  EXPECT_GT(reads, 0);
  BlocFile* f = nullptr;
  int32_t second = 0;
  ASSERT_NE(bf.lock(&path, nullptr, 0, kBlocLockRead, &f, &second), 0);
  int32_t size = 0;
  EXPECT_EQ(*static_cast<int32_t*>(bf.address(f, kType, 0, &size)), 2 * kRounds);
  bf.free(f);
  EXPECT_FALSE(std::filesystem::exists(file + ".bfnew"));
}

// The engine's saves of a user's files (a block file, such as a personal dictionary, and the
// preference store) never remove the old file first: the new one is written beside it, put on
// disk, renamed over it and the folder's entry put on disk. A failed save answers so and
// leaves the old content; a save killed at any step leaves the old content or the new, whole.
TEST_F(EngineEnglish, SavesKeepTheOldFileUntilTheNewOneIsInPlace) {
  const BlocFns bf = BlocFnsOf([this](const char* name) { return Fn<void>(name); });
  auto wr = Fn<WritePref>("WrPs");
  const std::string blocs = dir_ + "/perso.ofp";
  const std::string prefs =
      std::string(std::getenv("XDG_DATA_HOME")) + "/BrevMoteur/Preferences.bin";
  struct Writer {
    const char* name;
    std::string file, temp;
    std::function<bool(uint8_t)> save;
    std::function<int(void)> read;  // the value saved last, -1 without one
  };
  const Writer writers[] = {
      {"block file", blocs, blocs + ".bfnew",
       [&](uint8_t v) {
         SysPath path = PathOf(blocs);
         BlocFile* f = nullptr;
         int32_t second = 0;
         if (bf.lock(&path, nullptr, 0, kBlocLockWrite, &f, &second) == 0) return false;
         *static_cast<uint8_t*>(bf.add(f, kType, 1, 1)) = v;
         const bool saved = bf.write(f) != 0;
         bf.free(f);
         return saved;
       },
       [&] {
         SysPath path = PathOf(blocs);
         BlocFile* f = nullptr;
         int32_t second = 0, size = 0;
         if (bf.lock(&path, nullptr, 0, kBlocLockNone, &f, &second) == 0) return -1;
         const auto* v = static_cast<const uint8_t*>(bf.address(f, kType, 1, &size));
         const int value = v != nullptr && size == 1 ? *v : -1;
         bf.free(f);
         return value;
       }},
      {"preference store", prefs, prefs + ".new",
       [&](uint8_t v) { return wr(kKey, 77, &v, 1, 0, nullptr, 0) == 1; },
       [this] { return StoredByte(77); }},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    const std::string folder = w.file.substr(0, w.file.rfind('/'));
    ASSERT_TRUE(w.save(1));
    system_faults::StartLog();
    ASSERT_TRUE(w.save(2));
    EXPECT_EQ(system_faults::Log(),
              (std::vector<std::string>{"unlink " + w.temp, "fsync " + w.temp,
                                        "rename " + w.temp + " " + w.file, "fsync " + folder}));
    system_faults::StopLog();
    EXPECT_EQ(w.read(), 2);

    struct Fault {
      const char* name;
      const char* call;
      std::string watched;
      int error;
    } faults[] = {
        {"the rename fails", "rename", w.file, EIO},
        {"the disk is full", "fsync", w.temp, ENOSPC},
    };
    for (const Fault& f : faults) {
      SCOPED_TRACE(f.name);
      system_faults::Arm(f.call, f.watched, f.error);
      EXPECT_FALSE(w.save(3));
      EXPECT_TRUE(system_faults::AllStruck());
      system_faults::Disarm();
      EXPECT_EQ(w.read(), 2);
      EXPECT_FALSE(std::filesystem::exists(w.temp));
    }

    struct Kill {
      const char* name;
      const char* call;
      std::string watched;
      int skip;
      int expected;
    } kills[] = {
        {"before the new file goes to disk", "fsync", w.temp, 0, 2},
        {"before the rename", "rename", w.file, 0, 2},
        {"before the folder goes to disk", "fsync", folder, 1, 4},
    };
    for (const Kill& k : kills) {
      SCOPED_TRACE(k.name);
      ASSERT_TRUE(w.save(2));
      ASSERT_EQ(system_faults::CrashDuring(k.call, k.watched, k.skip, [&] { w.save(4); }),
                system_faults::kKilledAtTheFault);
      EXPECT_EQ(w.read(), k.expected);
    }
  }
}

TEST_F(EngineEnglish, ProperNameModuleKeepsCopiesOfWhatItIsAnnounced) {
  void* xprs = dlopen(XPRS_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(xprs, nullptr) << dlerror();
  auto ifdl = reinterpret_cast<ModuleInfoEntry>(dlsym(xprs, "ifDL"));
  auto notice =
      reinterpret_cast<int32_t (*)(int32_t, XprsDictParams*)>(dlsym(xprs, "XprsTest_Notice"));
  auto reset = reinterpret_cast<void (*)()>(dlsym(xprs, "XprsTest_Reset"));
  ASSERT_TRUE(ifdl && notice && reset);
  reset();
  {
    XprsDictParams params{
        1,       3,       reinterpret_cast<WordList*>(0x10), reinterpret_cast<WordList*>(0x20),
        nullptr, nullptr, reinterpret_cast<WordList*>(0x50)};
    EXPECT_EQ(ifdl(kXprsDictionaryNotice, 1, reinterpret_cast<intptr_t>(&params)), 0);
    std::memset(&params, 0xEE, sizeof params);  // the caller's stack is gone
  }
  EXPECT_EQ(ifdl(kXprsDictionaryNotice, 0, 0), 0);
  XprsDictParams copy{};
  ASSERT_EQ(notice(0, &copy), 1);
  EXPECT_EQ(copy.one, 1);
  EXPECT_EQ(copy.index, 3);
  EXPECT_EQ(copy.mainList, reinterpret_cast<WordList*>(0x10));
  EXPECT_EQ(copy.list0x4, reinterpret_cast<WordList*>(0x20));
  EXPECT_EQ(copy.list0x200, reinterpret_cast<WordList*>(0x50));
  EXPECT_EQ(notice(1, &copy), 0);
  EXPECT_EQ(notice(2, &copy), -1);
  EXPECT_TRUE(Logged("Xprs.ifDL -500 1 index=3"));
  reset();
  dlclose(xprs);
}

using StartFn = std::remove_pointer_t<EngineTestStartModule>;
using StopFn = std::remove_pointer_t<EngineTestStopModule>;

std::string Report(void* module) {
  auto report = reinterpret_cast<const char* (*)()>(dlsym(module, "ProbeTest_Report"));
  return report != nullptr ? report() : "<no report>";
}

TEST_F(EngineEnglish, StartsAModuleWithItsSiblingsAsTheEngineDoes) {
  Script(
      "[siblings]\n"
      "Gram FR BrevGram.dll\n"
      "Orth FR BrevFreq.dll\n"
      "Typo ** BrevTypo.dll\n"
      "MRLG FR BrevMRLG.dll\n"
      "Freq FR BrevFreq.dll\n"
      "Xprs FR BrevXprs.dll\n"
      "Bad\n"
      "[pseudochars]\n"
      "0x91 64\n");
  auto start = Export<StartFn>("EngineTest_StartModule");
  auto stop = Export<StopFn>("EngineTest_StopModule");
  ModuleStartReport r{};
  intptr_t module = start(PROBE_PATH, 4, &r);
  ASSERT_NE(module, 0);
  EXPECT_EQ(r.bindAnswer, 0) << r.bindError;
  EXPECT_STREQ(r.bindError, "");
  EXPECT_EQ(r.startAnswer, 0);
  EXPECT_EQ(r.answerWord, 0x107u);
  EXPECT_EQ(r.siblings, 6);
  std::string report = Report(reinterpret_cast<void*>(module));
  EXPECT_EQ(report,
            "iDLL 5 version=87056401 language=4 pairs=no\n"
            "bound 67 of 67\n"
            "iDLL 0 version=87056401 language=4 pairs=yes\n"
            "language FR\n"
            "sibling Gram FR ifDL 83=2147483647\n"
            "sibling Orth FR -\n"
            "sibling Typo ** ifDL probe=-2\n"
            "sibling MRLG FR - ExCT\n"
            "sibling Freq FR - OwFaD\n"
            "sibling Xprs FR ifDL\n");
  // The engine's resolver answers a sibling's exports by its handle, and only those.
  EXPECT_EQ(resolve_(module, "NwBP"), nullptr);
  EXPECT_NE(resolve_(module, "ProbeTest_Report"), nullptr);
  EXPECT_EQ(stop(module), 1);
  EXPECT_EQ(stop(module), -1);  // unloaded
  std::vector<std::string> log = Log();
  std::vector<std::string> steps;
  for (const std::string& l : log)
    if (l.rfind("module ", 0) == 0) steps.push_back(l);
  EXPECT_EQ(steps, (std::vector<std::string>{"module iDLL 5 0", "module iDLL 0 0", "module sDLL 6",
                                             "module eDLL 1"}));
  EXPECT_TRUE(Logged("Gram.ifDL 83 0 0"));
}

TEST_F(EngineEnglish, SiblingAnswersAreScripted) {
  Script(
      "Gram.ifDL.83 5\nTypo.TyCh.probe 3\n"
      "[siblings]\nGram FR BrevGram.dll\nTypo ** BrevTypo.dll\nGram FR NoSuchLibrary.dll\n"
      "[strings 20003]\n2 EN\n");
  auto start = Export<StartFn>("EngineTest_StartModule");
  auto stop = Export<StopFn>("EngineTest_StopModule");
  ModuleStartReport r{};
  intptr_t module = start(PROBE_PATH, 0, &r);
  ASSERT_NE(module, 0);
  EXPECT_EQ(r.siblings, 2);  // a library that cannot be loaded is not announced
  std::string report = Report(reinterpret_cast<void*>(module));
  EXPECT_NE(report.find("language EN\n"), std::string::npos) << report;
  EXPECT_NE(report.find("sibling Gram FR ifDL 83=5\n"), std::string::npos) << report;
  EXPECT_NE(report.find("sibling Typo ** ifDL probe=3\n"), std::string::npos) << report;
  EXPECT_TRUE(Logged("module-load-failed NoSuchLibrary.dll"));
  EXPECT_EQ(stop(module), 1);
}

TEST_F(EngineEnglish, ALibraryThatIsNoModuleIsNotStarted) {
  auto start = Export<StartFn>("EngineTest_StartModule");
  auto stop = Export<StopFn>("EngineTest_StopModule");
  ModuleStartReport r{};
  EXPECT_EQ(start((dir_ + "/absent.dll").c_str(), 0, &r), 0);
  EXPECT_EQ(r.bindAnswer, -1000);
  EXPECT_EQ(r.siblings, -1);
  intptr_t gram = start("BrevGram.dll", 0, &r);  // loads, but has no iDLL
  ASSERT_NE(gram, 0);
  EXPECT_EQ(r.bindAnswer, -1000);
  EXPECT_EQ(stop(gram), -1);  // and no eDLL
  EXPECT_EQ(stop(12345), -1);
}

}  // namespace

namespace {

int32_t FourCC(const char (&s)[5]) {
  return int32_t(uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
                 uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]));
}
int32_t Dialect(const char (&s)[3]) { return uint8_t(s[0]) | uint8_t(s[1]) << 8; }

TEST_F(EngineEnglish, TimeSlicesErrorLinesAndSiblingHandles) {
  Script(
      "IdTm 0\nIdTm 1\n"
      "[siblings]\nGram FR BrevGram.dll\nTypo ** BrevTypo.dll\n");
  auto inTm = Fn<int32_t(int32_t, int32_t)>("InTm");
  inTm(0, 0);
  inTm(0, 0);
  const std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "InTm 0 0"), 2);
  auto idTm = Fn<int32_t()>("IdTm");
  EXPECT_EQ(idTm(), 0);
  EXPECT_EQ(idTm(), 1);
  EXPECT_EQ(idTm(), 1);

  // An error line, read back field by field; the first line after a bracket opens it.
  auto mel = Fn<int32_t(char*, const char*, const uint8_t*, const char*, int32_t, intptr_t)>("mEL");
  auto rc2h = Fn<int32_t(const char*, int32_t, int32_t*, int32_t, int32_t)>("RC2H");
  auto rc3d = Fn<int32_t(const char*, char*, int32_t*)>("RC3D");
  auto rnc2h = Fn<int32_t(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t*)>("RNC2H");
  const uint8_t signature[5] = {0x83, 0x82, 0x83, 0x80 + 10, 0x80};
  const char text[] = "the colur";
  char line[260] = {};
  mel(nullptr, nullptr, nullptr, nullptr, 0, 1);
  EXPECT_EQ(mel(line, "colur", signature, text + 4, 5, 4), 1);
  EXPECT_TRUE(Logged("mEL colur 83:82:83:8A:80 \"colur\" 5 4"));
  EXPECT_TRUE(Logged("mEL mode 1"));
  std::vector<std::string> fields;
  for (const char* p = line;;) {
    const char* tab = std::strchr(p, '\t');
    fields.emplace_back(p, tab != nullptr ? size_t(tab - p) : std::strlen(p));
    if (tab == nullptr) break;
    p = tab + 1;
  }
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0], "colur");
  int32_t kind = 0, offset = -1, flags = 1;
  const int32_t position = rc2h(fields[1].c_str(), 0, &kind, 0, 0);
  EXPECT_EQ(kind, 10);
  char scratch[32];
  EXPECT_EQ(rc3d(fields[2].c_str(), scratch, &offset), 1);
  EXPECT_EQ(offset, 4);
  rnc2h(position, 0, 0, 0, 0, &flags);
  EXPECT_EQ(flags, 1 | 0x40);
  char second[260] = {};
  ASSERT_EQ(mel(second, "colur", signature, text + 4, 5, 4), 1);
  int32_t secondKind = 0;
  const std::string secondField = std::strchr(second, '\t') + 1;
  EXPECT_EQ(rc2h(secondField.c_str(), 0, &secondKind, 0, 0), position + 1);
  flags = 1;
  rnc2h(position + 1, 0, 0, 0, 0, &flags);
  EXPECT_EQ(flags, 1);
  // The marker's two bytes before a word.
  auto sbai = Fn<int32_t(int32_t, int32_t, char*)>("SBaI");
  char marked[16] = "cocolour";
  EXPECT_EQ(sbai(3, 11, marked), 1);
  EXPECT_EQ(std::string(marked), std::string("\x01\x03") + "colour");

  auto ifxr = Fn<intptr_t(int32_t, int32_t, int32_t)>("ifXR");
  EXPECT_EQ(ifxr(-6, FourCC("Gram"), Dialect("FR")), 0);  // not loaded yet
  auto start = Export<StartFn>("EngineTest_StartModule");
  auto stop = Export<StopFn>("EngineTest_StopModule");
  ModuleStartReport r{};
  intptr_t module = start(PROBE_PATH, 4, &r);
  ASSERT_NE(module, 0);
  const intptr_t gram = ifxr(-6, FourCC("Gram"), Dialect("FR"));
  EXPECT_NE(gram, 0);
  EXPECT_NE(resolve_(gram, "ifDL"), nullptr);              // a handle the engine's resolver knows
  EXPECT_NE(ifxr(-13, FourCC("Typo"), Dialect("EN")), 0);  // a sibling of any dialect
  EXPECT_EQ(ifxr(-6, FourCC("Gram"), Dialect("EN")), 0);
  EXPECT_EQ(ifxr(-6, FourCC("Orth"), Dialect("**")), 0);
  EXPECT_NE(ifxr(-6, FourCC("Gram"), Dialect("**")), 0);

  auto proc = Fn<void*(intptr_t, const char*)>("myGetProcAddress");
  EXPECT_EQ(proc(gram, "ifDL"), resolve_(gram, "ifDL"));
  EXPECT_EQ(proc(gram, "NoSuchExport"), nullptr);
  EXPECT_EQ(proc(gram, nullptr), nullptr);
  EXPECT_EQ(stop(module), 1);
  EXPECT_EQ(ifxr(-6, FourCC("Gram"), Dialect("FR")), 0);  // unloaded with the module
}

}  // namespace
