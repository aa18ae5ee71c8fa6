// NetAdapter.dll end to end in this process: loaded from a private copy of the sample
// installation and opened by IA for a mail client whose compose window the test builds. The
// check starts the way the product's entry starts it (the framework's private message, code
// 1, with the engine's "Vérifier" command); the test then pumps the host's loop while the
// engine stand-in opens the document, scans it, corrects it and closes it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/engine_records.h"
#include "adapters/outlook/clipboard_text_test_support.h"
#include "standins/htmldoc/htmldoc_test_api.h"
#include "standins/kernel/kernel.h"
#include "standins/kernel/kernel_test.h"
#include "standins/kernel/system_folder.h"
#include "standins/objects/control_host.h"
#include "standins/objects/objects_values.h"
#include "standins/richedit/richedit.h"
#include "standins/richedit/richedit_test.h"
#include "standins/sample/sample_installation.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_clipboard.h"
#include "standins/winsys/winsys_test.h"

namespace {

namespace fs = std::filesystem;
using namespace winsys;

[[maybe_unused]] auto* const gFolders = brev_testing::InstallPrivateFolders();

constexpr uint16_t kOutlookExpressKind = 0x101;
constexpr char kHiddenClass[] = "OutlookExpressHiddenWindow";
constexpr char kFrameClass[] = "NetAdapterEndToEndFrame";
constexpr char kUtilityClass[] = "BrevInternetAdaptUtil";
// The framework's private window and message, and the code of an engine command in it.
constexpr char kPrivateWindowClass[] = "BrevoranPrivateMsgWnd";
constexpr char kPrivateMessage[] = "BrevoranPrivateMess";
constexpr WParam kPrivateEngineCommand = 1;
// "Vérifier" in the engine's menu.
constexpr LParam kCheckCommand = 0x7111;
// The engine's context (glXR 8), through which the adapter finds the engine's toolbox and
// shows its alerts.
constexpr intptr_t kEngineContext = 0x454E47;
constexpr char kContextLine[] = "glXR.8 0x454E47\n";

using IaFn = int16_t (*)(EngineRecord*);
using InfosFn = int32_t (*)(int16_t, intptr_t, intptr_t);

std::string WinPath(const fs::path& p) {
  std::string out = "Z:";
  for (char c : p.string()) out.push_back(c == '/' ? '\\' : c);
  if (out.back() != '\\') out.push_back('\\');
  return out;
}

std::vector<std::string> ReadLines(const fs::path& p) {
  std::vector<std::string> lines;
  std::ifstream in(p, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The engine's log spelling of bytes: below 0x20, above 0x7E and '\\' as \xHH.
std::string Escaped(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x20 || c > 0x7E || c == '\\') {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += char(c);
    }
  }
  return out;
}

std::string Alert(int kind, const std::string& text) {
  return "alXR " + std::to_string(kEngineContext) + " " + std::to_string(kind) + " 0 0 \"" + text +
         "\"";
}

LResult Plain(Window w, uint32_t msg, WParam wp, LParam lp) {
  return DefWindowProc(w, msg, wp, lp);
}

// A viewer that joins the clipboard chain and forwards nothing.
LResult Swallower(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_DRAWCLIPBOARD || msg == WM_CHANGECBCHAIN) return 0;
  return DefWindowProc(w, msg, wp, lp);
}

// Watches the utility window from the moment it exists: whenever it is moved while shown,
// whether it then lies above the host's window in z-order.
struct UtilityWatch {
  Window host = 0;
  Window utility = 0;
  WindowProc previous = nullptr;
  bool placed = false;
  bool above = true;
};
UtilityWatch g_watch;

LResult WatchingProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_WINDOWPOSCHANGED && IsWindowVisible(w)) {
    bool found = false;
    for (Window next = GetWindow(w, GW_HWNDNEXT); next != 0; next = GetWindow(next, GW_HWNDNEXT))
      found = found || next == g_watch.host;
    g_watch.placed = true;
    g_watch.above = g_watch.above && found;
  }
  return CallWindowProc(g_watch.previous, w, msg, wp, lp);
}

class NetAdapterEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    root_ = fs::path(gFolders->root()) / ("mail" + std::to_string(++n));
    sample_ = sample_installation::CopyTo(root_ / "sample");
    Script(std::string(kContextLine) + "[doc table]\nHelo Hello\n");
    setenv("BREVORAN_ENGINE_SCRIPT", (root_ / "script.txt").c_str(), 1);
    setenv("BREVORAN_ENGINE_LOG", (root_ / "engine.log").c_str(), 1);
    kernel::test::SetRegistryString(
        kernel::kHKeyLocalMachine, "Software\\Microsoft\\Internet Explorer", "Version", "6.0.2900");
    // The HTML engine the adapter loads for its HTML views, from the system folder.
    setenv("BREVORAN_SYSTEM_DIR", HTMLDOC_DIR, 1);
    test::ClearRecords();
    test::SetMessageBoxAnswerer([](const test::MessageBoxShown&) { return IDOK; });
    ASSERT_TRUE(richedit::RegisterRichEditClasses());
    for (const char* name : {kHiddenClass, kFrameClass}) {
      WndClass wc;
      wc.proc = &Plain;
      wc.className = name;
      RegisterClass(wc);
    }
    hidden_ = CreateWindow(0, kHiddenClass, "", WS_POPUP, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
    frame_ = CreateWindow(0, kFrameClass, "Nouveau message", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                          30, 500, 400, 0, 0, nullptr, nullptr);
    ASSERT_NE(frame_, 0u);

    const fs::path adapter = sample_ / "Adaptateurs" / "NetAdapter.dll";
    library_ = dlopen(adapter.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    ia_ = reinterpret_cast<IaFn>(dlsym(library_, "IA"));
    infos_ = reinterpret_cast<InfosFn>(dlsym(library_, "InfosModule"));
    ASSERT_NE(ia_, nullptr);
    ASSERT_NE(infos_, nullptr);
  }

  void TearDown() override {
    // The container going away closes the adapter, as when the mail client quits.
    if (IsWindow(hidden_)) DestroyWindow(hidden_);
    if (IsWindow(frame_)) DestroyWindow(frame_);
    if (library_ != nullptr) dlclose(library_);
    test::SetMessageBoxAnswerer(nullptr);
    unsetenv("BREVORAN_ENGINE_SCRIPT");
    unsetenv("BREVORAN_ENGINE_LOG");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // A new file renamed over the script, so the engine reads it again.
  void Script(const std::string& text) {
    std::ofstream(root_ / "script.new", std::ios::binary) << text;
    fs::rename(root_ / "script.new", root_ / "script.txt");
  }

  int16_t Open() {
    folder_ = WinPath(sample_);
    adapters_ = WinPath(sample_ / "Adaptateurs");
    install_ = InstallationInfo{};
    install_.kind = 2;
    install_.folder = folder_.data();
    install_.adaptersFolder = adapters_.data();
    install_.productName = product_.data();
    install_.productName2 = product_.data();
    std::memset(adaptersBuffer_, 0, sizeof adaptersBuffer_);
    std::memcpy(adaptersBuffer_, adapters_.data(), adapters_.size());
    record_ = EngineRecord{};
    record_.version = kEngineRecordVersion;
    record_.hostVersion = 6u << 16;
    record_.hostWindow = frame_;
    record_.ownerModule = library_;  // the module field: the adapter's own handle
    record_.adaptersFolder = adaptersBuffer_;
    record_.selectedKind = install_.kind;
    record_.installations = &install_;
    record_.installCount = 1;
    record_.selectedIndex = 0;
    record_.hostKind = kOutlookExpressKind;
    return ia_(&record_);
  }

  // The compose window's editor.
  Window RichEditor(const std::u16string& text) {
    editor_ = CreateWindow(0, richedit::kClassW, "", WS_CHILD | WS_VISIBLE | richedit::ES_MULTILINE,
                           0, 0, 480, 360, frame_, 0, nullptr, nullptr);
    SendMessage(editor_, WM_SETTEXT, 0, reinterpret_cast<LParam>(text.c_str()));
    return editor_;
  }

  // Starts the check as the product's entry does, from the focused editor.
  void StartCheck() {
    test::SetForeground(frame_);
    SetFocus(editor_);
    const Window priv = FindWindow(kPrivateWindowClass, nullptr);
    ASSERT_NE(priv, 0u);
    ASSERT_TRUE(PostMessage(priv, RegisterWindowMessage(kPrivateMessage), kPrivateEngineCommand,
                            kCheckCommand));
  }

  // Pumps the host's loop one message at a time until the engine logged the end of a check;
  // between messages, `between` sees the state.
  bool PumpUntilChecked(const std::function<void()>& between = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Logged("mail check ")) return true;
      if (between) between();
      Msg msg;
      if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return false;
  }

  std::vector<std::string> EngineLog() { return ReadLines(root_ / "engine.log"); }
  bool Logged(const std::string& prefix) { return !Lines(prefix).empty(); }
  std::vector<std::string> Lines(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : EngineLog())
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
  }

  // Nothing of the check is left: no utility window, no current document, no live object.
  void ExpectNothingLeft() {
    EXPECT_EQ(FindWindow(kUtilityClass, nullptr), 0u);
    EXPECT_EQ(infos_(35, 0, 0), 1) << "a document is still current";
    EXPECT_EQ(objects::test::LiveObjects(), 0);
  }

  fs::path root_, sample_;
  std::string folder_, adapters_, product_ = "Scribane";
  char adaptersBuffer_[kEngineFolderBufferSize] = {};
  InstallationInfo install_{};
  EngineRecord record_{};
  void* library_ = nullptr;
  IaFn ia_ = nullptr;
  InfosFn infos_ = nullptr;
  Window hidden_ = 0, frame_ = 0, editor_ = 0;
};

