/*
 * Runs word-list queries for the search exports and keeps the results in memory. A query is built
 * from the dictionary's termination tables and prefix text, and RdLi walks the list with a
 * callback. The callback lets the default line filter judge each line and stores only the accepted
 * ones. The remaining helpers move text in and out of engine text buffers, and ScratchBuffer gives
 * a temporary buffer for one scope.
 */
#include "modules/english/search_lines.h"

#include <cstring>

#include "modules/english/engine_calls.h"

namespace {

struct LineCollector {
  std::vector<std::string> lines;
};
int32_t CollectLine(char* line, int16_t flag, WordQuery* q) {
  auto* c = static_cast<LineCollector*>(q->listing);
  q->listing = nullptr;  // the default filter decides; it must not append anywhere
  const int32_t r = WL_DefaultLineFilter(line, flag, q);
  // The collector is put back so that the next line RdLi reports finds it again.
  q->listing = c;
  if (r == kWQLineAccepted) c->lines.emplace_back(line);
  return r;
}

}  // namespace

WordQuery* SRCH_NewQuery(const DictDescriptor* d, const char* query, void* listing) {
  WordQuery* q = InWLS(query, d->terminations, d->prefixText, d->table0x40, listing);
  // Without prefix text the length is 0, so no prefix sub-table is looked for.
  WL_SetPrefixTextLength(q, d->prefixText != nullptr ? d->prefixTextLength : 0);
  return q;
}

std::vector<std::string> SRCH_QueryLines(const DictDescriptor* d, const char* query,
                                         const WordList* list, const char* word) {
  LineCollector c;
  if (list == nullptr || d == nullptr || word == nullptr) return c.lines;
  char buffer[kWQWordBufferSize] = {};
  const size_t n = strnlen(word, kWQWordBufferSize);
  // A word that fills the whole buffer is refused, because the buffer must keep its closing zero.
  if (n == 0 || n >= kWQWordBufferSize) return c.lines;
  std::memcpy(buffer, word, n);
  WordQuery* q = SRCH_NewQuery(d, query, &c);
  if (q == nullptr) return c.lines;
  int32_t hits = 0;
  RdLi(q, list, nullptr, buffer, &hits, CollectLine, 0);
  // The query is ended once RdLi returns, after all lines have reached the collector.
  EnWLS(q);
  return c.lines;
}

void SRCH_Append(TextBuffer* output, const std::string& text) {
  if (!text.empty()) ENG_AppendBytes(output, text.data(), static_cast<int32_t>(text.size()));
}

std::string SRCH_Text(const TextBuffer* buffer) {
  const int32_t n = ENG_TextLength(buffer);
  return n > 0 ? std::string(buffer->data, static_cast<size_t>(n)) : std::string();
}

ScratchBuffer::ScratchBuffer() { ok_ = bound::NwBP != nullptr && bound::NwBP(&buffer_) >= 0; }
ScratchBuffer::~ScratchBuffer() {
  if (bound::FrBP != nullptr) bound::FrBP(&buffer_);
}
