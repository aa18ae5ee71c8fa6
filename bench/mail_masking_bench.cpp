// The mail adapter's masking of a mail text (quoted history, addresses, links, smileys) on
// 1 MiB of mail, against RE2 masking the same rules with fillers of the same length. The
// ratio of the two throughputs is printed at the end.
#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "adapters/outlook/mail_masking.h"

namespace {

constexpr size_t kMailSize = 1 << 20;
const char kSmileys[] = ":-)\t;-)\t:-(\t:D\t:-P\t";

// A deterministic mail: paragraphs of the author's text with addresses, links and smileys,
// then the quoted history.
std::string Mail() {
  const char* own[] = {
      "Bonjour a tous, voici le compte rendu de la reunion de mardi :-) ",
      "Les documents sont sur http://intranet.exemple.fr/docs?id=42 et www.exemple.org/plan. ",
      "Ecrivez a jean.dupont@exemple.fr ou a support@exemple.com pour toute question ;-) ",
      "Le serveur ftp://depot.exemple.net/pub garde les anciennes versions :D\r\n",
      "Merci de relire le texte avant vendredi, sans faute.\r\n"};
  const char* quoted = "> Le 3 mars, Marie a ecrit : merci pour l'envoi :-P\r\n";
  std::string text;
  size_t i = 0;
  while (text.size() < kMailSize) {
    text += own[i % 5];
    if (i % 7 == 6) text += quoted;
    ++i;
  }
  text.resize(kMailSize);
  return text;
}

const std::string& TheMail() {
  static const std::string mail = Mail();
  return mail;
}

// The same rules as one RE2 pattern.
const RE2& Rules() {
  static const RE2 rules(
      "(?m)(^>[^\\r\\n]*)"
      "|((?:ftp|http)://[A-Za-z0-9:/@.<>-]*)"
      "|([A-Za-z0-9:/@.<>-]*(?:www\\.|@)[A-Za-z0-9:/@.<>-]*)"
      "|(:-\\)|;-\\)|:-\\(|:D|:-P)");
  return rules;
}

void MaskWithRe2(std::string* text) {
  re2::StringPiece input(*text);
  re2::StringPiece match;
  size_t position = 0;
  while (position < text->size() &&
         Rules().Match(input, position, text->size(), RE2::UNANCHORED, &match, 1)) {
    const size_t start = static_cast<size_t>(match.data() - text->data());
    std::memset(text->data() + start, kFillerByte, match.size());
    position = start + (match.empty() ? 1 : match.size());
  }
}

double g_ownRate = 0;
double g_re2Rate = 0;

void BM_MaskMailText(benchmark::State& state) {
  OL_LoadSmileyTable(kSmileys, static_cast<int32_t>(sizeof kSmileys - 1), '\t');
  std::string text;
  for (auto _ : state) {
    state.PauseTiming();
    text = TheMail();
    state.ResumeTiming();
    OL_MaskMailText(text.data());
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMailSize));
  OL_FreeSmileyTable();
}
BENCHMARK(BM_MaskMailText)->Unit(benchmark::kMillisecond);

void BM_Re2Masking(benchmark::State& state) {
  std::string text;
  for (auto _ : state) {
    state.PauseTiming();
    text = TheMail();
    state.ResumeTiming();
    MaskWithRe2(&text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMailSize));
}
BENCHMARK(BM_Re2Masking)->Unit(benchmark::kMillisecond);

// One timed pass of each outside the framework, for the ratio line.
double SecondsFor(void (*mask)(std::string*)) {
  std::string text = TheMail();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) {
    text = TheMail();
    mask(&text);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void MaskOwn(std::string* text) { OL_MaskMailText(text->data()); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  OL_LoadSmileyTable(kSmileys, static_cast<int32_t>(sizeof kSmileys - 1), '\t');
  g_ownRate = 1.0 / SecondsFor(&MaskOwn);
  OL_FreeSmileyTable();
  g_re2Rate = 1.0 / SecondsFor(&MaskWithRe2);
  std::printf("masking throughput, OL_MaskMailText / RE2: %.2f\n", g_ownRate / g_re2Rate);
  return 0;
}