const std::u16string kMail =
    u"Helo Jean,\r> merci pour ton mot\rEcris a jean@ex.fr (\u2022_\u2022)";
// What the engine reads: the quote, the address and the smiley (two bullets, read from the
// engine's list in Mac OS Roman) are fillers; paragraphs end with CR.
const std::string kMasked = "Helo Jean,\r" + std::string(20, '\x01') + "\rEcris a " +
                            std::string(10, '\x01') + " " + std::string(5, '\x01');

TEST_F(NetAdapterEndToEnd, RichEditMailIsCheckedThroughTheUtilityWindowAndCorrected) {
  RichEditor(kMail);
  ASSERT_EQ(Open(), 0);
  EXPECT_TRUE(Logged("ifXR 5 0 1")) << "the engine learns the transfer mode";
  EXPECT_TRUE(Logged("ifDL 65 ")) << "the engine gave its menu";
  StartCheck();
  bool covers = false;
  std::string title;
  g_watch = UtilityWatch{frame_};
  ASSERT_TRUE(PumpUntilChecked([&] {
    const Window utility = FindWindow(kUtilityClass, nullptr);
    if (utility != 0 && g_watch.utility == 0) {
      g_watch.utility = utility;
      g_watch.previous = reinterpret_cast<WindowProc>(
          SetWindowLongPtr(utility, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&WatchingProc)));
    }
    if (utility == 0 || !IsWindowVisible(utility)) return;
    char text[64] = {};
    GetWindowText(utility, text, sizeof text);
    title = text;
    Rect u{}, e{};
    GetWindowRect(utility, &u);
    GetWindowRect(editor_, &e);
    covers = covers ||
             (u.left <= e.left && u.top <= e.top && u.right >= e.right && u.bottom >= e.bottom);
  })) << testing::PrintToString(EngineLog());
  EXPECT_TRUE(covers) << "the utility window covers the host's editor";
  EXPECT_TRUE(g_watch.placed);
  EXPECT_TRUE(g_watch.above) << "the utility window lies above the host";
  EXPECT_EQ(title, "Correction du message") << "item 1 of the engine's list 513";
  const auto verified = Lines("veXR 0 ");
  ASSERT_EQ(verified.size(), 1u) << testing::PrintToString(verified);
  EXPECT_EQ(verified[0], "veXR 0 " + std::to_string(kMasked.size()) + " " + Escaped(kMasked));
  EXPECT_EQ(Lines("mail check "), std::vector<std::string>{"mail check document 0"});
  EXPECT_TRUE(Lines("alXR").empty()) << testing::PrintToString(EngineLog());

  const std::u16string corrected = u"Hello" + kMail.substr(4);
  EXPECT_TRUE(richedit::test::Text(editor_) == corrected);
  EXPECT_EQ(mail_testing::ClipboardText(),
            "Hello Jean,\r\n> merci pour ton mot\r\nEcris a jean@ex.fr (\x95_\x95)");
  ExpectNothingLeft();
}

