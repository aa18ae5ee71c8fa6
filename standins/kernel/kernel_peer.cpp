// A second process for the kernel tests: holds a named mutex or event and acts on the lines
// it reads. Usage: kernel_peer mutex|event <name>
// Lines: "release" (mutex), "set" (event), "die" (ends at once, holding what it holds),
// "exit" (closes its handles and ends). It prints "ready" once it holds the object.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "standins/kernel/kernel.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const bool mutex = std::strcmp(argv[1], "mutex") == 0;
  kernel::Handle h =
      mutex ? kernel::CreateMutex(false, argv[2]) : kernel::CreateEvent(true, false, argv[2]);
  if (h == 0) return 3;
  // An existing mutex is not taken by its creation: take it.
  if (mutex && kernel::WaitForSingleObject(h, kernel::kInfinite) != kernel::kWaitObject0) return 4;
  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "release") kernel::ReleaseMutex(h);
    if (line == "set") kernel::SetEvent(h);
    if (line == "die") _exit(0);
    if (line == "exit") break;
    std::printf("done\n");
    std::fflush(stdout);
  }
  kernel::CloseHandle(h);
  return 0;
}
