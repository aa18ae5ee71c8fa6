// A module that uses the XML layer, for the test of several users in one process: each copy
// of it carries its own compiled-in XML layer, as the real modules do.
#include <cstring>

#include "modsupport/xml_wrapper.h"
#include "platform/system/export.h"

BREV_EXPORT int32_t XmlUserInit() { return XML_Init(); }
BREV_EXPORT int32_t XmlUserCleanup() { return XML_Cleanup(); }

// Parses a small document and answers its root's text length, -1 on failure.
BREV_EXPORT int32_t XmlUserParse(const char* text) {
  XmlTreeHandle doc = nullptr;
  if (XML_ReadMemory(&doc, text, static_cast<int32_t>(std::strlen(text)), nullptr, nullptr) != 0) {
    return -1;
  }
  char* s = XML_GetNodeString(XML_GetRootElement(doc), nullptr, 0);
  int32_t n = s != nullptr ? static_cast<int32_t>(std::strlen(s)) : -1;
  XML_FreeNodeString(s);
  XML_FreeDoc(doc);
  return n;
}
