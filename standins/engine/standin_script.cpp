#include "standins/engine/standin_script.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace engine_standin {
namespace {

std::mutex g_lock;
std::map<std::string, size_t>& Calls() {
  static std::map<std::string, size_t> calls;
  return calls;
}

bool ParseNumber(const std::string& text, int32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (end == nullptr || *end != '\0' || v < INT32_MIN || v > 0xFFFFFFFFLL) return false;
  *out = int32_t(uint32_t(v));
  return true;
}

}  // namespace

std::vector<Answer> AnswersFor(const std::string& script, const char* entry) {
  std::vector<Answer> answers;
  std::istringstream in(script);
  std::string line;
  while (std::getline(in, line)) {
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string name, value, staged;
    if (!(words >> name >> value) || name != entry) continue;
    words >> staged;
    Answer a;
    if (!ParseNumber(value, &a.value)) continue;
    a.name = staged;
    answers.push_back(a);
  }
  return answers;
}

namespace {

// Appends a line to the log; false when there is no log.
bool AppendLine(const std::string& line) {
  const char* path = std::getenv(kLogVariable);
  if (path == nullptr || *path == '\0') return false;
  int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string text = line + "\n";
  ssize_t n = ::write(fd, text.data(), text.size());
  (void)n;
  ::close(fd);
  return true;
}

// Calls of entry already in the log, or -1 without a log.
long LoggedCalls(const char* entry) {
  const char* path = std::getenv(kLogVariable);
  if (path == nullptr || *path == '\0') return -1;
  std::ifstream in(path);
  long count = 0;
  const size_t n = std::strlen(entry);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, n, entry) == 0 && (line.size() == n || line[n] == ' ')) ++count;
  }
  return count;
}

}  // namespace

Answer Call(const char* entry, const std::string& line) {
  std::lock_guard<std::mutex> hold(g_lock);
  long logged = LoggedCalls(entry);
  const size_t call = logged >= 0 ? size_t(logged) : Calls()[entry];
  Calls()[entry]++;
  AppendLine(line);
  const char* path = std::getenv(kScriptVariable);
  if (path == nullptr || *path == '\0') return {};
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<Answer> answers = AnswersFor(text.str(), entry);
  if (answers.empty()) return {};
  return call < answers.size() ? answers[call] : answers.back();
}

void LogCall(const std::string& line) {
  std::lock_guard<std::mutex> hold(g_lock);
  AppendLine(line);
}

}  // namespace engine_standin
