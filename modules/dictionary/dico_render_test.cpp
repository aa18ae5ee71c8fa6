/*
 * Checks the rendering module against a test engine whose strings and resources supply main.xsl
 * and one included part. Each rendering wraps a small XML document as UTF-16 in a text buffer and
 * writes a page into the working folder, which the tests then read or check is gone. Session tests
 * cover the stylesheet, the data session counts, the 64 KiB read limit and the support files being
 * written only once. Other tests cover the failure codes, page-name alternation, anchors in
 * addresses, and when the view is pointed at a new page.
 */
#include "modules/dictionary/dico_render.h"
#include "modules/dictionary/dico_engine.h"
#include "modules/dictionary/dico_join.h"

#include "modules/dictionary/dico_test_support.h"

namespace dicotest {
namespace {

// A stylesheet that copies the term, and stops on a term "stop".
const char kSmallSheet[] = R"(<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="parts/term.xsl"/>
  <xsl:param name="browser"/>
  <xsl:template match="/">
    <xsl:if test="result/title/term = 'stop'"><xsl:message terminate="yes">no</xsl:message></xsl:if>
    <html><body><p><xsl:value-of select="$browser"/></p><xsl:apply-templates select="result/title/term"/></body></html>
  </xsl:template>
</xsl:stylesheet>)";
// Written as parts/term.xsl; it is found only if main.xsl's relative include resolves against
// main.xsl's own path.
const char kSmallPart[] = R"(<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="term"><h1><xsl:value-of select="."/></h1></xsl:template>
</xsl:stylesheet>)";

// A minimal result document; the term "stop" makes kSmallSheet terminate the transform.
std::string Doc(const std::string& term) {
  return "<result>\n<title>\n<term>" + term + "</term>\n</title>\n</result>\n";
}

// The document as the module holds it: UTF-16LE bytes in a text buffer.
struct ResultBuffer {
  explicit ResultBuffer(const std::string& utf8) {
    NewBuffer(&buffer);
    AppendBuffer(&buffer, Utf16(utf8));
  }
  ~ResultBuffer() { FreeBuffer(&buffer); }
  TextBuffer buffer{};
};

class RenderTest : public DicoTest {
 protected:
  void SetUp() override {
    DicoTest::SetUp();
    // String ids 1001/1 and 1001/2 name the support files, and resources 1 and 2 give their
    // contents: main.xsl gets kSmallSheet and the part gets kSmallPart.
    E().strings[{1001, 1}] = "main.xsl";
    E().strings[{1001, 2}] = "parts/term.xsl";
    E().resources[{Xhtr(), 1}] = kSmallSheet;
    E().resources[{Xhtr(), 2}] = kSmallPart;
  }
  int32_t Render(const std::string& doc, const char* page) {
    ResultBuffer result(doc);
    SysPath* path = PathOf(Work() / page);
    int32_t r = dico::DICO_RenderHtml(&result.buffer, path);
    PATH_Free(path);
    return r;
  }
};

TEST_F(RenderTest, StartCompilesMainXslWithItsRelativeIncludes) {
  ASSERT_EQ(dico::DICO_StartXmlSession(), dico::kXmlSessionOk);
  EXPECT_TRUE(dico::DICO_HasStylesheet());
  EXPECT_EQ(E().sessionsOpened, 1);
  // The <h1> shows that the included template ran, and the <p>ie</p> shows that the browser
  // parameter arrived as a string.
  ASSERT_EQ(Render(Doc("maison"), "def01.html"), dico::kRenderOk);
  std::string page = ReadFile(Work() / "def01.html");
  EXPECT_NE(page.find("<h1>maison</h1>"), std::string::npos) << page;
  EXPECT_NE(page.find("<p>ie</p>"), std::string::npos) << page;
  EXPECT_EQ(dico::DICO_EndXmlSession(), dico::kXmlSessionOk);
  EXPECT_FALSE(dico::DICO_HasStylesheet());
  EXPECT_EQ(E().sessionsClosed, 1);
}

