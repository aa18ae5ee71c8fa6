// topics_help: the suite's help as a user meets it, without a window. It reads the help
// collection from its folder, turns the query into the spellings the help holds (case and
// accents folded, singular and plural, small words left out: help_query.h), asks the viewer's
// own exact search with them, prints the topics found and the best one's text, and writes the
// pages the viewer would show (the index, the best topic and their support files).
//   topics_help [--help] [--out FOLDER] HELP_FOLDER SUPPORT_FOLDER QUERY...
// The pages go to FOLDER, else to the viewer's folder (Brevoran/temp under XDG_DATA_HOME) when
// XDG_DATA_HOME is set, else to a temporary folder that is removed at the end (the demo says
// so). Exit status: 0 a topic was found and shown, 1 no topic answers, 2 a usage error or a
// failure (its cause on standard error).
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modsupport/xml_wrapper.h"
#include "modules/topics/help_query.h"
#include "modules/topics/topic_map.h"
#include "platform/system/sys_signals.h"
#include "platform/text/text_convert.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUsage[] =
    "usage: topics_help [--help] [--out FOLDER] HELP_FOLDER SUPPORT_FOLDER QUERY...\n"
    "  Searches the help collection in HELP_FOLDER for QUERY (its words joined by blanks), shows\n"
    "  the topics found and the best one, and writes the viewer's pages with the support files\n"
    "  of SUPPORT_FOLDER into FOLDER (default: $XDG_DATA_HOME/Brevoran/temp, or a temporary\n"
    "  folder removed at the end when XDG_DATA_HOME is not set).\n";

constexpr const char* kSupportFiles[] = {"topic.xsl", "topic.css", "topicIndex.css",
                                         "topicIndex.js"};

enum Status { kShown = 0, kNoTopic = 1, kFailed = 2 };

int UsageError(const std::string& message) {
  std::fprintf(stderr, "topics_help: %s\n%s", message.c_str(), kUsage);
  return kFailed;
}

struct Arguments {
  std::string help, support, out, query;
};

// kShown when usable, -1 after --help, else the status to end with.
int ParseArguments(int argc, char** argv, Arguments* args) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return -1;
    }
    if (arg == "--out") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return UsageError("--out needs a folder");
      args->out = argv[++i];
      continue;
    }
    if (arg == "--") {
      for (++i; i < argc; ++i) words.push_back(argv[i]);
      break;
    }
    if (arg.size() > 1 && arg[0] == '-' && words.size() < 2) {
      return UsageError("unknown option " + arg);
    }
    words.push_back(arg);
  }
  if (words.size() < 2) return UsageError("the help and support folders are missing");
  args->help = words[0];
  args->support = words[1];
  for (size_t i = 2; i < words.size(); ++i) args->query += (i > 2 ? " " : "") + words[i];
  if (args->query.find_first_not_of(" \t\n") == std::string::npos)
    return UsageError("the query is empty");
  return kShown;
}

// The query comes from the terminal in UTF-8; anything else is taken as Windows-1252.
std::u16string QueryUnits(const std::string& query) {
  std::u16string out(query.size() + 1, u'\0');
  if (TXT_Utf8ToUtf16Z(query.c_str(), out.data(), int32_t(out.size())) != 0) {
    return TopicWiden(query);
  }
  out.resize(std::char_traits<char16_t>::length(out.c_str()));
  return out;
}

std::string Utf8(const std::u16string& units) {
  std::string out(units.size() * 3 + 1, '\0');
  if (TXT_Utf16ToUtf8Z(units.c_str(), out.data(), int32_t(out.size())) != 0) return "?";
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

// Where the pages go, and whether they are kept: a temporary folder goes at the end.
class PageFolder {
 public:
  bool Choose(const std::string& given) {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (!given.empty()) {
      path_ = given;
    } else if (data != nullptr && data[0] == '/') {
      path_ = fs::path(data) / "Brevoran" / "temp";
    } else {
      std::error_code error;
      const fs::path base = fs::temp_directory_path(error);
      std::string pattern = ((error ? fs::path("/tmp") : base) / "help-demo-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "topics_help: cannot create a temporary folder: %s\n",
                     std::strerror(errno));
        return false;
      }
      path_ = pattern;
      temporary_ = true;
    }
    std::error_code error;
    if (fs::exists(path_, error) && !fs::is_directory(path_, error)) {
      std::fprintf(stderr, "topics_help: --out names a file, not a folder: %s\n", path_.c_str());
      return false;
    }
    fs::create_directories(path_, error);
    if (error) {
      std::fprintf(stderr, "topics_help: cannot create %s: %s\n", path_.c_str(),
                   error.message().c_str());
      return false;
    }
    return true;
  }
  ~PageFolder() {
    if (!temporary_) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  bool temporary() const { return temporary_; }

 private:
  fs::path path_;
  bool temporary_ = false;
};

TopicSource FolderSource(const std::string& help) {
  return [help](const std::string& name, std::string* text) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "..")
      return false;
    std::ifstream in(help + "/" + name, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
  };
}

