// dico_demo [--out DIR] WORD: shows a word of the English (WordNet) store as the dictionary
// window does. The engine stand-in of the sample installation starts the English module
// (Anglomorph, on the installation's US lexicon) and Verbomage over the store the build
// converted; the spelling module 'Orth' forwards to Anglomorph, as the games' does. The window
// opens on the word; its page, and the files the page links to, are copied into DIR (by
// default the brevoran/dico-demo folder of the user's cache folder, or without a home the
// dico-demo folder of the user's private session folder) and the page's path is printed. A
// folder of another user, one others may write into without the sticky bit, or one reached
// through such a folder or another user's link, is refused (sys_output_folder.h); the files are
// made new without following links and replaced in one step. The word is taken as a
// user means it: blanks around it dropped, blanks inside it made one space. A word without an entry
// is tried without its accents and with its hyphens and spaces exchanged (café: cafe, ice-cream:
// ice cream); failing those, a message names it and the nearest entries. Whenever the entry shown
// is not the word asked (case aside, and beyond the base form of an inflected word), a message says
// which is shown. Then the modules are unloaded, which removes their working folder, and the demo's
// own folder goes: nothing is left in TMPDIR. That folder is made new in TMPDIR (or /tmp) through
// the folder walk, refused when another user could change TMPDIR, the user's alone whatever the
// umask, written relative to the descriptor held open and removed through it. A module that did
// not start, options the engine could not store or a look-up the window or the spelling module
// could not make is a failure, said as such, never a word without an entry. Ctrl+C, SIGTERM or a
// closed terminal end the run at its next step: the folder goes, the demo says so and ends as
// stopped by the signal. Its messages begin "dico-demo:", as the script's do; words, paths and
// what the system answered are shown escaped for the terminal (platform/text/text_escape.h).
// Exit status: 0 shown, 1 no entry to show, 2 usage error, refused folder or failure.
// With DICO_DEMO_DEBUG set, the engine's script and call log are kept and their folder named.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/engine_services.h"
#include "interfaces/orth_module.h"
#include "interfaces/session_folder.h"
#include "interfaces/window_library.h"
#include "modules/dictionary/dico_char_tables.h"
#include "modules/dictionary/dico_file_copy.h"
#include "modules/english/module_protocol.h"
#include "platform/system/sys_output_folder.h"
#include "platform/system/sys_signals.h"
#include "platform/text/text_escape.h"
#include "standins/engine/module_start.h"

