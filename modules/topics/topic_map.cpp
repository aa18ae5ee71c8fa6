/*
 * Turns a topic collection into a tree of calloc'd TopicNode records and searches it. LoadTopicMap
 * reads the map topic through the TopicSource and parses the XML after its first line.
 * BuildTopicNode then recurses over the map's elements, and LoadTopicInfo reads each referenced
 * topic for its title and keywords. Each parsed document is freed once its strings are copied into
 * the nodes' fixed arrays. ScoreTopicNode walks the tree in preorder and SearchTopics sorts its
 * hits; the XML layer is taken once through g_xmlTaken, shared by TopicXmlReady and
 * TopicXmlRelease, beside a bounded name history and Windows-1252 helpers.
 */
#include "modules/topics/topic_map.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "modsupport/xml_wrapper.h"
#include "platform/text/char_database.h"
#include "platform/text/text_convert.h"

namespace {

constexpr int32_t kElementNode = 1;
constexpr char kMapName[] = "index";

// Copies at most units - 1 code units and always writes the terminator, so units must be at least
// 1; with 64 units, a 100-unit text keeps its first 63.
void Copy(char16_t* out, int units, const std::u16string& text) {
  const size_t n = std::min(text.size(), size_t(units - 1));
  std::copy(text.begin(), text.begin() + long(n), out);
  out[n] = 0;
}

std::u16string FromUtf8(const char* text) {
  if (text == nullptr) return {};
  // One UTF-16 unit per UTF-8 byte plus the zero always suffices, since no UTF-8 sequence yields
  // more units than bytes; a failed conversion gives an empty string.
  std::u16string out(std::strlen(text) + 1, u'\0');
  if (TXT_Utf8ToUtf16Z(text, out.data(), int32_t(out.size())) != 0) return {};
  // The buffer was sized by bytes, so it is cut back at the converter's terminator.
  out.resize(std::char_traits<char16_t>::length(out.c_str()));
  return out;
}

// The XML of a topic's text: what follows its first line feed, parsed as UTF-16.
XmlTreeHandle ParseTopic(const std::string& text) {
  const size_t lf = text.find('\n');
  // A text without a line feed has no XML part and is treated like one that does not parse.
  if (lf == std::string::npos) return nullptr;
  // The text is widened to UTF-16, so the length given to the parser is twice the unit count.
  const std::u16string units = TopicWiden(text.substr(lf + 1));
  XmlTreeHandle document = nullptr;
  if (XML_ReadMemory(&document, reinterpret_cast<const char*>(units.data()),
                     int32_t(units.size() * 2), "UTF-16", nullptr) != kXmlOk) {
    return nullptr;
  }
  return document;
}

// Whether XML_Init has succeeded and not yet been undone; set by TopicXmlReady, cleared by
// TopicXmlRelease.
bool g_xmlTaken = false;

std::u16string StringValue(XmlNodeHandle node) {
  char* value = XML_GetNodeString(node, nullptr, 0);
  std::u16string out = FromUtf8(value);
  if (value != nullptr) XML_FreeNodeString(value);
  return out;
}

std::u16string Attribute(XmlNodeHandle element, const char* name) {
  char* value = XML_GetAttribute(element, name, nullptr, 0);
  std::u16string out = FromUtf8(value);
  if (value != nullptr) XML_FreeAttribute(value);
  return out;
}

}  // namespace

std::u16string TopicWiden(const std::string& text1252) {
  // One UTF-16 unit per Windows-1252 byte plus the zero; a failed conversion gives an empty
  // string, and the result is cut at the terminator.
  std::u16string out(text1252.size() + 1, u'\0');
  if (TXT_Cp1252ToUtf16Z(text1252.c_str(), out.data(), int32_t(out.size())) != 0) return {};
  out.resize(std::char_traits<char16_t>::length(out.c_str()));
  return out;
}

std::string TopicNarrow(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t u : text) {
    int32_t index = 0;
    const char16_t one[2] = {u, 0};
    char byte[2] = {};
    if (TXT_CodePageFindUnit(TXT_Cp1252Table(), u, &index) &&
        TXT_Utf16ToCp1252Z(one, byte, 2) == 0 && byte[0] != 0) {
      out += byte[0];
    } else {
      out += '?';
    }
  }
  return out;
}

