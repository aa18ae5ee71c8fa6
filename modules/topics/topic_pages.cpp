// The index page of a topic tree and the HTML of one topic.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "modsupport/xml_wrapper.h"
#include "modules/topics/topic_map.h"
#include "platform/system/sys_path_native.h"
#include "platform/text/sys_result.h"
#include "platform/text/text_convert.h"

namespace {

// Ids and titles are cut to 255 Windows-1252 bytes before escaping, which can make one field up to
// six times longer on the page.
constexpr size_t kPageFieldMax = 255;  // bytes of an id or a title on the page
// At most 64 KiB of a stylesheet file is read; anything beyond is dropped.
constexpr size_t kStylesheetMax = 65536;
// The number of temporary names WriteReplacing tries before it gives up.
constexpr int kTemporaryNameTries = 8;

// Windows-1252 page text to UTF-8.
std::string Utf8(const std::string& text1252) {
  const std::u16string units = TopicWiden(text1252);
  // Three UTF-8 bytes per UTF-16 unit plus the zero is enough, since a surrogate pair takes four
  // bytes for its two units; a failed conversion gives an empty string.
  std::string out(units.size() * 3 + 1, '\0');
  if (TXT_Utf16ToUtf8Z(units.c_str(), out.data(), int32_t(out.size())) != 0) return {};
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::string Field(const char16_t* text) {
  // The text is narrowed first, so the 255-byte cut counts single Windows-1252 bytes and never
  // splits a character.
  std::string s = TopicNarrow(text);
  if (s.size() > kPageFieldMax) s.resize(kPageFieldMax);
  return s;
}

// Escapes all five markup characters, so the result fits in element text and in double- or
// single-quoted attributes.
std::string Html(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A text inside a single-quoted script string (then written into an attribute).
std::string Script(const std::string& s) {
  std::string out;
  for (char c : s) {
    // Backslashes are added before HTML escaping: for a'b, the script text a\'b becomes a\&#39;b,
    // which attribute decoding turns back into a\'b for the script.
    if (c == '\\' || c == '\'' || c == '"') out += '\\';
    out += c;
  }
  return Html(out);
}

// Appends the markup of a subtree to page in preorder. generated_ numbers the nameless nodes
// across the whole page, so their ids are unique.
class IndexWriter {
 public:
  std::string page;

  void Node(const TopicNode* node, int depth) {
    const std::string id = Field(node->id);
    // Headings and entries have no name: their elements get one of the page's own.
    const std::string element = id.empty() ? "topic-node-" + std::to_string(++generated_) : id;
    const std::string title = Html(Field(node->title));
    page += "<div class=\"NodeHead\" id=\"" + Html(element) + ".head\">\n";
    // Depth 1 has no indent; each deeper level adds one em space and one en space.
    for (int i = 1; i < depth; ++i) page += "&#x2003;&#x2002;";
    // A leaf gets a blank placeholder in place of the toggle link.
    if (node->childCount == 0) {
      page += "<span class=\"NodeHandle\">&#x00A0;</span>";
    } else {
      page += "<a class=\"NodeHandle\" href=\"javascript:toggle('" + Script(element) +
              "')\">&#x25BA;</a>";
    }
    // A nameless node links to the scheme with an empty name.
    page += "<a class=\"NodeLabel\" href=\"scribane:" + Html(id) + "\"";
    page += " title=\"" + title + "\">";
    page += title + "</a>\n";
    page += "</div>\n";
    if (node->childCount > 0) {
      // The body starts hidden, and its id is the one the toggle link names.
      page += "<div class=\"NodeBody\" id=\"" + Html(element) + "\" style=\"display: none\">\n";
      for (int32_t i = 0; i < node->childCount; ++i) Node(node->children[i], depth + 1);
      page += "</div>\n";
    }
  }

 private:
  int generated_ = 0;
};

bool WriteReplacing(const std::string& path, const std::string& bytes) {
  // The temporary name is made new (never a link someone put there) and private until the
  // rename; a name taken meanwhile is tried again with another.
  int32_t made = kSysFileExists;
  std::string temporary;
  int fd = -1;
  // Only a name that already exists leads to another try, each name carrying the process id and
  // the attempt number; any other failure ends the loop.
  for (int attempt = 0; attempt < kTemporaryNameTries && made == kSysFileExists; ++attempt) {
    temporary = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    made = PATH_CreateReplacementNative(temporary, path, &fd);
  }
  if (made != kSysOk) return false;
  bool written = true;
  // A short write continues where it stopped and an interrupted write is retried, while a write of
  // 0 bytes or an error ends in failure.
  for (size_t at = 0; written && at < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) at += size_t(n);
  }
  if (!written) {
    close(fd);
  } else if (PATH_FinishReplacementNative(fd, temporary, path) == kSysOk) {
    return true;
  }
  unlink(temporary.c_str());
  return false;
}

}  // namespace

bool WriteTopicFile(const std::string& path, const std::string& bytes) {
  return WriteReplacing(path, bytes);
}

// The page is assembled in Windows-1252 and converted to UTF-8 once at the end. The root itself is
// not shown; its children start at depth 1.
std::string BuildTopicIndexPage(const TopicNode* root) {
  IndexWriter w;
  w.page =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<html>\n<head>\n"
      "<meta http-equiv=\"content-type\" content=\"text-html; charset=UTF-8\"/>\n"
      "<link rel=\"stylesheet\" href=\"topicIndex.css\"/>\n"
      "<script type=\"text/javascript\" src=\"topicIndex.js\"></script>\n"
      "</head>\n<body>\n";
  if (root != nullptr) {
    for (int32_t i = 0; i < root->childCount; ++i) w.Node(root->children[i], 1);
  }
  w.page += "</body>\n</html>\n";
  return Utf8(w.page);
}

int32_t WriteTopicIndex(const TopicNode* root, const std::string& folder) {
  if (root == nullptr) return 1;
  // Gives 0 when written and 1 otherwise, including when there is no tree.
  return WriteReplacing(folder + "/topicIndex.html", BuildTopicIndexPage(root)) ? 0 : 1;
}

bool RenderTopicPage(const std::string& xml1252, const std::string& stylesheetPath,
                     std::string* html) {
  // The XML layer is taken here too, so rendering works without a loaded map.
  if (html == nullptr || !TopicXmlReady()) return false;
  std::ifstream in(stylesheetPath, std::ios::binary);
  if (!in) return false;
  std::string xsl(kStylesheetMax, '\0');
  in.read(xsl.data(), std::streamsize(xsl.size()));
  xsl.resize(size_t(in.gcount()));
  const std::u16string units = TopicWiden(xml1252);
  XmlTreeHandle topic = nullptr, sheetDoc = nullptr, result = nullptr;
  XslStylesheetHandle sheet = nullptr;
  XmlBufferHandle dumped = nullptr;
  bool rendered = false;
  // Each step runs only if the one before succeeded, and whatever was created is freed below in
  // reverse order, whether or not rendering finished.
  if (XML_ReadMemory(&topic, reinterpret_cast<const char*>(units.data()), int32_t(units.size() * 2),
                     "UTF-16", nullptr) == kXmlOk &&
      XML_ReadMemory(&sheetDoc, xsl.data(), int32_t(xsl.size()), nullptr, nullptr) == kXmlOk &&
      (sheet = XML_ParseStylesheet(sheetDoc)) != nullptr &&
      XML_ApplyStylesheet(sheet, topic, &result, nullptr) == kXmlOk && result != nullptr &&
      XML_GetRootElement(result) != nullptr &&
      XML_DumpNode(XML_GetRootElement(result), &dumped) == kXmlOk && dumped != nullptr) {
    // Only the result's root element is serialised, copied with the length the buffer reports.
    html->assign(XML_GetBufferContent(dumped), size_t(XML_GetBufferLength(dumped)));
    rendered = true;
  }
  if (dumped != nullptr) XML_FreeBuffer(dumped);
  if (result != nullptr) XML_FreeDoc(result);
  if (sheet != nullptr) XML_FreeStylesheet(sheet);
  if (sheetDoc != nullptr) XML_FreeDoc(sheetDoc);
  if (topic != nullptr) XML_FreeDoc(topic);
  return rendered;
}

int32_t RenderTopicHtml(const std::string& xml1252, const std::string& stylesheetPath,
                        const std::string& outputPath) {
  std::string html;
  // The file is written only after rendering succeeds.
  return RenderTopicPage(xml1252, stylesheetPath, &html) && WriteReplacing(outputPath, html) ? 0
                                                                                             : 1;
}
