// eFiT over arbitrary stories and find records, served by a caller that reads by copy (and
// may refuse): a position answered holds the text (zero bytes of the story stand for the
// byte 0x01 the scan searches them as), and every read stays within the story.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adapters/standard/doc_find.h"
#include "adapters/standard/doc_requests.h"

namespace {

std::string g_story;
uint8_t g_refuse = 0;  // bit 0: the story length, bit 1: every fifth read
int32_t g_reads = 0;

int16_t Serve(DocAccessRequest* r) {
  switch (r->opcode) {
    case kDocStoryLength:
      if (g_refuse & 1) return 1;
      r->length = int32_t(g_story.size());
      return 0;
    case kDocReadRange:
      if ((g_refuse & 2) && ++g_reads % 5 == 0) return 1;
      if (r->start < 0 || r->length < 0 || size_t(r->start) + size_t(r->length) > g_story.size()) {
        abort();  // the find asked outside the story it was told of
      }
      memcpy(r->buffer, g_story.data() + r->start, size_t(r->length));
      return 0;
    default: return 0;
  }
}

int8_t g_classes[256];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  for (int c = 0; c < 256; ++c) g_classes[c] = int8_t(c >= 'a' && c <= 'z' ? 1 : 0);
  const int16_t flags = int16_t((data[0] | data[1] << 8) & ~kFindLineMode);
  const int32_t expected = int32_t(data[2] | data[3] << 8) - 256;
  const size_t textSize = std::min<size_t>(data[4] % 16, size - 8);
  g_refuse = data[5];
  g_reads = 0;
  const std::string text(reinterpret_cast<const char*>(data) + 8, textSize);
  // The story is repeated to reach past the find's first windows.
  const std::string piece(reinterpret_cast<const char*>(data) + 8 + textSize, size - 8 - textSize);
  g_story.clear();
  for (int i = 0; i <= data[6] % 64 && !piece.empty(); ++i) g_story += piece;

  DOC_SetCallback(&Serve);
  DOC_SetLineEndKind(kLineEndsNone);
  int32_t story = 0;
  int32_t position = expected;
  FindRecord record{};
  record.document = 1;
  record.story = &story;
  record.position = &position;
  record.text = text.c_str();
  record.length = uint16_t(textSize);
  record.flags = flags;
  record.classes = g_classes;
  const int32_t found = eFiT(&record);
  if (found != position) abort();
  const bool searched = !(g_refuse & 1) && !g_story.empty();
  if (searched && found >= 0) {
    if (size_t(found) + textSize > g_story.size()) abort();
    for (size_t i = 0; i < textSize; ++i) {
      const char inStory = g_story[size_t(found) + i] == 0 ? '\x01' : g_story[size_t(found) + i];
      const char want = text[i] == 0 ? '\x01' : text[i];
      if (inStory != want) abort();
    }
  }
  DOC_SetCallback(nullptr);
  return 0;
}
