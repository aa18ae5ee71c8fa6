/*
 * Exercises the topic model against in-memory collections and against the suite's help folder. The
 * in-memory collections serve each topic with a first line before its XML, as the document service
 * does. A Tree guard owns and frees every loaded tree. The search tests recompute the scores
 * exactly as the map code adds them. The file tests each work in a fresh temporary folder,
 * checking both the pages written and the files left untouched on failure; rendering uses
 * topic.xsl from the folder named by TOPICS_RES_DIR.
 */
#include "modules/topics/topic_map.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A collection of topics as the document service hands them: a first line, then the XML.
struct Collection {
  // Topic texts by name, stored without their first line.
  std::map<std::string, std::string> topics;
  // Counts every call to the source, whether the topic is found or not.
  int reads = 0;
  // The returned source captures this, so the Collection must outlive it.
  TopicSource Source() {
    return [this](const std::string& name, std::string* text) {
      ++reads;
      auto it = topics.find(name);
      if (it == topics.end()) return false;
      *text = "topic " + name + "\n" + it->second;
      return true;
    };
  }
};

// A topic document with the given title and raw keyword markup around a fixed body.
std::string Topic(const std::string& title, const std::string& keywords) {
  return "<?xml version=\"1.0\" encoding=\"UTF-16\"?><topic><title>" + title + "</title>" +
         keywords + "<body><p>Texte.</p></body></topic>";
}

// The map has two headings, references at the top level and inside a heading, an element of
// another name hiding a reference, and a reference to a topic the collection lacks. All bytes are
// Windows-1252, as TopicWiden reads them.
Collection Help() {
  Collection c;
  c.topics["index"] =
      "<?xml version=\"1.0\"?><entry>"
      "<topichead title=\"V\xE9rifier\">"
      "<topicref ref=\"check\"/><topicref ref=\"keys\"><entry/></topicref>"
      "</topichead>"
      "<topicref ref=\"games\"/>"
      "<other><topicref ref=\"hidden\"/></other>"
      "<topichead title=\"Vide\"/>"
      "<topicref ref=\"missing\"/>"
      "</entry>";
  c.topics["check"] = Topic("V\xE9rifier un texte",
                            "<keywords><keyword>v\xE9rification</keyword>"
                            "<keyword>texte</keyword></keywords>");
  c.topics["keys"] = Topic("Raccourcis clavier", "<keyword>touches</keyword>");
  c.topics["games"] = Topic("Jeux de lettres et textes", "<keyword>anagrammes</keyword>");
  c.topics["hidden"] = Topic("Cach\xE9", "");
  return c;
}

// Frees the tree on scope exit, including when an assertion returns early.
struct Tree {
  TopicNode* root;
  explicit Tree(TopicNode* r) : root(r) {}
  ~Tree() { FreeTopicTree(root); }
};

// Widens Windows-1252 test text the same way the code under test does.
std::u16string U(const char* text1252) { return TopicWiden(text1252); }

TEST(TopicMap, BuildsTheTreeWithTitlesAndKeywords) {
  Collection c = Help();
  Tree t(LoadTopicMap(c.Source()));
  ASSERT_NE(t.root, nullptr);
  ASSERT_EQ(t.root->childCount, 4);  // "other" hides its subtree
  const TopicNode* head = t.root->children[0];
  EXPECT_EQ(std::u16string(head->title), U("V\xE9rifier"));
  EXPECT_EQ(head->id[0], 0);
  ASSERT_EQ(head->childCount, 2);
  EXPECT_EQ(std::u16string(head->children[0]->id), u"check");
  EXPECT_EQ(std::u16string(head->children[0]->title), U("V\xE9rifier un texte"));
  EXPECT_EQ(std::u16string(head->children[0]->keywords), U("v\xE9rification\ttexte"));
  EXPECT_EQ(head->children[1]->childCount, 1);  // the entry
  EXPECT_EQ(std::u16string(t.root->children[2]->title), u"Vide");
  // A topic that cannot be read keeps an empty title and no keywords.
  EXPECT_EQ(t.root->children[3]->title[0], 0);

  // A missing map topic, or a map that does not parse, gives no tree.
  Collection none;
  EXPECT_EQ(LoadTopicMap(none.Source()), nullptr);
  Collection broken;
  broken.topics["index"] = "<entry><topicref";
  EXPECT_EQ(LoadTopicMap(broken.Source()), nullptr);
}

