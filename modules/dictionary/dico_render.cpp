/*
 * Keeps one compiled stylesheet for the process and uses it to turn result documents into HTML
 * page files, then points the window's view at them. DICO_StartXmlSession opens the data session,
 * makes the working folder on first use and compiles main.xsl from it. DICO_EndXmlSession frees
 * both. DICO_ShowResult takes the next of two alternating page names and renders through
 * DICO_RenderHtmlBytes, which parses as UTF-16, transforms, serialises and writes. Only on success
 * does it hand the page address, with its group anchor, to the engine's item-text call.
 */
#include "modules/dictionary/dico_render.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "modsupport/xml_wrapper.h"
#include "modules/dictionary/dico_engine_calls.h"
#include "modules/dictionary/dico_seams.h"
#include "modules/dictionary/dico_work_files.h"
#include "platform/system/sys_file.h"
#include "platform/system/sys_path_native.h"

namespace dico {
namespace {

constexpr int32_t kCreateAlways = kSysFileWrite | kSysFileCreate | kSysFileTruncate;  // 14
constexpr char kPageNameFormat[] = "def%02d.html";
constexpr int32_t kViewArgA = 1, kViewArgB = 1, kViewAddressKind = 4;

// The one compiled stylesheet shared by every rendering; while it is null, DICO_RenderHtmlBytes
// refuses to render.
XslStylesheetHandle gStylesheet = nullptr;

struct PathDeleter {
  void operator()(SysPath* path) const { PATH_Free(path); }
};
using PathPtr = std::unique_ptr<SysPath, PathDeleter>;
struct DocDeleter {
  void operator()(_xmlDoc* doc) const { XML_FreeDoc(doc); }
};
using DocPtr = std::unique_ptr<_xmlDoc, DocDeleter>;
struct BufferDeleter {
  void operator()(_xmlBuffer* buffer) const { XML_FreeBuffer(buffer); }
};
using BufferPtr = std::unique_ptr<_xmlBuffer, BufferDeleter>;

// Reads at most `limit` bytes of the file.
bool ReadHead(const SysPath* path, int32_t limit, std::vector<char>* bytes) {
  SysFile* file = nullptr;
  if (FILE_Open(&file, path, kSysFileRead) != kSysOk) return false;
  // Sized to the limit first and shrunk to what was read: a 70000-byte file yields its first 65536
  // bytes, and a failed read yields none.
  bytes->resize(size_t(limit));
  int64_t count = limit;
  bool ok = FILE_Read(file, bytes->data(), &count) == kSysOk;
  FILE_Close(file);
  bytes->resize(ok ? size_t(count) : 0);
  return ok;
}

// Only bits 0xF00 count, so 0x303 selects the synonyms anchor. Definitions and unknown values such
// as 0x500 get no anchor, and the view opens at the page's top.
const char* AnchorOf(uint32_t groupWord) {
  switch (groupWord & kGroupMask) {
    case kGroupLocutions: return "#group.locs";
    case kGroupSynonyms: return "#group.synos";
    case kGroupInflection: return "#group.inflection";
    default: return "";
  }
}

}  // namespace

bool DICO_HasStylesheet() { return gStylesheet != nullptr; }

int32_t DICO_CompileStylesheet(const char* bytes, int32_t size, const char* baseUrl) {
  XmlTreeHandle document = nullptr;
  if (XML_ReadMemory(&document, bytes, size, nullptr, baseUrl) != kXmlOk)
    return kXmlSessionNoStylesheet;
  XslStylesheetHandle compiled = XML_ParseStylesheet(document);
  XML_FreeDoc(document);
  if (compiled == nullptr) return kXmlSessionNoStylesheet;
  // The old sheet is freed only after the new one compiled, so a failed compile leaves the
  // previous sheet in use.
  XML_FreeStylesheet(gStylesheet);
  gStylesheet = compiled;
  return kXmlSessionOk;
}

int32_t DICO_StartXmlSession() {
  verbomage::DataCalls& data = verbomage::Data();
  if (data.open != nullptr) data.open(&data.session, 0, 0);
  // Support files are written only when the folder had to be made, so a later window compiles
  // whatever main.xsl is on disk.
  if (WorkFolder() == nullptr) {
    if (DICO_MakeWorkFolder() != kWorkFolderOk) return kXmlSessionNoStylesheet;
    DICO_WriteSupportFiles();
  }
  PathPtr path(WorkFile(kStylesheetFile));
  std::string native;
  std::vector<char> bytes;
  // The base URL is where libxml2 resolves the relative includes: the file's own path.
  if (path == nullptr || PATH_ToNative(path.get(), &native) != kSysOk ||
      native.size() >= size_t(kPagePathSize) || !ReadHead(path.get(), kStylesheetMaxBytes, &bytes))
    return kXmlSessionNoStylesheet;
  return DICO_CompileStylesheet(bytes.data(), int32_t(bytes.size()), native.c_str());
}

int32_t DICO_EndXmlSession() {
  XML_FreeStylesheet(gStylesheet);
  gStylesheet = nullptr;
  verbomage::DataCalls& data = verbomage::Data();
  if (data.close != nullptr) data.close(data.session);
  data.session = 0;
  return kXmlSessionOk;
}

int32_t DICO_RenderHtml(const TextBuffer* result, const SysPath* page) {
  // An absent or empty buffer still goes through DICO_RenderHtmlBytes so that the page is removed;
  // the last used byte is the terminating zero and is left out.
  if (result == nullptr || result->data == nullptr || result->used < 1)
    return DICO_RenderHtmlBytes(nullptr, 0, page);
  return DICO_RenderHtmlBytes(result->data, result->used - 1, page);
}

int32_t DICO_RenderHtmlBytes(const char* bytes, int32_t size, const SysPath* page) {
  // Removing the page before any check means every failure, even a missing stylesheet, leaves no
  // older page under this name.
  if (page != nullptr) PATH_DeleteFile(page);
  if (gStylesheet == nullptr) return kRenderNoStylesheet;
  XmlTreeHandle parsed = nullptr;
  if (bytes == nullptr || XML_ReadMemory(&parsed, bytes, size, "UTF-16", nullptr) != kXmlOk)
    return kRenderNotParsed;
  DocPtr document(parsed);
  // The value is quoted so that the stylesheet receives the XPath string 'ie' rather than a node
  // path.
  const char* params[] = {"browser", "'ie'", nullptr};
  XmlTreeHandle transformed = nullptr;
  if (XML_ApplyStylesheet(gStylesheet, document.get(), &transformed, params) != kXmlOk)
    return kRenderNotTransformed;
  DocPtr html(transformed);
  XmlBufferHandle dumped = nullptr;
  if (XML_DumpNode(reinterpret_cast<XmlNodeHandle>(html.get()), &dumped) != kXmlOk)
    return kRenderNotSerialised;
  BufferPtr buffer(dumped);
  SysFile* file = nullptr;
  // All earlier steps run even without a page, so a null page answers kRenderNotWritten only after
  // a full transform.
  if (page == nullptr || FILE_Open(&file, page, kCreateAlways) != kSysOk) return kRenderNotWritten;
  int64_t count = XML_GetBufferLength(buffer.get());
  const int64_t wanted = count;
  bool written =
      FILE_Write(file, XML_GetBufferContent(buffer.get()), &count) == kSysOk && count == wanted;
  // The file is closed whatever the write gave, and a failed close also fails the page.
  written = FILE_Close(file) == kSysOk && written;
  if (!written) {
    // A cut page is no page.
    PATH_DeleteFile(page);
    return kRenderNotWritten;
  }
  return kRenderOk;
}

SysPath* DICO_NextHtmlName(int32_t* pageCounter) {
  if (pageCounter == nullptr) return nullptr;
  *pageCounter = (*pageCounter + 1) % 2;
  char name[32];
  std::snprintf(name, sizeof name, kPageNameFormat, *pageCounter);
  return WorkFile(name);
}

bool DICO_PageAddress(const SysPath* page, uint32_t groupWord, char* out, int32_t size) {
  char path[kPagePathSize];
  if (page == nullptr || out == nullptr || PATH_ToUtf8(page, path, kPagePathSize) != kSysOk)
    return false;
  const char* anchor = AnchorOf(groupWord);
  if (std::strlen(path) + std::strlen(anchor) >= size_t(size)) return false;
  std::snprintf(out, size_t(size), "%s%s", path, anchor);
  return true;
}

bool DICO_ShowResult(const PageView& view) {
  if (view.result == nullptr || view.pageCounter == nullptr) return false;
  // The counter advances before rendering, so a failed rendering still moves to the other name,
  // whose file it has removed.
  PathPtr page(DICO_NextHtmlName(view.pageCounter));
  if (page == nullptr) return false;
  if (DICO_RenderHtml(view.result, page.get()) != kRenderOk) return false;
  char address[kPageAddressSize];
  auto setText = engine::SetItemText();
  if (setText == nullptr ||
      !DICO_PageAddress(page.get(), view.groupWord, address, kPageAddressSize))
    return false;
  setText(view.window, kHtmlViewItem, kViewArgA, kViewArgB, address, kViewAddressKind);
  return true;
}

}  // namespace dico
