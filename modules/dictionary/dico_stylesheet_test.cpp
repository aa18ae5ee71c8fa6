// The module's own stylesheet, written into the working folder from the module's compiled
// resources under the names of the installation's lists, rendering hand-written result
// documents; the pages are read back with libxml2's HTML parser, as a browser reads them.
#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <regex>

#include "modules/dictionary/dico_test_support.h"
#include "platform/text/text_convert.h"
#include "standins/resources/resource_reader.h"

namespace dicotest {
namespace {

// "[strings N]" sections of the installation's string lists ("<item> <text>" lines).
void LoadLists(const std::string& file) {
  std::istringstream in(ReadFile(file));
  std::string line;
  int32_t list = 0;
  while (std::getline(in, line)) {
    if (line.rfind("[strings ", 0) == 0) {
      list = std::atoi(line.c_str() + 9);
      continue;
    }
    if (line.empty() || line[0] == '[' || line[0] == '#') {
      if (!line.empty() && line[0] == '[') list = 0;
      continue;
    }
    size_t space = line.find(' ');
    if (list != 0 && space != std::string::npos)
      E().strings[{list, std::atoi(line.c_str())}] = line.substr(space + 1);
  }
}

// The resources of type "XHTR" and "XHDI" of the module's compiled description.
void LoadResources() {
  resources::ResourceFile file;
  ASSERT_EQ(file.Open(DICO_RESOURCES_PATH), resources::Status::kOk);
  for (const char* type : {"XHTR", "XHDI"}) {
    for (const resources::ResEntry& e : file.List(resources::ResType::Named(type))) {
      auto data = file.Data(e);
      char code[5] = {type[0], type[1], type[2], type[3], 0};
      E().resources[{dico::engine::FourCharCode(code), int32_t(e.id)}] =
          std::string(reinterpret_cast<const char*>(data.data()), data.size());
    }
  }
}

std::string Fixture(const std::string& name) {
  return ReadFile(fs::path(DICO_TESTDATA) / "pages" / name);
}

// Percent-decoding to bytes, then Windows-1252 to UTF-8: what a link gives back.
std::string DecodeParam(const std::string& value) {
  std::string bytes;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size()) {
      bytes.push_back(char(std::stoi(value.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      bytes.push_back(value[i]);
    }
  }
  char utf8[1024];
  EXPECT_GE(TXT_Cp1252ToUtf8Z(bytes.c_str(), utf8, sizeof utf8), 0);
  return utf8;
}

struct HtmlPage {
  explicit HtmlPage(const std::string& bytes) {
    doc = htmlReadMemory(bytes.data(), int(bytes.size()), "page.html", "UTF-8",
                         HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  }
  ~HtmlPage() { xmlFreeDoc(doc); }
  std::vector<xmlNodePtr> All(const char* xpath) const {
    std::vector<xmlNodePtr> nodes;
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST xpath, context);
    if (result != nullptr && result->nodesetval != nullptr)
      for (int i = 0; i < result->nodesetval->nodeNr; ++i)
        nodes.push_back(result->nodesetval->nodeTab[i]);
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return nodes;
  }
  std::string Text(const char* xpath) const {
    auto nodes = All(xpath);
    if (nodes.empty()) return "<none>";
    xmlChar* content = xmlNodeGetContent(nodes[0]);
    std::string text = content != nullptr ? reinterpret_cast<char*>(content) : "";
    xmlFree(content);
    return text;
  }
  static std::string Attr(xmlNodePtr node, const char* name) {
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    std::string text = value != nullptr ? reinterpret_cast<char*>(value) : "";
    xmlFree(value);
    return text;
  }
  xmlDocPtr doc;
};

class StylesheetTest : public DicoTest {
 protected:
  void SetUp() override {
    DicoTest::SetUp();
    LoadLists(ENGINE_STRINGS_PATH);
    LoadResources();
    AddCommon("fields", "<fields><field code=\"archi\">Architecture</field></fields>");
    AddCommon("registers", "<registers><register code=\"fam\">familier</register></registers>");
    ASSERT_EQ(dico::DICO_StartXmlSession(), dico::kXmlSessionOk);
  }
  // Renders a fixture (UTF-8 text) and answers the page's bytes.
  std::string Page(const std::string& utf8) {
    NewBuffer(&result_);
    AppendBuffer(&result_, Utf16(utf8));
    SysPath* path = PathOf(Work() / "def01.html");
    EXPECT_EQ(dico::DICO_RenderHtml(&result_, path), dico::kRenderOk);
    PATH_Free(path);
    FreeBuffer(&result_);
    return ReadFile(Work() / "def01.html");
  }
  TextBuffer result_{};
};

TEST_F(StylesheetTest, EveryListedFileIsWrittenAndTheStylesheetIsSmall) {
  for (const char* name :
       {"main.xsl", "parts/encode.xsl", "verbomage.css", "fields.xml", "registers.xml"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_regular_file(Work() / name));
  }
  EXPECT_LT(fs::file_size(Work() / "main.xsl"), size_t(dico::kStylesheetMaxBytes));
  const std::string sheets = ReadFile(Work() / "main.xsl") + ReadFile(Work() / "parts/encode.xsl");
  EXPECT_EQ(sheets.find("disable-output-escaping"), std::string::npos);
  EXPECT_EQ(sheets.find("exsl"), std::string::npos);
}

TEST_F(StylesheetTest, NounPageShowsTitleGroupsAndRecords) {
  const std::string bytes = Page(Fixture("maison.xml"));
  HtmlPage page(bytes);
  ASSERT_NE(page.doc, nullptr);
  EXPECT_NE(bytes.find("<meta charset=\"utf-8\"/>"), std::string::npos);
  EXPECT_EQ(page.Text("/html/head/title"), "maison");
  EXPECT_EQ(page.Text("//h1"), "maison");
  EXPECT_EQ(page.Text("//div[@class='title']/p[@class='nature']"), "nom féminin");
  for (const char* id :
       {"group.defs", "group.locs", "group.misc", "group.comp-words", "group.synos",
        "group.gram-infos", "group.hyphenation", "group.frequ-infos"}) {
    SCOPED_TRACE(id);
    auto found = page.All((std::string("//*[@id='") + id + "']").c_str());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->parent, page.All("//body")[0]);  // a group inside another: left open
  }
  EXPECT_EQ(page.Text("//*[@id='group.misc']//span[@class='ex']"), "mansio, -onis");
  EXPECT_EQ(page.Text("//div[@class='sense'][1]/span[@class='field']"), "Architecture");
  EXPECT_EQ(page.Text("//div[@class='sense'][2]/span[@class='register']"), "familier");
  EXPECT_EQ(page.Text("//span[@class='ex']"), "Une maison de campagne.");
  EXPECT_EQ(page.Text("//div[@class='refs']//div[@class='def']"), "Capitale fédérale.");
  EXPECT_EQ(page.Text("//*[@id='group.locs']//p[@class='what']"),
            "faire (qqch) qqn maison / à la maison");
  // A what that only repeats its label's term is shown once, as the label.
  EXPECT_EQ(page.All("//*[@id='group.defs']/div[@class='entry']/p[@class='what']").size(), 0u);
  EXPECT_EQ(page.Text("//div[@class='refs']//p[@class='what']"), "Washington");
  // Both singulars: each says which it is.
  EXPECT_EQ(page.Text("//table[@class='forms']//tr[1]/th"), "Singulier (défini)");
  EXPECT_EQ(page.Text("//p[@class='hyphenation']"), "mai-son");
  EXPECT_EQ(page.All("//table[@class='freq']/tr").size(), 2u);
  auto ref = page.All("//a[@class='ref']");
  ASSERT_EQ(ref.size(), 1u);
  EXPECT_EQ(HtmlPage::Attr(ref[0], "href"), "scribane:navigate?word=famille");
}

// An English word of two parts of speech: each entry under its own label, the head word not
// repeated under it, compound words as written, the grammar without a gender or a definite
// form English does not have.
TEST_F(StylesheetTest, AnEnglishPageNamesEachEntryOnce) {
  HtmlPage page(Page(Fixture("house.xml")));
  ASSERT_NE(page.doc, nullptr);
  std::vector<std::string> labels;
  for (xmlNodePtr p : page.All("//*[@id='group.defs']//p[@class='label']")) {
    xmlChar* text = xmlNodeGetContent(p);
    labels.emplace_back(reinterpret_cast<char*>(text));
    xmlFree(text);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"house noun", "house verb"}));
  EXPECT_TRUE(page.All("//*[@id='group.defs']//p[@class='what']").empty());
  EXPECT_EQ(page.Text("//*[@id='group.comp-words']//p[@class='what']"),
            "British House of Commons");
  EXPECT_TRUE(page.All("//p[@class='gender']").empty());
  EXPECT_EQ(page.Text("//table[@class='forms']//tr[1]/th"), "Singulier");
  EXPECT_EQ(page.Text("//table[@class='forms']//tr[2]/td"), "houses");
}