void FreeTopicTree(TopicNode* node) {
  if (node == nullptr) return;
  // Children are freed before their parent; the arrays live inside the single calloc'd block, so
  // one free per node is enough.
  for (int32_t i = 0; i < node->childCount; ++i) FreeTopicTree(node->children[i]);
  std::free(node);
}

void LoadTopicInfo(TopicNode* node, const TopicSource& source) {
  // Only nodes with an id and no title are read: headings keep their title, entries have neither,
  // and a topic the source cannot supply or parse leaves both fields empty.
  if (node == nullptr || node->id[0] == 0 || node->title[0] != 0 || !source) return;
  std::string text;
  if (!source(TopicNarrow(node->id), &text)) return;
  XmlTreeHandle document = ParseTopic(text);
  if (document == nullptr) return;
  XmlNodeHandle root = XML_GetRootElement(document);
  // Only the first element named title among the root's direct children supplies the title.
  for (XmlNodeHandle c = root != nullptr ? XML_GetFirstChild(root) : nullptr; c != nullptr;
       c = XML_GetNextSibling(c)) {
    if (XML_GetNodeType(c) != kElementNode) continue;
    if (std::strcmp(XML_GetNodeName(c, nullptr, 0), "title") != 0) continue;
    Copy(node->title, kTopicTitleUnits, StringValue(c));
    break;
  }
  std::u16string keywords;
  // Keywords are taken from anywhere in the topic, in document order.
  XPathResultHandle found = root != nullptr ? XML_EvalXPath(root, "//keyword") : nullptr;
  for (int32_t i = 0; found != nullptr && i < XML_NodeSetCount(found); ++i) {
    std::u16string word = StringValue(XML_NodeSetItem(found, i));
    // Each keyword is cut to 31 units, and the tab-joined list stops before it reaches 1024 units,
    // so the terminator fits. n full keywords take 32n - 1 units: 32 of them fit in 1023 units,
    // and the 33rd (1055) ends the loop.
    if (word.size() > size_t(kTopicKeywordMax)) word.resize(kTopicKeywordMax);
    const std::u16string next = keywords.empty() ? word : keywords + u'\t' + word;
    if (next.size() >= size_t(kTopicKeywordUnits)) break;
    keywords = next;
  }
  if (found != nullptr) XML_FreeXPathResult(found);
  Copy(node->keywords, kTopicKeywordUnits, keywords);
  // The document is freed last because the title and keyword nodes point into it.
  XML_FreeDoc(document);
}

TopicNode* BuildTopicNode(const TopicSource& source, void* element) {
  auto* e = static_cast<XmlNodeHandle>(element);
  // Any other element, or a non-element node, gives null, and its whole subtree is dropped with it
  // rather than searched for nested references.
  if (e == nullptr || XML_GetNodeType(e) != kElementNode) return nullptr;
  const std::string name = XML_GetNodeName(e, nullptr, 0);
  if (name != "topicref" && name != "topichead" && name != "entry") return nullptr;
  // calloc zeroes the record, so id, title and keywords start as empty strings and childCount as
  // 0.
  auto* node = static_cast<TopicNode*>(std::calloc(1, sizeof(TopicNode)));
  if (node == nullptr) return nullptr;
  if (name == "topicref") Copy(node->id, kTopicIdUnits, Attribute(e, "ref"));
  if (name == "topichead") Copy(node->title, kTopicTitleUnits, Attribute(e, "title"));
  // The node's own topic is read before its children are built, so topics are read in preorder.
  LoadTopicInfo(node, source);
  for (XmlNodeHandle c = XML_GetFirstChild(e); c != nullptr; c = XML_GetNextSibling(c)) {
    TopicNode* child = BuildTopicNode(source, c);
    if (child == nullptr) continue;
    // Children past the 64th are still built, reading their topics, and are then freed.
    if (node->childCount < kTopicMaxChildren) {
      node->children[node->childCount++] = child;
    } else {
      FreeTopicTree(child);
    }
  }
  return node;
}

TopicNode* LoadTopicMap(const TopicSource& source) {
  // The XML layer must be initialised before any parse; without a source there is no tree.
  if (!source || !TopicXmlReady()) return nullptr;
  std::string text;
  if (!source(kMapName, &text)) return nullptr;
  XmlTreeHandle document = ParseTopic(text);
  if (document == nullptr) return nullptr;
  TopicNode* root = BuildTopicNode(source, XML_GetRootElement(document));
  // The tree holds copies of every string, so the map document can be freed here.
  XML_FreeDoc(document);
  return root;
}

