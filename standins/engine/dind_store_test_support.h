// For the tests of the dictionary store and of the stores converted into its format: what a
// lookup or a section holds, as plain strings to compare with an expected list. Test code only.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standins/engine/dind_store.h"

namespace dind_store_testing {

// The answers of a lookup's lines, in order.
inline std::vector<std::string> Answers(const std::vector<dind_store::IndexLine>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(line.answer);
  return out;
}

// A section's lines; none for a missing section.
inline std::vector<std::string> Lines(
    const std::optional<std::vector<std::string_view>>& section) {
  std::vector<std::string> out;
  if (section)
    for (std::string_view l : *section) out.emplace_back(l);
  return out;
}

}  // namespace dind_store_testing