namespace {

namespace fs = std::filesystem;

using StartFn = intptr_t (*)(const char*, int32_t, int32_t, int32_t*);
using StopFn = int32_t (*)(intptr_t);
using ExportFn = void* (*)(intptr_t, const char*);
using SetHandlerFn = void (*)(WlEventFn*);
using ShowFn = int16_t (*)(int32_t, int32_t, const char*, int32_t, int32_t);
using WindowFn = uint32_t (*)(int32_t);
using ItemTextFn = int32_t (*)(intptr_t, int32_t, char*, int32_t);
using ResolveFn = void* (*)(intptr_t, const char*);
using WritePrefFn = int32_t (*)(uint32_t, int32_t, const void*, int32_t, int32_t,
                                PrefByteOrderCallback, int32_t);

// Exit statuses.
constexpr int kShown = 0, kNotFound = 1, kFailed = 2;
constexpr int32_t kEngineVersion = 0x05306011;
constexpr intptr_t kEngineContext = 0x454E47;
constexpr int32_t kDictionaryWindow = 3306;
constexpr int32_t kItemWord = 2, kItemAlphabetical = 4, kItemView = 8, kItemLastWord = 9;
constexpr int32_t kItemTextSize = 4096;
constexpr int32_t kEnglishLanguage = 1;
// The dictionary's options as the engine's store keeps them (the other byte order): the wide
// query on, the random word off, so that a word without an entry shows nothing else.
constexpr uint32_t kOptionsKey = 0x44355046;  // "D5PF"
constexpr uint8_t kOptions[6] = {0x00, 0x01, 0x00, 0x00, 0x80, 0x00};
constexpr int32_t kPrefsMode = 4;
constexpr int32_t kPrefStored = 1;  // WrPs: the record was stored
// The neighbours the spelling module lists around a word, and how many the message names.
constexpr int32_t kNeighboursFromLine = 0x100;
constexpr int kNearestBefore = 2, kNearestAfter = 3;

constexpr char kName[] = "dico-demo";

void Fail(const char* text) { std::fprintf(stderr, "dico-demo: %s\n", text); }

// A word or a path as the terminal shows it: its control characters escaped.
std::string Escaped(const std::string& text) { return TXT_EscapeForTerminal(text); }

// UTF-8 to Windows-1252, the engine's text; false for a character outside it.
bool ToCp1252(const std::string& utf8, std::string* out) {
  static const uint16_t kHigh[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t u = 0;
    size_t n = 0;
    if (c < 0x80)
      u = c, n = 1;
    else if ((c & 0xE0) == 0xC0)
      u = c & 0x1F, n = 2;
    else if ((c & 0xF0) == 0xE0)
      u = c & 0x0F, n = 3;
    else
      return false;
    if (i + n > utf8.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      const unsigned char b = static_cast<unsigned char>(utf8[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      u = u << 6 | (b & 0x3F);
    }
    i += n;
    if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
      out->push_back(char(u));
      continue;
    }
    int found = -1;
    for (int k = 0; k < 32; ++k)
      if (kHigh[k] == u && u > 0xFF) found = k;
    if (found < 0) return false;
    out->push_back(char(0x80 + found));
  }
  return true;
}

// Windows-1252 back to UTF-8, for what the demo prints (the store's words are Latin-1).
std::string ToUtf8(const std::string& text) {
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// Windows-1252 text as the spelling module orders its entries: lower case, accented letters as
// their base letter.
std::string Folded(const std::string& text) {
  static const char kBase[64] = {'a', 'a', 'a', 'a', 'a', 'a', 0,   'c', 'e', 'e', 'e', 'e', 'i',
                                 'i', 'i', 'i', 'd', 'n', 'o', 'o', 'o', 'o', 'o', 0,   'o', 'u',
                                 'u', 'u', 'u', 'y', 0,   0,   'a', 'a', 'a', 'a', 'a', 'a', 0,
                                 'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i', 'd', 'n', 'o', 'o',
                                 'o', 'o', 'o', 0,   'o', 'u', 'u', 'u', 'u', 'y', 0,   'y'};
  std::string out = Lower(text);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0xC0 && kBase[b - 0xC0] != 0) c = kBase[b - 0xC0];
  }
  return out;
}

// The folder the page is copied into when none is named: in the user's cache folder, else,
// without a home, in the session's private folder (never a shared path); empty when there is
// none.
fs::path DefaultOutput() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return fs::path(cache) / "brevoran" / "dico-demo";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/')
    return fs::path(home) / ".cache" / "brevoran" / "dico-demo";
  const std::string session = session_folder::Folder();
  return session.empty() ? fs::path() : fs::path(session) / "dico-demo";
}

// A file name made of the word: letters, digits and hyphens kept, anything else '_'.
std::string FileNameOf(const std::string& word) {
  std::string name;
  for (char c : word) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    name.push_back(plain ? c : '_');
  }
  return name + ".html";
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The files a page links to by relative path (style sheets, images), as written in it.
std::vector<std::string> LinkedFiles(const std::string& page) {
  std::vector<std::string> files;
  for (const char* attribute : {"href=\"", "src=\""}) {
    for (size_t at = page.find(attribute); at != std::string::npos;
         at = page.find(attribute, at + 1)) {
      const size_t start = at + std::strlen(attribute);
      const size_t end = page.find('"', start);
      if (end == std::string::npos) break;
      const std::string link = page.substr(start, end - start);
      if (link.empty() || link[0] == '#' || link[0] == '/' || link.find(':') != std::string::npos ||
          link.find("..") != std::string::npos)
        continue;
      files.push_back(link.substr(0, link.find_first_of("?#")));
    }
  }
  return files;
}

