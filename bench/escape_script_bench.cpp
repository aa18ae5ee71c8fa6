// The scripts' brev_escaped (scripts/lib/terminal.sh) on names of 4, 16 and 64 KB that mix
// plain text, a backslash, accents, a euro sign, an escape sequence and a bidirectional control:
// its time should grow with the length, never with its square (each byte is looked at once).
// Each run is one bash process, as a script meets it, timed by the clock on the wall; its output is
// first compared with the programs' TXT_EscapeForTerminal, which must show the same text byte for
// byte. The bytes per second should stay the same at every length, and the time fits N (the RMS
// line at the end: a few per cent; a time that grew with N^2 fits it by tens of per cent). The
// processor time is this program's alone, not bash's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/text/text_escape.h"

extern char** environ;

namespace {

// `piece` repeated to `bytes`, cut after a whole piece.
std::string Name(int64_t bytes) {
  const std::string piece =
      "Z:\\tmp\\caf\xC3\xA9 \xE2\x82\xAC \x1B[2J r\xC3\xA9sum\xE2\x80\xAE\xC3\xA9.txt ";
  std::string out;
  while (static_cast<int64_t>(out.size() + piece.size()) <= bytes) out += piece;
  return out;
}

// What `brev_escaped name` prints in a bash process of its own; false when it could not run or
// did not end well.
bool Escaped(const std::string& name, std::string* out) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  const std::string script =
      "set -euo pipefail; . '" BREV_SOURCE_DIR "/scripts/lib/terminal.sh'; brev_escaped \"$1\"";
  const char* argv[] = {"/bin/bash", "-c", script.c_str(), "escape", name.c_str(), nullptr};
  pid_t child = -1;
  const int spawned =
      posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  out->clear();
  char buffer[65536];
  for (ssize_t n; spawned == 0 && (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out->append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe[0]);
  int status = 0;
  if (spawned != 0) return false;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ScriptEscapesAName(benchmark::State& state) {
  const std::string name = Name(state.range(0));
  std::string shown;
  if (!Escaped(name, &shown)) return state.SkipWithError("bash did not run brev_escaped");
  if (shown != TXT_EscapeForTerminal(name))
    return state.SkipWithError("the script shows the name otherwise than the programs");
  for (auto _ : state) {
    if (!Escaped(name, &shown)) return state.SkipWithError("bash did not run brev_escaped");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(name.size()));
  state.SetComplexityN(static_cast<int64_t>(name.size()));
}
BENCHMARK(BM_ScriptEscapesAName)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