// A sense's antonyms stand on a line of their own under a label, after its examples, each a
// link that looks it up (a plain cross-reference keeps its place: NounPageShows...).
TEST_F(StylesheetTest, AntonymsStandUnderTheirLabel) {
  HtmlPage page(Page(Fixture("house.xml")));
  ASSERT_NE(page.doc, nullptr);
  auto antonyms = page.All("//div[@class='sense']/div[@class='antonyms']");
  ASSERT_EQ(antonyms.size(), 2u);
  std::vector<std::string> lines;
  for (xmlNodePtr line : antonyms) {
    xmlChar* text = xmlNodeGetContent(line);
    lines.emplace_back(reinterpret_cast<char*>(text));
    xmlFree(text);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"Contraire : hovel", "Contraires : evict, expel"}));
  std::vector<std::string> links;
  for (xmlNodePtr a : page.All("//div[@class='antonyms']/a[@class='ref']"))
    links.push_back(HtmlPage::Attr(a, "href"));
  EXPECT_EQ(links, (std::vector<std::string>{"scribane:navigate?word=hovel",
                                             "scribane:navigate?word=evict",
                                             "scribane:navigate?word=expel"}));
  // Nothing of them is left beside the examples, even of one written before an example.
  EXPECT_TRUE(page.All("//div[@class='sense']/a").empty());
  EXPECT_EQ(page.All("(//div[@class='sense'])[2]/*[last()][@class='antonyms']").size(), 1u);
}

