// The dictionary's page of WordNet's "break" (its entries of every part of speech and their
// synonyms) rendered by DICO_RenderHtml, against the same steps done directly with libxml2
// and libxslt (parse the UTF-16 document, apply the stylesheet, serialise, write the file).
// Compare the two times: the module's path should cost at most 1.2 times the direct one.
// Also the building of that result document by DICO_BuildResultDoc from the 'DiNd' stand-in
// over the same store: its record groups, the entries of every kind kept as the spelling
// stand-in keeps them; no other sibling function is bound, so the computed groups are left out.
// And the whole look-up as scripts/dico-demo makes it, the demo's program once built: its
// processor time (user and system) and its peak resident memory, per look-up of a word with an
// entry and of one without. Goal: under 1 s and under 150 MB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "modsupport/xml_wrapper.h"
#include "modules/dictionary/dico_content_test_support.h"
#include "modules/dictionary/dico_render.h"
#include "modules/dictionary/dico_result_doc.h"
#include "platform/system/sys_path.h"
#include "standins/engine/dind_store.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string Utf16ToAscii(const std::string& utf16) {
  std::string out;
  for (size_t i = 0; i + 1 < utf16.size(); i += 2) out.push_back(utf16[i]);
  return out;
}

// The page's inputs: a working folder with the stylesheets and descriptions, and the result
// document of "break" as UTF-16LE bytes, assembled as the module assembles it.
struct Setup {
  fs::path folder;
  std::string document;
  bool ok = false;

  Setup() {
    dind_store::Store store;
    std::string error;
    if (!store.Load(WORDNET_BUILT_STORE, &error)) return;
    char pattern[] = "/tmp/dicobench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder = pattern;
    fs::create_directories(folder / "parts");
    fs::copy_file(fs::path(DICO_RES_DIR) / "main.xsl", folder / "main.xsl");
    fs::copy_file(fs::path(DICO_RES_DIR) / "parts" / "encode.xsl", folder / "parts/encode.xsl");
    const char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";
    std::ofstream(folder / "fields.xml")
        << declaration << Utf16ToAscii(*store.Record("common", "fields"));
    std::ofstream(folder / "registers.xml")
        << declaration << Utf16ToAscii(*store.Record("common", "registers"));

    std::string xml =
        "<result>\n<title>\n<term>break</term>\n<nature code=\"v\">verb</nature>\n"
        "</title>\n<group id=\"defs\">\n";
    for (const char* key : {"break.n", "break.v"}) {
      std::string record = Utf16ToAscii(*store.Record("defs-fr", key));
      record.insert(record.rfind("</"), "<label><term>break</term></label>");
      xml += record;
    }
    xml += "</group>\n<group id=\"synos\">\n";
    for (const auto& line : store.Find("syno-fr", {1, "break", nullptr, 0, 0})) {
      std::string key = line.answer.substr(line.answer.rfind('\t') + 1);
      xml += Utf16ToAscii(*store.Record("syno-fr", key));
    }
    xml += "</group>\n</result>\n";
    for (char c : xml) {
      document.push_back(c);
      document.push_back(0);
    }
    ok = true;
  }
  ~Setup() {
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
};

Setup& Inputs() {
  static Setup setup;
  return setup;
}

void BM_DicoRenderHtml(benchmark::State& state) {
  Setup& in = Inputs();
  if (!in.ok) return state.SkipWithError("no WordNet store");
  XML_Init();
  const std::string sheet = ReadAll(in.folder / "main.xsl");
  if (dico::DICO_CompileStylesheet(sheet.data(), int32_t(sheet.size()),
                                   (in.folder / "main.xsl").c_str()) != dico::kXmlSessionOk)
    return state.SkipWithError("stylesheet");
  SysPath* page = PATH_FromUtf8((in.folder / "def01.html").c_str());
  for (auto _ : state) {
    if (dico::DICO_RenderHtmlBytes(in.document.data(), int32_t(in.document.size()), page) !=
        dico::kRenderOk)
      return state.SkipWithError("render");
  }
  PATH_Free(page);
  dico::DICO_EndXmlSession();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.document.size()));
}
BENCHMARK(BM_DicoRenderHtml)->Unit(benchmark::kMillisecond);

