// Test helper for rendering and the working files: an in-test engine (lists and text buffers
// of dico_content_test_support.h, counted; string lists, resources, the HTML view) and
// dictionary data module (index lines and records) behind the module's bound slots, and a
// private temporary folder per test.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "modsupport/xml_wrapper.h"
#include "modules/dictionary/dico_content_test_support.h"
#include "modules/dictionary/dico_engine_calls.h"
#include "modules/dictionary/dico_render.h"
#include "modules/dictionary/dico_seams.h"
#include "modules/dictionary/dico_work_files.h"
#include "platform/system/sys_path.h"

namespace dicotest {

namespace fs = std::filesystem;

// One canned answer of the index double: the value IndexLookup returns for a key and the
// TAB-separated lines it appends to the caller's list.
struct Lookup {
  int32_t answer = 0;
  std::vector<std::string> lines;
};

// One IndexLookup call as the module made it, kept in call order, so a test can check the index
// name, kind, maximum and key it asked for.
struct Request {
  std::string index;
  int32_t kind, maximum;
  std::string key;
};

// One SetItemText call: the window and item the module wrote to, and the text it wrote.
struct View {
  uint32_t window;
  int32_t item;
  std::string address;
};

// All state the doubles share, reset by DicoTest::SetUp assigning a fresh Engine. listsOpen and
// buffersOpen rise on each New and fall on each Free; TearDown expects both back at zero.
struct Engine {
  std::map<std::pair<int32_t, int32_t>, std::string> strings;     // (list, item)
  std::map<std::pair<uint32_t, int32_t>, std::string> resources;  // (type, id)
  std::map<std::string, Lookup> commonLines;                      // by name
  std::map<std::string, std::string> records;                     // key -> UTF-16LE
  std::vector<Request> requests;
  std::vector<View> views;
  int sessionsOpened = 0, sessionsClosed = 0, listsOpen = 0, buffersOpen = 0;
};
// A function-local static, so every double and every test fixture reaches the same single Engine.
inline Engine& E() {
  static Engine e;
  return e;
}

// UTF-8 to UTF-16LE bytes (the record form of the data module).
inline std::string Utf16(const std::string& utf8) {
  // Each sequence's length comes from its lead byte alone: below 0x80 one byte, below 0xE0 two,
  // below 0xF0 three, else four; the input is expected to be well-formed UTF-8.
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp;
    int n;
    if (c < 0x80)
      cp = c, n = 1;
    else if (c < 0xE0)
      cp = c & 0x1F, n = 2;
    else if (c < 0xF0)
      cp = c & 0x0F, n = 3;
    else
      cp = c & 0x07, n = 4;
    // Each continuation byte adds six bits; "é" (C3 A9) gives 0x03 << 6 | 0x29 = 0xE9.
    for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += size_t(n);
    // Low byte first, so each unit is written little-endian: 0xE9 becomes E9 00.
    auto unit = [&](uint32_t u) {
      out.push_back(char(u & 0xFF));
      out.push_back(char(u >> 8));
    };
    // Above the BMP a surrogate pair is written; U+1F600 leaves 0xF600, giving 0xD800 | 0x3D =
    // 0xD83D and 0xDC00 | 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 | (cp >> 10));
      unit(0xDC00 | (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

// Parent folders are made first, so nested names such as "parts/encode.xsl" can be written.
inline void WriteFileBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// --- the doubles ---
inline EngineList* NewList() {
  ++E().listsOpen;
  return npLi();
}
inline int32_t FreeList(EngineList* list) {
  --E().listsOpen;
  return frLi(list);
}
// Only the line-count selector is answered; any other selector gives -1.
inline int32_t ListValue(EngineList* list, int32_t selector) {
  return selector == kEngineListLineCount ? int32_t(list->lines.size()) : -1;
}
// Lines and columns count from 1; the line is cut at column - 1 TABs. In
// "maison\tz\t0\tcommon-maison", column 4 is "common-maison". -1 when the line is out of range or
// has too few columns.
inline int32_t ListColumn(EngineList* list, int32_t line, int32_t column, char* buffer,
                          int32_t size) {
  if (line < 1 || size_t(line) > list->lines.size()) return -1;
  std::string text = list->lines[size_t(line) - 1];
  for (int c = 1; c < column; ++c) {
    size_t tab = text.find('\t');
    if (tab == std::string::npos) return -1;
    text = text.substr(tab + 1);
  }
  text = text.substr(0, text.find('\t'));
  std::snprintf(buffer, size_t(size), "%s", text.c_str());
  // The full column length is answered even when snprintf cut the copy to size - 1 bytes.
  return int32_t(text.size());
}
inline int32_t NewBuffer(TextBuffer* buffer) {
  ++E().buffersOpen;
  return NwBP(buffer);
}
inline int32_t FreeBuffer(TextBuffer* buffer) {
  --E().buffersOpen;
  return FrBP(buffer);
}
inline void AppendBuffer(TextBuffer* buffer, const std::string& bytes) {
  n2BP(buffer, bytes.data(), int32_t(bytes.size()));
}
// The buffer is taken to hold 256 bytes. A missing item answers 0; a found one answers its length
// plus one, so an empty item answers 1.
inline int32_t GetString(intptr_t, char* buffer, int32_t list, int32_t item) {
  auto it = E().strings.find({list, item});
  if (it == E().strings.end()) return 0;
  std::snprintf(buffer, 256, "%s", it->second.c_str());
  return int32_t(std::strlen(buffer)) + 1;  // answers non-zero even for an empty item
}
// The pointer points into the map's stored string and stays valid until SetUp resets the Engine.
inline void* GetResource(intptr_t, uint32_t type, int32_t id) {
  auto it = E().resources.find({type, id});
  return it == E().resources.end() ? nullptr : it->second.data();
}
// The size is found by comparing data pointers with those GetResource handed out; an unknown
// pointer gives 0.
inline int32_t GetResourceSize(intptr_t, void* resource) {
  for (auto& [key, bytes] : E().resources)
    if (bytes.data() == resource) return int32_t(bytes.size());
  return 0;
}
inline int32_t SetItemText(intptr_t window, int32_t item, int32_t, int32_t, const char* text,
                           int32_t) {
  E().views.push_back({uint32_t(window), item, text});
  return 0;
}
// Every session gets the fixed number 77; the counts let a test compare opens with closes.
inline int32_t SessionOpen(int32_t* session, int32_t, int32_t) {
  ++E().sessionsOpened;
  *session = 77;
  return 0;
}
inline int32_t SessionClose(int32_t) {
  ++E().sessionsClosed;
  return 0;
}
// The request is recorded before the lookup, so misses are recorded too. An unknown key answers 0
// and leaves the list untouched; a known key appends its lines rather than replacing the list's
// lines.
inline int32_t IndexLookup(int32_t, const char* index, const IndexLookupRequest* request,
                           EngineList* list, int32_t) {
  E().requests.push_back({index, request->kind, request->maximum, request->key});
  auto it = E().commonLines.find(request->key);
  if (it == E().commonLines.end()) return 0;
  for (const std::string& line : it->second.lines) list->lines.push_back(line);
  return it->second.answer;
}
// An unknown key answers kDataNotFound; a found record's bytes, UTF-16LE as Utf16 made them, are
// appended to the buffer.
inline int32_t DataRead(int32_t, const char*, const char* key, TextBuffer* buffer, int32_t) {
  auto it = E().records.find(key);
  if (it == E().records.end()) return kDataNotFound;
  AppendBuffer(buffer, it->second);
  return 0;
}

// The double is cast to the slot's function-pointer type, so its parameters must match those the
// slot's callers pass.
template <typename Slot, typename Fn>
void Set(Slot& slot, Fn fn) {
  slot = reinterpret_cast<Slot>(fn);
}

// The same four-character codes LoadResources keys the resources with.
inline uint32_t Xhtr() { return dico::engine::FourCharCode("XHTR"); }
inline uint32_t Xhdi() { return dico::engine::FourCharCode("XHDI"); }

// Each test: its own temporary folder (TMPDIR), the doubles bound, the XML layer started;
// afterwards the working folder removed and the stylesheet freed.
class DicoTest : public ::testing::Test {
 protected:
  // Each test starts from an empty Engine and its own mkdtemp folder. TMPDIR points at that
  // folder, and the earlier value is kept so TearDown can restore it.
  void SetUp() override {
    E() = Engine{};
    char pattern[] = "/tmp/dicotest-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    const char* old = std::getenv("TMPDIR");
    oldTmp_ = old != nullptr ? old : "";
    hadTmp_ = old != nullptr;
    setenv("TMPDIR", root_.c_str(), 1);
    Set(bound::npLi, &NewList);
    Set(bound::frLi, &FreeList);
    Set(bound::gLobj, &ListValue);
    Set(bound::gCfL, &ListColumn);
    Set(bound::NwBP, &NewBuffer);
    Set(bound::FrBP, &FreeBuffer);
    Set(bound::myGetIndString, &GetString);
    Set(bound::myGetResource, &GetResource);
    Set(bound::myGetResourceSize, &GetResourceSize);
    Set(bound::SetCwT, &SetItemText);
    // In order: session open, session close, index lookup and data read.
    verbomage::Data() = {&SessionOpen, &SessionClose, &IndexLookup, &DataRead};
    XML_Init();
  }
  // The session and the working folder go first, so that any list or buffer the module still held
  // is freed before the counters are checked.
  void TearDown() override {
    dico::DICO_EndXmlSession();
    dico::DICO_RemoveWorkFolder();  // releases the XML layer too
    verbomage::Data() = {};
    EXPECT_EQ(E().listsOpen, 0);
    EXPECT_EQ(E().buffersOpen, 0);
    if (hadTmp_)
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    // Owner permissions are restored before removal, so a test that narrowed them cannot block
    // remove_all. Failures are swallowed through the error code.
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
  }

  // The folder under the test's root named kWorkParentName.
  fs::path Parent() const { return fs::path(root_) / dico::kWorkParentName; }
  // The working folder as a POSIX path ("" without one).
  static fs::path Work() {
    // With no working folder, or a path too long for 512 bytes, the answer is an empty path.
    const SysPath* folder = dico::WorkFolder();
    if (folder == nullptr) return {};
    char text[512];
    if (PATH_ToUtf8(folder, text, sizeof text) != 0) return {};
    std::string path(text);
    // A drive-style path such as "Z:\tmp\dicotest-ab\x" becomes "/tmp/dicotest-ab/x".
    if (path.rfind("Z:", 0) == 0) path = path.substr(2);
    for (char& c : path)
      if (c == '\\') c = '/';
    return path;
  }
  static SysPath* PathOf(const fs::path& posix) { return PATH_FromUtf8(posix.c_str()); }

  // A "common" record found under its name.
  static void AddCommon(const std::string& name, const std::string& utf8) {
    // The index line's fourth column holds the record key "common-" + name, and the record is
    // stored under that key as UTF-16LE; the lookup answer is 0.
    E().commonLines[name] = {0, {name + "\tz\t0\tcommon-" + name}};
    E().records["common-" + name] = Utf16(utf8);
  }

  std::string root_, oldTmp_;
  bool hadTmp_ = false;
};

}  // namespace dicotest