TEST_F(NetAdapterEndToEnd, EngineWithoutSmileysRefusesTheOpen) {
  RichEditor(kMail);
  Script(std::string(kContextLine) + "[mail]\nno smileys\n");
  test::QueueMessageBoxAnswer(IDOK);
  EXPECT_LT(Open(), 0);
  EXPECT_EQ(test::ShownMessageBoxes().size(), 1u) << "the framework's message for code 8";
  EXPECT_EQ(FindWindow(kPrivateWindowClass, nullptr), 0u) << "nothing stays open";
  EXPECT_TRUE(Logged("FTPC"));
}

TEST_F(NetAdapterEndToEnd, HostThatIgnoresCtrlCStopsTheCheckWithMessage7) {
  RichEditor(kMail);
  richedit::test::SetIgnoresCopyKey(editor_, true);
  ASSERT_EQ(Open(), 0);
  StartCheck();
  ASSERT_TRUE(PumpUntilChecked()) << testing::PrintToString(EngineLog());
  EXPECT_EQ(Lines("mail check "), std::vector<std::string>{"mail check no-document"});
  EXPECT_EQ(Lines("alXR "),
            std::vector<std::string>{Alert(1, "Le texte du message n'a pas pu \xEAtre copi\xE9.")});
  EXPECT_TRUE(Lines("veXR 0").empty());
  EXPECT_TRUE(richedit::test::Text(editor_) == kMail);
  ExpectNothingLeft();
}

TEST_F(NetAdapterEndToEnd, HostEditedDuringTheCheckAsksQuestion15AndNoKeepsTheEdit) {
  RichEditor(kMail);
  Script(std::string(kContextLine) + "alXR 0\n[doc table]\nHelo Hello\n");
  ASSERT_EQ(Open(), 0);
  StartCheck();
  const std::u16string edited = u"Texte r\u00e9crit pendant la correction";
  bool done = false;
  // Once the engine has verified the copy, the user types in the host before the paste back.
  ASSERT_TRUE(PumpUntilChecked([&] {
    if (done || !Logged("veXR 0 ")) return;
    SendMessage(editor_, WM_SETTEXT, 0, reinterpret_cast<LParam>(edited.c_str()));
    done = true;
  })) << testing::PrintToString(EngineLog());
  const auto alerts = Lines("alXR ");
  ASSERT_EQ(alerts.size(), 1u) << testing::PrintToString(EngineLog());
  EXPECT_EQ(alerts[0],
            Alert(3,
                  "Le message a \xE9t\xE9 modifi\xE9 pendant la correction. Le remplacer "
                  "quand m\xEAme par le texte corrig\xE9 ?"));
  EXPECT_TRUE(richedit::test::Text(editor_) == edited);
  ExpectNothingLeft();
}

TEST_F(NetAdapterEndToEnd, BrokenViewerChainFallsBackToTheProbe) {
  RichEditor(kMail);
  ASSERT_EQ(Open(), 0);
  WndClass wc;
  wc.proc = &Swallower;
  wc.className = "NetAdapterEndToEndSwallower";
  RegisterClass(wc);
  const Window swallower = CreateWindow(0, "NetAdapterEndToEndSwallower", "", WS_POPUP, 0, 0, 1, 1,
                                        0, 0, nullptr, nullptr);
  SetClipboardViewer(swallower);
  StartCheck();
  ASSERT_TRUE(PumpUntilChecked()) << testing::PrintToString(EngineLog());
  EXPECT_EQ(Lines("mail check "), std::vector<std::string>{"mail check document 0"});
  EXPECT_TRUE(Lines("alXR").empty()) << testing::PrintToString(EngineLog());
  EXPECT_TRUE(richedit::test::Text(editor_) == u"Hello" + kMail.substr(4));
  DestroyWindow(swallower);
  ExpectNothingLeft();
}

