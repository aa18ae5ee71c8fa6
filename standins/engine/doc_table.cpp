/*
 * Reads the script's doc table section into correction pairs, in script order. It also builds a
 * 256-entry letter table from WordByte, once, and keeps it for the life of the process.
 */
#include "standins/engine/doc_table.h"

#include <sstream>

#include "standins/engine/standin_script.h"

namespace engine_doc_table {

std::vector<std::pair<std::string, std::string>> Table() {
  std::vector<std::pair<std::string, std::string>> table;
  for (const std::string& line : engine_standin::Section("doc table")) {
    std::istringstream words(line);
    std::string wrong, right;
    // A line with fewer than two words is skipped; words past the second are ignored.
    if (words >> wrong >> right) table.emplace_back(wrong, right);
  }
  return table;
}

bool WordByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

const int8_t* WordClasses() {
  static const auto classes = [] {
    static int8_t table[256];
    for (int c = 0; c < 256; ++c) table[c] = WordByte(static_cast<unsigned char>(c)) ? 1 : 0;
    return table;
  }();
  return classes;
}

}  // namespace engine_doc_table
