// Helpers shared by the dictionary module's tests: the engine's text buffers and
// window-library lists in memory (installed into the module's bound slots), a pseudo-
// character rule for GBaI, the 'DiNd' stand-in loaded and bound over a fixture store, and
// scripted sibling functions.
#pragma once
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "modules/dictionary/dico_engine.h"

// Engine lists of the doubles: lines of TAB-separated columns (text: gLDP's last answer).
struct EngineList {
  // The lines appended through aDiL, in order.
  std::vector<std::string> lines;
  // Holds the joined text that gLDP returns, so its pointer stays valid until the next gLDP call
  // or the list's deletion.
  std::string text;
};

namespace dicotest {

// Starts a buffer as one zero byte: used counts the terminator, so the text length is used - 1.
// Returns -2 if calloc fails.
inline int32_t NwBP(TextBuffer* b) {
  b->data = static_cast<char*>(std::calloc(1, 1));
  b->used = 1;
  b->engineWord = 0;
  return b->data != nullptr ? 0 : -2;
}
// Appends before the terminator: reallocates to used + count bytes, copies over the old terminator
// at used - 1 and writes a new one. For example, used 1 and count 3 gives 4 bytes, three of text
// and then zero, with used becoming 4.
inline int32_t n2BP(TextBuffer* b, const void* bytes, int32_t count) {
  if (b->data == nullptr) NwBP(b);
  char* d = static_cast<char*>(std::realloc(b->data, size_t(b->used + count)));
  if (d == nullptr) return -2;
  std::memcpy(d + b->used - 1, bytes, size_t(count));
  d[b->used - 1 + count] = 0;
  b->data = d;
  b->used += count;
  return 0;
}
// Only "%s" or a null format is handled, with the argument read as a C string pointer; any other
// format returns kA2BPBadFormat.
inline int32_t A2BP(TextBuffer* b, const char* format, intptr_t argument) {
  if (format == nullptr || std::strcmp(format, "%s") == 0) {
    const char* t = reinterpret_cast<const char*>(argument);
    return n2BP(b, t, int32_t(std::strlen(t)));
  }
  return kA2BPBadFormat;
}
// Frees the data and resets every field to its default value, so the buffer can be started again
// with NwBP.
inline int32_t FrBP(TextBuffer* b) {
  std::free(b->data);
  *b = TextBuffer{};
  return 0;
}
// Empties a buffer by freeing it and starting it again as one zero byte; its result is NwBP's.
inline int32_t ClBP(TextBuffer* b) {
  FrBP(b);
  return NwBP(b);
}

// Lists are heap objects released with frLi; emLi clears the lines but keeps the object.
inline EngineList* npLi() { return new EngineList; }
inline int32_t frLi(EngineList* l) {
  delete l;
  return 0;
}
inline int32_t emLi(EngineList* l) {
  l->lines.clear();
  return 0;
}
inline int32_t aDiL(EngineList* l, const char* line) {
  l->lines.push_back(line);
  return 0;
}
// Only the line-count selector is answered; any other selector gives 0.
inline int32_t gLobj(EngineList* l, int32_t selector) {
  return selector == kEngineListLineCount ? int32_t(l->lines.size()) : 0;
}
// Rebuilds text from the lines, each followed by a newline, and returns its pointer, which the
// next gLDP or frLi invalidates.
inline const char* gLDP(EngineList* l) {
  l->text.clear();
  for (const std::string& s : l->lines) l->text += s + "\n";
  return l->text.c_str();
}
// Pseudo-characters: 0x01 and the byte after it.
inline int32_t GBaI(const char* p, int32_t, int32_t) { return *p == 0x01 ? 2 : 0; }

// The grammar module's exports, by name.
inline std::map<std::string, void*>& Exports() {
  // A function-local static, so every user in the test binary shares one map, and entries stay
  // from one test to the next unless removed.
  static std::map<std::string, void*> exports;
  return exports;
}
// A name not in the map gives null, as an export the module lacks would.
inline void* myGetProcAddress(intptr_t, const char* name) {
  auto it = Exports().find(name);
  return it == Exports().end() ? nullptr : it->second;
}

// Converts any function pointer to the generic slot type; InstallEngine then casts the result to
// each slot's own type for the list functions and GBaI.
template <typename F>
BoundFunction Slot(F f) {
  return reinterpret_cast<BoundFunction>(f);
}

// Points the module's bound engine slots at this file's functions, so it must run before the code
// under test calls through them. The buffer functions are assigned directly, the others through
// Slot.
inline void InstallEngine() {
  bound::NwBP = NwBP;
  bound::n2BP = n2BP;
  bound::A2BP = A2BP;
  bound::FrBP = FrBP;
  bound::ClBP = ClBP;
  bound::npLi = decltype(bound::npLi)(Slot(&npLi));
  bound::frLi = decltype(bound::frLi)(Slot(&frLi));
  bound::aDiL = decltype(bound::aDiL)(Slot(&aDiL));
  bound::emLi = decltype(bound::emLi)(Slot(&emLi));
  bound::gLobj = decltype(bound::gLobj)(Slot(&gLobj));
  bound::gLDP = decltype(bound::gLDP)(Slot(&gLDP));
  bound::GBaI = decltype(bound::GBaI)(Slot(&GBaI));
  bound::myGetProcAddress = myGetProcAddress;
}

// UTF-16LE bytes of a UTF-8 literal's characters (BMP only).
inline std::string Utf16(const std::u16string& text) {
  // Writes each unit low byte first, the way the engine's buffers hold UTF-16; characters outside
  // the 16-bit range are not handled.
  std::string out;
  for (char16_t u : text) {
    out.push_back(char(u & 0xFF));
    out.push_back(char(u >> 8));
  }
  return out;
}
// A buffer's UTF-16LE text back as UTF-8 (BMP only), for readable comparisons.
inline std::string Utf8(const char* bytes, int32_t length) {
  std::string out;
  // Reads two bytes per unit, low first, and writes one, two or three UTF-8 bytes by range (below
  // 0x80, below 0x800, otherwise); the test i + 1 < length drops an odd trailing byte.
  for (int32_t i = 0; i + 1 < length; i += 2) {
    const unsigned u = unsigned(uint8_t(bytes[i])) | unsigned(uint8_t(bytes[i + 1])) << 8;
    if (u < 0x80) {
      out.push_back(char(u));
    } else if (u < 0x800) {
      out.push_back(char(0xC0 | (u >> 6)));
      out.push_back(char(0x80 | (u & 0x3F)));
    } else {
      out.push_back(char(0xE0 | (u >> 12)));
      out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(char(0x80 | (u & 0x3F)));
    }
  }
  return out;
}
inline std::string Utf8(verbomage::Buffer& b) { return Utf8(b.text(), b.length()); }

inline std::string DataPath(const std::string& name) {
  const char* dir = std::getenv("BREV_TESTDATA");
  // The data folder comes from BREV_TESTDATA, or else the relative folder testdata.
  return std::string(dir != nullptr ? dir : "testdata") + "/" + name;
}
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

#ifdef DIND_PATH
// The 'DiNd' stand-in loaded over a store file and bound into the module's data functions.
class DataModule {
 public:
  explicit DataModule(const std::string& store) {
    // Writes a script naming the store into a folder unique to the process and points
    // BREVORAN_ENGINE_SCRIPT at it, and only then loads the library at DIND_PATH.
    dir_ = std::filesystem::temp_directory_path() / ("dico-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    const std::string script = (dir_ / "script").string();
    std::ofstream(script, std::ios::binary) << "[dind]\nstore " << store << "\n";
    ::setenv("BREVORAN_ENGINE_SCRIPT", script.c_str(), 1);
    lib_ = ::dlopen(DIND_PATH, RTLD_NOW | RTLD_LOCAL);
    // After a failed load nothing is bound and opened() stays false.
    if (lib_ == nullptr) return;
    using Binder = void (*)(intptr_t, void* (*)(intptr_t, const char*));
    // This resolver answers only aDiL and n2BP with this file's functions; every other name gets
    // null.
    auto resolve = [](intptr_t, const char* name) -> void* {
      if (std::strcmp(name, "aDiL") == 0) return reinterpret_cast<void*>(&aDiL);
      if (std::strcmp(name, "n2BP") == 0) return reinterpret_cast<void*>(&n2BP);
      return nullptr;
    };
    reinterpret_cast<Binder>(::dlsym(lib_, "InitAdrsBrevMoteur"))(0, resolve);
    reinterpret_cast<Binder>(::dlsym(lib_, "InitAdrsKabo"))(0, resolve);
    // Binds the module's data calls to the library's exports; the session is opened only when
    // DIC_SessionOpen was found, and opened_ records whether it answered kDataDone.
    verbomage::DataCalls& d = verbomage::Data();
    d.open = reinterpret_cast<DicSessionOpenFunction>(::dlsym(lib_, "DIC_SessionOpen"));
    d.close = reinterpret_cast<DicSessionCloseFunction>(::dlsym(lib_, "DIC_SessionClose"));
    d.lookup = reinterpret_cast<DicIndexLookupFunction>(::dlsym(lib_, "DIC_DicoIndexLookup"));
    d.read = reinterpret_cast<DicDataReadFunction>(::dlsym(lib_, "DIC_DicoDataRead"));
    if (d.open != nullptr) opened_ = d.open(&session_, 0, 0) == kDataDone;
  }
  // Undoes the constructor in reverse order: closes an open session, clears the bound data calls
  // so none point into the library about to be unloaded, unloads it, drops the variable and
  // removes the folder.
  ~DataModule() {
    if (opened_) verbomage::Data().close(session_);
    verbomage::Data() = verbomage::DataCalls{};
    if (lib_ != nullptr) ::dlclose(lib_);
    ::unsetenv("BREVORAN_ENGINE_SCRIPT");
    std::filesystem::remove_all(dir_);
  }
  bool opened() const { return opened_; }
  DataSession session() const { return session_; }

 private:
  std::filesystem::path dir_;
  void* lib_ = nullptr;
  DataSession session_ = 0;
  bool opened_ = false;
};

#endif  // DIND_PATH

// A list holding lines, owned by the test.
struct TestList {
  EngineList list;
  // Owns its EngineList by value, so a test can pass get() wherever a list pointer is wanted, and
  // the list goes with the TestList rather than through frLi.
  explicit TestList(std::vector<std::string> lines = {}) { list.lines = std::move(lines); }
  EngineList* get() { return &list; }
};

}  // namespace dicotest
