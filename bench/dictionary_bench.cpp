// The dictionary's page of WordNet's "break" (its entries of every part of speech and their
// synonyms) rendered by DICO_RenderHtml, against the same steps done directly with libxml2
// and libxslt (parse the UTF-16 document, apply the stylesheet, serialise, write the file).
// Compare the two times: the module's path should cost at most 1.2 times the direct one.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "modsupport/xml_wrapper.h"
#include "modules/dictionary/dico_render.h"
#include "platform/system/sys_path.h"
#include "standins/engine/dind_store.h"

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
    for (const auto* line : store.Find("syno-fr", {1, "break", nullptr, 0, 0})) {
      std::string key = line->answer.substr(line->answer.rfind('\t') + 1);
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
  for (auto _ : state) {
    std::remove(page.c_str());
    xmlDocPtr doc =
        xmlReadMemory(in.document.data(), int(in.document.size()), nullptr, "UTF-16LE", 0);
    xmlDocPtr html = xsltApplyStylesheet(sheet, doc, params);
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, html, reinterpret_cast<xmlNodePtr>(html), 0, 0);
    FILE* file = std::fopen(page.c_str(), "wb");
    std::fwrite(xmlBufferContent(buffer), 1, size_t(xmlBufferLength(buffer)), file);
    std::fclose(file);
    xmlBufferFree(buffer);
    xmlFreeDoc(html);
    xmlFreeDoc(doc);
  }
  xsltFreeStylesheet(sheet);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.document.size()));
}
BENCHMARK(BM_DirectLibxslt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
