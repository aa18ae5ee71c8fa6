// BrevoranApp.exe: the stand-alone editor. Interprets no command-line argument.
#include "editor/editor_start.h"

int main() { return ED_WinMain(); }
