// The stand-in's corrections for documents it checks: the script's "[doc table]" lines (a
// wrong word, then its correction) and the word letters both the document and the mail side
// scan with.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace engine_doc_table {

// The "[doc table]" pairs, in script order.
std::vector<std::pair<std::string, std::string>> Table();
// Letters of Windows-1252: ASCII letters and 0xC0-0xFF but the multiplication and division
// signs.
bool WordByte(unsigned char c);
// 256 entries, 1 for a letter: the class table handed to the adapter's finds.
const int8_t* WordClasses();

}  // namespace engine_doc_table
