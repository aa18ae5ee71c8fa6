// BrevoranApp.exe: the stand-alone editor. Interprets no command-line argument.
#include "editor/editor_start.h"
#include "platform/system/sys_signals.h"

int main() {
  // A write past the process's file-size limit fails like any other write, so that the save
  // reports it and the documents stay open, instead of ending the program.
  SYS_IgnoreFileSizeSignal();
  return ED_WinMain();
}
