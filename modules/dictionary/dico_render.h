// Rendering of result documents to HTML pages: the compiled "main.xsl" of the working folder
// (one per process, from a dictionary window's creation to its close), the transformation of
// a result document (UTF-16LE in an engine text buffer) into a page file, and the pointing of
// the window's HTML view at the page.
//
// Pages alternate between "def01.html" and "def00.html", so that the view always loads a
// file other than the one it shows. A page is removed before it is rendered again, and a
// failed rendering is not shown: the view never shows an older entry's page under a new one.
//
// Called on the thread of the dictionary window's events.
#pragma once
#include <cstdint>

#include "interfaces/engine_services.h"
#include "platform/system/sys_path.h"

namespace dico {

enum XmlSessionResult : int32_t {
  kXmlSessionOk = 0,
  kXmlSessionNoStylesheet = 21,  // no working folder, no main.xsl, or it does not compile
  kXmlSessionFreeFailed = 22,
};

// DICO_RenderHtml: 0, or the step that failed.
enum RenderResult : int32_t {
  kRenderOk = 0,
  kRenderNoStylesheet = 1,
  kRenderNotParsed = 2,
  kRenderNotTransformed = 3,
  kRenderNotSerialised = 4,
  kRenderNotWritten = 5,
};

// Group selections of the window's group word (bits 0xF00) and the anchors they show.
enum GroupSelection : uint32_t {
  kGroupMask = 0xF00,
  kGroupDefinitions = 256,
  kGroupLocutions = 512,
  kGroupSynonyms = 768,
  kGroupInflection = 1024,
};

inline constexpr int32_t kStylesheetMaxBytes = 65536;
inline constexpr int32_t kPagePathSize = 256;  // the page's path as UTF-8, its zero included
inline constexpr int32_t kPageAddressSize = kPagePathSize + 32;  // room for the anchor too
inline constexpr int32_t kHtmlViewItem = 8;

// Opens the data session, makes the working folder and its files the first time, then reads
// (at most 64 KiB) and compiles main.xsl. kXmlSessionNoStylesheet on failure; without a
// working folder nothing is opened.
int32_t DICO_StartXmlSession();
// Frees the stylesheet and closes the data session (0 afterwards).
int32_t DICO_EndXmlSession();
// Compiles stylesheet bytes whose relative references resolve against baseUrl (a file path)
// and keeps the result in place of the current one. kXmlSessionNoStylesheet on failure.
int32_t DICO_CompileStylesheet(const char* bytes, int32_t size, const char* baseUrl);
bool DICO_HasStylesheet();

// Renders the result document (its used bytes, the terminating zero left out) into the page
// file with the parameter browser = 'ie'. The page is removed first, so a failure leaves no
// page there. Every document and buffer is freed whatever the outcome.
int32_t DICO_RenderHtml(const TextBuffer* result, const SysPath* page);
// Same, from the document's bytes.
int32_t DICO_RenderHtmlBytes(const char* bytes, int32_t size, const SysPath* page);

// Advances the page counter ((counter + 1) modulo 2) and answers the new page's path
// (working folder + "def%02d.html"); null without a working folder.
SysPath* DICO_NextHtmlName(int32_t* pageCounter);

// What the page display needs of the dictionary window's record.
struct PageView {
  uint32_t window = 0;
  int32_t* pageCounter = nullptr;      // the record's page counter
  uint32_t groupWord = 0;              // the record's group word
  const TextBuffer* result = nullptr;  // the record's result document, or null
};
// The address the view is pointed at: the page path (UTF-8, at most 255 bytes) and the
// anchor of the selected group. False when the path does not fit.
bool DICO_PageAddress(const SysPath* page, uint32_t groupWord, char* out, int32_t size);
// Renders the window's result document into the next page and points the HTML view (item 8)
// at it; true when shown. Nothing without a result document; a failed rendering is not shown.
bool DICO_ShowResult(const PageView& view);

}  // namespace dico
