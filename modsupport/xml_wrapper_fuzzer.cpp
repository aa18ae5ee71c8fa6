// Parses arbitrary bytes through the XML layer, then walks, queries and dumps what parsed, and
// compiles it as a stylesheet.
#include <cstdint>
#include <string>

#include "modsupport/xml_wrapper.h"

namespace {
void Walk(XmlNodeHandle node, int depth) {
  for (; node != nullptr && depth < 64; node = XML_GetNextSibling(node)) {
    char buffer[16];
    XML_GetNodeName(node, buffer, sizeof buffer);
    XML_FreeNodeValue(XML_GetNodeValue(node, nullptr, 0));
    int32_t n = XML_GetAttributeCount(node);
    for (int32_t i = 0; i < n; ++i) {
      XmlNodeHandle attribute = XML_GetAttributeItem(node, i);
      XML_GetNodeValue(attribute, buffer, 4);
      // Looked up by its name, as the modules read attributes, into a short buffer and whole.
      const char* name = XML_GetNodeName(attribute, nullptr, 0);
      if (name == nullptr) continue;
      XML_GetAttribute(node, name, buffer, sizeof buffer);
      XML_FreeAttribute(XML_GetAttribute(node, name, nullptr, 0));
    }
    if (XML_GetNodeType(node) != kXmlEntityReference) Walk(XML_GetFirstChild(node), depth + 1);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (XML_Init(), true);
  (void)ready;
  for (const char* encoding : {static_cast<const char*>(nullptr), "UTF-16"}) {
    XmlTreeHandle doc = nullptr;
    if (XML_ReadMemory(&doc, reinterpret_cast<const char*>(data), static_cast<int32_t>(size),
                       encoding, nullptr) != 0) {
      continue;
    }
    XmlNodeHandle root = XML_GetRootElement(doc);
    Walk(root, 0);
    if (root != nullptr) {
      XPathResultHandle r = XML_EvalXPath(root, "//*[@*]");
      for (int32_t i = 0; i < XML_NodeSetCount(r); ++i) {
        XML_FreeNodeString(XML_GetNodeString(XML_NodeSetItem(r, i), nullptr, 0));
      }
      XML_FreeXPathResult(r);
      XmlBufferHandle b = nullptr;
      if (XML_DumpNode(root, &b) == 0) XML_FreeBuffer(b);
    }
    // A document may be a stylesheet (the modules compile theirs from files): compiled, not
    // applied, so that no input runs for long.
    XML_FreeStylesheet(XML_ParseStylesheet(doc));
    XML_FreeDoc(doc);
  }
  return 0;
}
