// Text for a terminal: what a user typed or a file named, shown in a message without the
// terminal acting on it. Control characters (C0, DEL and, in UTF-8, C1: escape sequences among
// them) and bytes that are not UTF-8 are written as \xHH (a C1 character as \u0080 to \u009F),
// and a backslash as \\, so that what is shown names the text exactly. Any thread.
#pragma once
#include <string>

// The UTF-8 text with its controls, stray bytes and backslashes escaped as above.
std::string TXT_EscapeForTerminal(const std::string& text);
