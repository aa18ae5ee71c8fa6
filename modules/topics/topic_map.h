// The topic viewer's model of a topic collection: the tree built from the collection's topic
// map (the topic "index"), each topic's title and keywords, the search by keyword with
// scores, the ten-entry history, the index page and the HTML of one topic. Topics are read
// through a TopicSource (in the module, the engine's document service). Engine thread; the
// state belongs to one viewer window.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int kTopicIdUnits = 64;
inline constexpr int kTopicTitleUnits = 256;
inline constexpr int kTopicKeywordUnits = 1024;
inline constexpr int kTopicKeywordMax = 31;  // units of one keyword
inline constexpr int kTopicMaxChildren = 64;
inline constexpr int kTopicMaxHits = 128;
inline constexpr int kTopicHistorySize = 10;
inline constexpr int kTopicHistoryName = 64;  // bytes with the zero

struct TopicNode {
  char16_t id[kTopicIdUnits];
  char16_t title[kTopicTitleUnits];
  char16_t keywords[kTopicKeywordUnits];  // separated by tabs
  int32_t childCount;
  TopicNode* children[kTopicMaxChildren];
};

// Reads a topic by name (Windows-1252): its whole text (a first line, then the XML); false
// when the collection has no such topic.
using TopicSource = std::function<bool(const std::string& name, std::string* text)>;

struct TopicHit {
  TopicNode* node;
  float score;
};

struct TopicHistory {
  char names[kTopicHistorySize][kTopicHistoryName];
  int32_t count;
  int32_t position;
};

// The tree of the collection's map, null when the map cannot be read or parsed.
TopicNode* LoadTopicMap(const TopicSource& source);
void FreeTopicTree(TopicNode* node);
// The node of an element of the map (see the element names in the .cpp), null for another
// element; its subtree is built with it.
TopicNode* BuildTopicNode(const TopicSource& source, void* element);
// Fills title and keywords of a node with an id and no title from the topic's text.
void LoadTopicInfo(TopicNode* node, const TopicSource& source);

// Scores the node and its subtree for the query, appending hits while fewer than maximum.
void ScoreTopicNode(TopicNode* node, const std::u16string& query, std::vector<TopicHit>* hits,
                    int32_t maximum);
// The hits of the tree, by descending score (stable for equal scores); none without a tree.
std::vector<TopicHit> SearchTopics(TopicNode* root, const std::u16string& query);

void PushTopicHistory(TopicHistory* history, const char* name);
// step -1 back or +1 forward: the name there, or null (the position then stays).
const char* StepTopicHistory(TopicHistory* history, int32_t step);

// The index page of the tree (UTF-8). Nodes without a name get element ids of their own so
// that their handles open them; names and titles are escaped for HTML and script strings.
std::string BuildTopicIndexPage(const TopicNode* root);
// Writes the page into folder/"topicIndex.html" (a temporary name, then renamed); 0 or 1.
int32_t WriteTopicIndex(const TopicNode* root, const std::string& folder);
// Applies the stylesheet file to the topic's XML (Windows-1252): the page (UTF-8) in *html;
// false on any failure.
bool RenderTopicPage(const std::string& xml1252, const std::string& stylesheetPath,
                     std::string* html);
// RenderTopicPage written to the output path (WriteTopicFile); 0 when written, 1 on any
// failure.
int32_t RenderTopicHtml(const std::string& xml1252, const std::string& stylesheetPath,
                        const std::string& outputPath);

// The XML layer for this copy of the model: taken on first use, given back by
// TopicXmlRelease (the viewer module does at its end, before it is unloaded).
bool TopicXmlReady();
void TopicXmlRelease();

// Writes the bytes to path: a new file made under a temporary name, exclusively and without
// following a link, then renamed over it in one step; false on failure.
bool WriteTopicFile(const std::string& path, const std::string& bytes);

// Text helpers: Windows-1252 <-> UTF-16 (characters without a byte become '?').
std::u16string TopicWiden(const std::string& text1252);
std::string TopicNarrow(const std::u16string& text);
