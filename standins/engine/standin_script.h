// How tests drive the engine and administration stand-ins (their test API). Two environment
// variables:
//   BREVORAN_ENGINE_SCRIPT  a text file. Lines before any section header, or under "[answers]",
//                           are answers, one a line: "<entry>[.<selector>] <answer> [<name>]";
//                           '#' starts a comment there. The n-th call of an entry takes the n-th
//                           line written for it, later calls the last one; an entry without a
//                           line answers 0. Answers are decimal, -decimal or 0x hexadecimal.
//                           <name> is the staged module that "nlad" writes with 1239. An entry
//                           that takes a selector ("ifXR.44") is answered by the lines of that
//                           entry and selector.
//                           "[<name>]" starts a section of free lines that one feature of the
//                           stand-in reads ("[menu]", "[strings 20003]", "[table]" ...); a
//                           section runs to the next header, lines starting with '#' and empty
//                           lines left out. Later issues add sections, never variables.
//   BREVORAN_ENGINE_LOG     a file to which every call appends one line: the entry's name,
//                           then what it was given ("InitTB_Adapt flags=8 class=..."), so
//                           that a test sees the calls in order, from any process. Off unless
//                           set: whatever reads the log (a test, scripts/run.sh) sets it; a
//                           long check through the stand-in runs without it. It is opened as
//                           call_log_file.h says: never through a link another user could
//                           have made or swapped, never into another user's file, made 0600.
//                           A FIFO that no one reads fails the line (EPIPE) and is never
//                           waited for; a slow reader is waited for until a signal whose
//                           handler does not restart calls comes (the line then fails).
// The script names the libraries the engine loads, so it is read only where no other user could
// have put or changed it: the folder that holds it, and every folder on its way, is reached by
// the folder walk (interfaces/folder_walk.h) and is the user's or the super-user's, open to
// others' writing only with the sticky bit; the script itself is opened there without following
// a link, and is a file of the user's or the super-user's that not everyone may write. A script
// elsewhere is not read: the stand-in answers as without one.
// Each call looks at the script file and parses it again only when it changed (its inode, size
// or time: a test that rewrites it at once with the same size should write a new file and rename
// it over); the text-buffer services, called by the hundred for one word, and the stop poll of
// a check take the script as the last other call read it. The log is read only past what this
// process has already counted, and only up to the size it had then; a log that is no file (a
// device such as /dev/null, a pipe) is not read back, and calls are then counted in this
// process. The system's code never sees these; it calls the entries as it
// would call the engine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace engine_standin {

inline constexpr char kScriptVariable[] = "BREVORAN_ENGINE_SCRIPT";
inline constexpr char kLogVariable[] = "BREVORAN_ENGINE_LOG";

struct Answer {
  int32_t value = 0;
  std::string name;
  bool scripted = false;  // a line of the script gave it
};

// Records one call of entry (line: the entry's name and what it was given) and answers the
// scripted answer for it. Calls are counted from the log when there is one (so the count
// holds across processes and reloads), else in this process.
Answer Call(const char* entry, const std::string& line);
// The same, answered by the script as the last other call read it, without looking at the
// file: for entries called by the hundred for one word (the text-buffer services, IdTm).
Answer CallAsRead(const char* entry, const std::string& line);
// The same for an entry called with a selector: answered by "<entry>.<selector>" lines,
// counted in this process.
Answer CallSelector(const char* entry, int32_t selector, const std::string& line);
// Appends one line to the call log.
void LogCall(const std::string& line);
// The error number of the first log line this library could not write (opened or written
// whole), 0 while every one was: the log's writers say nothing, a caller that keeps the log
// asks here.
int LogError();
// Whether there is a call log: frequent entries build their log lines only then.
bool Logging();
// The lines of a section of the current script (empty without a script or section).
std::vector<std::string> Section(const std::string& name);
// The lines of a section of another file in the script's format (the installation's host
// string lists), parsed again only when that file changes; empty without the file.
std::vector<std::string> FileSection(const std::string& path, const std::string& name);
// How many times this process parsed a script or such a file: once per change of each.
size_t ScriptParses();

// Parses script text; for tests and the stand-ins alike. Lines for other entries are skipped.
std::vector<Answer> AnswersFor(const std::string& script, const char* entry);
std::vector<std::string> SectionOf(const std::string& script, const std::string& name);

}  // namespace engine_standin
