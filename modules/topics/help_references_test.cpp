// The suite's help names only what the suite shows. Every menu item (<menu>), hot key
// (<hotkey>), window (<window>) and button of a window (<button>) that a topic of the installed
// help names is checked against the sample installation: the tray menu and the hot keys of its
// menu host, started from a private copy and read from what a user sees (the screen record),
// and the window titles and window templates in the resources of its modules, from which the
// engine builds the windows. A name the help marks otherwise (<key>) is refused, so no name
// escapes the check.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "menuhost/program_test_support.h"
#include "modsupport/xml_wrapper.h"
#include "modules/topics/topic_map.h"
#include "platform/text/text_convert.h"
#include "standins/resources/resource_reader.h"
#include "standins/sample/sample_installation.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/winsys_desk.h"

namespace {

namespace fs = std::filesystem;
using program_testing::ReadFile;
using program_testing::WaitFor;

[[maybe_unused]] auto* const gFolders = brev_testing::InstallPrivateFolders();

// A name the help gives (Windows-1252) and where.
struct Reference {
  std::string kind;  // menu, hotkey, window, button or key
  std::string name;
  std::string topic;
};

std::vector<Reference> ReferencesOfTopic(const std::string& topic, const std::string& text) {
  std::vector<Reference> out;
  const size_t lf = text.find('\n');
  if (lf == std::string::npos) return out;
  const std::u16string units = TopicWiden(text.substr(lf + 1));
  XmlTreeHandle document = nullptr;
  EXPECT_EQ(XML_ReadMemory(&document, reinterpret_cast<const char*>(units.data()),
                           int32_t(units.size() * 2), "UTF-16", nullptr),
            kXmlOk)
      << topic;
  if (document == nullptr) return out;
  XPathResultHandle found =
      XML_EvalXPath(XML_GetRootElement(document), "//menu|//hotkey|//window|//button|//key");
  for (int32_t i = 0; found != nullptr && i < XML_NodeSetCount(found); ++i) {
    XmlNodeHandle node = XML_NodeSetItem(found, i);
    char* value = XML_GetNodeString(node, nullptr, 0);
    std::u16string name(value != nullptr ? std::strlen(value) + 1 : 1, u'\0');
    if (value != nullptr) TXT_Utf8ToUtf16Z(value, name.data(), int32_t(name.size()));
    name.resize(std::char_traits<char16_t>::length(name.c_str()));
    if (value != nullptr) XML_FreeNodeString(value);
    out.push_back({XML_GetNodeName(node, nullptr, 0), TopicNarrow(name), topic});
  }
  if (found != nullptr) XML_FreeXPathResult(found);
  XML_FreeDoc(document);
  return out;
}

// Every reference of the help as the sample installation carries it.
std::vector<Reference> InstalledHelpReferences() {
  std::vector<Reference> out;
  if (!TopicXmlReady()) return out;
  for (const auto& entry : fs::directory_iterator(sample_installation::Folder() / "Aide")) {
    const std::vector<Reference> some =
        ReferencesOfTopic(entry.path().filename().string(), ReadFile(entry.path()));
    out.insert(out.end(), some.begin(), some.end());
  }
  return out;
}

// The hot key as the desktop names it: the help writes the French "Maj" for Shift.
std::string DesktopKeys(const std::string& help) {
  std::string out = help;
  const std::string shift = "Maj";
  for (size_t at = out.find(shift); at != std::string::npos; at = out.find(shift, at + 1)) {
    const bool whole = (at == 0 || out[at - 1] == '+') &&
                       (at + shift.size() == out.size() || out[at + shift.size()] == '+');
    if (whole) out.replace(at, shift.size(), "Shift");
  }
  return out;
}

// What the menu host of a private copy of the sample shows: the items of its tray menu and
// the hot keys it registers (UTF-8, as the screen record writes them).
struct TraySeen {
  std::vector<std::string> items;
  std::set<std::string> hotKeys;
};

class HelpReferences : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(gFolders->root()) / ("case" + std::to_string(++cases_));
    fs::create_directories(root_);
    copy_ = sample_installation::CopyTo(root_ / "sample");
    setenv("BREVORAN_SCREEN", (root_ / "screen.txt").c_str(), 1);
    setenv("BREVORAN_ENGINE_LOG", (root_ / "engine.log").c_str(), 1);
    setenv("BREVORAN_EDITOR_LOG", (root_ / "editor.log").c_str(), 1);
    unsetenv("BREVORAN_ENGINE_SCRIPT");
  }
  void TearDown() override {
    programs_.EndAll();
    program_testing::EndProcessesOfCopy(copy_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Starts the menu host, opens its tray menu once (dismissed) and quits it from the menu.
  TraySeen ShowTray() {
    TraySeen seen;
    const pid_t menu = programs_.Spawn({(copy_ / "Integrateur" / "BrevoranMenu.exe").string()});
    winsys::desk::DesktopIcon icon;
    auto iconShown = [&] {
      for (const auto& i : winsys::desk::Icons()) {
        if (i.processId != uint32_t(menu)) continue;
        icon = i;
        return true;
      }
      return false;
    };
    EXPECT_TRUE(WaitFor(iconShown));
    using winsys::desk::AnswerKind;
    EXPECT_TRUE(winsys::desk::QueueAnswer(menu, AnswerKind::kPopup, ""));
    EXPECT_TRUE(winsys::desk::ClickIcon(icon, 1));
    const std::string tag = "[" + std::to_string(menu) + "] ";
    EXPECT_TRUE(WaitFor([&] { return Screen().find(tag + "popup dismissed") != std::string::npos; }));
    std::istringstream lines(Screen());
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(tag, 0) != 0) continue;
      line.erase(0, tag.size());
      const std::string popup = "popup menu: ", key = "hot key registered: ";
      if (line.rfind(popup, 0) == 0 && seen.items.empty()) {
        std::string rest = line.substr(popup.size());
        for (size_t bar; (bar = rest.find(" | ")) != std::string::npos; rest.erase(0, bar + 3))
          seen.items.push_back(rest.substr(0, bar));
        seen.items.push_back(rest);
      } else if (line.rfind(key, 0) == 0) {
        seen.hotKeys.insert(line.substr(key.size()));
      }
    }
    EXPECT_TRUE(winsys::desk::QueueAnswer(menu, AnswerKind::kPopup, "Quitter"));
    EXPECT_TRUE(winsys::desk::ClickIcon(icon, 1));
    EXPECT_EQ(programs_.WaitExit(menu), 0);
    return seen;
  }
  std::string Screen() const { return ReadFile(root_ / "screen.txt"); }

  static inline int cases_ = 0;
  fs::path root_, copy_;
  program_testing::StartedPrograms programs_;
};

