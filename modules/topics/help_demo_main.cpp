// topics_help: the suite's help as a user meets it, without a window. It reads the help
// collection from its folder, turns the query into the spellings the help holds (case and
// accents folded, singular and plural, small words left out: help_query.h), asks the viewer's
// own exact search with them, prints the topics found and the best one's text, and writes the
// pages the viewer would show (the index, the best topic and their support files).
//   topics_help [--help] [--out FOLDER] HELP_FOLDER SUPPORT_FOLDER QUERY...
// The pages go to FOLDER, else to the viewer's folder (Brevoran/temp under XDG_DATA_HOME) when
// XDG_DATA_HOME is set, else to a new folder in the temporary folder that is removed at the end
// (the demo says so). A folder of another user, one others may write into without the sticky
// bit, or one reached through such a folder or through another user's link, is refused
// (sys_output_folder.h); the files are made new without following links and replaced in one
// step, and the temporary folder is removed through descriptors. The pages are made in memory,
// written under fresh names, and put in the folder together at the end (once they go in, a stop
// waits until all are in); in a folder that is kept, that and the lines naming them are done
// under the lock of the folder itself (folder_lock.h: no name another user could make there
// stands in its way), so that runs sharing the folder never name each other's pages: a run
// waits while others take their turns, and 10 s at most for one that keeps the lock (saying so,
// and whose process it is). The topic is rendered with the stylesheet of SUPPORT_FOLDER (the
// installation's), never with the copy written beside the pages. Its messages begin
// "help-demo:", as the script's do; what the user typed, paths, and the help's titles and text
// are shown escaped for the terminal.
// Exit status: 0 a topic was found and shown, 1 no topic answers, 2 a usage error, a refused
// folder or a failure (its cause on standard error). Ctrl+C, SIGTERM or a closed terminal end
// the run at its next step, or the wait for the lock at once: the temporary folder goes, the demo
// says so and ends as stopped by the signal.
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "modsupport/xml_wrapper.h"
#include "modules/topics/folder_lock.h"
#include "modules/topics/help_query.h"
#include "modules/topics/topic_map.h"
#include "platform/system/sys_output_folder.h"
#include "platform/system/sys_signals.h"
#include "platform/text/text_convert.h"
#include "platform/text/text_escape.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUsage[] =
    "usage: topics_help [--help] [--out FOLDER] HELP_FOLDER SUPPORT_FOLDER QUERY...\n"
    "  Searches the help collection in HELP_FOLDER for QUERY (its words joined by blanks), shows\n"
    "  the topics found and the best one, and writes the viewer's pages with the support files\n"
    "  of SUPPORT_FOLDER into FOLDER (default: $XDG_DATA_HOME/Brevoran/temp, or a temporary\n"
    "  folder removed at the end when XDG_DATA_HOME is not set). A folder of another user, one\n"
    "  others may write into without the sticky bit, or one reached through such a folder or\n"
    "  another user's link, is refused.\n";

constexpr char kName[] = "help-demo";

constexpr const char* kSupportFiles[] = {"topic.xsl", "topic.css", "topicIndex.css",
                                         "topicIndex.js"};

enum Status { kShown = 0, kNoTopic = 1, kFailed = 2 };

std::string Escaped(const std::string& text) { return TXT_EscapeForTerminal(text); }

