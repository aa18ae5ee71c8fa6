// The standard adapter's find (eFiT) in a 1 MiB French story served by an in-process caller
// that reads by copy, with the word 5 KB and 500 KB from where it is expected, against one
// std::search over the whole story in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "adapters/standard/doc_find.h"
#include "adapters/standard/doc_requests.h"

namespace {

constexpr size_t kStorySize = 1 << 20;
constexpr char kWord[] = "chaussée";

std::string g_story;

int16_t Serve(DocAccessRequest* r) {
  switch (r->opcode) {
    case kDocStoryLength: r->length = int32_t(g_story.size()); return 0;
    case kDocReadRange: memcpy(r->buffer, g_story.data() + r->start, size_t(r->length)); return 0;
    default: return 0;
  }
}

const int8_t* Classes() {
  static int8_t table[256];
  for (int c = 0; c < 256; ++c) {
    table[c] = int8_t((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0xC0 ? 1 : 0);
  }
  return table;
}

// French sentences without the word, repeated to 1 MiB, the word placed at `at`.
void MakeStory(size_t at) {
  static const char* const kSentences[] = {
      "Le chat dort sur le canapé pendant que la pluie tombe. ",
      "Nous sommes allés au marché acheter des légumes frais.\r",
      "Elle a écrit une longue lettre à sa grand-mère. ",
      "Les enfants jouent dans le jardin derrière la maison.\r",
  };
  g_story.clear();
  for (size_t i = 0; g_story.size() < kStorySize; ++i) g_story += kSentences[i % 4];
  g_story.resize(kStorySize);
  g_story.replace(at - 1, strlen(kWord) + 2, std::string(" ") + kWord + " ");
}

void RunFind(benchmark::State& state) {
  const size_t expected = kStorySize / 2 - 250000;
  const size_t at = expected + size_t(state.range(0));
  MakeStory(at);
  DOC_SetCallback(&Serve);
  DOC_SetLineEndKind(kLineEndsNone);
  for (auto _ : state) {
    int32_t story = 0;
    int32_t position = int32_t(expected);
    FindRecord record{};
    record.document = 1;
    record.story = &story;
    record.position = &position;
    record.text = kWord;
    record.length = uint16_t(strlen(kWord));
    record.flags = kFindScan;
    record.classes = Classes();
    const int32_t found = eFiT(&record);
    if (found != int32_t(at)) state.SkipWithError("not found where placed");
    benchmark::DoNotOptimize(found);
  }
  DOC_SetCallback(nullptr);
}
BENCHMARK(RunFind)->Arg(5000)->Arg(500000)->Unit(benchmark::kMicrosecond);

// The baseline: one search over the whole story (the word at its end).
void WholeStorySearch(benchmark::State& state) {
  MakeStory(kStorySize - strlen(kWord) - 1);
  const char* const word = kWord;
  for (auto _ : state) {
    auto hit = std::search(g_story.begin(), g_story.end(), word, word + strlen(word));
    benchmark::DoNotOptimize(hit);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStorySize));
}
BENCHMARK(WholeStorySearch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
