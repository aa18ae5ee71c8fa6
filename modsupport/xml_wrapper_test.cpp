/*
 * Exercises the XML layer through its handle functions: parsing from memory with an optional
 * encoding and base URL, building and editing trees, reading names, values and text into caller
 * buffers or allocated strings, XPath, XSLT and the shared start-up count. The fixture calls
 * XML_Init before each test, and after it calls XML_FreeDoc on doc_ and then XML_Cleanup. A test
 * therefore stores in doc_ the document it wants released and frees any other document, buffer,
 * string or result itself. Failure paths are checked by seeding an output handle with a non-null
 * value and then expecting it cleared or left alone. The bounded-copy and start-up tests run
 * without the fixture, because the start-up tests count initializations themselves.
 */
#include "modsupport/xml_wrapper.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "modsupport/xml_share.h"

namespace {

class XmlTest : public ::testing::Test {
 protected:
  void SetUp() override { XML_Init(); }
  // The document is released before the cleanup call, so it is freed while the library that made
  // it is still initialized.
  void TearDown() override {
    XML_FreeDoc(doc_);
    XML_Cleanup();
  }

  // Passes the byte count explicitly, so text with NUL bytes (as UTF-16 has) is read whole. A
  // failed parse records a test failure and returns whatever the call left in d, which callers
  // then check against null.
  XmlTreeHandle Parse(const std::string& text, const char* encoding = nullptr,
                      const char* url = nullptr) {
    XmlTreeHandle d = nullptr;
    EXPECT_EQ(XML_ReadMemory(&d, text.data(), static_cast<int32_t>(text.size()), encoding, url), 0);
    return d;
  }
  // Copies the buffer out by its reported length rather than up to a terminator, then frees the
  // buffer before returning.
  static std::string Dump(XmlNodeHandle node) {
    XmlBufferHandle b = nullptr;
    EXPECT_EQ(XML_DumpNode(node, &b), 0);
    std::string s(XML_GetBufferContent(b), static_cast<size_t>(XML_GetBufferLength(b)));
    XML_FreeBuffer(b);
    return s;
  }

