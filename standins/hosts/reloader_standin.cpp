// Reloader.exe stand-in: started by the menu host after a restart request with
// -path:<program> -pid:<id> -opt:<option>. Appends its arguments to the file named by
// BREVORAN_RELOADER_LOG, waits up to 30 s for the process to end, then starts the program.
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace {

// The program path in the suite's Windows form ("Z:\dir\prog.exe") as a POSIX path; other
// drives are not mapped here.
std::string PosixPathOf(const std::string& path) {
  if (path.size() >= 3 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':' && path[2] == '\\') {
    std::string out = path.substr(2);
    for (char& c : out)
      if (c == '\\') c = '/';
    return out;
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path, option;
  long pid = 0;
  std::string line;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (!line.empty()) line += ' ';
    line += a;
    if (a.rfind("-path:", 0) == 0) path = a.substr(6);
    if (a.rfind("-pid:", 0) == 0) pid = std::strtol(a.c_str() + 5, nullptr, 10);
    if (a.rfind("-opt:", 0) == 0) option = a.substr(5);
  }
  if (const char* log = std::getenv("BREVORAN_RELOADER_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }
  if (path.empty()) return 2;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (pid > 0 && kill(static_cast<pid_t>(pid), 0) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string program = PosixPathOf(path);
  char* args[] = {program.data(), nullptr};
  pid_t child = 0;
  return posix_spawn(&child, program.c_str(), nullptr, nullptr, args, environ) == 0 ? 0 : 1;
}
