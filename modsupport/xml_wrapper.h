// A thin layer over libxml2 and libxslt for the modules that show or keep XML: plain
// functions with fixed conventions for results, strings and ownership, and five opaque
// handles that are the libraries' own objects.
//
// Status functions return 0 or -1; constructors and getters a handle or null. Strings are
// zero-terminated UTF-8. String getters take an optional caller buffer: with one, the
// string is copied into it by XML_CopyBounded (the result is the buffer, or null when the
// string was cut or there was none); without one (null), the string itself is returned and
// the caller releases it with the matching free function. Nothing is reported or logged.
#pragma once
#include <cstdint>

struct _xmlDoc;
struct _xmlNode;
struct _xmlXPathObject;
struct _xmlBuffer;
struct _xsltStylesheet;

using XmlTreeHandle = _xmlDoc*;
using XmlNodeHandle = _xmlNode*;  // any kind of node, attributes included
using XPathResultHandle = _xmlXPathObject*;
using XmlBufferHandle = _xmlBuffer*;
using XslStylesheetHandle = _xsltStylesheet*;

// Node types (the DOM's numbers).
enum XmlNodeType : int32_t {
  kXmlElement = 1,
  kXmlAttribute = 2,
  kXmlText = 3,
  kXmlCData = 4,
  kXmlEntityReference = 5,
  kXmlEntity = 6,
  kXmlProcessingInstruction = 7,
  kXmlComment = 8,
  kXmlDocument = 9,
  kXmlDocumentType = 10,
  kXmlDocumentFragment = 11,
  kXmlNotation = 12,
};

// Results of the status functions.
enum XmlStatus : int32_t {
  kXmlOk = 0,
  kXmlFailed = -1,
};

// Start and end of a user of the layer. Several modules of one process may each call
// them: the libraries are set up by the first XML_Init and released by the last cleanup.
int32_t XML_Init();
int32_t XML_Cleanup();

// Parsing and documents.
int32_t XML_ReadMemory(XmlTreeHandle* document, const char* bytes, int32_t size,
                       const char* encoding, const char* baseUrl);
// "UTF-16" (exactly) becomes "UTF-16LE"; any other name, and null, is kept.
const char* XML_MapEncodingName(const char* encoding);
XmlTreeHandle XML_NewDocWithRoot(const char* rootName);
void XML_FreeDoc(XmlTreeHandle document);
XmlNodeHandle XML_GetRootElement(XmlTreeHandle document);
XmlTreeHandle XML_GetOwnerDocument(XmlNodeHandle node);

// Building and editing. The parent of XML_InsertBefore, XML_ReplaceChild and
// XML_RemoveChild is not consulted; unlinked nodes belong to the caller.
XmlNodeHandle XML_NewElement(XmlTreeHandle document, const char* name);
XmlNodeHandle XML_NewText(XmlTreeHandle document, const char* text);
void XML_FreeNode(XmlNodeHandle node);
// Returns the child given (a text child may be merged into an adjacent text node and
// released, after which the result must not be used).
XmlNodeHandle XML_AppendChild(XmlNodeHandle parent, XmlNodeHandle child);
XmlNodeHandle XML_InsertBefore(XmlNodeHandle parent, XmlNodeHandle node, XmlNodeHandle reference);
// Returns the old node, now unlinked.
XmlNodeHandle XML_ReplaceChild(XmlNodeHandle parent, XmlNodeHandle node, XmlNodeHandle old);
XmlNodeHandle XML_RemoveChild(XmlNodeHandle parent, XmlNodeHandle child);

// Navigation and names (node arguments must not be null).
int32_t XML_GetNodeType(XmlNodeHandle node);
XmlNodeHandle XML_GetParentNode(XmlNodeHandle node);
XmlNodeHandle XML_GetFirstChild(XmlNodeHandle node);
XmlNodeHandle XML_GetNextSibling(XmlNodeHandle node);
// "#text", "#cdata-section", "#comment", "#document", "#document-fragment" for those kinds,
// else the node's own name. Without a buffer the string belongs to the node.
const char* XML_GetNodeName(XmlNodeHandle node, char* buffer, int32_t size);
void XML_FreeNodeName(const char* name);
// Attribute: its value; text, CDATA, processing instruction, comment: the content; else null.
char* XML_GetNodeValue(XmlNodeHandle node, char* buffer, int32_t size);
void XML_FreeNodeValue(char* value);
// The node's XPath string value; null for a null node.
char* XML_GetNodeString(XmlNodeHandle node, char* buffer, int32_t size);
void XML_FreeNodeString(char* value);

// Attributes of an element.
int32_t XML_GetAttributeCount(XmlNodeHandle element);
// Index 0 (or below) is the first attribute; at or past the count, null.
XmlNodeHandle XML_GetAttributeItem(XmlNodeHandle element, int32_t index);
char* XML_GetAttribute(XmlNodeHandle element, const char* name, char* buffer, int32_t size);
void XML_FreeAttribute(char* value);
XmlNodeHandle XML_SetAttribute(XmlNodeHandle element, const char* name, const char* value);
int32_t XML_RemoveAttribute(XmlNodeHandle element, const char* name);

// XPath: evaluated with the node as context node, no namespaces or variables.
XPathResultHandle XML_EvalXPath(XmlNodeHandle node, const char* expression);
void XML_FreeXPathResult(XPathResultHandle result);
// kXmlFailed (-1) for null; 0 without a node set (numbers, strings, booleans).
int32_t XML_NodeSetCount(XPathResultHandle result);
XmlNodeHandle XML_NodeSetItem(XPathResultHandle result, int32_t index);

// Serialising a node and its subtree, without indentation.
int32_t XML_DumpNode(XmlNodeHandle node, XmlBufferHandle* buffer);
const char* XML_GetBufferContent(XmlBufferHandle buffer);
int32_t XML_GetBufferLength(XmlBufferHandle buffer);
void XML_FreeBuffer(XmlBufferHandle buffer);

// XSLT. The stylesheet is compiled from a deep copy of the document (which keeps the
// document's base URL); the caller keeps and releases its own document.
XslStylesheetHandle XML_ParseStylesheet(XmlTreeHandle document);
void XML_FreeStylesheet(XslStylesheetHandle stylesheet);
// params: null, or a null-terminated list of alternating names and XPath values.
int32_t XML_ApplyStylesheet(XslStylesheetHandle stylesheet, XmlTreeHandle document,
                            XmlTreeHandle* result, const char** params);

// Copies at most size bytes of the string into the buffer, zero-filling the rest: the
// buffer when the string fitted (at most size - 1 bytes), else null with the buffer holding
// the first size - 1 bytes and a zero. A null string or buffer gives the string itself.
const char* XML_CopyBounded(char* buffer, const char* string, int32_t size);
