// How the sibling module stand-ins write a call's arguments into the engine's call log:
// each value after a space (" 1 0 42"). Any thread.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

namespace engine_standin {

inline std::string Args(std::initializer_list<intptr_t> values) {
  std::string text;
  for (intptr_t v : values) text += " " + std::to_string(v);
  return text;
}

}  // namespace engine_standin