  // The document TearDown frees; a test assigns here the tree whose release it leaves to the
  // fixture.
  XmlTreeHandle doc_ = nullptr;
};

TEST_F(XmlTest, ReadsUtf8AndLittleEndianUtf16) {
  doc_ = Parse("<?xml version=\"1.0\"?><mot genre=\"f\">\xc3\xa9t\xc3\xa9</mot>");
  ASSERT_NE(doc_, nullptr);
  // A null buffer with size 0 makes the call return an allocated copy, which is then released with
  // XML_FreeNodeString.
  char* text = XML_GetNodeString(XML_GetRootElement(doc_), nullptr, 0);
  EXPECT_STREQ(text, "\xc3\xa9t\xc3\xa9");
  XML_FreeNodeString(text);

  // UTF-16 little-endian without a byte-order mark, named "UTF-16".
  std::u16string wide = u"<mot>\u00e9t\u00e9</mot>";
  // Writes each UTF-16 unit low byte first, so the text is little-endian with no byte-order mark;
  // for example the unit 0x003C becomes the bytes 0x3C, 0x00.
  std::string bytes;
  for (char16_t c : wide) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  // Only the bare name "UTF-16" is given, and the text still parses as little-endian because the
  // layer maps that name, as checked below. The text comes back in UTF-8 like the first parse.
  XmlTreeHandle utf16 = Parse(bytes, "UTF-16");
  ASSERT_NE(utf16, nullptr);
  text = XML_GetNodeString(XML_GetRootElement(utf16), nullptr, 0);
  EXPECT_STREQ(text, "\xc3\xa9t\xc3\xa9");
  XML_FreeNodeString(text);
  XML_FreeDoc(utf16);

  // Only the exact upper-case name is rewritten: the lower-case spelling comes back unchanged, and
  // null gives null.
  EXPECT_STREQ(XML_MapEncodingName("UTF-16"), "UTF-16LE");
  EXPECT_STREQ(XML_MapEncodingName("utf-16"), "utf-16");
  EXPECT_EQ(XML_MapEncodingName(nullptr), nullptr);

  // bad starts out pointing at itself, so the next check proves that a failed parse writes null
  // into the handle instead of leaving it as it was.
  XmlTreeHandle bad = reinterpret_cast<XmlTreeHandle>(&bad);
  EXPECT_EQ(XML_ReadMemory(&bad, "<a><b></a>", 10, nullptr, nullptr), -1);
  EXPECT_EQ(bad, nullptr);
}

TEST_F(XmlTest, BuildsEditsAndDumpsWithoutIndentation) {
  doc_ = XML_NewDocWithRoot("entree");
  XmlNodeHandle root = XML_GetRootElement(doc_);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(XML_GetOwnerDocument(root), doc_);
  // XML_AppendChild returns the node it appended, which lets the creation and the append share one
  // line.
  XmlNodeHandle def = XML_AppendChild(root, XML_NewElement(doc_, "def"));
  XML_AppendChild(def, XML_NewText(doc_, "un & deux"));
  XML_SetAttribute(def, "n", "1");
  // A second set of the same name replaces the value; the dump shows one n attribute holding 2.
  XML_SetAttribute(def, "n", "2");  // replaces
  XmlNodeHandle syn = XML_NewElement(doc_, "syn");
  EXPECT_EQ(XML_InsertBefore(root, syn, def), syn);
  // The ampersand of the text node is escaped on output, and the empty element is written in its
  // short form, with no indentation or line breaks.
  EXPECT_EQ(Dump(root), "<entree><syn/><def n=\"2\">un &amp; deux</def></entree>");

  XmlNodeHandle loc = XML_NewElement(doc_, "loc");
  // ReplaceChild returns the old child detached, with a null parent; since the tree no longer
  // holds it, the test frees it itself.
  EXPECT_EQ(XML_ReplaceChild(root, loc, syn), syn);
  EXPECT_EQ(XML_GetParentNode(syn), nullptr);
  XML_FreeNode(syn);
  // RemoveChild detaches and returns def, which stays alive until the XML_FreeNode below, after
  // the remaining tree has been checked.
  EXPECT_EQ(XML_RemoveChild(root, def), def);
  EXPECT_EQ(Dump(root), "<entree><loc/></entree>");
  EXPECT_EQ(XML_GetFirstChild(root), loc);
  EXPECT_EQ(XML_GetNextSibling(loc), nullptr);
  EXPECT_EQ(XML_GetParentNode(loc), root);
  XML_FreeNode(def);
  XML_FreeNode(nullptr);

  // Seeded with its own address, so the next check can show that the null-node failure wrote
  // nothing to the output.
  XmlBufferHandle out = reinterpret_cast<XmlBufferHandle>(&out);
  EXPECT_EQ(XML_DumpNode(nullptr, &out), -1);
  EXPECT_EQ(out, reinterpret_cast<XmlBufferHandle>(&out));  // nothing written
  // A null output slot is also rejected with -1.
  EXPECT_EQ(XML_DumpNode(root, nullptr), -1);
  EXPECT_EQ(XML_NewDocWithRoot(nullptr), nullptr);
}

TEST_F(XmlTest, NamesValuesAndStrings) {
  doc_ = Parse("<r a=\"v\"><!--c--><![CDATA[x<y]]>t<?pi data?><e>1<f>2</f></e></r>");
  XmlNodeHandle r = XML_GetRootElement(doc_);
  XmlNodeHandle comment = XML_GetFirstChild(r);
  XmlNodeHandle cdata = XML_GetNextSibling(comment);
  XmlNodeHandle text = XML_GetNextSibling(cdata);
  XmlNodeHandle pi = XML_GetNextSibling(text);
  XmlNodeHandle e = XML_GetNextSibling(pi);
  // The attribute comes from the attribute list, because the other nodes are reached through the
  // child chain and attributes are not on it.
  XmlNodeHandle attr = XML_GetAttributeItem(r, 0);
  struct Case {
    XmlNodeHandle node;
    int type;
    const char* name;
    const char* value;  // null: none
  };
  const Case cases[] = {
      {r, kXmlElement, "r", nullptr},
      {attr, kXmlAttribute, "a", "v"},
      {comment, kXmlComment, "#comment", "c"},
      {cdata, kXmlCData, "#cdata-section", "x<y"},
      {text, kXmlText, "#text", "t"},
      {pi, kXmlProcessingInstruction, "pi", "data"},
      {reinterpret_cast<XmlNodeHandle>(doc_), kXmlDocument, "#document", nullptr},
  };
  // The document handle in the last row is cast to a node handle, and the layer treats it as a
  // node of document type with no value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(XML_GetNodeType(c.node), c.type);
    // With a null buffer the name is returned directly; with a buffer it is copied in and the
    // buffer pointer is returned.
    EXPECT_STREQ(XML_GetNodeName(c.node, nullptr, 0), c.name);
    char buffer[32];
    EXPECT_EQ(XML_GetNodeName(c.node, buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, c.name);
    // The value is allocated or null, and it is passed to XML_FreeNodeValue in both cases.
    char* value = XML_GetNodeValue(c.node, nullptr, 0);
    EXPECT_STREQ(value, c.value);
    XML_FreeNodeValue(value);
  }
  // Three bytes hold two characters and a terminator, so "#comment" does not fit: the call returns
  // null, yet the buffer keeps the truncated prefix "#c".
  char small[3];
  EXPECT_EQ(XML_GetNodeName(comment, small, sizeof small), nullptr);
  EXPECT_STREQ(small, "#c");
  // The node string joins all descendant text in document order: "1" directly under e, then "2"
  // from f.
  char* all = XML_GetNodeString(e, nullptr, 0);
  EXPECT_STREQ(all, "12");
  XML_FreeNodeString(all);
  char buffer[2];
  // Two bytes hold only "1" and its terminator: the call fails with null but leaves that prefix in
  // the buffer.
  EXPECT_EQ(XML_GetNodeString(e, buffer, 2), nullptr);
  EXPECT_STREQ(buffer, "1");
  EXPECT_EQ(XML_GetNodeString(nullptr, buffer, 2), nullptr);
}

TEST_F(XmlTest, AttributesAndTheCallerBuffer) {
  doc_ = Parse("<r three=\"abc\" four=\"abcd\" z=\"last\"/>");
  XmlNodeHandle r = XML_GetRootElement(doc_);
  char buffer[4];
  // Four bytes fit "abc" plus its terminator, so the buffer itself is returned.
  EXPECT_EQ(XML_GetAttribute(r, "three", buffer, 4), buffer);
  EXPECT_STREQ(buffer, "abc");
  // "abcd" needs five bytes, so the call returns null.
  EXPECT_EQ(XML_GetAttribute(r, "four", buffer, 4), nullptr);
  EXPECT_STREQ(buffer, "abc");
  // Reset to a distinct value so the missing-attribute case can show that the buffer is not
  // touched.
  std::strcpy(buffer, "old");
  EXPECT_EQ(XML_GetAttribute(r, "missing", buffer, 4), nullptr);
  EXPECT_STREQ(buffer, "old");
  char* whole = XML_GetAttribute(r, "four", nullptr, 0);
  EXPECT_STREQ(whole, "abcd");
  XML_FreeAttribute(whole);
  XML_FreeAttribute(nullptr);

  EXPECT_EQ(XML_GetAttributeCount(r), 3);
  EXPECT_STREQ(XML_GetNodeName(XML_GetAttributeItem(r, 0), nullptr, 0), "three");
  // A negative index gives the first attribute rather than null, while an index equal to the count
  // gives null.
  EXPECT_STREQ(XML_GetNodeName(XML_GetAttributeItem(r, -5), nullptr, 0), "three");
  EXPECT_STREQ(XML_GetNodeName(XML_GetAttributeItem(r, 2), nullptr, 0), "z");
  EXPECT_EQ(XML_GetAttributeItem(r, 3), nullptr);
  // The first removal returns 0; once the attribute is gone a second removal returns -1, and the
  // count drops from 3 to 2.
  EXPECT_EQ(XML_RemoveAttribute(r, "four"), 0);
  EXPECT_EQ(XML_RemoveAttribute(r, "four"), -1);
  EXPECT_EQ(XML_GetAttributeCount(r), 2);
  // A document handle has no attributes, so its count is 0.
  EXPECT_EQ(XML_GetAttributeCount(reinterpret_cast<XmlNodeHandle>(doc_)), 0);
}

TEST_F(XmlTest, XPath) {
  doc_ = Parse("<r><g k=\"1\"><w>a</w><w>b</w></g><g k=\"2\"><w>c</w></g></r>");
  // From the document, //w finds the three w elements in document order, so index 2 is the one
  // holding "c".
  XPathResultHandle all = XML_EvalXPath(reinterpret_cast<XmlNodeHandle>(doc_), "//w");
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(XML_NodeSetCount(all), 3);
  char* third = XML_GetNodeString(XML_NodeSetItem(all, 2), nullptr, 0);
  EXPECT_STREQ(third, "c");
  XML_FreeNodeString(third);
  // Indexes outside 0 to count-1 give null.
  EXPECT_EQ(XML_NodeSetItem(all, -1), nullptr);
  EXPECT_EQ(XML_NodeSetItem(all, 3), nullptr);
  XML_FreeXPathResult(all);

  // Relative to the context node.
  XmlNodeHandle second = XML_GetNextSibling(XML_GetFirstChild(XML_GetRootElement(doc_)));
  // A relative path is evaluated against the node passed in, so only the one w under the second g
  // matches.
  XPathResultHandle mine = XML_EvalXPath(second, "w");
  EXPECT_EQ(XML_NodeSetCount(mine), 1);
  XML_FreeXPathResult(mine);
  XPathResultHandle attr = XML_EvalXPath(second, "@k");
  char value[8];
  EXPECT_EQ(XML_GetNodeValue(XML_NodeSetItem(attr, 0), value, sizeof value), value);
  EXPECT_STREQ(value, "2");
  XML_FreeXPathResult(attr);

  // A number-valued expression still gives a result handle, but one holding no nodes: a count of 0
  // and no item.
  XPathResultHandle number = XML_EvalXPath(second, "count(//w)");
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(XML_NodeSetCount(number), 0);
  EXPECT_EQ(XML_NodeSetItem(number, 0), nullptr);
  XML_FreeXPathResult(number);
  // A null result reports -1 rather than 0, which keeps it apart from an empty node set.
  EXPECT_EQ(XML_NodeSetCount(nullptr), -1);
  EXPECT_EQ(XML_NodeSetItem(nullptr, 0), nullptr);
  // An expression that does not parse, a null context or a null expression gives no result.
  EXPECT_EQ(XML_EvalXPath(second, "(("), nullptr);
  EXPECT_EQ(XML_EvalXPath(nullptr, "w"), nullptr);
  EXPECT_EQ(XML_EvalXPath(second, nullptr), nullptr);
  XML_FreeXPathResult(nullptr);
}

// A stylesheet with a parameter defaulting to the string rien, an include by relative href, and a
// call to the template named signature, which is not defined in this text; applying it depends on
// the include being resolved.
const char kSheet[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:include href=\"included.xsl\"/>"
    "<xsl:param name=\"titre\" select=\"'rien'\"/>"
    "<xsl:output method=\"xml\" omit-xml-declaration=\"yes\"/>"
    "<xsl:template match=\"/\"><p><b><xsl:value-of select=\"$titre\"/></b>"
    "<xsl:value-of select=\"count(//w)\"/><xsl:call-template name=\"signature\"/></p>"
    "</xsl:template></xsl:stylesheet>";

TEST_F(XmlTest, StylesheetWithParametersAndIncludes) {
  // The base URL places the parsed text in the xsl folder of the test data, against which the
  // relative href of the include is resolved.
  std::string base = std::string(std::getenv("BREV_TESTDATA")) + "/xsl/main.xsl";
  XmlTreeHandle sheetDoc = Parse(kSheet, nullptr, base.c_str());
  ASSERT_NE(sheetDoc, nullptr);
  XslStylesheetHandle sheet = XML_ParseStylesheet(sheetDoc);
  ASSERT_NE(sheet, nullptr);
  XML_FreeDoc(sheetDoc);  // the stylesheet keeps its own copy

  doc_ = Parse("<r><w/><w/></r>");
  // Name and expression pairs ended by null; the value is an XPath expression, hence the inner
  // quotes that make it a string.
  const char* params[] = {"titre", "'Bonjour'", nullptr};
  XmlTreeHandle result = nullptr;
  ASSERT_EQ(XML_ApplyStylesheet(sheet, doc_, &result, params), 0);
  EXPECT_EQ(Dump(XML_GetRootElement(result)), "<p><b>Bonjour</b>2<i>inclus</i></p>");
  XML_FreeDoc(result);
  // With no parameters the default select applies, so the title becomes rien.
  ASSERT_EQ(XML_ApplyStylesheet(sheet, doc_, &result, nullptr), 0);
  EXPECT_EQ(Dump(XML_GetRootElement(result)), "<p><b>rien</b>2<i>inclus</i></p>");
  XML_FreeDoc(result);
  XML_FreeStylesheet(sheet);
  XML_FreeStylesheet(nullptr);
}

TEST_F(XmlTest, StylesheetFailures) {
  // Without the base URL the include cannot be found.
  XmlTreeHandle sheetDoc = Parse(kSheet);
  EXPECT_EQ(XML_ParseStylesheet(sheetDoc), nullptr);
  XML_FreeDoc(sheetDoc);
  // A null document gives no stylesheet.
  EXPECT_EQ(XML_ParseStylesheet(nullptr), nullptr);

  // This stylesheet compiles but stops at run time through a terminating message.
  XmlTreeHandle stopping = Parse(
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:template match=\"/\"><xsl:message terminate=\"yes\">stop</xsl:message>"
      "</xsl:template></xsl:stylesheet>");
  XslStylesheetHandle sheet = XML_ParseStylesheet(stopping);
  XML_FreeDoc(stopping);
  ASSERT_NE(sheet, nullptr);
  doc_ = Parse("<r/>");
  // Seeded non-null to prove that a failed transformation clears the result handle.
  XmlTreeHandle result = reinterpret_cast<XmlTreeHandle>(&result);
  EXPECT_EQ(XML_ApplyStylesheet(sheet, doc_, &result, nullptr), -1);
  EXPECT_EQ(result, nullptr);
  XML_FreeStylesheet(sheet);
}

// A stylesheet makes its result document and nothing else: a transformation that would write
// a file, make a folder or read from the network fails, and nothing is written.
TEST_F(XmlTest, StylesheetsCannotWriteFilesMakeFoldersOrReachTheNetwork) {
  // A unique folder made by mkdtemp; every target path below points into it, so any write would
  // show up there.
  std::string folder = (std::filesystem::temp_directory_path() / "xslt-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string file = folder + "/written.txt";
  const std::string nested = folder + "/made/written.txt";
  const struct {
    const char* what;
    std::string body;  // inside the template that matches the root
  } cases[] = {
      {"xsl:document", "<xsl:document href=\"" + file + "\">x</xsl:document>"},
      {"libxslt:document", "<lx:document href=\"" + file + "\">x</lx:document>"},
      {"saxon:output", "<saxon:output href=\"" + file + "\">x</saxon:output>"},
      {"a new folder", "<xsl:document href=\"" + nested + "\">x</xsl:document>"},
      {"network", "<xsl:copy-of select=\"document('http://127.0.0.1:9/x.xml')\"/>"},
  };
  doc_ = Parse("<r/>");
  for (const auto& c : cases) {
    // Version 1.1 and the extension-element-prefixes declaration let these elements compile, so
    // the failure being tested is the transformation's, not the parse's.
    XmlTreeHandle sheetDoc = Parse(
        "<xsl:stylesheet version=\"1.1\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
        "xmlns:lx=\"http://xmlsoft.org/XSLT/namespace\" xmlns:saxon=\"http://icl.com/saxon\" "
        "extension-element-prefixes=\"lx saxon\">"
        "<xsl:template match=\"/\"><out>" +
        c.body + "</out></xsl:template></xsl:stylesheet>");
    XslStylesheetHandle sheet = XML_ParseStylesheet(sheetDoc);
    XML_FreeDoc(sheetDoc);
    ASSERT_NE(sheet, nullptr) << c.what;
    XmlTreeHandle result = nullptr;
    // Each case must make the transformation fail with -1 and leave no result document.
    EXPECT_EQ(XML_ApplyStylesheet(sheet, doc_, &result, nullptr), -1) << c.what;
    EXPECT_EQ(result, nullptr) << c.what;
    XML_FreeDoc(result);
    XML_FreeStylesheet(sheet);
    // Checked after every case, so a failure names the case that wrote.
    EXPECT_FALSE(std::filesystem::exists(file)) << c.what;
    EXPECT_FALSE(std::filesystem::exists(folder + "/made")) << c.what;
  }
  std::filesystem::remove_all(folder);
}

// XML_CopyBounded copies into a buffer of the given size and zero-fills the rest. It returns the
// buffer when the string and its terminator fit, and null when they don't, keeping the truncated
// prefix: "abcd" with size 4 keeps "abc" and returns null, and "a" with size 1 keeps "".
TEST(XmlCopyBounded, Cases) {
  struct Case {
    const char* string;
    int32_t size;
    bool fits;
    const char* kept;
  };
  const Case cases[] = {
      {"abc", 4, true, "abc"}, {"abcd", 4, false, "abc"}, {"", 1, true, ""},
      {"a", 1, false, ""},     {"ab", 8, true, "ab"},
  };
  for (const Case& c : cases) {
    char buffer[8];
    // Filled with 'x' first, so both the terminator and the zero-filled tail can be seen.
    std::memset(buffer, 'x', sizeof buffer);
    const char* r = XML_CopyBounded(buffer, c.string, c.size);
    EXPECT_EQ(r, c.fits ? buffer : nullptr) << c.string << " " << c.size;
    EXPECT_STREQ(buffer, c.kept);
    // The bytes from the end of the kept text up to size must all be zero; bytes past size keep
    // their 'x' and are not checked.
    for (int32_t i = static_cast<int32_t>(std::strlen(c.kept)); i < c.size; ++i) {
      EXPECT_EQ(buffer[i], '\0');  // the rest is zero-filled
    }
  }
  const char* s = "text";
  // A null destination returns the source pointer itself, and a null source returns null.
  EXPECT_EQ(XML_CopyBounded(nullptr, s, 4), s);
  char buffer[4];
  EXPECT_EQ(XML_CopyBounded(buffer, nullptr, 4), nullptr);
}

TEST(XmlInit, SeveralUsersShareTheLibraries) {
  // XML_Init and XML_Cleanup move a user count shared through xml_share, starting from zero here;
  // the libraries stay usable while the count is above zero.
  EXPECT_EQ(XMLSHARE_Users(), 0);
  XML_Init();
  XML_Init();
  EXPECT_EQ(XMLSHARE_Users(), 2);
  XML_Cleanup();
  EXPECT_EQ(XMLSHARE_Users(), 1);
  // The remaining user still works.
  XmlTreeHandle d = nullptr;
  EXPECT_EQ(XML_ReadMemory(&d, "<a/>", 4, nullptr, nullptr), 0);
  XML_FreeDoc(d);
  XML_Cleanup();
  EXPECT_EQ(XMLSHARE_Users(), 0);
  EXPECT_EQ(XML_Cleanup(), 0);  // one too many changes nothing
  EXPECT_EQ(XMLSHARE_Users(), 0);
}

// Two modules, each with its own copy of the layer, loaded side by side: the first one's
// cleanup leaves the libraries to the second.
TEST(XmlInit, TwoModulesInOneProcess) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/xmlusers.XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  void* modules[2];
  for (int i = 0; i < 2; ++i) {
    // Each module is copied to its own file name, so dlopen loads two separate objects, each with
    // its own copy of the layer; RTLD_LOCAL keeps their symbols apart.
    std::string copy = dir + "/user" + std::to_string(i) + ".so";
    std::filesystem::copy_file(XML_USER_MODULE, copy);
    modules[i] = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(modules[i], nullptr) << dlerror();
  }
  using Fn = int32_t (*)();
  using ParseFn = int32_t (*)(const char*);
  // Each lambda looks the entry point up in the given module's copy at every call.
  auto init = [&](int i) { return reinterpret_cast<Fn>(dlsym(modules[i], "XmlUserInit"))(); };
  auto cleanup = [&](int i) { return reinterpret_cast<Fn>(dlsym(modules[i], "XmlUserCleanup"))(); };
  auto parse = [&](int i, const char* text) {
    return reinterpret_cast<ParseFn>(dlsym(modules[i], "XmlUserParse"))(text);
  };
  EXPECT_EQ(init(0), 0);
  EXPECT_EQ(init(1), 0);
  // Both copies count into the same user count that XMLSHARE_Users reads in this binary.
  EXPECT_EQ(XMLSHARE_Users(), 2);
  // The expected results equal the length of the root's text: 3 for abc, 4 for abcd.
  EXPECT_EQ(parse(0, "<a>abc</a>"), 3);
  EXPECT_EQ(cleanup(0), 0);
  EXPECT_EQ(XMLSHARE_Users(), 1);
  // After the first module's cleanup the second still parses, so the libraries were kept while a
  // user remained.
  EXPECT_EQ(parse(1, "<a>abcd</a>"), 4);
  EXPECT_EQ(cleanup(1), 0);
  EXPECT_EQ(XMLSHARE_Users(), 0);
  for (void* m : modules) dlclose(m);
  std::filesystem::remove_all(dir);
}

}  // namespace
