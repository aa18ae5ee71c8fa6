// A second process for the system layer's tests. Started without arguments, it reads its
// job from "job.txt" in its working folder and leaves what it found in "result.txt":
//   pwd              its working folder
//   trylock <posix>  "busy" or "got": whether an exclusive lock is free right now
//   lock <windows>   takes the lock with FILE_Lock (writing "waiting" first), then reports
//                    "acquired:" followed by what "log.txt" held at that moment
//   wait <posix>     ends once that file exists
//   exit <n>         ends with code n
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/system/sys_file.h"

namespace {

void Report(const std::string& text) {
  {
    std::ofstream out("result.tmp", std::ios::binary);
    out << text;
  }
  rename("result.tmp", "result.txt");  // whole or not at all for the reader
}

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main() {
  std::ifstream job("job.txt");
  std::string mode, arg;
  job >> mode;
  std::getline(job >> std::ws, arg);
  if (mode == "pwd") {
    char buffer[4096];
    Report(getcwd(buffer, sizeof buffer) != nullptr ? buffer : "?");
  } else if (mode == "trylock") {
    int fd = open(arg.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      Report("open failed");
      return 1;
    }
    Report(flock(fd, LOCK_EX | LOCK_NB) == 0 ? "got" : "busy");
    close(fd);
  } else if (mode == "lock") {
    SysPath* path = PATH_FromUtf8(arg.c_str());
    SysFile* file = nullptr;
    if (FILE_Open(&file, path, kSysFileWrite | kSysFileCreate) != 0) {
      Report("open failed");
      return 1;
    }
    std::ofstream("waiting") << "1";
    if (FILE_Lock(file) != 0) {
      Report("lock failed");
      return 1;
    }
    Report("acquired:" + ReadAll("log.txt"));
    FILE_Unlock(file);
    FILE_Close(file);
    PATH_Free(path);
  } else if (mode == "wait") {
    for (int i = 0; i < 6000 && access(arg.c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 3;
  } else if (mode == "exit") {
    return std::atoi(arg.c_str());
  } else {
    Report("unknown job");
    return 1;
  }
  return 0;
}