// Copies the page and what it links to into the folder; the copied page's path, or empty
// with the reason in *why.
fs::path CopyPage(const fs::path& page, OutputFolder* into, const std::string& name,
                  std::string* why) {
  const std::string html = ReadAll(page);
  if (!into->Write(name, html, why)) return {};
  for (const std::string& file : LinkedFiles(html)) {
    const fs::path from = page.parent_path() / file;
    if (fs::is_regular_file(from) && !into->Write(file, ReadAll(from), why)) return {};
  }
  return fs::path(into->path()) / name;
}

// A path of the system ("Z:\\dir\\file#anchor") as a path here.
fs::path NativePage(std::string address) {
  address = address.substr(0, address.find('#'));
  if (address.rfind("Z:", 0) == 0) address = address.substr(2);
  for (char& c : address)
    if (c == '\\') c = '/';
  return address;
}

// The engine of the sample installation and what the demo asks of it.
class Engine {
 public:
  bool Load(const fs::path& sample) {
    library_ = ::dlopen((sample / "BrevMoteur.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
      std::fprintf(stderr, "dico-demo: %s\n", Escaped(::dlerror()).c_str());
      return false;
    }
    resolve_ = Export<ResolveFn>("EngineResolveName");
    return resolve_ != nullptr;
  }
  template <typename Fn>
  Fn Export(const char* name) const {
    return reinterpret_cast<Fn>(::dlsym(library_, name));
  }
  template <typename Fn>
  Fn Name(const char* name) const {
    return reinterpret_cast<Fn>(resolve_(kEngineContext, name));
  }
  // Whether the dictionary window is open.
  bool HasWindow() const {
    auto window = Export<WindowFn>("EngineTest_Window");
    return window != nullptr && window(kDictionaryWindow) != 0;
  }
  // The text of an item of the dictionary window, its first row.
  std::string Item(int32_t item) const {
    auto window = Export<WindowFn>("EngineTest_Window");
    auto text = Export<ItemTextFn>("EngineTest_ItemText");
    auto library = Name<intptr_t (*)(uint32_t)>("fiWL");
    if (window == nullptr || text == nullptr || library == nullptr) return "";
    const uint32_t w = window(kDictionaryWindow);
    if (w == 0) return "";
    char out[kItemTextSize] = {};
    text(library(w), item, out, sizeof out);
    const std::string all = out;
    return all.substr(0, all.find('\n'));
  }
  // A column of the selected line of a list item of the dictionary window.
  std::string SelectedColumn(int32_t item, int32_t column) const {
    auto window = Export<WindowFn>("EngineTest_Window");
    auto library = Name<intptr_t (*)(uint32_t)>("fiWL");
    auto value = Name<WlGetObjFn*>("gObj");
    auto cell = Name<WlGetItemFn*>("gCwT");
    if (window == nullptr || library == nullptr || value == nullptr || cell == nullptr) return "";
    const uint32_t w = window(kDictionaryWindow);
    if (w == 0) return "";
    const intptr_t l = library(w);
    const intptr_t line = value(l, item, kObjItem, kObjValue);
    if (line < 1) return "";
    char out[kItemTextSize] = {};
    cell(l, item, int32_t(line), column, out);
    out[kItemTextSize - 1] = 0;
    return out;
  }

 private:
  void* library_ = nullptr;
  ResolveFn resolve_ = nullptr;
};

// The entries of the store nearest to where the word would stand, as the spelling module lists
// them for the dictionary's alphabetical list; false when it could not list them.
bool NearestEntries(const Engine& engine, const fs::path& sample, const std::string& word,
                    std::vector<std::string>* out) {
  std::vector<std::string>& nearest = *out;
  nearest.clear();
  bool listed = false;
  void* orth = ::dlopen((sample / "BrevOrth.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (orth == nullptr) return false;
  auto neighbours = reinterpret_cast<orth::BdALFn>(::dlsym(orth, "BdAL"));
  auto newList = engine.Name<EngineList* (*)()>("kNL");
  auto freeList = engine.Name<int32_t (*)(EngineList*)>("kFL");
  auto put = engine.Name<int32_t (*)(EngineList*, const char*, int32_t)>("kPDiL");
  auto text = engine.Name<const char* (*)(EngineList*)>("kGLDP");
  if (neighbours != nullptr && newList != nullptr && freeList != nullptr && put != nullptr &&
      text != nullptr) {
    EngineList* asked = newList();
    EngineList* found = newList();
    const std::string line = word + "\t" + Lower(word) + "\t0x00\n";
    put(asked, line.c_str(), int32_t(line.size()));
    int32_t answer = 0;
    if (neighbours(0, word.c_str(), asked, found, kNeighboursFromLine, 1, &answer) > 0) {
      listed = true;
      std::vector<std::string> heads;
      std::istringstream lines(text(found) != nullptr ? text(found) : "");
      for (std::string l; std::getline(lines, l);) heads.push_back(l.substr(0, l.find('\t')));
      // The first head that sorts after the word, as the list sorts them.
      size_t after = 0;
      while (after < heads.size() && Folded(heads[after]) < Folded(word)) ++after;
      const size_t first = after > size_t(kNearestBefore) ? after - kNearestBefore : 0;
      for (size_t i = first; i < heads.size() && i < after + kNearestAfter; ++i) {
        if (nearest.empty() || nearest.back() != heads[i]) nearest.push_back(heads[i]);
      }
    }
    freeList(asked);
    freeList(found);
  }
  ::dlclose(orth);
  return listed;
}

// The engine's script: the English module's names, the dictionary's siblings with 'Orth'
// forwarding to Anglomorph, the dictionary's folder and its store.
std::string Script() {
  return std::string("[strings 20003]\n1 Anglais\n2 EN\n3 Anglomorph\n7 UKPDic\n") +
         "[dico siblings]\nOrth FR BrevOrth.dll\nGram FR BrevGram.dll\nFreq FR BrevFreq.dll\n"
         "DiNd ** BrevDiNd.dll\n"
         "[orth forward]\nAnglomorph.dll\n"
         "[folders]\n64 " DICO_DEMO_DATA
         "\n"
         "[dind]\nstore " DICO_DEMO_STORE "\n";
}

// The English module finds its lexicon among the engine's personal dictionaries, in both start
// modes: a copy in the demo's folder, written once and given both names. It is made new under a
// name of its own without following a link and put in place in one step, then linked to the
// other name in one step. Not synced: the folder is the run's own and goes at its end, and only
// this run reads it. False after a message.
bool GiveTheEnglishModuleItsLexicon(const fs::path& sample, OutputFolder* work) {
  const fs::path lexicon = sample / "Lexiques" / "US Lexique";
  const int in = open(lexicon.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int number = in < 0 ? errno : EINVAL;
    if (in >= 0) close(in);
    std::fprintf(stderr, "dico-demo: no English lexicon in %s: %s\n",
                 Escaped(sample.string()).c_str(), std::strerror(number));
    return false;
  }
  constexpr char kName[] = "UK Lexique";
  constexpr char kFresh[] = ".UK Lexique.new";
  std::string why;
  int folders[2] = {-1, -1};
  bool done = true;
  const char* const modes[2] = {"5", "0"};
  for (int i = 0; done && i < 2; ++i) {
    folders[i] = work->OpenFolder(
        std::string("data/BrevMoteur/Preferences/") + modes[i] + "/Dictionnaires personnels", &why);
    done = folders[i] >= 0;
  }
  if (done) {
    const int out =
        openat(folders[0], kFresh, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    done = out >= 0 && dico::CopyRestOfFile(in, out);
    if (!done) why = std::string(kName) + ": " + std::strerror(errno);
    if (out >= 0 && close(out) != 0 && done) {
      done = false;
      why = std::string(kName) + ": " + std::strerror(errno);
    }
    if (done && (renameat(folders[0], kFresh, folders[0], kName) != 0 ||
                 linkat(folders[0], kName, folders[1], kName, 0) != 0)) {
      done = false;
      why = std::string(kName) + ": " + std::strerror(errno);
    }
    if (!done) unlinkat(folders[0], kFresh, 0);
  }
  close(in);
  for (const int folder : folders)
    if (folder >= 0) close(folder);
  if (!done) {
    std::fprintf(stderr, "dico-demo: cannot write in the demo's folder %s: %s\n",
                 Escaped(work->path()).c_str(), Escaped(why).c_str());
  }
  return done;
}

// Why the English module did not start, from the answers of its start (iDLL).
std::string StartFailure(const ModuleStartReport& r) {
  const int32_t answer = r.bindAnswer != kModuleStarted ? r.bindAnswer : r.startAnswer;
  std::string why;
  if (answer == kEnglishLexiconMissing) {
    why = "its lexicon is missing or unreadable";
  } else if (answer == kEnglishLexiconFailed) {
    why = "its lexicon could not be opened";
  } else if (r.bindError[0] != '\0') {
    why = "it found no engine function " +
          Escaped(std::string(r.bindError, strnlen(r.bindError, sizeof r.bindError)));
  } else {
    why = "its start failed";
  }
  return why + " (answer " + std::to_string(answer) + ")";
}

// Says why a folder cannot be used: "<subject> is refused: <why>: <path>" when another user
// could change it or its way, else "<subject> <why>: <path>".
void SayNotOpened(const char* subject, OutputFolderOpen opened, const std::string& why,
                  const std::string& path) {
  std::fprintf(stderr, "dico-demo: %s\n",
               Escaped(OutputFolderMessage(subject, opened, why, path)).c_str());
}

struct Request {
  std::string word;  // as the user means it (UTF-8)
  std::string cp1252;
  fs::path output;
  bool named = false;  // the output folder given by --out
  fs::path data;       // the engine's data folder, in the demo's own folder
  OutputFolder folder;
};

// Opens the output folder, made when missing (the default one private); false after a message.
bool OpenOutput(Request* request) {
  std::string why;
  const OutputFolderOpen opened =
      request->folder.Open(request->output.string(), request->named ? 0777 : 0700, &why);
  if (opened == OutputFolderOpen::kOpen) return true;
  SayNotOpened(request->named ? "--out's folder" : "the page's folder", opened, why,
               request->output.string());
  return false;
}

// The word as a user means it: the blanks around it dropped, each run of blanks inside it one
// space ("  ice   cream " is "ice cream").
std::string AsMeant(const std::string& word) {
  std::string out;
  bool blank = false;
  for (const char c : word) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

// What the command line asks; kShown when it reads, else the status to end with after a
// message.
int ReadArguments(int argc, char** argv, Request* request) {
  request->output = DefaultOutput();
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "--out") == 0) {
    request->output = argv[i + 1];
    request->named = true;
    i += 2;
  }
  if (argc - i != 1) {
    std::fprintf(stderr, "usage: dico_demo [--out DIR] WORD\n");
    return kFailed;
  }
  request->word = AsMeant(argv[i]);
  if (request->word.empty()) {
    Fail("the word to look up is empty");
    return kFailed;
  }
  if (!ToCp1252(request->word, &request->cp1252)) {
    std::fprintf(stderr,
                 "dico-demo: \"%s\" has characters the dictionary cannot hold (it keeps "
                 "Windows-1252 text)\n",
                 Escaped(request->word).c_str());
    return kFailed;
  }
  if (request->output.empty()) {
    Fail("no folder of your own for the page (no home, no private session folder): give --out");
    return kFailed;
  }
  std::error_code error;
  if (fs::exists(request->output, error) && !fs::is_directory(request->output, error)) {
    std::fprintf(stderr, "dico-demo: %s a file, not a folder: %s\n",
                 request->named ? "--out names" : "the page's folder is",
                 Escaped(request->output.string()).c_str());
    return kFailed;
  }
  // A folder that is there is checked before the look-up; a missing one is made with the page.
  struct stat st;
  if (lstat(request->output.c_str(), &st) == 0 && !OpenOutput(request)) return kFailed;
  return kShown;
}

// The word without accents, its ligatures written out and its capitals kept (café: cafe,
// Æsop: AEsop), as English entries mostly write borrowed words.
std::string WithoutAccents(const std::string& cp1252) {
  std::string out;
  for (const char c : cp1252) {
    const auto byte = static_cast<unsigned char>(c);
    const bool upper = verbomage::DICO_ToLower(byte) != byte;
    switch (byte) {
      case 0xE6: out += "ae"; continue;  // æ
      case 0xC6: out += "AE"; continue;
      case 0x9C: out += "oe"; continue;  // œ
      case 0x8C: out += "OE"; continue;
      case 0xDF: out += "ss"; continue;  // ß
      default: break;
    }
    const unsigned char plain = verbomage::DICO_Fold(byte);
    if (plain == verbomage::DICO_ToLower(byte) || plain >= 0x80) {
      out.push_back(c);  // no accent to drop
    } else {
      out.push_back(char(upper ? verbomage::DICO_ToUpper(plain) : plain));
    }
  }
  return out;
}

// The word with its hyphens and spaces exchanged (ice-cream: ice cream, and back).
std::string HyphensAndSpacesExchanged(std::string word) {
  for (char& c : word) {
    if (c == '-') {
      c = ' ';
    } else if (c == ' ') {
      c = '-';
    }
  }
  return word;
}

// What else a word without an entry may be looked up as, nearest first, each once.
std::vector<std::string> OtherSpellings(const std::string& cp1252) {
  const std::string plain = WithoutAccents(cp1252);
  std::vector<std::string> out;
  for (const std::string& s :
       {plain, HyphensAndSpacesExchanged(cp1252), HyphensAndSpacesExchanged(plain)}) {
    if (s != cp1252 && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  }
  return out;
}

// Windows-1252 text in the dictionary's lower case, to compare words case aside.
std::string Lowered(std::string text) {
  for (char& c : text) c = char(verbomage::DICO_ToLower(static_cast<unsigned char>(c)));
  return text;
}

// Whether the store has an entry spelled as the word (case aside): the spelling module lists
// it among the word's nearest entries.
bool HasEntry(const std::vector<std::string>& nearest, const std::string& word) {
  for (const std::string& entry : nearest)
    if (Lowered(entry) == Lowered(word)) return true;
  return false;
}

// What the window showed for a spelling.
struct Shown {
  fs::path page;
  std::string lookedUp;  // the word the window looked up, its typed text resolved
  std::string entry;     // the entry the page shows, as the alphabetical list writes it
};

// What the window did with a spelling.
enum class Looked {
  kShown,    // it looked it up and wrote its page
  kNoEntry,  // it found no entry for it
  kNoPage,   // it looked it up but wrote no page: a failure
  kNoWindow  // the window did not open: a failure
};

// Shows the spelling in the window: its page in *shown when there is one.
Looked ShowIn(const Engine& engine, ShowFn show, const std::string& spelling, Shown* shown) {
  show(0, 0, spelling.c_str(), 0, 0);
  if (!engine.HasWindow()) return Looked::kNoWindow;
  shown->page = NativePage(engine.Item(kItemView));
  shown->lookedUp = engine.Item(kItemLastWord);
  shown->entry = engine.SelectedColumn(kItemAlphabetical, 1);
  if (engine.Item(kItemWord) != spelling || shown->lookedUp.empty()) return Looked::kNoEntry;
  return fs::is_regular_file(shown->page) ? Looked::kShown : Looked::kNoPage;
}

// A typed text is looked up by its words of letters: digits and signs between them are left
// out ("24th" is looked up as "th"). The message says so when that missed the word's entry.
constexpr char kTypedByLetters[] =
    "the window looks typed text up by its words of letters, leaving digits and signs out";

// The word looked up in the open window, as given first, then as a user may have meant it: the
// page copied and its path printed, or the message; the status to end with.
int ShowWord(const Engine& engine, const fs::path& sample, ShowFn show, Request& request) {
  std::vector<std::string> spellings{request.cp1252};
  for (const std::string& other : OtherSpellings(request.cp1252)) spellings.push_back(other);
  std::string spelling;
  Shown shown;
  for (const std::string& s : spellings) {
    if (SYS_StopSignal() != 0) return kFailed;
    const Looked looked = ShowIn(engine, show, s, &shown);
    if (looked == Looked::kShown) {
      spelling = s;
      break;
    }
    if (looked == Looked::kNoWindow) {
      Fail("the dictionary window did not open");
      return kFailed;
    }
    if (looked == Looked::kNoPage) {
      std::fprintf(stderr, "dico-demo: the dictionary window looked \"%s\" up but wrote no page\n",
                   Escaped(ToUtf8(s)).c_str());
      return kFailed;
    }
  }
  std::vector<std::string> nearest;
  if (!NearestEntries(engine, sample, request.cp1252, &nearest)) {
    std::fprintf(stderr, "dico-demo: the spelling module could not list the entries near \"%s\"\n",
                 Escaped(request.word).c_str());
    return kFailed;
  }
  if (SYS_StopSignal() != 0) return kFailed;
  const bool ownEntry = HasEntry(nearest, request.cp1252);
  if (spelling.empty()) {
    std::string names;
    for (const std::string& n : nearest) names += (names.empty() ? "" : ", ") + ToUtf8(n);
    const std::string why = ownEntry
                                ? std::string(
                                      " is in the dictionary, but the window cannot look it up as "
                                      "typed: ") +
                                      kTypedByLetters
                                : std::string(" is not in the dictionary");
    std::fprintf(stderr, "dico-demo: \"%s\"%s%s%s\n", Escaped(request.word).c_str(), why.c_str(),
                 names.empty() ? "" : "; the nearest entries: ", Escaped(names).c_str());
    return kNotFound;
  }
  // The spelling tried when the window looked it up itself (its entry, or the base form of an
  // inflected word), else the entry the window resolved the text to.
  const std::string name = Lowered(shown.lookedUp) == Lowered(spelling) ? spelling : shown.entry;
  if (Lowered(name) != Lowered(request.cp1252)) {
    const std::string why = ownEntry ? std::string("is in the dictionary, but ") + kTypedByLetters
                                     : std::string("has no entry of its own");
    std::fprintf(stderr, "dico-demo: \"%s\" %s; shown: \"%s\"\n", Escaped(request.word).c_str(),
                 why.c_str(), Escaped(ToUtf8(name)).c_str());
  }
  std::string failure;
  const fs::path copy =
      !request.folder.IsOpen() && !OpenOutput(&request)
          ? fs::path()
          : CopyPage(shown.page, &request.folder, FileNameOf(ToUtf8(spelling)), &failure);
  if (copy.empty()) {
    if (!failure.empty()) {
      std::fprintf(stderr, "dico-demo: the page could not be copied into %s: %s\n",
                   Escaped(request.output.string()).c_str(), Escaped(failure).c_str());
    }
    return kFailed;
  }
  std::printf("%s\n", Escaped(copy.string()).c_str());
  return kShown;
}

// The look-up in a started engine: the page copied and its path printed, or the message.
int LookUp(const Engine& engine, const fs::path& sample, Request& request) {
  ModuleStartReport report{};
  auto startModule = engine.Export<EngineTestStartModule>("EngineTest_StartModule");
  auto stopModule = engine.Export<EngineTestStopModule>("EngineTest_StopModule");
  auto start = engine.Export<StartFn>("EngineTest_StartDictionary");
  auto stop = engine.Export<StopFn>("EngineTest_StopDictionary");
  auto exported = engine.Export<ExportFn>("EngineTest_ModuleExport");
  auto handler = engine.Export<SetHandlerFn>("EngineTest_SetWindowHandler");
  auto writePrefs = engine.Name<WritePrefFn>("WrPs");
  if (startModule == nullptr || stopModule == nullptr || start == nullptr || stop == nullptr ||
      exported == nullptr || handler == nullptr || writePrefs == nullptr) {
    Fail("the engine of the sample installation lacks what the demo needs");
    return kFailed;
  }
  const intptr_t english = startModule("Anglomorph.dll", kEnglishLanguage, &report);
  if (english == 0 || report.startAnswer != kModuleStarted) {
    std::fprintf(stderr, "dico-demo: the English module did not start: %s\n",
                 english == 0 ? "it could not be loaded" : StartFailure(report).c_str());
    if (english != 0) stopModule(english);
    return kFailed;
  }
  int status = kFailed;
  if (writePrefs(kOptionsKey, 0, kOptions, sizeof kOptions, kPrefsMode, nullptr, 0) !=
      kPrefStored) {
    std::fprintf(stderr,
                 "dico-demo: the engine could not store the dictionary's options in its data "
                 "folder %s\n",
                 Escaped(request.data.string()).c_str());
    stopModule(english);
    return kFailed;
  }
  int32_t answer = -1;
  const intptr_t module =
      SYS_StopSignal() == 0 ? start("Verbomage.dll", kEngineVersion, 0, &answer) : 0;
  auto show = module != 0 ? reinterpret_cast<ShowFn>(exported(module, "SiDi")) : nullptr;
  if (SYS_StopSignal() != 0) {
    // Stopped before the look-up: main says so.
  } else if (module == 0 || answer != 0 || show == nullptr) {
    std::fprintf(stderr, "dico-demo: the dictionary module did not start (%d)\n", answer);
  } else {
    handler(reinterpret_cast<WlEventFn*>(exported(module, "stdA")));
    status = ShowWord(engine, sample, show, request);
  }
  // Unloaded, the module removes its working folder.
  if (module != 0) stop(module);
  stopModule(english);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  SYS_IgnoreFileSizeSignal();  // a write past the file-size limit fails as any other
  Request request;
  if (const int failed = ReadArguments(argc, argv, &request); failed != kShown) return failed;
  const fs::path sample = DICO_DEMO_SAMPLE;
  if (!fs::exists(DICO_DEMO_STORE)) {
    std::fprintf(stderr, "dico-demo: no WordNet store at %s (install wordnet-base and build)\n",
                 Escaped(DICO_DEMO_STORE).c_str());
    return kFailed;
  }
  if (!SYS_CatchStopSignals()) {
    std::fprintf(stderr, "dico-demo: the stop signals cannot be caught: %s\n",
                 std::strerror(errno));
    return kFailed;
  }
  // The demo's own folder: the engine's script, its data, and the modules' temporary folder.
  // Made in a temporary folder no other user can change, so that the paths the engine is given
  // lead where they led when it was made; written relative to it, removed through descriptors.
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  OutputFolder work;
  std::string why;
  if (const OutputFolderOpen opened = work.OpenNew(base, "dico-demo-", &why);
      opened != OutputFolderOpen::kOpen) {
    SayNotOpened("the temporary folder", opened, why, base);
    return kFailed;
  }
  const fs::path root = work.path();
  request.data = root / "data" / "BrevMoteur";
  const bool debug = std::getenv("DICO_DEMO_DEBUG") != nullptr;
  const bool scripted = work.Write("script", Script(), &why);
  if (!scripted) {
    std::fprintf(stderr, "dico-demo: cannot write in the demo's folder %s: %s\n",
                 Escaped(root.string()).c_str(), Escaped(why).c_str());
  }
  ::setenv("BREVORAN_ENGINE_SCRIPT", (root / "script").c_str(), 1);
  if (debug) {
    ::setenv("BREVORAN_ENGINE_LOG", (root / "calls.log").c_str(), 1);
  } else {
    ::unsetenv("BREVORAN_ENGINE_LOG");
  }
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  // The modules' temporary folders go into the demo's own.
  ::setenv("TMPDIR", root.c_str(), 1);

  int status = kFailed;
  Engine engine;
  if (scripted && GiveTheEnglishModuleItsLexicon(sample, &work) && SYS_StopSignal() == 0 &&
      engine.Load(sample)) {
    status = LookUp(engine, sample, request);
  }
  if (debug) {
    std::fprintf(stderr, "dico-demo: the engine's script and call log are kept in %s\n",
                 Escaped(root.string()).c_str());
  } else if (!work.Remove(&why)) {
    std::fprintf(stderr, "dico-demo: the demo's folder could not be removed: %s\n",
                 Escaped(why).c_str());
    status = kFailed;
  }
  // The engine and its modules stay loaded: their process-wide state ends with the process.
  SYS_EndIfStopped(kName);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
