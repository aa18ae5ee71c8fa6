// A hostile caller: the input scripts the statuses, answers, lengths, subCodes and bytes of
// every request the adapter sends, while requests of every kind go out. Every text handed
// back to the engine must lie within its length (the sanitizers check the reads).
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "adapters/standard/doc_requests.h"

namespace {

const uint8_t* g_data;
size_t g_size;
size_t g_at;
std::vector<std::vector<char>> g_given;  // buffers handed to the adapter, until released

uint8_t Byte() { return g_at < g_size ? g_data[g_at++] : 0; }
int32_t Int() {
  int32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
  return v;
}

int16_t Hostile(DocAccessRequest* r) {
  const uint8_t how = Byte();
  switch (r->opcode) {
    case kDocWholeText:
      if (how & 1) {
        // A buffer of the length it claims (or a shorter zero-terminated one).
        const int32_t claim = Int();
        const size_t real = claim > 0 && claim < 4096 ? size_t(claim) : 8;
        std::vector<char> text(real + 1);
        for (size_t i = 0; i < real; ++i) text[i] = char(Byte());
        g_given.push_back(std::move(text));
        r->buffer = g_given.back().data();
        r->length = (how & 2) ? claim : int32_t(real);
        if (r->length > int32_t(real)) r->length = int32_t(real);
        r->answer = 1;
      }
      break;
    case kDocReleaseText: break;
    case kDocSelection:
      r->story = Int();
      r->start = Int();
      if (how & 2) {
        // Lengths that cannot be one, or a large one (kept below a size that only slows).
        const int32_t odd[] = {-1, INT32_MIN, INT32_MAX, Int() & 0xFFFFF};
        r->length = odd[Byte() % 4];
      } else {
        r->length = Byte();
      }
      break;
    case kDocReadRange:
      if (r->length > 0 && r->length < (1 << 20)) {
        for (int32_t i = 0; i < r->length; ++i) r->buffer[i] = char(Byte());
      }
      if (how & 4) r->length = Int();  // a length written back that fits nothing
      if (how & 8) r->buffer = nullptr;
      break;
    default: r->subCode = Int(); break;
  }
  return int16_t(how >> 4 == 0 ? 0 : (how >> 4) - 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_data = data;
  g_size = size;
  g_at = 0;
  DOC_SetCallback(&Hostile);
  const uint8_t setup = Byte();
  const uint8_t overrides[2] = {Byte(), Byte()};
  DOC_BuildCharTables((setup & 1) ? overrides : nullptr);
  DOC_SetCallerOptions((setup & 2) ? kEmOptBracketing : 0);
  DOC_SetLineEndKind(LineEndKind(int32_t(setup >> 2 & 3) - 1));
  for (int round = 0; round < 8 && g_at < g_size; ++round) {
    DocAccessRequest r{};
    r.opcode = int16_t(Byte() % 32);
    r.document = Int();
    if (r.opcode == kDocReleaseText) continue;  // only the adapter's own copies go back
    char replacement[64] = {};
    if (r.opcode == kDocReplaceRange) {
      for (size_t i = 0; i + 1 < sizeof replacement; ++i) replacement[i] = char(Byte() | 1);
      r.buffer = replacement;
    }
    char range[300];
    if (r.opcode == kDocReadRange) {
      r.length = Byte();
      r.buffer = range;
    }
    const int16_t status = DOC_SendRequest(&r);
    if (r.opcode == kDocWholeText && status == kDocServed) {
      if (r.answer != 1 || r.buffer == nullptr || r.length < 0) abort();
      // Every byte within the length is the adapter's to read (the sanitizers check it).
      volatile uint8_t sum = 0;
      for (int32_t i = 0; i < r.length; ++i) sum = uint8_t(sum + uint8_t(r.buffer[i]));
      DOC_AfterRead(r.buffer, int32_t(strnlen(r.buffer, size_t(r.length))));
      DocAccessRequest give{};
      give.opcode = kDocReleaseText;
      give.buffer = r.buffer;
      DOC_SendRequest(&give);
    }
  }
  g_given.clear();
  DOC_FreeCharTables();
  DOC_SetCallback(nullptr);
  return 0;
}
