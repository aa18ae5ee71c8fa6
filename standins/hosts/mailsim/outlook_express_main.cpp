// msimn.exe: a simulated Outlook Express (6.0 in its version block). It keeps the hidden
// "OutlookExpressHiddenWindow" and a main frame; each frame holds a "ReBarWindow32" whose
// first band is the menu bar's toolbar (list style, drop-down buttons "Fichier" and
// "Edition") and whose second a plain toolbar ("Envoyer", "Imprimer"). Compose windows are
// frames of their own around an HTML editor (a control host with the HTML engine's
// document). A frame asks its rebar for its band count while it handles WM_CLOSE, and writes
// the bands it then has into the transcript. The user's steps come from a scenario file:
//   msimn.exe SCENARIO TRANSCRIPT
// Verbs beside the runner's (scenario.h):
//   compose <html>   a new compose window with that message, brought to the front
//   edit <html>      the current compose window's message replaced, as typed by the user
//   drop             presses the arrow of the product's button in the current compose window
//                    (the popup is answered by a preceding "choose")
//   close            the current compose window closed (WM_CLOSE)
//   quit             every frame and the hidden window destroyed
// Exit status: 0 when every step was done, 1 otherwise, 2 for bad arguments.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "standins/commctl/commctl.h"
#include "standins/hosts/mailsim/scenario.h"
#include "standins/htmldoc/htmldoc_test_api.h"
#include "standins/objects/control_host.h"
#include "standins/objects/objects.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_test.h"

namespace {

using namespace winsys;
using namespace commctl;

constexpr char kHiddenClass[] = "OutlookExpressHiddenWindow";
constexpr char kBrowserClass[] = "MailsimBrowserFrame";
constexpr char kNoteClass[] = "MailsimNoteFrame";
constexpr int32_t kMenuToolbarId = 0xA000, kPlainToolbarId = 0xA001, kRebarId = 0xA002;
constexpr int32_t kRebarHeight = 26;

struct Frame {
  int number = 0;
  Window window = 0;
  Window rebar = 0;
  Window menuBar = 0;
  Window plain = 0;
  Window editor = 0;  // the control host, compose windows only
};

class OutlookExpress;
OutlookExpress* g_client = nullptr;

Window MakeToolbar(Window parent, int32_t id, bool menuBar) {
  const Window toolbar =
      CreateWindow(0, kToolbarClass, "", WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST, 0, 0,
                   150, 22, parent, id, nullptr, nullptr);
  SendMessage(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TbButton), 0);
  if (menuBar) {
    // One text by pointer, one from the toolbar's string list, as the client keeps them.
    static const char kFile[] = "Fichier";
    const auto edit = SendMessage(toolbar, TB_ADDSTRING, 0, reinterpret_cast<LParam>("Edition\0"));
    TbButton buttons[2] = {
        {I_IMAGENONE, 1, TBSTATE_ENABLED, BTNS_DROPDOWN, 0, reinterpret_cast<intptr_t>(kFile)},
        {I_IMAGENONE, 2, TBSTATE_ENABLED, BTNS_DROPDOWN, 0, static_cast<intptr_t>(edit)}};
    SendMessage(toolbar, TB_ADDBUTTONS, 2, reinterpret_cast<LParam>(buttons));
  } else {
    static const char kSend[] = "Envoyer";
    static const char kPrint[] = "Imprimer";
    TbButton buttons[2] = {
        {I_IMAGENONE, 10, TBSTATE_ENABLED, BTNS_BUTTON, 0, reinterpret_cast<intptr_t>(kSend)},
        {I_IMAGENONE, 11, TBSTATE_ENABLED, BTNS_BUTTON, 0, reinterpret_cast<intptr_t>(kPrint)}};
    SendMessage(toolbar, TB_ADDBUTTONS, 2, reinterpret_cast<LParam>(buttons));
  }
  return toolbar;
}

