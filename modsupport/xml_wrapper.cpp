/*
 * Implements the XML layer by forwarding each call to libxml2 or libxslt, the handles being the
 * libraries' own pointers. Init and Cleanup go through the shared user count rather than the
 * libraries directly. String getters that receive a library allocation pass it through Deliver,
 * which hands it over or copies it into the caller's buffer with XML_CopyBounded. Stylesheets are
 * compiled from a deep copy of a document and applied in a transform context that forbids file
 * writes, folder creation and network access.
 */
#include "modsupport/xml_wrapper.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>

#include <cstring>

#include "modsupport/xml_share.h"

namespace {

// xmlChar is an unsigned byte, so these casts reinterpret the same UTF-8 bytes without converting
// them.
const xmlChar* U(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// DOM names of the nameless node kinds, by node type.
const char* const kDomNames[13] = {
    "", "",         "",          "#text", "#cdata-section",     "", "",
    "", "#comment", "#document", "",      "#document-fragment", ""};

// The string convention for strings the library allocated for the call.
char* Deliver(xmlChar* value, char* buffer, int32_t size) {
  // Without a buffer the library's allocation goes to the caller, who frees it with the matching
  // free function; with a buffer it is copied and freed here, and a cut copy gives null.
  if (value == nullptr) return nullptr;
  if (buffer == nullptr) return reinterpret_cast<char*>(value);
  const char* copied = XML_CopyBounded(buffer, C(value), size);
  xmlFree(value);
  return copied != nullptr ? buffer : nullptr;
}

}  // namespace

int32_t XML_Init() {
  XMLSHARE_Acquire();
  return kXmlOk;
}

int32_t XML_Cleanup() {
  XMLSHARE_Release();
  return kXmlOk;
}

int32_t XML_ReadMemory(XmlTreeHandle* document, const char* bytes, int32_t size,
                       const char* encoding, const char* baseUrl) {
  if (document == nullptr) return kXmlFailed;
  *document = nullptr;
  // The output was set to null first, so every failure leaves the caller with null.
  if (bytes == nullptr || size < 0) return kXmlFailed;
  *document = xmlReadMemory(bytes, size, baseUrl, XML_MapEncodingName(encoding), 0);
  return *document != nullptr ? kXmlOk : kXmlFailed;
}

const char* XML_MapEncodingName(const char* encoding) {
  // The comparison is exact and case-sensitive: "utf-16" is passed on unchanged.
  if (encoding != nullptr && std::strcmp(encoding, "UTF-16") == 0) return "UTF-16LE";
  return encoding;
}

XmlTreeHandle XML_NewDocWithRoot(const char* rootName) {
  xmlDocPtr doc = xmlNewDoc(U("1.0"));
  if (doc == nullptr) return nullptr;
  // A null root name yields no root, and the new document is then released so that no rootless
  // document is returned.
  xmlNodePtr root =
      rootName != nullptr ? xmlNewDocNode(doc, nullptr, U(rootName), nullptr) : nullptr;
  if (root == nullptr) {
    xmlFreeDoc(doc);
    return nullptr;
  }
  xmlDocSetRootElement(doc, root);
  return doc;
}

void XML_FreeDoc(XmlTreeHandle document) {
  if (document != nullptr) xmlFreeDoc(document);
}

XmlNodeHandle XML_GetRootElement(XmlTreeHandle document) {
  return document != nullptr ? xmlDocGetRootElement(document) : nullptr;
}

XmlTreeHandle XML_GetOwnerDocument(XmlNodeHandle node) { return node->doc; }

XmlNodeHandle XML_NewElement(XmlTreeHandle document, const char* name) {
  if (name == nullptr) return nullptr;
  return xmlNewDocNode(document, nullptr, U(name), nullptr);
}

XmlNodeHandle XML_NewText(XmlTreeHandle document, const char* text) {
  return xmlNewDocText(document, U(text));
}

void XML_FreeNode(XmlNodeHandle node) {
  if (node != nullptr) xmlFreeNode(node);
}

XmlNodeHandle XML_AppendChild(XmlNodeHandle parent, XmlNodeHandle child) {
  xmlAddChild(parent, child);
  return child;
}

XmlNodeHandle XML_InsertBefore(XmlNodeHandle, XmlNodeHandle node, XmlNodeHandle reference) {
  xmlAddPrevSibling(reference, node);
  return node;
}

XmlNodeHandle XML_ReplaceChild(XmlNodeHandle, XmlNodeHandle node, XmlNodeHandle old) {
  xmlReplaceNode(old, node);
  return old;
}

XmlNodeHandle XML_RemoveChild(XmlNodeHandle, XmlNodeHandle child) {
  xmlUnlinkNode(child);
  return child;
}

int32_t XML_GetNodeType(XmlNodeHandle node) { return static_cast<int32_t>(node->type); }
XmlNodeHandle XML_GetParentNode(XmlNodeHandle node) { return node->parent; }
XmlNodeHandle XML_GetFirstChild(XmlNodeHandle node) { return node->children; }
XmlNodeHandle XML_GetNextSibling(XmlNodeHandle node) { return node->next; }

const char* XML_GetNodeName(XmlNodeHandle node, char* buffer, int32_t size) {
  int type = node->type;
  const char* name = C(node->name);
  // The range check keeps the index inside the 13-entry table, whose empty entries fall back to
  // the node's own name: type 3 gives "#text", type 1 (element) its tag name.
  if (type >= 1 && type <= 12 && kDomNames[type][0] != '\0') name = kDomNames[type];
  if (buffer == nullptr) return name;
  if (name == nullptr) return nullptr;  // the buffer stays as it was
  return XML_CopyBounded(buffer, name, size);
}

void XML_FreeNodeName(const char*) {}

char* XML_GetNodeValue(XmlNodeHandle node, char* buffer, int32_t size) {
  xmlChar* value = nullptr;
  switch (node->type) {
    case XML_ATTRIBUTE_NODE:
      // An attribute's value is read back through its owner element by name, so an attribute
      // without a parent gives null.
      if (node->parent != nullptr) value = xmlGetProp(node->parent, node->name);
      break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE: value = xmlNodeGetContent(node); break;
    default: break;
  }
  return Deliver(value, buffer, size);
}

void XML_FreeNodeValue(char* value) {
  if (value != nullptr) xmlFree(value);
}

char* XML_GetNodeString(XmlNodeHandle node, char* buffer, int32_t size) {
  if (node == nullptr) return nullptr;
  // The string value is a fresh allocation, handed over or copied by Deliver.
  return Deliver(xmlXPathCastNodeToString(node), buffer, size);
}

void XML_FreeNodeString(char* value) {
  if (value != nullptr) xmlFree(value);
}

int32_t XML_GetAttributeCount(XmlNodeHandle element) {
  if (element->type != XML_ELEMENT_NODE) return 0;  // only elements carry attributes
  int32_t count = 0;
  for (xmlAttrPtr a = element->properties; a != nullptr; a = a->next) ++count;
  return count;
}

XmlNodeHandle XML_GetAttributeItem(XmlNodeHandle element, int32_t index) {
  if (element->type != XML_ELEMENT_NODE) return nullptr;
  xmlAttrPtr a = element->properties;
  // The walk starts at 1, so index 0 or below gives the first attribute and index 2 steps twice;
  // running past the last attribute leaves null.
  for (int32_t i = 1; i <= index && a != nullptr; ++i) a = a->next;
  return reinterpret_cast<XmlNodeHandle>(a);
}

char* XML_GetAttribute(XmlNodeHandle element, const char* name, char* buffer, int32_t size) {
  if (name == nullptr) return nullptr;
  return Deliver(xmlGetProp(element, U(name)), buffer, size);
}

void XML_FreeAttribute(char* value) { xmlFree(value); }

XmlNodeHandle XML_SetAttribute(XmlNodeHandle element, const char* name, const char* value) {
  if (name == nullptr) return nullptr;
  // The result is the attribute set, whether created or replaced, or null on failure.
  return reinterpret_cast<XmlNodeHandle>(xmlSetProp(element, U(name), U(value)));
}

int32_t XML_RemoveAttribute(XmlNodeHandle element, const char* name) {
  if (name == nullptr || element->type != XML_ELEMENT_NODE) return kXmlFailed;
  for (xmlAttrPtr a = element->properties; a != nullptr; a = a->next) {
    // Only the first attribute with a matching name is removed.
    if (xmlStrEqual(a->name, U(name))) return xmlRemoveProp(a) == 0 ? kXmlOk : kXmlFailed;
  }
  return kXmlFailed;
}

XPathResultHandle XML_EvalXPath(XmlNodeHandle node, const char* expression) {
  if (node == nullptr || expression == nullptr) return nullptr;
  xmlXPathContextPtr context = xmlXPathNewContext(node->doc);
  if (context == nullptr) return nullptr;
  // The context node lets relative expressions start from the given node; the context is freed
  // right after evaluation, and the result separately by XML_FreeXPathResult.
  context->node = node;
  xmlXPathObjectPtr result = xmlXPathEvalExpression(U(expression), context);
  xmlXPathFreeContext(context);
  return result;
}

void XML_FreeXPathResult(XPathResultHandle result) {
  if (result != nullptr) xmlXPathFreeObject(result);
}

int32_t XML_NodeSetCount(XPathResultHandle result) {
  if (result == nullptr) return kXmlFailed;
  if (result->nodesetval == nullptr) return 0;
  return result->nodesetval->nodeNr;
}

XmlNodeHandle XML_NodeSetItem(XPathResultHandle result, int32_t index) {
  // Going through the count makes a null result (-1) and any index out of range give null.
  if (result == nullptr || index < 0 || index >= XML_NodeSetCount(result)) return nullptr;
  return result->nodesetval->nodeTab[index];
}

int32_t XML_DumpNode(XmlNodeHandle node, XmlBufferHandle* buffer) {
  if (node == nullptr || buffer == nullptr) return kXmlFailed;
  *buffer = nullptr;
  xmlBufferPtr out = xmlBufferCreate();
  if (out == nullptr) return kXmlFailed;
  // Level 0 and format 0 dump without indentation; the caller's handle is set only after a
  // successful dump.
  if (xmlNodeDump(out, node->doc, node, 0, 0) < 0) {
    xmlBufferFree(out);
    return kXmlFailed;
  }
  *buffer = out;
  return kXmlOk;
}

const char* XML_GetBufferContent(XmlBufferHandle buffer) { return C(xmlBufferContent(buffer)); }
int32_t XML_GetBufferLength(XmlBufferHandle buffer) { return xmlBufferLength(buffer); }

void XML_FreeBuffer(XmlBufferHandle buffer) {
  if (buffer != nullptr) xmlBufferFree(buffer);
}

XslStylesheetHandle XML_ParseStylesheet(XmlTreeHandle document) {
  if (document == nullptr) return nullptr;
  // The copy is recursive, since the compiled stylesheet takes ownership of the document it is
  // compiled from and the caller keeps the original.
  xmlDocPtr copy = xmlCopyDoc(document, 1);
  if (copy == nullptr) return nullptr;
  // Relative includes, imports and document() references resolve against the same place
  // as the source document.
  xmlChar* base = xmlNodeGetBase(document, reinterpret_cast<xmlNodePtr>(document));
  if (base != nullptr) {
    xmlNodeSetBase(reinterpret_cast<xmlNodePtr>(copy), base);
    xmlFree(base);
  }
  xsltStylesheetPtr sheet = xsltParseStylesheetDoc(copy);  // owns the copy on success
  if (sheet == nullptr) {
    // A failed compilation leaves the copy to this function.
    xmlFreeDoc(copy);
    return nullptr;
  }
  return sheet;
}

void XML_FreeStylesheet(XslStylesheetHandle stylesheet) {
  if (stylesheet != nullptr) xsltFreeStylesheet(stylesheet);
}

int32_t XML_ApplyStylesheet(XslStylesheetHandle stylesheet, XmlTreeHandle document,
                            XmlTreeHandle* result, const char** params) {
  // The result is cleared before argument checks, so every failure leaves it null.
  if (result != nullptr) *result = nullptr;
  if (stylesheet == nullptr || document == nullptr || result == nullptr) return kXmlFailed;
  // A stylesheet only makes the result document: writing files, making folders and reaching
  // the network (exsl:document, xsl:document, document() on a URL) are refused.
  xsltSecurityPrefsPtr security = xsltNewSecurityPrefs();
  if (security == nullptr) return kXmlFailed;
  // A failure to forbid any one of the four options abandons the transformation before anything
  // runs.
  for (xsltSecurityOption option : {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                    XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK}) {
    if (xsltSetSecurityPrefs(security, option, xsltSecurityForbid) != 0) {
      xsltFreeSecurityPrefs(security);
      return kXmlFailed;
    }
  }
  xsltTransformContextPtr context = xsltNewTransformContext(stylesheet, document);
  xmlDocPtr out = nullptr;
  // The preferences are attached to this context alone, not set as process-wide defaults.
  if (context != nullptr && xsltSetCtxtSecurityPrefs(security, context) == 0) {
    out = xsltApplyStylesheetUser(stylesheet, document, params, nullptr, nullptr, context);
    // A refused step stops the transformation, which may still hand back a partial document.
    if (out != nullptr && context->state != XSLT_STATE_OK) {
      xmlFreeDoc(out);
      out = nullptr;
    }
  }
  // The context is released before the preferences it was given.
  if (context != nullptr) xsltFreeTransformContext(context);
  xsltFreeSecurityPrefs(security);
  if (out == nullptr) return kXmlFailed;
  *result = out;
  return kXmlOk;
}

const char* XML_CopyBounded(char* buffer, const char* string, int32_t size) {
  if (string == nullptr || buffer == nullptr) return string;
  if (size <= 0) return nullptr;  // no room even for the terminator
  // strncpy zero-fills the rest of the buffer but leaves it unterminated when the string has size
  // bytes or more: with size 4, "abc" ends in a zero and the buffer is returned, while "abcd"
  // fills all four bytes, so the last becomes zero, leaving "abc", and null is returned.
  std::strncpy(buffer, string, static_cast<size_t>(size));
  if (buffer[size - 1] == '\0') return buffer;
  buffer[size - 1] = '\0';
  return nullptr;
}
