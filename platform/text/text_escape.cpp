/*
 * Forwards both terminal-escaping calls to terminal_text, where the escaping itself is done.
 */
#include "platform/text/text_escape.h"

#include "interfaces/terminal_text.h"

std::string TXT_EscapeForTerminal(const std::string& text) { return terminal_text::Escaped(text); }

std::string TXT_EscapeLinesForTerminal(const std::string& text) {
  return terminal_text::EscapedLines(text);
}