TEST_F(NetAdapterEndToEnd, ShutdownWhileTheCopyWaitsUnwindsSilently) {
  RichEditor(kMail);
  ASSERT_EQ(Open(), 0);
  StartCheck();
  // The first messages start the check; its copy out then waits for the host's keys.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (FindWindow(kUtilityClass, nullptr) == 0 && std::chrono::steady_clock::now() < deadline) {
    Msg msg;
    if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  }
  ASSERT_NE(FindWindow(kUtilityClass, nullptr), 0u);
  // The mail client quits: its hidden window goes, and with it the adapter.
  DestroyWindow(hidden_);
  EXPECT_TRUE(Logged("mail check ")) << testing::PrintToString(EngineLog());
  // What is left in the queue (keys, the transfer's timer) finds nothing to resume.
  Msg msg;
  for (int i = 0; i < 200 && PeekMessage(&msg, 0, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  EXPECT_TRUE(Lines("alXR").empty()) << testing::PrintToString(EngineLog());
  EXPECT_TRUE(Lines("veXR 0").empty());
  EXPECT_TRUE(richedit::test::Text(editor_) == kMail);
  EXPECT_EQ(FindWindow(kUtilityClass, nullptr), 0u);
  EXPECT_EQ(FindWindow(kPrivateWindowClass, nullptr), 0u) << "the adapter is closed";
  EXPECT_EQ(infos_(35, 0, 0), 0) << "no adapter answers";
  EXPECT_EQ(objects::test::LiveObjects(), 0);
}

// The HTML view: a control host window with an editable document in it, as the mail
// client shows a message in HTML. The adapter checks it in an HTML view of its own (its
// utility window for such hosts), made with the HTML engine it loads on demand.
Window HostHtmlView(Window parent) {
  if (!objects::AtlAxWinInit()) return 0;
  return CreateWindow(0, objects::kControlHostClass, "mshtml:", WS_CHILD | WS_VISIBLE, 0, 0, 480,
                      360, parent, 0, nullptr, nullptr);
}

TEST_F(NetAdapterEndToEnd, HtmlMailKeepsItsImageAndAParagraphBreakIsOneByte) {
  const Window view = HostHtmlView(frame_);
  ASSERT_NE(view, 0u);
  auto* document = reinterpret_cast<objects::Unknown*>(
      SendMessage(view, RegisterWindowMessage(objects::kGetControlMessage), 0, 0));
  ASSERT_TRUE(htmldoc::test::SetHtml(
      document, "<p>Helo Jean :-)</p><p>Ecris a jean@ex.fr<img src=\"s.png\">merci</p>"));
  editor_ = htmldoc::test::View(document);  // "Internet Explorer_Server"
  // The adapter's own view loads the HTML engine from the system folder.
  setenv(kernel::kSystemFolderVariable, HTMLDOC_DIR, 1);
  ASSERT_EQ(Open(), 0);
  StartCheck();
  ASSERT_TRUE(PumpUntilChecked()) << testing::PrintToString(EngineLog());
  const auto verified = Lines("veXR 0 ");
  ASSERT_EQ(verified.size(), 1u) << testing::PrintToString(EngineLog());
  // The paragraph break is one byte, the image a filler.
  const std::string masked =
      "Helo Jean " + std::string(3, '\x01') + "\rEcris a " + std::string(10, '\x01') + "\x01merci";
  EXPECT_EQ(verified[0], "veXR 0 " + std::to_string(masked.size()) + " " + Escaped(masked));
  EXPECT_TRUE(Lines("alXR").empty()) << testing::PrintToString(EngineLog());
  EXPECT_EQ(htmldoc::test::Text(document), "Hello Jean :-)\r\nEcris a jean@ex.frmerci");
  EXPECT_NE(htmldoc::test::Html(document).find("<img src=\"s.png\">"), std::string::npos)
      << htmldoc::test::Html(document);
  DestroyWindow(view);
  ExpectNothingLeft();
  unsetenv(kernel::kSystemFolderVariable);
}

}  // namespace
