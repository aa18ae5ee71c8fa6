// The page stylesheet over arbitrary result documents (UTF-8 text, handed over as the module
// holds them: UTF-16LE), rendered through the module's own path. Whatever the document, the
// page holds no script element and no element an HTML parser would leave open.
#include <libxml/xmlerror.h>
#include <libxslt/xsltutils.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "modsupport/xml_wrapper.h"
#include "modules/dictionary/dico_render.h"
#include "platform/system/sys_path.h"
#include "platform/text/text_convert.h"
#include "standins/testenv/fuzz_scratch.h"

namespace {

namespace fs = std::filesystem;

void Quiet(void*, const char*, ...) {}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A folder laid out as the working folder: the stylesheets and the two descriptions.
fs::path PrepareFolder() {
  fs::path folder = brev_testing::FuzzScratchFolder("dicofuzz");
  fs::path res = DICO_RES_DIR;
  fs::create_directories(folder / "parts");
  fs::copy_file(res / "main.xsl", folder / "main.xsl");
  fs::copy_file(res / "parts" / "encode.xsl", folder / "parts" / "encode.xsl");
  std::ofstream(folder / "fields.xml") << "<fields><field code=\"a\">A</field></fields>";
  std::ofstream(folder / "registers.xml")
      << "<registers><register code=\"b\">B</register></registers>";
  return folder;
}

bool VoidElement(const std::string& name) {
  return name == "br" || name == "meta" || name == "link";
}

void CheckPage(const std::string& page) {
  if (page.find("<script") != std::string::npos) std::abort();
  for (size_t end = page.find("/>"); end != std::string::npos; end = page.find("/>", end + 2)) {
    size_t open = page.rfind('<', end);
    if (open == std::string::npos) std::abort();
    size_t stop = page.find_first_of(" \t\n/>", open + 1);
    if (!VoidElement(page.substr(open + 1, stop - open - 1))) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fs::path folder = [] {
    xmlSetGenericErrorFunc(nullptr, Quiet);
    xsltSetGenericErrorFunc(nullptr, Quiet);
    XML_Init();
    fs::path f = PrepareFolder();
    std::string sheet = ReadAll(f / "main.xsl");
    if (dico::DICO_CompileStylesheet(sheet.data(), int32_t(sheet.size()),
                                     (f / "main.xsl").c_str()) != dico::kXmlSessionOk)
      std::abort();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(folder, ec);
    });
    return f;
  }();
  if (size > 65536) return 0;
  std::u16string wide(size + 1, u'\0');
  int32_t in = int32_t(size);
  int32_t out = int32_t(wide.size());
  if (TXT_Utf8ToUtf16(reinterpret_cast<const char*>(data), &in, wide.data(), &out) != 0) return 0;
  SysPath* page = PATH_FromUtf8((folder / "page.html").c_str());
  int32_t r = dico::DICO_RenderHtmlBytes(reinterpret_cast<const char*>(wide.data()), out * 2, page);
  PATH_Free(page);
  if (r == dico::kRenderOk) CheckPage(ReadAll(folder / "page.html"));
  return 0;
}