// Window titles: the string-list item of each module that titles its window.
struct TitleItem {
  const char* module;
  uint32_t list;
  uint32_t item;
};
constexpr TitleItem kWindowTitles[] = {
    {"Topicus.dll", 450, 2},    // the topic viewer
    {"Verbomage.dll", 306, 1},  // the dictionary window
};

std::string StringListItem(const resources::ResourceFile& file, uint32_t list, uint32_t item) {
  std::vector<uint8_t> bytes;
  if (file.Read(resources::ResType::Named("STRL"), list, &bytes) != resources::Status::kOk)
    return "";
  const std::string all(bytes.begin(), bytes.end());
  size_t start = 0;
  for (uint32_t i = 1; start < all.size(); ++i) {
    const size_t end = all.find('\0', start);
    if (end == std::string::npos) break;
    if (i == item) return all.substr(start, end - start);
    start = end + 1;
  }
  return "";
}

// The labels of the buttons, radio buttons and check boxes of every window template of the
// module (items "id kind top left bottom right shown text", zero-terminated).
void AddButtons(const resources::ResourceFile& file, std::set<std::string>* out) {
  for (const resources::ResEntry& e : file.List(resources::ResType::Named("WTPL"))) {
    const std::span<const uint8_t> data = file.Data(e);
    const std::string all(data.begin(), data.end());
    for (size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos;
         start = end + 1) {
      const std::string item = all.substr(start, end - start);
      std::istringstream in(item);
      std::string id, kind;
      in >> id >> kind;
      size_t text = 0;
      for (int field = 0; field < 7 && text != std::string::npos; ++field)
        text = item.find(' ', text + (field == 0 ? 0 : 1));
      if (text == std::string::npos) continue;
      const std::string label = item.substr(text + 1);
      if ((kind == "button" || kind == "radio" || kind == "check") && !label.empty())
        out->insert(label);
    }
  }
}