int UsageError(const std::string& message) {
  std::fprintf(stderr, "help-demo: %s\n%s", message.c_str(), kUsage);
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
      return UsageError("unknown option " + Escaped(arg));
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

// Says why a folder cannot receive the pages: "<subject> is refused: <why>: <path>" when
// another user could change it or its way, else "<subject> <why>: <path>".
void SayNotOpened(const char* subject, OutputFolderOpen opened, const std::string& why,
                  const std::string& path) {
  std::fprintf(stderr, "help-demo: %s\n",
               Escaped(OutputFolderMessage(subject, opened, why, path)).c_str());
}

// Whether a stop signal came: the run ends at its next step, what it made removed.
bool Stopped() { return SYS_StopSignal() != 0; }

// Where the pages go, and whether they are kept: a temporary folder goes at the end. The pages
// are made in memory and put in the folder together at the end.
class PageFolder {
 public:
  bool Choose(const std::string& given) {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string why;
    if (!given.empty()) {
      path_ = given;
    } else if (data != nullptr && data[0] == '/') {
      path_ = fs::path(data) / "Brevoran" / "temp";
    } else {
      // TMPDIR as the user set it, as the other demos take it: one that does not exist is
      // said so, never exchanged for /tmp.
      const char* tmp = std::getenv("TMPDIR");
      std::error_code error;
      const std::string given = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
      const std::string absolute = fs::absolute(given, error).string();
      const std::string& parent = error ? given : absolute;
      const OutputFolderOpen opened = folder_.OpenNew(parent, "help-demo-", &why);
      if (opened != OutputFolderOpen::kOpen) {
        SayNotOpened("the temporary folder", opened, why, parent);
        return false;
      }
      path_ = folder_.path();
      temporary_ = true;
      return true;
    }
    std::error_code error;
    if (fs::exists(path_, error) && !fs::is_directory(path_, error)) {
      std::fprintf(stderr, "help-demo: --out names a file, not a folder: %s\n",
                   Escaped(path_.string()).c_str());
      return false;
    }
    const OutputFolderOpen opened = folder_.Open(path_.string(), given.empty() ? 0700 : 0777, &why);
    if (opened != OutputFolderOpen::kOpen) {
      SayNotOpened("the pages' folder", opened, why, path_.string());
      return false;
    }
    return true;
  }
  ~PageFolder() {
    std::string ignored;
    if (temporary_ && folder_.IsOpen()) folder_.Remove(&ignored);
  }
  // Removes the temporary folder through its descriptor; false after a message.
  bool RemoveTemporary() {
    std::string why;
    if (folder_.Remove(&why)) return true;
    std::fprintf(stderr, "help-demo: the temporary folder could not be removed: %s\n",
                 Escaped(why).c_str());
    return false;
  }
  // A page of this run: kept here, its own, until PutInPlace.
  void Add(const std::string& name, std::string bytes) {
    pages_.emplace_back(name, std::move(bytes));
  }
  // Puts the run's pages in the folder, then calls shown (which names them). Each is written
  // first under a fresh name beside its own, then they are put in place together, each in one
  // step: a stop that comes once they are going in waits until all are in (they are then not
  // named), so that the folder never holds some pages of this run and some of another. In a
  // folder that is kept, another run may put its pages there too: that is done under the
  // folder's lock (folder_lock.h), so that what shown names is this run's until it has been
  // said; the lock goes once it is. False after a message (none after a stop).
  bool PutInPlace(const std::function<void()>& shown) {
    std::vector<OutputFolder::Staged> staged(pages_.size());
    for (size_t i = 0; i < pages_.size(); ++i) {
      std::string why;
      if (Stopped()) return false;
      if (!folder_.Stage(pages_[i].first, pages_[i].second, &staged[i], &why)) {
        if (!Stopped()) CannotWrite(why);
        return false;
      }
    }
    int lock = -1;
    if (!temporary_ && (lock = TakeLock()) < 0) return false;
    bool put = !Stopped();
    for (size_t i = 0; put && i < staged.size(); ++i) {
      std::string why;
      put = staged[i].Place(&why);
      if (!put) CannotWrite(why);
    }
    if (put && shown && !Stopped()) {
      shown();
      std::fflush(stdout);
    }
    if (lock >= 0) close(lock);
    return put;
  }
  const fs::path& path() const { return path_; }
  bool temporary() const { return temporary_; }

 private:
  // How long the lock may stay with one process before the wait gives up: a run writes three
  // lines while it holds it.
  static constexpr int64_t kLockQuietMs = 10000;

  void CannotWrite(const std::string& why) const {
    std::fprintf(stderr, "help-demo: cannot write into %s: %s\n", Escaped(path_.string()).c_str(),
                 Escaped(why).c_str());
  }

  // The folder's lock, waited for while other runs hold it: its descriptor, or -1 after a message
  // (none after a stop).
  int TakeLock() const {
    const folder_lock::Result r =
        folder_lock::Take(folder_.descriptor(), kLockQuietMs, SYS_StopDescriptor(), [&] {
          std::fprintf(stderr,
                       "help-demo: another run is putting its pages in %s; waiting for it "
                       "(%d s at most)\n",
                       Escaped(path_.string()).c_str(), int(kLockQuietMs / 1000));
          std::fflush(stderr);
        });
    if (r.outcome == folder_lock::Outcome::kTaken || r.outcome == folder_lock::Outcome::kStopped)
      return r.fd;
    std::fprintf(stderr, "help-demo: the pages' folder could not be locked (%s): %s\n",
                 Escaped(LockRefusal(r)).c_str(), Escaped(path_.string()).c_str());
    return -1;
  }

  static std::string LockRefusal(const folder_lock::Result& r) {
    if (r.outcome == folder_lock::Outcome::kCannotLock)
      return std::string("it cannot be opened to be locked: ") + std::strerror(r.error);
    const std::string after = " still held it after " + std::to_string(kLockQuietMs / 1000) + " s";
    const folder_lock::Holder& h = r.holder;
    if (h.pid == 0 || h.uid == geteuid()) {
      return "another run" + (h.pid != 0 ? " (process " + std::to_string(h.pid) + ")" : "") + after;
    }
    // It could open the folder to read it: without that, it could not lock it.
    return "process " + std::to_string(h.pid) + " of " + UserNamed(h.uid) + after +
           "; chmod go-r keeps other users from locking it";
  }

  // "another user, NAME (uid N)", without the name when the accounts have none for it.
  static std::string UserNamed(uid_t uid) {
    if (uid == uid_t(-1)) return "another user";
    std::vector<char> buffer(16384);
    passwd entry{}, *found = nullptr;
    const std::string id = "uid " + std::to_string(uid);
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
      return "another user, " + std::string(found->pw_name) + " (" + id + ")";
    return "another user (" + id + ")";
  }

  fs::path path_;
  OutputFolder folder_;
  bool temporary_ = false;
  std::vector<std::pair<std::string, std::string>> pages_;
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
// one a line, escaped.
std::string TopicText(const std::string& xml1252) {
  const std::u16string units = TopicWiden(xml1252);
  XmlTreeHandle document = nullptr;
  if (XML_ReadMemory(&document, reinterpret_cast<const char*>(units.data()),
                     int32_t(units.size() * 2), "UTF-16", nullptr) != kXmlOk) {
    return "";
  }
  std::string text;
  XPathResultHandle blocks = XML_EvalXPath(XML_GetRootElement(document),
                                           "/topic/body/p|/topic/body/note|/topic/body/ul/li");
  for (int32_t i = 0; blocks != nullptr && i < XML_NodeSetCount(blocks); ++i) {
    XmlNodeHandle node = XML_NodeSetItem(blocks, i);
    const std::string line = NodeText(node);
    if (line.empty()) continue;
    const bool item = std::strcmp(XML_GetNodeName(node, nullptr, 0), "li") == 0;
    text += (item ? "  - " : "  ") + Escaped(line) + "\n";
  }
  if (blocks != nullptr) XML_FreeXPathResult(blocks);
  XML_FreeDoc(document);
  return text;
}

bool ReadFile(const fs::path& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  *bytes = s.str();
  return !in.bad();
}

bool CopySupportFiles(const std::string& support, PageFolder* out) {
  for (const char* file : kSupportFiles) {
    std::string bytes;
    if (!ReadFile(fs::path(support) / file, &bytes)) {
      std::fprintf(stderr, "help-demo: cannot read %s in %s\n", file, Escaped(support).c_str());
      return false;
    }
    out->Add(file, std::move(bytes));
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
  if (Stopped() || !folder.Choose(args.out)) return kFailed;
  if (Stopped() || !CopySupportFiles(args.support, &folder) || Stopped()) return kFailed;
  const TopicSource source = FolderSource(args.help);
  TopicNode* root = LoadTopicMap(source);
  if (root == nullptr) {
    std::fprintf(stderr, "help-demo: cannot read the help's map (the topic \"index\") in %s\n",
                 Escaped(args.help).c_str());
    return kFailed;
  }
  folder.Add("topicIndex.html", BuildTopicIndexPage(root));
  const HelpSearch search = SearchHelp(root, QueryUnits(args.query));
  if (Stopped()) {
    FreeTopicTree(root);
    return kFailed;
  }
  if (search.hits.empty()) {
    std::string topics;
    ListTopics(root, &topics);
    std::fprintf(stderr,
                 "help-demo: no topic for this query: %s\nhelp-demo: the help's topics: %s\n",
                 Escaped(args.query).c_str(), Escaped(topics).c_str());
    FreeTopicTree(root);
    // The index is still the viewer's page.
    return folder.PutInPlace(nullptr) ? kNoTopic : kFailed;
  }
  std::string found;
  for (const std::u16string& s : search.found)
    found += (found.empty() ? "\"" : ", \"") + Escaped(Utf8(s)) + "\"";
  std::printf("Searched the help for %s\n", found.c_str());
  for (const TopicHit& hit : search.hits) {
    std::printf("%6.2f  %-14s %s\n", double(hit.score), Escaped(Utf8(hit.node->id)).c_str(),
                Escaped(Utf8(hit.node->title)).c_str());
  }
  const std::string best = TopicNarrow(search.hits[0].node->id);
  std::string text;
  int status = kShown;
  const fs::path page = folder.path() / "currentTopic.html";
  if (Stopped()) {
    status = kFailed;
  } else if (!source(best, &text) || text.find('\n') == std::string::npos) {
    std::fprintf(stderr, "help-demo: cannot read the topic %s in %s\n", Escaped(best).c_str(),
                 Escaped(args.help).c_str());
    status = kFailed;
  } else {
    const std::string xml = text.substr(text.find('\n') + 1);
    std::printf("\n%s\n%s", Escaped(Utf8(search.hits[0].node->title)).c_str(),
                TopicText(xml).c_str());
    // The installation's stylesheet: the copy beside the pages is for the pages' readers.
    std::string html;
    if (!RenderTopicPage(xml, (fs::path(args.support) / "topic.xsl").string(), &html)) {
      std::fprintf(stderr, "help-demo: cannot render the topic %s\n", Escaped(best).c_str());
      status = kFailed;
    } else {
      folder.Add("currentTopic.html", std::move(html));
    }
  }
  if (Stopped()) status = kFailed;
  if (status == kShown && folder.temporary()) {
    if (!folder.PutInPlace(nullptr) || !folder.RemoveTemporary()) {
      status = kFailed;
    } else {
      std::printf(
          "\nThe pages were written to a temporary folder, removed now: XDG_DATA_HOME is "
          "not set (set it, or give --out FOLDER, to keep them).\n");
    }
  } else if (status == kShown) {
    // Named while they are this run's pages.
    const bool put = folder.PutInPlace([&] {
      std::printf("\nPages:\n  %s\n  %s\n",
                  Escaped((folder.path() / "topicIndex.html").string()).c_str(),
                  Escaped(page.string()).c_str());
    });
    if (!put) status = kFailed;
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
  if (!SYS_CatchStopSignals()) {
    std::fprintf(stderr, "help-demo: the stop signals cannot be caught: %s\n",
                 std::strerror(errno));
    return kFailed;
  }
  const int status = Show(args);
  SYS_EndIfStopped(kName);
  return status;
}
