// The help demo's reading of a pasted paragraph (SearchHelp over the suite's help) by its
// number of words: its time should grow in proportion to them. The words are ones the help's
// titles and keywords mostly lack, so every step of the search runs.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "modules/topics/help_query.h"

namespace {

TopicNode* Help() {
  static TopicNode* root = LoadTopicMap([](const std::string& name, std::string* text) {
    if (name.find_first_of("/\\") != std::string::npos || name == "..") return false;
    std::ifstream in(std::string(TOPICS_HELP_DIR) + "/" + name, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
  });
  return root;
}

std::u16string Paragraph(int64_t words) {
  static const char16_t* const kWords[] = {
      u"le",          u"chat",    u"dort",  u"sur",          u"canap\u00E9", u"pendant", u"que",
      u"la",          u"pluie",   u"tombe", u"texte",        u"nous",        u"allons",  u"au",
      u"march\u00E9", u"acheter", u"des",   u"l\u00E9gumes", u"frais",       u"lettres"};
  std::u16string out;
  for (int64_t i = 0; i < words; ++i) {
    if (i > 0) out += u' ';
    out += kWords[size_t(i) % (sizeof kWords / sizeof kWords[0])];
  }
  return out;
}

void BM_SearchHelpParagraph(benchmark::State& state) {
  TopicNode* root = Help();
  if (root == nullptr) return state.SkipWithError("no help");
  const std::u16string query = Paragraph(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(SearchHelp(root, query));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SearchHelpParagraph)
    ->Arg(300)
    ->Arg(600)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