TEST_F(StylesheetTest, SynonymLinksDecodeBackToTheirWords) {
  HtmlPage page(Page(Fixture("maison.xml")));
  const std::vector<std::string> words = {"demeure", "habitation", "logis",          "été",
                                          "cœur",    "l’été",      "a&b c?d#e=f+g%h"};
  auto replace = page.All("//*[@id='group.synos']//a[@class='replace']");
  auto navigate = page.All("//*[@id='group.synos']//a[@class='navigate']");
  ASSERT_EQ(replace.size(), words.size());
  ASSERT_EQ(navigate.size(), words.size());
  const std::string replacePrefix = "scribane:replaceSyno?word=";
  const std::string navigatePrefix = "scribane:navigate?word=";
  for (size_t i = 0; i < words.size(); ++i) {
    SCOPED_TRACE(words[i]);
    std::string r = HtmlPage::Attr(replace[i], "href");
    std::string n = HtmlPage::Attr(navigate[i], "href");
    ASSERT_EQ(r.rfind(replacePrefix, 0), 0u);
    ASSERT_EQ(n.rfind(navigatePrefix, 0), 0u);
    std::string value = r.substr(replacePrefix.size());
    // Nothing of the value could end the parameter or the address.
    EXPECT_EQ(value.find_first_of("&#?=+ "), std::string::npos);
    EXPECT_EQ(DecodeParam(value), words[i]);
    EXPECT_EQ(n.substr(navigatePrefix.size()), value);
    xmlChar* text = xmlNodeGetContent(replace[i]);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text)), words[i]);
    xmlFree(text);
  }
  // The bytes of Windows-1252, not of UTF-8.
  EXPECT_EQ(HtmlPage::Attr(replace[3], "href"), replacePrefix + "%E9t%E9");
  EXPECT_EQ(HtmlPage::Attr(replace[4], "href"), replacePrefix + "c%9Cur");
  EXPECT_EQ(HtmlPage::Attr(replace[5], "href"), replacePrefix + "l%92%E9t%E9");
}