TEST(TopicMap, KeepsAtMost64ChildrenAndKeywordsUnder1024Units) {
  Collection c;
  std::string map = "<entry>";
  // Seventy entries come before the reference, so only the first 64 children are kept and the
  // reference is dropped.
  for (int i = 0; i < 70; ++i) map += "<entry/>";
  c.topics["index"] = map + "<topicref ref=\"many\"/></entry>";
  std::string keywords;
  // Sixty keywords of 40 letters are each cut to 31 units, and 32 of them fill 1023 units, so the
  // list stays below 1024.
  for (int i = 0; i < 60; ++i)
    keywords += "<keyword>" + std::string(40, char('a' + i % 26)) + "</keyword>";
  c.topics["many"] = Topic("Beaucoup", keywords);
  Tree t(LoadTopicMap(c.Source()));
  ASSERT_NE(t.root, nullptr);
  EXPECT_EQ(t.root->childCount, kTopicMaxChildren);
  Collection d;
  // A second map holds the many-keyword topic where the child limit does not drop it.
  d.topics["index"] = "<entry><topicref ref=\"many\"/></entry>";
  d.topics["many"] = c.topics["many"];
  Tree u(LoadTopicMap(d.Source()));
  const std::u16string words(u.root->children[0]->keywords);
  EXPECT_LT(words.size(), size_t(kTopicKeywordUnits));
  // The first keyword is cut to 31 units and followed by the tab.
  EXPECT_EQ(words.substr(0, kTopicKeywordMax), std::u16string(kTopicKeywordMax, u'a'));
  EXPECT_EQ(words[kTopicKeywordMax], u'\t');
}

TEST(TopicSearch, ScoresWholeWordsKeywordsAndParts) {
  Collection c = Help();
  Tree t(LoadTopicMap(c.Source()));
  ASSERT_NE(t.root, nullptr);
  // A node's title and keyword scores are summed before the hits are sorted.
  const std::vector<TopicHit> texte = SearchTopics(t.root, u"texte");
  // "Vérifier un texte": a whole word at 12 of 17 units, and a keyword.
  ASSERT_EQ(texte.size(), 2u);
  EXPECT_EQ(std::u16string(texte[0].node->id), u"check");
  EXPECT_FLOAT_EQ(texte[0].score, 0.1f + 1.0f + 1.0f / 13 + 1.0f / 18 + 0.8f);
  // "Jeux de lettres et textes": inside a longer word only.
  EXPECT_EQ(std::u16string(texte[1].node->id), u"games");
  // "textes" contains "texte" followed by a letter, so only the 0.1 for an occurrence counts.
  EXPECT_FLOAT_EQ(texte[1].score, 0.1f);

  const std::vector<TopicHit> touches = SearchTopics(t.root, u"touches");
  ASSERT_EQ(touches.size(), 1u);
  // Only the keyword matches, and it matches as a whole.
  EXPECT_FLOAT_EQ(touches[0].score, 0.8f);
  EXPECT_TRUE(SearchTopics(t.root, u"touch").empty());  // part of a keyword
  // An empty query and a missing tree both give no hits.
  EXPECT_TRUE(SearchTopics(t.root, u"").empty());
  EXPECT_TRUE(SearchTopics(nullptr, u"texte").empty());
  // Headings are never hits, whatever their title.
  EXPECT_TRUE(SearchTopics(t.root, u"Vide").empty());
}

TEST(TopicHistory, KeepsTenAndStepsBothWays) {
  TopicHistory h{};
  // Eleven pushes into ten rows drop t1, leaving t2 to t11 with t11 current.
  for (int i = 1; i <= 11; ++i) PushTopicHistory(&h, ("t" + std::to_string(i)).c_str());
  EXPECT_EQ(h.count, 10);
  EXPECT_STREQ(h.names[0], "t2");
  // Nothing lies after the current, newest entry.
  EXPECT_EQ(StepTopicHistory(&h, 1), nullptr);
  EXPECT_STREQ(StepTopicHistory(&h, -1), "t10");
  EXPECT_STREQ(StepTopicHistory(&h, -1), "t9");
  EXPECT_STREQ(StepTopicHistory(&h, 1), "t10");
  // Seven more steps back reach t3 in names[1]; one more reaches t2, and a step before names[0]
  // fails.
  for (int i = 0; i < 7; ++i) StepTopicHistory(&h, -1);
  EXPECT_STREQ(StepTopicHistory(&h, -1), "t2");
  EXPECT_EQ(StepTopicHistory(&h, -1), nullptr);
  // Steps other than -1 and +1 are refused.
  EXPECT_EQ(StepTopicHistory(&h, 2), nullptr);
  // A 100-byte name is cut to 63 bytes and, the history being full, goes into the last row.
  PushTopicHistory(&h, std::string(100, 'x').c_str());
  EXPECT_EQ(std::string(h.names[9]), std::string(kTopicHistoryName - 1, 'x'));
}