void BM_DirectLibxslt(benchmark::State& state) {
  Setup& in = Inputs();
  if (!in.ok) return state.SkipWithError("no WordNet store");
  xsltStylesheetPtr sheet =
      xsltParseStylesheetFile(reinterpret_cast<const xmlChar*>((in.folder / "main.xsl").c_str()));
  if (sheet == nullptr) return state.SkipWithError("stylesheet");
  const std::string page = (in.folder / "direct.html").string();
  const char* params[] = {"browser", "'ie'", nullptr};
  // The same security settings as the suite's transformations.
  xsltSecurityPrefsPtr security = xsltNewSecurityPrefs();
  for (xsltSecurityOption option : {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                    XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
    xsltSetSecurityPrefs(security, option, xsltSecurityForbid);
  for (auto _ : state) {
    std::remove(page.c_str());
    xmlDocPtr doc =
        xmlReadMemory(in.document.data(), int(in.document.size()), nullptr, "UTF-16LE", 0);
    xsltTransformContextPtr context = xsltNewTransformContext(sheet, doc);
    xsltSetCtxtSecurityPrefs(security, context);
    xmlDocPtr html = xsltApplyStylesheetUser(sheet, doc, params, nullptr, nullptr, context);
    xsltFreeTransformContext(context);
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, html, reinterpret_cast<xmlNodePtr>(html), 0, 0);
    FILE* file = std::fopen(page.c_str(), "wb");
    std::fwrite(xmlBufferContent(buffer), 1, size_t(xmlBufferLength(buffer)), file);
    std::fclose(file);
    xmlBufferFree(buffer);
    xmlFreeDoc(html);
    xmlFreeDoc(doc);
  }
  xsltFreeSecurityPrefs(security);
  xsltFreeStylesheet(sheet);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.document.size()));
}
BENCHMARK(BM_DirectLibxslt)->Unit(benchmark::kMillisecond);

// The store's head line of the word (its first part of speech), as the window's list holds it.
std::string HeadLine(const std::string& word) {
  std::ifstream in(WORDNET_BUILT_STORE, std::ios::binary);
  bool inOrth = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '[') inOrth = line == "[orth]";
    if (inOrth && line.rfind(word + "\t", 0) == 0) return line;
  }
  return "";
}

// The spelling stand-in's answer: every entry kind is kept.
int16_t KeepEveryKind(const char*, int16_t, const char*, int16_t, uint16_t* mask1, uint16_t* mask2,
                      int32_t) {
  *mask1 = *mask2 = 0xFFFF;
  return 0;
}

void BM_DicoBuildResultDoc(benchmark::State& state) {
  dicotest::InstallEngine();
  verbomage::Siblings() = verbomage::SiblingCalls{};
  verbomage::Siblings().SyFE = &KeepEveryKind;
  XML_Init();
  dicotest::DataModule data(WORDNET_BUILT_STORE);
  const std::string line = HeadLine("break");
  if (!data.opened() || line.empty()) return state.SkipWithError("no WordNet store");
  dicotest::TestList list({line});
  int64_t bytes = 0;
  for (auto _ : state) {
    EntryRequest request{"break", 0, list.get(), 1, 0, 0};
    verbomage::Buffer result;
    verbomage::DICO_BuildResultDoc(data.session(), &request, result.get());
    bytes += result.length();
  }
  if (bytes / std::max<int64_t>(state.iterations(), 1) < 1000)
    state.SkipWithError("the document of \"break\" came out nearly empty");
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DicoBuildResultDoc)->Unit(benchmark::kMillisecond);

// One look-up by the demo's program, in a private temporary, data and cache folder; false when
// it could not run or exited with another status than expected.
bool DemoLookUp(const std::string& word, int expected, const fs::path& folder,
                struct rusage* usage) {
  std::vector<std::string> args = {DICO_DEMO_PATH, "--out", (folder / "pages").string(), word};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {"TMPDIR=" + folder.string(),
                                  "XDG_CACHE_HOME=" + (folder / "cache").string(),
                                  "XDG_DATA_HOME=" + (folder / "data").string()};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    if (v.rfind("TMPDIR=", 0) != 0 && v.rfind("XDG_CACHE_HOME=", 0) != 0 &&
        v.rfind("XDG_DATA_HOME=", 0) != 0)
      env.push_back(v);
  }
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return false;
  int status = 0;
  if (::wait4(pid, &status, 0, usage) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == expected;
}

void BM_DemoLookUp(benchmark::State& state, const char* word, int expected) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base =
      std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/dicodemo-XXXXXX";
  if (mkdtemp(base.data()) == nullptr) return state.SkipWithError("no temporary folder");
  const fs::path folder = base;
  double cpu = 0, peakMb = 0;
  for (auto _ : state) {
    struct rusage usage {};
    if (!DemoLookUp(word, expected, folder, &usage)) {
      state.SkipWithError("the demo did not answer as expected (is the store built?)");
      break;
    }
    cpu += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    peakMb = std::max(peakMb, double(usage.ru_maxrss) / 1024.0);
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  const double n = double(std::max<int64_t>(state.iterations(), 1));
  state.counters["cpu_s"] = cpu / n;
  state.counters["peak_MB"] = peakMb;
  state.SetLabel("goal: cpu_s < 1, peak_MB < 150");
}
BENCHMARK_CAPTURE(BM_DemoLookUp, house, "house", 0)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DemoLookUp, not_there, "xyzzyq", 1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