std::string Utf8(const std::string& text1252) { return winsys::desk::Utf8(text1252); }

TEST(HelpReferencesParse, FindsEveryMarkedName) {
  ASSERT_TRUE(TopicXmlReady());
  const std::vector<Reference> found = ReferencesOfTopic(
      "t", "first line\n<topic><body><p>Choisissez <menu>Correcteur</menu> ou <hotkey>Ctrl+Maj+V"
           "</hotkey> ;</p><ul><li><button>Pr\xE9" "c\xE9" "dent</button> dans "
           "<window>Aide</window>, <key>F1</key></li></ul></body></topic>");
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found[0].kind + "=" + found[0].name, "menu=Correcteur");
  EXPECT_EQ(found[1].kind + "=" + found[1].name, "hotkey=Ctrl+Maj+V");
  EXPECT_EQ(found[2].kind + "=" + found[2].name, "button=Pr\xE9" "c\xE9" "dent");
  EXPECT_EQ(found[3].kind + "=" + found[3].name, "window=Aide");
  EXPECT_EQ(found[4].kind + "=" + found[4].name, "key=F1");
  EXPECT_EQ(DesktopKeys("Ctrl+Maj+V"), "Ctrl+Shift+V");
  EXPECT_EQ(DesktopKeys("Maj+F3"), "Shift+F3");
}

TEST_F(HelpReferences, EveryNameTheHelpGivesIsShownByTheSampleInstallation) {
  const std::vector<Reference> references = InstalledHelpReferences();
  ASSERT_FALSE(references.empty());
  std::map<std::string, int> kinds;
  for (const Reference& r : references) ++kinds[r.kind];
  // The topic on checking a text names the tray menu's items and the hot keys at least.
  EXPECT_GT(kinds["menu"], 0);
  EXPECT_GT(kinds["hotkey"], 0);

  const TraySeen tray = ShowTray();
  ASSERT_FALSE(tray.items.empty()) << Screen();
  ASSERT_FALSE(tray.hotKeys.empty()) << Screen();

  std::set<std::string> titles, buttons;
  for (const auto& entry : fs::directory_iterator(copy_)) {
    if (entry.path().extension() != ".dll") continue;
    resources::ResourceFile file;
    if (file.Open(entry.path().string()) != resources::Status::kOk) continue;
    AddButtons(file, &buttons);
    for (const TitleItem& t : kWindowTitles) {
      if (entry.path().filename() != t.module) continue;
      const std::string title = StringListItem(file, t.list, t.item);
      if (!title.empty()) titles.insert(title);
    }
  }

  for (const Reference& r : references) {
    SCOPED_TRACE(r.topic + ": <" + r.kind + ">" + Utf8(r.name));
    if (r.kind == "menu") {
      const bool shown =
          std::find(tray.items.begin(), tray.items.end(), Utf8(r.name)) != tray.items.end();
      EXPECT_TRUE(shown) << "the tray menu shows: " << ::testing::PrintToString(tray.items);
    } else if (r.kind == "hotkey") {
      EXPECT_EQ(tray.hotKeys.count(DesktopKeys(r.name)), 1u)
          << "the hot keys are: " << ::testing::PrintToString(tray.hotKeys);
    } else if (r.kind == "window") {
      EXPECT_EQ(titles.count(r.name), 1u) << "no window of the suite has this title";
    } else if (r.kind == "button") {
      EXPECT_EQ(buttons.count(r.name), 1u) << "no window of the suite has this button";
    } else {
      ADD_FAILURE() << "a name the check cannot follow: mark it <menu>, <hotkey>, <window> or "
                       "<button>";
    }
  }
}

}  // namespace