void AddBand(Window rebar, Window toolbar) {
  Point largest{};
  SendMessage(toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LParam>(&largest));
  RebarBandInfo band;
  band.mask = RBBIM_CHILD | RBBIM_SIZE | RBBIM_IDEALSIZE | RBBIM_HEADERSIZE;
  band.child = toolbar;
  band.header = 8;
  band.idealSize = static_cast<uint32_t>(largest.x);
  band.cx = band.idealSize + band.header;
  SendMessage(rebar, RB_INSERTBAND, static_cast<WParam>(-1), reinterpret_cast<LParam>(&band));
}

std::string ButtonText(Window toolbar, const TbButton& button) {
  char text[256] = {};
  if (button.string > 0xFFFF) {
    TbButtonInfo info;
    info.mask = TBIF_TEXT;
    info.text = text;
    info.textMax = sizeof text;
    if (SendMessage(toolbar, TB_GETBUTTONINFO, static_cast<WParam>(button.command),
                    reinterpret_cast<LParam>(&info)) < 0)
      return "?";
  } else if (SendMessage(toolbar, TB_GETSTRING, static_cast<WParam>(button.string) << 16 | 255,
                         reinterpret_cast<LParam>(text)) < 0) {
    return "?";
  }
  return text;
}

// The bands of a rebar as the user sees them: place, kind and buttons.
std::vector<std::string> DescribeBands(const Frame& frame) {
  std::vector<std::string> lines;
  const auto count = static_cast<int32_t>(SendMessage(frame.rebar, RB_GETBANDCOUNT, 0, 0));
  for (int32_t i = 0; i < count; ++i) {
    RebarBandInfo info;
    info.mask = RBBIM_CHILD;
    Rect rect{};
    SendMessage(frame.rebar, RB_GETBANDINFO, static_cast<WParam>(i),
                reinterpret_cast<LParam>(&info));
    SendMessage(frame.rebar, RB_GETRECT, static_cast<WParam>(i), reinterpret_cast<LParam>(&rect));
    const Window toolbar = info.child;
    std::string line = "band " + std::to_string(frame.number) + "." + std::to_string(i) + " " +
                       std::to_string(rect.left) + ".." + std::to_string(rect.right) + " ";
    line += toolbar == frame.menuBar ? "menu" : toolbar == frame.plain ? "plain" : "other";
    const auto buttons = static_cast<int32_t>(SendMessage(toolbar, TB_BUTTONCOUNT, 0, 0));
    for (int32_t b = 0; b < buttons; ++b) {
      TbButton button;
      SendMessage(toolbar, TB_GETBUTTON, static_cast<WParam>(b), reinterpret_cast<LParam>(&button));
      line += " \"" + mailsim::Escaped(ButtonText(toolbar, button)) + "\"";
      if ((button.style & BTNS_DROPDOWN) != 0) line += " drop-down";
      if (button.bitmap >= 0) line += " image " + std::to_string(button.bitmap);
    }
    lines.push_back(line);
  }
  return lines;
}

objects::Unknown* DocumentOf(Window editor) {
  static const uint32_t message = RegisterWindowMessage(objects::kGetControlMessage);
  return reinterpret_cast<objects::Unknown*>(SendMessage(editor, message, 0, 0));
}

