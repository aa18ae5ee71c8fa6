// Text for a terminal: what a user typed, a file named or another program answered, shown in a
// message without the terminal acting on it and without one name reading as another. The one
// rule of the suite's tools (interfaces/terminal_text.h, where it is written out in full, and
// scripts/lib/terminal.sh for the scripts, byte for byte alike): a backslash is doubled; C0
// controls, DEL and bytes that do not begin a well-formed UTF-8 character are \xHH (ESC is
// \x1b); C1 controls, the line and paragraph separators, format characters (bidirectional
// controls, zero-width characters, the soft hyphen, ...) and the other default-ignorable
// characters are \u{h...}, their code point in hexadecimal; everything else is as it is. Any
// thread.
#pragma once
#include <string>

// The text (meant to be UTF-8) escaped by the rule above.
std::string TXT_EscapeForTerminal(const std::string& text);

// Lines of text (a report), each escaped by the rule above; the line breaks between them kept.
std::string TXT_EscapeLinesForTerminal(const std::string& text);
