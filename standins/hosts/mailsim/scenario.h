// The scenario runner of the simulated mail clients: a scenario file says what the user does,
// one step a line ("verb argument", '#' starts a comment line, "\n", "\t", "\\" and "\xHH"
// escapes in the argument); the runner plays the steps on the client's user-interface thread
// and writes a transcript, one line a fact, flushed as it goes so that a test can follow it:
//   step <n> <verb> <argument>     the step as read
//   ia <answer> | integration <name>   what the integration and IA answered
//   question <type> "<text>" -> <answer>   each message box shown during the step
//   popup "<item>" ... -> <command>        each popup menu shown during the step
//   error <text>                   a step that could not be done
// and after each step what the client shows (its Describe: menus, bands, message texts).
// Texts in the transcript are bytes with those below 0x20, above 0x7E and '\' as \xHH.
//
// Verbs of the runner (the client adds its own):
//   integrate                  the integration component into the client's host window
//   answer <button id>         the next message box's answer (else its default button)
//   choose <item text>         the next popup menu's answer: the item of that text
//   pump <ms>                  runs the loop that long
//   wait-log <prefix>          runs the loop until the engine log (BREVORAN_ENGINE_LOG) has
//                              one more line starting with the prefix than the last wait
//                              for it saw (20 s at most)
//   wait-window <class>        runs the loop until a window of the class exists, then until
//                              none does (20 s at most)
//   unload                     unloads the adapter
//   quit                       ends the scenario (the client is told through Perform first)
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "standins/hosts/mailsim/mail_integration.h"
#include "standins/winsys/winsys_types.h"

namespace mailsim {

struct Step {
  int line = 0;
  std::string verb;
  std::string argument;  // escapes resolved
};

// Parses a scenario text; false (and *error says where) for a line that cannot be read.
bool ParseScenario(const std::string& text, std::vector<Step>* steps, std::string* error);
// The transcript's spelling of bytes.
std::string Escaped(const std::string& bytes);
// UTF-16 as UTF-8 (for texts read from wide controls).
std::string Utf8Of(const std::u16string& text);

class Transcript {
 public:
  // Appends to the file (created when missing); with an empty path, lines are only kept.
  explicit Transcript(const std::string& path);
  ~Transcript();
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;
  void Line(const std::string& text);
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  FILE* file_ = nullptr;
  std::vector<std::string> lines_;
};

// What a simulated client gives the runner.
class Client {
 public:
  virtual ~Client() = default;
  // The window IA is told of.
  virtual winsys::Window HostWindow() = 0;
  // A verb of the client: true when it knows the verb (a failure writes an "error" line).
  virtual bool Perform(const Step& step, Transcript& out) = 0;
  // What the user sees after a step.
  virtual void Describe(Transcript& out) = 0;
};

// Runs the loop until done answers true or ms milliseconds passed; answers done's last answer.
bool PumpUntil(const std::function<bool()>& done, int ms);

// A simulated client's command line (PROGRAM SCENARIO TRANSCRIPT): reads and parses the
// scenario and describes the running program from its own file. False, with the reason on
// standard error, when any of it fails (the program then ends with status 2).
bool LoadProgramScenario(int argc, char** argv, const char* programName, std::vector<Step>* steps,
                         ProgramDescription* program);

class Runner {
 public:
  Runner(Client& client, Transcript& out, ProgramDescription program)
      : client_(client), out_(out), program_(std::move(program)) {}
  // Plays every step up to "quit" or the end; answers the number of steps that failed (that
  // could not be played or wrote an "error" line).
  int Run(const std::vector<Step>& steps);
  Integration& integration() { return integration_; }

 private:
  bool Play(const Step& step);
  void ReportShown();

  Client& client_;
  Transcript& out_;
  ProgramDescription program_;
  Integration integration_;
  size_t boxesSeen_ = 0;
  size_t popupsSeen_ = 0;
  std::map<std::string, size_t> logLinesSeen_;
};

}  // namespace mailsim