// The window's data session is the one the lookups read records with, from its opening to
// its close.
TEST_F(RenderTest, TheWindowSessionIsTheLookupsSession) {
  ASSERT_EQ(dico::StartWindowSession(), dico::kXmlSessionOk);
  EXPECT_EQ(E().sessionsOpened, 1);
  EXPECT_EQ(verbomage::Data().session, 77);
  EXPECT_EQ(dico::EndWindowSession(), dico::kXmlSessionOk);
  EXPECT_EQ(E().sessionsClosed, 1);
  EXPECT_EQ(verbomage::Data().session, 0);
}

TEST_F(RenderTest, SupportFilesAreNotRewrittenForALaterWindow) {
  ASSERT_EQ(dico::DICO_StartXmlSession(), dico::kXmlSessionOk);
  dico::DICO_EndXmlSession();
  // main.xsl is overwritten on disk; the second start must read this file and fail, which shows it
  // was not rewritten from the resources.
  WriteFileBytes(Work() / "main.xsl", "not a stylesheet");
  EXPECT_EQ(dico::DICO_StartXmlSession(), dico::kXmlSessionNoStylesheet);
}

TEST_F(RenderTest, StylesheetIsReadUpTo64KiBOnly) {
  // Padding inside a comment: whole, the file compiles; cut, it does not.
  std::string big = std::string(kSmallSheet);
  // The padding alone is 65536 bytes, so the file exceeds kStylesheetMaxBytes and the read stops
  // inside the comment.
  std::string padded = big.substr(0, big.size() - std::strlen("</xsl:stylesheet>")) + "<!--" +
                       std::string(dico::kStylesheetMaxBytes, 'x') + "-->" + "</xsl:stylesheet>";
  E().resources[{Xhtr(), 1}] = padded;
  EXPECT_EQ(dico::DICO_StartXmlSession(), dico::kXmlSessionNoStylesheet);
  EXPECT_FALSE(dico::DICO_HasStylesheet());
  // 100 blanks over the small sheet stay under the limit and compile; the session is ended first
  // so that the next start is a fresh one.
  WriteFileBytes(Work() / "main.xsl", big + std::string(100, ' '));
  dico::DICO_EndXmlSession();
  EXPECT_EQ(dico::DICO_StartXmlSession(), dico::kXmlSessionOk);
}

// Every failing step has its code, and removes the page first: a failed rendering never
// leaves an older page under the new name.
TEST_F(RenderTest, FailuresAnswerTheirStepAndLeaveNoPage) {
  ASSERT_EQ(dico::DICO_StartXmlSession(), dico::kXmlSessionOk);
  dico::DICO_EndXmlSession();
  WriteFileBytes(Work() / "def01.html", "the page of an older word");
  // With no session the stylesheet check fails, yet the older page was still deleted.
  EXPECT_EQ(Render(Doc("maison"), "def01.html"), dico::kRenderNoStylesheet);
  EXPECT_FALSE(fs::exists(Work() / "def01.html"));
  ASSERT_EQ(dico::DICO_StartXmlSession(), dico::kXmlSessionOk);
  struct Case {
    const char* name;
    std::string doc;
    const char* page;
    int32_t result;
  };
  const Case cases[] = {
      {"not XML", "<result><title>", "def01.html", dico::kRenderNotParsed},
      {"empty", "", "def01.html", dico::kRenderNotParsed},
      {"stylesheet stops", Doc("stop"), "def01.html", dico::kRenderNotTransformed},
      {"no such folder", Doc("maison"), "nowhere/def01.html", dico::kRenderNotWritten},
  };
  // Each case first rewrites the older page. In the folder case the page goes to another path, so
  // def01.html is only required gone when the case renders to that name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(Work() / "def01.html", "the page of an older word");
    EXPECT_EQ(Render(c.doc, c.page), c.result);
    EXPECT_FALSE(fs::exists(Work() / "def01.html") && std::string(c.page) == "def01.html");
  }
  // A null buffer and page pass the stylesheet check and stop at parsing.
  EXPECT_EQ(dico::DICO_RenderHtml(nullptr, nullptr), dico::kRenderNotParsed);
}