TEST_F(StylesheetTest, VerbPageShowsGrammarAndInflection) {
  HtmlPage page(Page(Fixture("aimer.xml")));
  EXPECT_EQ(page.Text("//p[@class='auxiliary']"), "Auxiliaire : avoir");
  EXPECT_EQ(page.All("//p[@class='usage']/br").size(), 1u);
  EXPECT_EQ(page.All("//*[@id='group.inflection']/div[@class='variant']").size(), 2u);
  EXPECT_EQ(page.Text("//div[@class='variant'][1]/p[@class='label']"), "aimer forme active");
  EXPECT_EQ(page.All("//div[@class='variant'][1]//div[@class='mood']").size(), 3u);
  EXPECT_EQ(page.All("//div[@class='variant'][1]//div[@class='mood'][1]//li").size(), 6u);
  EXPECT_EQ(page.Text("//div[@class='variant'][1]//div[@class='mood'][2]//li"),
            "que j'aime ou que j'aimasse");
  EXPECT_EQ(page.Text("//p[@class='past']"), "Passé : aimé, aimés, aimée, aimées");
  EXPECT_TRUE(page.All("//*[@id='group.locs']").empty());  // an empty group is not shown
}

// Whatever a document holds, the page holds no markup, attribute or script of its own, and
// no element an HTML parser would leave open.
TEST_F(StylesheetTest, RecordTextNeverBecomesMarkup) {
  // Every page fixture, those the fuzz target found included.
  for (const auto& entry : fs::directory_iterator(fs::path(DICO_TESTDATA) / "pages")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::string bytes = Page(Fixture(name));
    HtmlPage page(bytes);
    ASSERT_NE(page.doc, nullptr);
    EXPECT_TRUE(page.All("//script | //img | //b[@onmouseover] | //iframe").empty());
    EXPECT_TRUE(page.All("//@*[starts-with(name(), 'on') or name() = 'style']").empty());
    // Links only to the module's own scheme, and the page's style sheet.
    for (xmlNodePtr a : page.All("//@href | //@src")) {
      std::string value = HtmlPage::Attr(a->parent, reinterpret_cast<const char*>(a->name));
      EXPECT_TRUE(value.rfind("scribane:", 0) == 0 || value == "verbomage.css") << value;
    }
    std::smatch m;
    std::string rest = bytes;
    std::regex selfClosed("<([A-Za-z0-9]+)[^<>]*/>");
    while (std::regex_search(rest, m, selfClosed)) {
      std::string tag = m[1];
      EXPECT_TRUE(tag == "br" || tag == "meta" || tag == "link") << tag << " in " << bytes;
      rest = m.suffix();
    }
    EXPECT_EQ(page.All("/html/head/title").size(), 1u);
  }
  HtmlPage hostile(Page(Fixture("hostile.xml")));
  EXPECT_EQ(hostile.Text("/html/head/title"), "<script>alert(1)</script>");
}

}  // namespace
}  // namespace dicotest
