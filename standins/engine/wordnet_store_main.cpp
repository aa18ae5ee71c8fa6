// brev_wordnet_store <WordNet folder> <store file> [<hyphenation patterns>]: converts WordNet
// into a dictionary store (wordnet_store.h). The store is written beside its final name, then
// renamed over it. Paths and what it read are shown escaped for the terminal.
#include <cstdio>
#include <fstream>
#include <string>

#include "interfaces/terminal_text.h"
#include "standins/engine/wordnet_store.h"

int main(int argc, char** argv) {
  const std::string self = terminal_text::Escaped(argv[0]);
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s <WordNet folder> <store file> [<hyphenation patterns>]\n",
                 self.c_str());
    return 2;
  }
  std::string store, error;
  if (!wordnet_store::Convert(argv[1], &store, &error, argc == 4 ? argv[3] : "")) {
    std::fprintf(stderr, "%s: %s\n", self.c_str(), terminal_text::Escaped(error).c_str());
    return 1;
  }
  const std::string target = argv[2];
  const std::string partial = target + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << store;
    if (!out.flush()) {
      std::fprintf(stderr, "%s: cannot write %s\n", self.c_str(),
                   terminal_text::Escaped(partial).c_str());
      return 1;
    }
  }
  if (std::rename(partial.c_str(), target.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot rename %s\n", self.c_str(),
                 terminal_text::Escaped(partial).c_str());
    return 1;
  }
  return 0;
}