class OutlookExpress : public mailsim::Client {
 public:
  bool Start() {
    // The common controls (rebar, toolbar) come with the control library, whose version the
    // client checks first.
    CommctlVersionInfo version{sizeof(CommctlVersionInfo), 0, 0, 0, 0};
    if (DllGetVersion(&version) != 0 || version.major < 5) return false;
    if (!objects::AtlAxWinInit()) return false;
    for (auto [name, proc] :
         {std::pair{kHiddenClass, &HiddenProc}, std::pair{kBrowserClass, &FrameProc},
          std::pair{kNoteClass, &FrameProc}}) {
      WndClass wc;
      wc.proc = proc;
      wc.className = name;
      if (!RegisterClass(wc)) return false;
    }
    hidden_ = CreateWindow(0, kHiddenClass, "", WS_POPUP, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
    main_ = MakeFrame(kBrowserClass, "Outlook Express");
    test::SetForeground(main_->window);
    return hidden_ != 0 && main_ != nullptr;
  }

  Window HostWindow() override { return main_ != nullptr ? main_->window : 0; }

  bool Perform(const mailsim::Step& step, mailsim::Transcript& out) override {
    transcript_ = &out;
    if (step.verb == "compose") {
      Frame* note = MakeFrame(kNoteClass, "Nouveau message");
      if (note == nullptr) return Failed(out, "no compose window");
      note->editor = CreateWindow(0, objects::kControlHostClass, "mshtml:", WS_CHILD | WS_VISIBLE,
                                  0, kRebarHeight, 600, 400, note->window, 0, nullptr, nullptr);
      objects::Unknown* document = note->editor != 0 ? DocumentOf(note->editor) : nullptr;
      if (document == nullptr || !htmldoc::test::SetHtml(document, step.argument))
        return Failed(out, "no HTML editor");
      current_ = note;
      Focus(*note);
      return true;
    }
    if (step.verb == "edit") {
      if (current_ == nullptr || current_->editor == 0) return Failed(out, "no compose window");
      if (!htmldoc::test::SetHtml(DocumentOf(current_->editor), step.argument))
        return Failed(out, "edit refused");
      return true;
    }
    if (step.verb == "drop") return Drop(out);
    if (step.verb == "close") {
      if (current_ == nullptr) return Failed(out, "no compose window");
      SendMessage(current_->window, WM_CLOSE, 0, 0);
      return true;
    }
    if (step.verb == "quit") {
      while (!frames_.empty()) DestroyWindow(frames_.back()->window);
      if (hidden_ != 0) DestroyWindow(hidden_);
      hidden_ = 0;
      mailsim::PumpUntil(nullptr, 50);
      return true;
    }
    return false;
  }

  void Describe(mailsim::Transcript& out) override {
    for (const auto& frame : frames_) {
      char title[128] = {};
      GetWindowText(frame->window, title, sizeof title);
      out.Line("frame " + std::to_string(frame->number) + " \"" + mailsim::Escaped(title) + "\"");
      for (const std::string& line : DescribeBands(*frame)) out.Line(line);
      if (frame->editor == 0) continue;
      objects::Unknown* document = DocumentOf(frame->editor);
      out.Line("text " + std::to_string(frame->number) + " \"" +
               mailsim::Escaped(htmldoc::test::Text(document)) + "\"");
      out.Line("html " + std::to_string(frame->number) + " \"" +
               mailsim::Escaped(htmldoc::test::Html(document)) + "\"");
    }
  }

  // WM_CLOSE of a frame: the band count asked for, the bands then written down, the frame
  // destroyed.
  void Closing(Window window) {
    Frame* frame = Find(window);
    if (frame == nullptr) return;
    const auto count = SendMessage(frame->rebar, RB_GETBANDCOUNT, 0, 0);
    if (transcript_ != nullptr) {
      transcript_->Line("closing " + std::to_string(frame->number) + " bands " +
                        std::to_string(count));
      for (const std::string& line : DescribeBands(*frame)) transcript_->Line(line);
    }
    DestroyWindow(window);
  }

  void Destroyed(Window window) {
    for (auto it = frames_.begin(); it != frames_.end(); ++it) {
      if ((*it)->window != window) continue;
      if (current_ == it->get()) current_ = nullptr;
      if (main_ == it->get()) main_ = nullptr;
      frames_.erase(it);
      return;
    }
  }

 private:
  static LResult HiddenProc(Window w, uint32_t msg, WParam wp, LParam lp) {
    return DefWindowProc(w, msg, wp, lp);
  }

  static LResult FrameProc(Window w, uint32_t msg, WParam wp, LParam lp) {
    if (msg == WM_CLOSE && g_client != nullptr) {
      g_client->Closing(w);
      return 0;
    }
    if (msg == WM_DESTROY && g_client != nullptr) g_client->Destroyed(w);
    return DefWindowProc(w, msg, wp, lp);
  }

  Frame* MakeFrame(const char* className, const char* title) {
    auto frame = std::make_unique<Frame>();
    frame->number = ++made_;
    frame->window = CreateWindow(0, className, title, WS_OVERLAPPEDWINDOW, 40, 30, 640, 480, 0, 0,
                                 nullptr, nullptr);
    if (frame->window == 0) return nullptr;
    frame->rebar = CreateWindow(0, kRebarClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 640, kRebarHeight,
                                frame->window, kRebarId, nullptr, nullptr);
    frame->menuBar = MakeToolbar(frame->window, kMenuToolbarId, true);
    frame->plain = MakeToolbar(frame->window, kPlainToolbarId, false);
    AddBand(frame->rebar, frame->menuBar);
    AddBand(frame->rebar, frame->plain);
    frames_.push_back(std::move(frame));
    // Shown once complete, as the client does: the adapter looks at it when it first shows.
    ShowWindow(frames_.back()->window, SW_SHOW);
    return frames_.back().get();
  }

  Frame* Find(Window window) {
    for (const auto& frame : frames_)
      if (frame->window == window) return frame.get();
    return nullptr;
  }

  void Focus(const Frame& frame) {
    test::SetForeground(frame.window);
    if (frame.editor != 0) SetFocus(htmldoc::test::View(DocumentOf(frame.editor)));
  }

  // The toolbar of the band that is neither the menu bar's nor the plain one.
  Window ProductToolbar(const Frame& frame) {
    const auto count = static_cast<int32_t>(SendMessage(frame.rebar, RB_GETBANDCOUNT, 0, 0));
    for (int32_t i = 0; i < count; ++i) {
      RebarBandInfo info;
      info.mask = RBBIM_CHILD;
      SendMessage(frame.rebar, RB_GETBANDINFO, static_cast<WParam>(i),
                  reinterpret_cast<LParam>(&info));
      if (info.child != 0 && info.child != frame.menuBar && info.child != frame.plain)
        return info.child;
    }
    return 0;
  }

  bool Drop(mailsim::Transcript& out) {
    if (current_ == nullptr) return Failed(out, "no compose window");
    const Window toolbar = ProductToolbar(*current_);
    if (toolbar == 0) return Failed(out, "no product band");
    TbButton button;
    if (SendMessage(toolbar, TB_GETBUTTON, 0, reinterpret_cast<LParam>(&button)) == 0)
      return Failed(out, "no product button");
    Rect rect{};
    SendMessage(toolbar, TB_GETRECT, static_cast<WParam>(button.command),
                reinterpret_cast<LParam>(&rect));
    Focus(*current_);
    // The arrow is at the button's right end.
    const int32_t x = rect.right - 2, y = (rect.top + rect.bottom) / 2;
    SendMessage(toolbar, WM_LBUTTONDOWN, 0,
                static_cast<LParam>((static_cast<uint32_t>(y) & 0xFFFF) << 16 |
                                    (static_cast<uint32_t>(x) & 0xFFFF)));
    return true;
  }

  static bool Failed(mailsim::Transcript& out, const std::string& what) {
    out.Line("error " + what);
    return true;
  }

  Window hidden_ = 0;
  Frame* main_ = nullptr;
  Frame* current_ = nullptr;
  std::vector<std::unique_ptr<Frame>> frames_;
  int made_ = 0;
  mailsim::Transcript* transcript_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<mailsim::Step> steps;
  mailsim::ProgramDescription program;
  if (!mailsim::LoadProgramScenario(argc, argv, "msimn.exe", &steps, &program)) return 2;
  OutlookExpress client;
  g_client = &client;
  if (!client.Start()) {
    std::fprintf(stderr, "cannot make the client's windows\n");
    return 2;
  }
  int failed = 0;
  {
    mailsim::Transcript transcript(argv[2]);
    mailsim::Runner runner(client, transcript, program);
    failed = runner.Run(steps);
    mailsim::Step quit{0, "quit", ""};
    client.Perform(quit, transcript);
    runner.integration().Unload();
  }
  g_client = nullptr;
  return failed == 0 ? 0 : 1;
}
