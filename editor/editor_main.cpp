// BrevoranApp.exe: the stand-alone editor. Interprets no command-line argument.
#include <csignal>

#include "editor/editor_start.h"

int main() {
  // A write past the process's file-size limit fails like any other write, so that the save
  // reports it and the documents stay open, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  return ED_WinMain();
}