TEST(TopicIndexPage, WritesTheTreeWithIdsForEveryElementAndEscapedTexts) {
  Collection c = Help();
  // The parser turns the entities into characters, and the page must escape each of them again,
  // the apostrophe as &#39;.
  c.topics["games"] = Topic("Jeux &lt;\"l'as\"&gt; &amp; co", "");
  Tree t(LoadTopicMap(c.Source()));
  ASSERT_NE(t.root, nullptr);
  const std::string page = BuildTopicIndexPage(t.root);
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<html>\n<head>\n"
      "<meta http-equiv=\"content-type\" content=\"text-html; charset=UTF-8\"/>\n"
      "<link rel=\"stylesheet\" href=\"topicIndex.css\"/>\n"
      "<script type=\"text/javascript\" src=\"topicIndex.js\"></script>\n</head>\n<body>\n";
  EXPECT_EQ(page.substr(0, head.size()), head);
  // The first heading has no id, so it gets the generated topic-node-1 and a toggle. Its child,
  // one level deeper, is indented once and has the placeholder handle, having no children. Titles
  // come out in UTF-8.
  const std::string heading =
      "<div class=\"NodeHead\" id=\"topic-node-1.head\">\n"
      "<a class=\"NodeHandle\" href=\"javascript:toggle('topic-node-1')\">&#x25BA;</a>"
      "<a class=\"NodeLabel\" href=\"scribane:\" title=\"V\xC3\xA9rifier\">V\xC3\xA9rifier</a>\n"
      "</div>\n"
      "<div class=\"NodeBody\" id=\"topic-node-1\" style=\"display: none\">\n"
      "<div class=\"NodeHead\" id=\"check.head\">\n&#x2003;&#x2002;"
      "<span class=\"NodeHandle\">&#x00A0;</span>"
      "<a class=\"NodeLabel\" href=\"scribane:check\" title=\"V\xC3\xA9rifier un texte\">"
      "V\xC3\xA9rifier un texte</a>\n</div>\n";
  EXPECT_NE(page.find(heading), std::string::npos) << page;
  EXPECT_NE(page.find("title=\"Jeux &lt;&quot;l&#39;as&quot;&gt; &amp; co\">"
                      "Jeux &lt;&quot;l&#39;as&quot;&gt; &amp; co</a>"),
            std::string::npos);
  // The empty heading has the empty handle.
  EXPECT_NE(page.find("<span class=\"NodeHandle\">&#x00A0;</span><a class=\"NodeLabel\" "
                      "href=\"scribane:\" title=\"Vide\">Vide</a>"),
            std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 16), "</body>\n</html>\n");
  // No element is written with an empty id.
  EXPECT_EQ(page.find("id=\"\""), std::string::npos);
}

TEST(TopicIndexPage, ScriptStringsEscapeTheirQuotes) {
  Collection c;
  // The ref holds a quote and a backslash: each gets a backslash for the script string, and the
  // quote then becomes &#39; for the attribute.
  c.topics["index"] = "<entry><topicref ref=\"a'b\\c\"><entry/></topicref></entry>";
  Tree t(LoadTopicMap(c.Source()));
  ASSERT_NE(t.root, nullptr);
  const std::string page = BuildTopicIndexPage(t.root);
  EXPECT_NE(page.find("href=\"javascript:toggle('a\\&#39;b\\\\c')\""), std::string::npos) << page;
}

// Each test gets its own directory from mkdtemp, removed afterwards.
class TopicFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "topics.XXXXXX").string();
    root_ = mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(root_); }
  // Reads the whole file as bytes.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path root_;
};

TEST_F(TopicFiles, RendersATopicThroughTheStylesheet) {
  const std::string xsl = std::string(TOPICS_RES_DIR) + "/topic.xsl";
  const fs::path out = root_ / "currentTopic.html";
  // The topic is Windows-1252 XML without a first line; the markup checked below is what topic.xsl
  // gives for these elements.
  ASSERT_EQ(RenderTopicHtml("<topic><title>\xC9t\xE9</title><body><p>Un <key>F5</key>.</p>"
                            "<p/><link ref=\"keys\">Touches</link><p><menu>Correcteur</menu>, "
                            "<hotkey>Ctrl+Maj+V</hotkey>, <window>Aide</window>, "
                            "<button>Suivant</button></p></body></topic>",
                            xsl, out.string()),
            0);
  const std::string html = Read(out);
  EXPECT_NE(html.find("<h1>\xC3\x89t\xC3\xA9</h1>"), std::string::npos) << html;
  EXPECT_NE(html.find("<kbd>F5</kbd>"), std::string::npos) << html;
  EXPECT_NE(html.find("<p><span class=\"menu\">Correcteur</span>, <kbd>Ctrl+Maj+V</kbd>, "
                      "<span class=\"window\">Aide</span>, <span class=\"button\">Suivant</span>"
                      "</p>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("href=\"scribane:keys\""), std::string::npos) << html;
  // An empty paragraph does not survive into the page.
  EXPECT_EQ(html.find("<p/>"), std::string::npos) << html;

  // Failures leave the file unwritten.
  const fs::path none = root_ / "none.html";
  // A topic that does not parse and a stylesheet that cannot be opened both give 1 without
  // creating the output file.
  EXPECT_EQ(RenderTopicHtml("<topic><title>", xsl, none.string()), 1);
  EXPECT_EQ(RenderTopicHtml("<topic/>", (root_ / "absent.xsl").string(), none.string()), 1);
  EXPECT_FALSE(fs::exists(none));
}