// The string value of a node, in UTF-8, with its blanks reduced to single spaces.
std::string NodeText(XmlNodeHandle node) {
  char* value = XML_GetNodeString(node, nullptr, 0);
  std::string out;
  for (const char* c = value; c != nullptr && *c != '\0'; ++c) {
    const bool blank = *c == ' ' || *c == '\n' || *c == '\t' || *c == '\r';
    if (!blank) {
      out += *c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  if (value != nullptr) XML_FreeNodeString(value);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The topic as text for the terminal: its paragraphs, list items (with a dash) and notes,
// one a line.
std::string TopicText(const std::string& xml1252) {
  const std::u16string units = TopicWiden(xml1252);
  XmlTreeHandle document = nullptr;
  if (XML_ReadMemory(&document, reinterpret_cast<const char*>(units.data()),
                     int32_t(units.size() * 2), "UTF-16", nullptr) != kXmlOk) {
    return "";
  }
  std::string text;
  XPathResultHandle blocks =
      XML_EvalXPath(XML_GetRootElement(document), "/topic/body/p|/topic/body/note|/topic/body/ul/li");
  for (int32_t i = 0; blocks != nullptr && i < XML_NodeSetCount(blocks); ++i) {
    XmlNodeHandle node = XML_NodeSetItem(blocks, i);
    const std::string line = NodeText(node);
    if (line.empty()) continue;
    const bool item = std::strcmp(XML_GetNodeName(node, nullptr, 0), "li") == 0;
    text += (item ? "  - " : "  ") + line + "\n";
  }
  if (blocks != nullptr) XML_FreeXPathResult(blocks);
  XML_FreeDoc(document);
  return text;
}

bool CopySupportFiles(const std::string& support, const fs::path& out) {
  for (const char* file : kSupportFiles) {
    std::error_code error;
    fs::copy_file(fs::path(support) / file, out / file, fs::copy_options::overwrite_existing,
                  error);
    if (error) {
      std::fprintf(stderr, "topics_help: cannot copy %s from %s to %s: %s\n", file,
                   support.c_str(), out.c_str(), error.message().c_str());
      return false;
    }
  }
  return true;
}

void ListTopics(const TopicNode* node, std::string* out) {
  if (node->id[0] != 0 && node->title[0] != 0)
    *out += (out->empty() ? "" : ", ") + Utf8(node->title);
  for (int32_t i = 0; i < node->childCount; ++i) ListTopics(node->children[i], out);
}

int ShowIn(const Arguments& args);

// The XML layer is given back whatever the outcome.
int Show(const Arguments& args) {
  const int status = ShowIn(args);
  TopicXmlRelease();
  return status;
}

int ShowIn(const Arguments& args) {
  PageFolder folder;
  if (!folder.Choose(args.out)) return kFailed;
  if (!CopySupportFiles(args.support, folder.path())) return kFailed;
  const TopicSource source = FolderSource(args.help);
  TopicNode* root = LoadTopicMap(source);
  if (root == nullptr || WriteTopicIndex(root, folder.path().string()) != 0) {
    std::fprintf(stderr, "topics_help: cannot read the help's map (the topic \"index\") in %s\n",
                 args.help.c_str());
    FreeTopicTree(root);
    return kFailed;
  }
  const HelpSearch search = SearchHelp(root, QueryUnits(args.query));
  if (search.hits.empty()) {
    std::string topics;
    ListTopics(root, &topics);
    std::fprintf(stderr, "No topic for this query: %s\nThe help's topics: %s\n",
                 args.query.c_str(), topics.c_str());
    FreeTopicTree(root);
    return kNoTopic;
  }
  std::string found;
  for (const std::u16string& s : search.found)
    found += (found.empty() ? "\"" : ", \"") + Utf8(s) + "\"";
  std::printf("Searched the help for %s\n", found.c_str());
  for (const TopicHit& hit : search.hits) {
    std::printf("%6.2f  %-14s %s\n", double(hit.score), Utf8(hit.node->id).c_str(),
                Utf8(hit.node->title).c_str());
  }
  const std::string best = TopicNarrow(search.hits[0].node->id);
  std::string text;
  int status = kShown;
  const fs::path page = folder.path() / "currentTopic.html";
  if (!source(best, &text) || text.find('\n') == std::string::npos) {
    std::fprintf(stderr, "topics_help: cannot read the topic %s in %s\n", best.c_str(),
                 args.help.c_str());
    status = kFailed;
  } else {
    const std::string xml = text.substr(text.find('\n') + 1);
    std::printf("\n%s\n%s", Utf8(search.hits[0].node->title).c_str(), TopicText(xml).c_str());
    if (RenderTopicHtml(xml, (folder.path() / "topic.xsl").string(), page.string()) != 0) {
      std::fprintf(stderr, "topics_help: cannot render the topic %s into %s\n", best.c_str(),
                   page.c_str());
      status = kFailed;
    }
  }
  if (status == kShown && folder.temporary()) {
    std::printf("\nThe pages were written to a temporary folder, removed now: XDG_DATA_HOME is "
                "not set (set it, or give --out FOLDER, to keep them).\n");
  } else if (status == kShown) {
    std::printf("\nPages:\n  %s\n  %s\n", (folder.path() / "topicIndex.html").c_str(),
                page.c_str());
  }
  FreeTopicTree(root);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  SYS_IgnoreFileSizeSignal();  // a write past the file-size limit fails as any other
  Arguments args;
  const int parsed = ParseArguments(argc, argv, &args);
  if (parsed < 0) return kShown;  // --help
  if (parsed != kShown) return parsed;
  return Show(args);
}
