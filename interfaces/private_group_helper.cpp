// A program for the private-group rule's tests, which look at what its kept answers do at the
// end of a process. It prints what it found on standard output and ends with 0, or says what
// went wrong on standard error and ends with 1.
//   at-exit FOLDER   a detached thread looks the folder up (who may write into it, which asks
//                    whether its group is its owner's alone) over and over; once it has answered,
//                    main returns, and while the process exits, after the static objects of the
//                    program have been destroyed, the thread is waited for until it has answered
//                    again: "first: W\nlate: W\n", the answers (folder_walk::Writers)
//   unload MODULE    loads the module, has it look a group up, and unloads it: "unloaded\n"
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "interfaces/folder_walk.h"

namespace {

constexpr auto kWait = std::chrono::seconds(30);

std::mutex gLock;
std::condition_variable gAnswered;
std::atomic<bool> gExiting{false};
int gFirst = -1, gLate = -1;  // the answers, under gLock

int Fail(const std::string& why) {
  std::fprintf(stderr, "private_group_helper: %s\n", why.c_str());
  return 1;
}

// The thread's look, again and again until one answered late: when the process was exiting
// before the look began.
void LookOverAndOver(int folder) {
  for (bool late = false; !late;) {
    late = gExiting.load();
    struct stat st;
    const int answer =
        fstat(folder, &st) == 0 ? static_cast<int>(folder_walk::WritersOf(folder, st)) : -2;
    std::lock_guard<std::mutex> hold(gLock);
    if (gFirst < 0) gFirst = answer;
    if (late) gLate = answer;
    gAnswered.notify_all();
  }
}

// Run by exit after the program's static objects made after main began are destroyed (it was
// registered before them): the thread's next look is waited for.
void WaitForALateLook() {
  gExiting = true;
  std::unique_lock<std::mutex> hold(gLock);
  if (!gAnswered.wait_for(hold, kWait, [] { return gLate >= 0; })) {
    std::fprintf(stderr, "private_group_helper: no look answered while the process exits\n");
    std::fflush(stderr);
    _exit(1);
  }
  std::printf("first: %d\nlate: %d\n", gFirst, gLate);
  std::fflush(stdout);
}

int AtExit(const char* path) {
  const int folder = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return Fail(std::string(path) + ": " + std::strerror(errno));
  if (std::atexit(WaitForALateLook) != 0) return Fail("atexit failed");
  std::thread(LookOverAndOver, folder).detach();
  std::unique_lock<std::mutex> hold(gLock);
  if (!gAnswered.wait_for(hold, kWait, [] { return gFirst >= 0; }))
    return Fail("the thread never answered");
  return 0;
}

int Unload(const char* module) {
  void* library = dlopen(module, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return Fail(dlerror());
  auto look = reinterpret_cast<int (*)()>(dlsym(library, "LookAGroupUp"));
  if (look == nullptr) return Fail("the module has no LookAGroupUp");
  if (look() < 0) return Fail("the module's look failed");
  if (dlclose(library) != 0) return Fail(dlerror());
  std::printf("unloaded\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "at-exit") == 0) return AtExit(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "unload") == 0) return Unload(argv[2]);
  return Fail("usage: private_group_helper at-exit FOLDER | unload MODULE");
}