// Links at the page's name or where a temporary copy used to be written are never written
// through: the page takes the name's place.
TEST_F(TopicFiles, PagesAreWrittenWithoutFollowingLinks) {
  const fs::path victim = root_ / "victim";
  std::ofstream(victim) << "mine";
  // Links sit both at the page's name and at a temporary-looking name, and both point at a file
  // that must keep its content.
  for (const char* name : {"page.html.tmp", "page.html"}) fs::create_symlink(victim, root_ / name);
  ASSERT_TRUE(WriteTopicFile((root_ / "page.html").string(), "page"));
  EXPECT_EQ(Read(victim), "mine");
  // The rename replaces the link at the page's name with a regular file.
  EXPECT_FALSE(fs::is_symlink(root_ / "page.html"));
  EXPECT_EQ(Read(root_ / "page.html"), "page");
}

TEST_F(TopicFiles, WritesTheIndexPage) {
  Collection c = Help();
  Tree t(LoadTopicMap(c.Source()));
  ASSERT_EQ(WriteTopicIndex(t.root, root_.string()), 0);
  EXPECT_EQ(Read(root_ / "topicIndex.html"), BuildTopicIndexPage(t.root));
  // No tree, or a folder that does not exist, gives 1.
  EXPECT_EQ(WriteTopicIndex(nullptr, root_.string()), 1);
  EXPECT_EQ(WriteTopicIndex(t.root, (root_ / "absent").string()), 1);
}

}  // namespace

namespace {

// The suite's own help, read from its folder as the document service reads a collection.
TopicSource HelpFolder() {
  // Empty names, names with a slash or backslash, and ".." are refused, so only files directly in
  // the help folder are read.
  return [](const std::string& name, std::string* text) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "..")
      return false;
    // The file is returned whole, so each help file needs the first line that the map code skips.
    std::ifstream in(std::string(TOPICS_HELP_DIR) + "/" + name, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
  };
}

// Collects the nodes with an id in preorder, leaving out headings and entries.
void CollectTopics(const TopicNode* node, std::vector<const TopicNode*>* out) {
  if (node->id[0] != 0) out->push_back(node);
  for (int32_t i = 0; i < node->childCount; ++i) CollectTopics(node->children[i], out);
}

TEST_F(TopicFiles, TheSuitesHelpReadsSearchesAndRenders) {
  Tree t(LoadTopicMap(HelpFolder()));
  ASSERT_NE(t.root, nullptr);
  std::vector<const TopicNode*> topics;
  CollectTopics(t.root, &topics);
  // At least seven topics, each of which must have a title and keywords and must render through
  // the stylesheet.
  ASSERT_GE(topics.size(), 7u);
  for (const TopicNode* node : topics) {
    EXPECT_NE(node->title[0], 0) << TopicNarrow(node->id);
    EXPECT_NE(node->keywords[0], 0) << TopicNarrow(node->id);
    std::string text;
    ASSERT_TRUE(HelpFolder()(TopicNarrow(node->id), &text));
    const fs::path out = root_ / (TopicNarrow(node->id) + ".html");
    // The text after the first line feed is the topic XML, the same part the map code parses.
    EXPECT_EQ(RenderTopicHtml(text.substr(text.find('\n') + 1),
                              std::string(TOPICS_RES_DIR) + "/topic.xsl", out.string()),
              0)
        << TopicNarrow(node->id);
  }
  // The topic named dictionnaire ranks first for its own name.
  const std::vector<TopicHit> hits = SearchTopics(t.root, TopicWiden("dictionnaire"));
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(std::u16string(hits[0].node->id), u"dictionnaire");
  EXPECT_FALSE(SearchTopics(t.root, TopicWiden("anagrammes")).empty());
}

}  // namespace
