// topics_help: shows the suite's help as the viewer writes it, without a window: it reads the
// help collection from its folder, writes the index page and the support files into the
// output folder, searches the query and renders the best topic as currentTopic.html.
//   topics_help HELP_FOLDER SUPPORT_FOLDER OUT_FOLDER QUERY
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "modules/topics/topic_map.h"
#include "platform/system/sys_signals.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  SYS_IgnoreFileSizeSignal();  // a write past the file-size limit fails as any other
  if (argc != 5) {
    std::fprintf(stderr, "usage: topics_help HELP_FOLDER SUPPORT_FOLDER OUT_FOLDER QUERY\n");
    return 2;
  }
  const std::string help = argv[1], support = argv[2], out = argv[3];
  const TopicSource source = [&help](const std::string& name, std::string* text) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "..")
      return false;
    std::ifstream in(help + "/" + name, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
  };
  std::error_code error;
  fs::create_directories(out, error);
  for (const char* file : {"topic.xsl", "topic.css", "topicIndex.css", "topicIndex.js"}) {
    fs::copy_file(fs::path(support) / file, fs::path(out) / file,
                  fs::copy_options::overwrite_existing, error);
    if (error) {
      std::fprintf(stderr, "cannot write %s: %s\n", file, error.message().c_str());
      return 1;
    }
  }
  TopicNode* root = LoadTopicMap(source);
  if (root == nullptr || WriteTopicIndex(root, out) != 0) {
    std::fprintf(stderr, "cannot read the help's map in %s\n", help.c_str());
    FreeTopicTree(root);
    return 1;
  }
  // The query comes in UTF-8 from the terminal; topics are kept in Windows-1252.
  std::u16string query;
  {
    const std::string q = argv[4];
    for (size_t i = 0; i < q.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(q[i]);
      if (c < 0x80 || i + 1 >= q.size()) {
        query += char16_t(c);
      } else {
        query += char16_t(((c & 0x1F) << 6) | (static_cast<unsigned char>(q[++i]) & 0x3F));
      }
    }
  }
  const std::vector<TopicHit> hits = SearchTopics(root, query);
  for (const TopicHit& hit : hits) {
    std::printf("%6.2f  %s\n", double(hit.score), TopicNarrow(hit.node->id).c_str());
  }
  int status = 0;
  if (!hits.empty()) {
    std::string text;
    source(TopicNarrow(hits[0].node->id), &text);
    const std::string page = (fs::path(out) / "currentTopic.html").string();
    if (RenderTopicHtml(text.substr(text.find('\n') + 1), out + "/topic.xsl", page) != 0) {
      std::fprintf(stderr, "cannot render %s\n", TopicNarrow(hits[0].node->id).c_str());
      status = 1;
    }
  } else {
    std::printf("no topic for this query\n");
  }
  std::printf("%s\n", (fs::path(out) / "topicIndex.html").c_str());
  if (!hits.empty()) std::printf("%s\n", (fs::path(out) / "currentTopic.html").c_str());
  FreeTopicTree(root);
  return status;
}