TEST_F(RenderTest, PagesAlternateStartingWithCounterOne) {
  ASSERT_EQ(dico::DICO_MakeWorkFolder(), dico::kWorkFolderOk);
  int32_t counter = 0;
  for (const char* expected : {"def01.html", "def00.html", "def01.html"}) {
    SysPath* path = dico::DICO_NextHtmlName(&counter);
    ASSERT_NE(path, nullptr);
    char name[64];
    PATH_GetLastComponent(path, name, sizeof name);
    EXPECT_STREQ(name, expected);
    PATH_Free(path);
  }
}

TEST_F(RenderTest, AddressCarriesTheAnchorOfTheSelectedGroup) {
  struct Case {
    uint32_t groupWord;
    const char* anchor;
  };
  const Case cases[] = {
      {256, ""}, {512, "#group.locs"}, {768 | 0x3, "#group.synos"}, {1024, "#group.inflection"},
      {0, ""},   {0x500, ""}};
  // A page path of 255 bytes ("Z:" and 253), the most the view takes, still gets its anchor.
  auto pageOf = [](size_t folderLength) {
    return PATH_FromUtf8(("/" + std::string(folderLength, 'd') + "/def01.html").c_str());
  };
  // "/" plus 241 bytes plus "/def01.html" makes 253 bytes, which the UTF-8 form of the path brings
  // to 255.
  SysPath* page = pageOf(241);
  char text[512];
  ASSERT_EQ(PATH_ToUtf8(page, text, sizeof text), 0);
  ASSERT_EQ(std::strlen(text), 255u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groupWord);
    char address[dico::kPageAddressSize];
    ASSERT_TRUE(dico::DICO_PageAddress(page, c.groupWord, address, sizeof address));
    EXPECT_EQ(std::string(address), std::string(text) + c.anchor);
  }
  PATH_Free(page);
  // One byte more and the path does not fit the view's 256 bytes.
  page = pageOf(242);
  char address[dico::kPageAddressSize];
  EXPECT_FALSE(dico::DICO_PageAddress(page, 768, address, sizeof address));
  PATH_Free(page);
}

TEST_F(RenderTest, ShowPointsTheViewAtTheNewPageOnlyWhenItRendered) {
  ASSERT_EQ(dico::DICO_StartXmlSession(), dico::kXmlSessionOk);
  int32_t counter = 0;
  ResultBuffer maison(Doc("maison"));
  dico::PageView view{42, &counter, 768, &maison.buffer};
  ASSERT_TRUE(dico::DICO_ShowResult(view));
  ASSERT_EQ(E().views.size(), 1u);
  EXPECT_EQ(E().views[0].window, 42u);
  EXPECT_EQ(E().views[0].item, dico::kHtmlViewItem);
  EXPECT_NE(E().views[0].address.find("def01.html#group.synos"), std::string::npos);
  EXPECT_EQ(counter, 1);

  ResultBuffer broken("<result>");
  view.result = &broken.buffer;
  // The broken document moves the counter to 0, removes def00.html and fails at parsing, so no
  // second view is recorded.
  EXPECT_FALSE(dico::DICO_ShowResult(view));
  EXPECT_EQ(E().views.size(), 1u);
  EXPECT_FALSE(fs::exists(Work() / "def00.html"));

  // The next rendering takes page 1 again: the page of two renderings ago is gone first.
  ResultBuffer stop(Doc("stop"));
  view.result = &stop.buffer;
  // The counter returns to 1: def01.html, shown earlier, is deleted before the transform stops on
  // "stop".
  EXPECT_FALSE(dico::DICO_ShowResult(view));
  EXPECT_FALSE(fs::exists(Work() / "def01.html"));
  EXPECT_EQ(E().views.size(), 1u);

  view.result = nullptr;
  EXPECT_FALSE(dico::DICO_ShowResult(view));
  EXPECT_EQ(counter, 1);  // nothing to show: the counter stays
}

}  // namespace
}  // namespace dicotest
