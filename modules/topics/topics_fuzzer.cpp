// Map and topic texts through the map loader (the bytes as the index topic and as every topic
// it names) and through the topic rendering with the viewer's stylesheet.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "modules/topics/topic_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TopicSource source = [&text](const std::string&, std::string* out) {
    *out = "topic\n" + text;
    return true;
  };
  TopicNode* root = LoadTopicMap(source);
  if (root != nullptr) {
    SearchTopics(root, u"e");
    BuildTopicIndexPage(root);
    FreeTopicTree(root);
  }
  static const std::string out = "/tmp/topics-fuzz-" + std::to_string(getpid()) + ".html";
  RenderTopicHtml(text, TOPICS_RES_DIR "/topic.xsl", out);
  std::remove(out.c_str());
  return 0;
}
