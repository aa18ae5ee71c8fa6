// Outlook.exe: the simulated Outlook a scenario drives. It registers its application object,
// plays the scenario's steps (the runner's own and the verbs below) and writes the
// transcript; it ends with exit status 0 when every step could be done.
//   Outlook.exe SCENARIO TRANSCRIPT
// Verbs (texts in UTF-8):
//   explorer <title>            opens an explorer (shown, in the foreground)
//   compose <text>              opens an inspector whose editor holds the text
//   compose-hidden <text>       the same, made hidden
//   show                        shows the last inspector made hidden
//   dialog <title>              opens a dialog owned by the current window
//   click <caption>             clicks the control of the current window's bars shown with
//                               that caption (the menu bar first)
//   move <caption>              the user moves that control of the menu bar to the end of
//                               the standard bar
//   edit <text>                 the user's text replaces the current inspector's
//   close                       closes the current window
//   wait-foreground-elsewhere   runs the loop until another program's window is in front
//   quit                        Quit to the add-ins, then the subclasses left on the
//                               client's windows ("subclassed <n>"), then every window closes
// After each step, per window: "window <n> <kind> "<title>" <visible|hidden>" (then
// "subclassed" while someone's subclass is on it or its editor) and its menu
// bar ("bar ..." with each control's caption, a popup's tag in brackets and its controls in
// braces, or "no-bar"); for inspectors "text <n> "<text>"".
#include <unistd.h>

#include <cstdio>
#include <string>

#include "standins/hosts/mailsim/outlook_client.h"
#include "standins/hosts/mailsim/scenario.h"
#include "standins/objects/objects.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_codepage.h"

namespace {

using namespace winsys;

constexpr int kLongestWaitMs = 20000;

std::u16string Utf16Of(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra) && i + j < utf8.size(); ++j)
      code = code << 6 | (static_cast<unsigned char>(utf8[i + j]) & 0x3F);
    i += j;
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 | code >> 10));
      out.push_back(static_cast<char16_t>(0xDC00 | (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

std::string Cp1252Of(const std::string& utf8) { return Utf16ToCp1252(Utf16Of(utf8)); }
std::string Utf8OfCp1252(const std::string& text) { return mailsim::Utf8Of(Cp1252ToUtf16(text)); }

bool OfThisProcess(Window w) {
  uint32_t pid = 0;
  GetWindowThreadProcessId(w, &pid);
  return w != 0 && pid == static_cast<uint32_t>(getpid());
}

std::string Quoted(const std::string& cp1252) {
  return "\"" + mailsim::Escaped(Utf8OfCp1252(cp1252)) + "\"";
}

std::string Controls(const office_standin::Controls* controls) {
  std::string out;
  for (const office_standin::Control* c : controls->items) {
    out += " ";
    if (c->type == office::kControlPopup && !c->tag.empty()) out += "[" + c->tag + "]";
    out += Quoted(c->caption);
    if (c->inner != nullptr) out += " {" + Controls(c->inner->controls) + " }";
  }
  return out;
}

class OutlookProgram final : public mailsim::Client {
 public:
  Window HostWindow() override {
    for (const Window w : client_.windows())
      if (ClassNameOf(w) == outlook_sim::kExplorerClass) return w;
    return current_;
  }

  bool Perform(const mailsim::Step& step, mailsim::Transcript& out) override {
    const std::string& verb = step.verb;
    const std::string& arg = step.argument;
    if (verb == "explorer") {
      current_ = client_.OpenExplorer(Cp1252Of(arg));
    } else if (verb == "compose" || verb == "compose-hidden") {
      const bool hidden = verb == "compose-hidden";
      const Window w = client_.OpenInspector("Sans titre - Message", Utf16Of(arg), hidden);
      if (hidden)
        hidden_ = w;
      else
        current_ = w;
    } else if (verb == "show") {
      if (hidden_ == 0) {
        out.Line("error no hidden inspector");
        return true;
      }
      client_.Show(hidden_);
      current_ = hidden_;
      hidden_ = 0;
    } else if (verb == "dialog") {
      current_ = client_.OpenDialog(current_, Cp1252Of(arg));
    } else if (verb == "click") {
      const int called = client_.Click(current_, Cp1252Of(arg));
      if (called < 0)
        out.Line("error no control " + mailsim::Escaped(arg));
      else
        out.Line("clicked " + std::to_string(called));
    } else if (verb == "move") {
      // The user drags the control to the standard bar.
      if (!client_.MoveToStandardBar(current_, Cp1252Of(arg)))
        out.Line("error no control " + mailsim::Escaped(arg));
    } else if (verb == "edit") {
      const std::u16string text = Utf16Of(arg);
      SendMessage(client_.EditorOf(current_), WM_SETTEXT, 0,
                  reinterpret_cast<LParam>(text.c_str()));
    } else if (verb == "close") {
      const Window closing = current_;
      current_ = GetParent(closing);  // a dialog's owner, else none
      client_.Close(closing);
    } else if (verb == "wait-foreground-elsewhere") {
      if (!mailsim::PumpUntil([] { return !OfThisProcess(GetForegroundWindow()); }, kLongestWaitMs))
        out.Line("error the foreground stays");
    } else if (verb == "quit") {
      out.Line("quit " + std::to_string(client_.Quit()));
      out.Line("subclassed " + std::to_string(client_.Subclassed().size()));
      client_.CloseAll();
    } else {
      return false;
    }
    return true;
  }

  void Describe(mailsim::Transcript& out) override {
    int n = 0;
    for (const Window w : client_.windows()) {
      ++n;
      char title[256] = {};
      GetWindowText(w, title, sizeof title);
      const std::string kind = ClassNameOf(w) == outlook_sim::kExplorerClass    ? "explorer"
                               : ClassNameOf(w) == outlook_sim::kInspectorClass ? "inspector"
                                                                                : "dialog";
      std::string line = "window " + std::to_string(n) + " " + kind + " " + Quoted(title) +
                         (IsWindowVisible(w) ? " visible" : " hidden") +
                         (client_.IsSubclassed(w) ? " subclassed" : "");
      const office_standin::Bar* bar = client_.MenuBar(w);
      line += bar == nullptr ? " no-bar" : " bar" + Controls(bar->controls);
      out.Line(line);
      if (kind == "inspector")
        out.Line("text " + std::to_string(n) + " \"" +
                 mailsim::Escaped(mailsim::Utf8Of(client_.TextOf(w))) + "\"");
    }
  }

 private:
  outlook_sim::Client client_;
  Window current_ = 0;
  Window hidden_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<mailsim::Step> steps;
  mailsim::ProgramDescription program;
  if (!mailsim::LoadProgramScenario(argc, argv, "Outlook.exe", &steps, &program)) return 2;
  const bool com = !objects::Failed(objects::CoInitialize(nullptr));
  int failed = 0;
  {
    mailsim::Transcript transcript(argv[2]);
    OutlookProgram client;
    mailsim::Runner runner(client, transcript, program);
    failed = runner.Run(steps);
    transcript.Line("end " + std::to_string(failed));
  }
  if (com) objects::CoUninitialize();
  return failed == 0 ? 0 : 1;
}
