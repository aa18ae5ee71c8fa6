// The "HTML Format" reader and the HTML reader on clipboard blocks: offsets never lead a read
// outside the block, and what is read parses into balanced markup whose units stay in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "standins/htmldoc/markup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the block's size, so that any read past it is caught.
  std::string block(reinterpret_cast<const char*>(data), size);
  std::string fragment;
  if (!htmldoc::ReadHtmlFormat(block, &fragment)) fragment = block;
  const std::vector<htmldoc::Token> tokens = htmldoc::ParseHtml(fragment);
  int depth = 0;
  for (const htmldoc::Token& t : tokens) {
    depth += t.kind == htmldoc::TokenKind::kStart ? 1 : t.kind == htmldoc::TokenKind::kEnd ? -1 : 0;
    if (depth < 0) std::abort();
  }
  if (depth != 0) std::abort();
  const std::vector<htmldoc::Unit> units = htmldoc::ComputeUnits(tokens);
  size_t last = 0;
  for (const htmldoc::Unit& u : units) {
    if (u.begin < last || u.end <= u.begin || u.end > tokens.size()) std::abort();
    last = u.end;
  }
  // Written back and read again, the markup keeps its units.
  const std::vector<htmldoc::Token> again =
      htmldoc::ParseHtml(htmldoc::WriteHtml(tokens, 0, tokens.size()));
  if (htmldoc::ComputeUnits(again).size() != units.size()) std::abort();
  return 0;
}
