// rescomp: compiles a resource description into a source file that carries the resources.
//   rescomp <description> <output source> [<depfile>]
// Paths and what it read are shown escaped for the terminal.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "interfaces/terminal_text.h"
#include "standins/resources/resource_compiler.h"

namespace {

std::string Shown(const std::string& text) { return terminal_text::Escaped(text); }

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: rescomp <description> <output source> [<depfile>]\n");
    return 2;
  }
  const std::string desc = argv[1], output = argv[2];
  std::ifstream in(desc, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "rescomp: cannot read %s\n", Shown(desc).c_str());
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string base = ".";
  if (size_t slash = desc.rfind('/'); slash != std::string::npos) base = desc.substr(0, slash);
  resources::CompileResult r = resources::CompileDescription(text, base, desc);
  if (!r.ok) {
    std::fprintf(stderr, "%s\n", r.error.c_str());  // its words and paths escaped
    return 1;
  }
  if (!WriteFile(output, resources::ImageToSource(r.image))) {
    std::fprintf(stderr, "rescomp: cannot write %s\n", Shown(output).c_str());
    return 1;
  }
  if (argc == 4) {
    if (!WriteFile(argv[3], resources::DepfileText(output, desc, r.inputs))) {
      std::fprintf(stderr, "rescomp: cannot write %s\n", Shown(argv[3]).c_str());
      return 1;
    }
  }
  return 0;
}