void ScoreTopicNode(TopicNode* node, const std::u16string& query, std::vector<TopicHit>* hits,
                    int32_t maximum) {
  if (node == nullptr || hits == nullptr) return;
  const size_t n = query.size();
  // An empty query or a node without an id (a heading or an entry) is never a hit, but its subtree
  // is still searched. Matching compares exact code units, so case matters.
  if (n > 0 && node->id[0] != 0) {
    float score = 0;
    bool hit = false;
    const std::u16string title(node->title);
    // Each non-overlapping occurrence in the title adds 0.1. An occurrence with no letter on
    // either side adds 1 more, plus 1/(position + 1) and 1/(title length + 1). For "texte" at unit
    // 12 of a 17-unit title: 0.1 + 1 + 1/13 + 1/18.
    for (size_t at = title.find(query); at != std::u16string::npos;
         at = title.find(query, at + n)) {
      score += 0.1f;
      hit = true;
      const bool before = at > 0 && TXT_IsLetterClass(title[at - 1]);
      const bool after = at + n < title.size() && TXT_IsLetterClass(title[at + n]);
      if (!before && !after) {
        score += 1.0f;
        score += 1.0f / float(at + 1);
        score += 1.0f / float(title.size() + 1);
      }
    }
    const std::u16string keywords(node->keywords);
    // The first occurrence in the keywords adds 0.8 only when it is a whole tab-separated keyword,
    // so "touch" does not match "touches".
    const size_t k = keywords.find(query);
    if (k != std::u16string::npos && (k == 0 || keywords[k - 1] == u'\t') &&
        (k + n == keywords.size() || keywords[k + n] == u'\t')) {
      score += 0.8f;
      hit = true;
    }
    // The cap counts hits in preorder before any sorting, so nodes past the maximum are left out
    // whatever their score.
    if (hit && int32_t(hits->size()) < maximum) hits->push_back({node, score});
  }
  for (int32_t i = 0; i < node->childCount; ++i) {
    ScoreTopicNode(node->children[i], query, hits, maximum);
  }
}

std::vector<TopicHit> SearchTopics(TopicNode* root, const std::u16string& query) {
  std::vector<TopicHit> hits;
  if (root == nullptr) return hits;
  ScoreTopicNode(root, query, &hits, kTopicMaxHits);
  // The sort is stable, so hits with equal scores keep their preorder.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const TopicHit& a, const TopicHit& b) { return a.score > b.score; });
  return hits;
}

bool TopicXmlReady() {
  // Initialisation is tried again on each call until it succeeds once.
  if (!g_xmlTaken) g_xmlTaken = XML_Init() == kXmlOk;
  return g_xmlTaken;
}

void TopicXmlRelease() {
  if (!g_xmlTaken) return;
  // Cleanup runs only after a successful init, and clearing the flag lets a later TopicXmlReady
  // initialise again.
  XML_Cleanup();
  g_xmlTaken = false;
}

void PushTopicHistory(TopicHistory* history, const char* name) {
  if (history == nullptr || name == nullptr) return;
  // A full history drops its oldest name by shifting the other nine rows down one.
  if (history->count >= kTopicHistorySize) {
    std::memmove(history->names[0], history->names[1],
                 sizeof history->names[0] * (kTopicHistorySize - 1));
    history->count = kTopicHistorySize - 1;
  }
  // snprintf cuts a long name to 63 bytes plus the zero.
  std::snprintf(history->names[history->count], kTopicHistoryName, "%s", name);
  ++history->count;
  // position counts the entries up to and including the current one, so a push makes the newest
  // name current.
  history->position = history->count;
}

const char* StepTopicHistory(TopicHistory* history, int32_t step) {
  if (history == nullptr || (step != -1 && step != 1)) return nullptr;
  // With ten names and position 10, step -1 gives index 8, returns names[8] and sets position to
  // 9; step +1 gives index 10 and null. A failed step leaves position as it was.
  const int32_t index = history->position + step - 1;
  if (index < 0 || index >= history->count) return nullptr;
  history->position += step;
  return history->names[index];
}
