/*
 * Applies the script's table edits for one GrVe call and logs each result. GramEdits_Apply counts
 * its calls and keeps the "[gram edits]" lines numbered for this call. It then finds the calling
 * module through dladdr, binds that module's FWMy and grWM exports, and runs the edits in order.
 * Finally TableText renders the table's words, spans and analysis bytes for the call log.
 */
#include "standins/engine/sibling_gram_edits.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/english_check.h"
#include "standins/engine/standin_script.h"

namespace {

// Raised on each GramEdits_Apply call, whether or not it has edits, so that a script's n matches
// the n-th call of the process.
int g_calls = 0;  // GrVe calls of this process

// The cast to ptrdiff_t keeps a negative index a signed step back, so index -1 lands one stride
// before the first record.
const SentenceWordRecord* RecordAt(const void* records, int32_t stride, int32_t index) {
  return reinterpret_cast<const SentenceWordRecord*>(static_cast<const uint8_t*>(records) +
                                                     static_cast<ptrdiff_t>(index) * stride);
}

void Hex(std::string* out, const uint8_t* bytes, int n) {
  char hex[4];
  for (int k = 0; k < n; ++k) {
    std::snprintf(hex, sizeof hex, "%02X", bytes[k]);
    *out += hex;
  }
}

std::string TableText(const void* records, int16_t count, int32_t stride,
                      const char* sentenceStart) {
  std::string words, spans, bytes;
  for (int i = 0; records != nullptr && i < count; ++i) {
    const SentenceWordRecord* r = RecordAt(records, stride, i);
    if (i > 0) words += "|", spans += "|";
    if (r->start != nullptr && r->end != nullptr && r->end >= r->start) {
      words += std::string(r->start, r->end);
      spans += std::to_string(r->start - sentenceStart) + "+" + std::to_string(r->end - r->start);
    }
  }
  // Blocks (a count and 4-byte records) where the records point, and separators (0xFF and a
  // character) between them, up to the 0. A block of 255 records begins with 0xFF too: the
  // records tell which is which.
  const uint8_t* p = count > 0 ? RecordAt(records, stride, 0)->analysis : nullptr;
  // next walks the records in order, and a position is a block when the next unmatched records
  // point at it. Two records sharing one block advance next by two, and the block is printed once.
  int next = 0;
  while (p != nullptr && *p != 0) {
    bool block = false;
    while (next < count && RecordAt(records, stride, next)->analysis == p) {
      block = true;
      ++next;
    }
    // A count byte of 3 spans 3*4+1 = 13 bytes, and a separator always spans 2.
    const int n = block ? *p * 4 + 1 : 2;
    Hex(&bytes, p, n);
    bytes += " ";
    p += n;
  }
  return "count=" + std::to_string(count) + " words=" + words + " spans=" + spans +
         " bytes=" + bytes;
}

std::vector<uint8_t> ParseHex(const std::string& text) {
  std::vector<uint8_t> out;
  // Reads two hex digits at a time and drops an odd last digit, so "0A1" gives the single byte
  // 0x0A.
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(uint8_t(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
  return out;
}

// The text position of an offset from the sentence start ("-": none).
const char* Position(const std::string& field, const char* sentenceStart) {
  if (field == "-" || sentenceStart == nullptr) return nullptr;
  return sentenceStart + std::strtol(field.c_str(), nullptr, 10);
}

template <typename F>
F Export(void* module, const char* name) {
  return module != nullptr ? reinterpret_cast<F>(dlsym(module, name)) : nullptr;
}

}  // namespace

void GramEdits_Apply(const void* caller, void* records, int16_t count, int32_t stride,
                     const char* sentenceStart) {
  const int call = ++g_calls;
  std::vector<std::string> edits;
  for (const std::string& line : engine_standin::Section("gram edits")) {
    std::istringstream in(line);
    int n = 0;
    // Only the leading number selects the call; the rest after the first space is the edit. On the
    // second call, "2 grWM 0 1 - - 0" yields "grWM 0 1 - - 0".
    if (in >> n && n == call) edits.push_back(line.substr(line.find(' ') + 1));
  }
  if (edits.empty()) return;
  // The language module that handed us the table is the one whose exports edit it.
  Dl_info info{};
  // RTLD_NOLOAD yields a handle only for a module already loaded, as the caller is. The handle
  // raises its reference count, so each exit path closes it.
  void* module = dladdr(caller, &info) != 0 && info.dli_fname != nullptr
                     ? dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD)
                     : nullptr;
  auto blockEdit = Export<TableBlockEditFunction>(module, "FWMy");
  auto recordEdit = Export<TableRecordEditFunction>(module, "grWM");
  if (blockEdit == nullptr || recordEdit == nullptr) {
    engine_standin::LogCall("Gram.edit no FWMy/grWM in the caller");
    if (module != nullptr) dlclose(module);
    return;
  }
  for (const std::string& edit : edits) {
    std::istringstream in(edit);
    std::string kind;
    int index = 0;
    in >> kind >> index;
    int answer = 0;
    if (kind == "grWM") {
      int mode = 0, flags = 0;
      std::string start, end;
      in >> mode >> start >> end >> flags;
      void* out = nullptr;
      int16_t outCount = 0;
      answer =
          recordEdit(int16_t(index), Position(start, sentenceStart), Position(end, sentenceStart),
                     uint16_t(flags), int16_t(mode), &out, &outCount);
      // An answer of 1 hands back a new table, and every later edit and the closing table log read
      // that array and count.
      if (answer == 1) records = out, count = outCount;
    } else if (kind == "FWMy") {
      int flags = 0;
      std::string data;
      in >> flags >> data;
      std::vector<uint8_t> bytes;
      if (data == "block") {
        int n = 0, fill = 0;
        in >> n >> fill;
        // "block 2 7" gives nine bytes: a count byte of 2, then eight bytes of 7.
        bytes.assign(size_t(n) * 4 + 1, uint8_t(fill));
        bytes[0] = uint8_t(n);
      } else {
        bytes = ParseHex(data);
      }
      int length = int(bytes.size());
      in >> length;
      // The record is found at the stride GrVe passed, over the current records, which a grWM edit
      // may have swapped.
      void* record = static_cast<uint8_t*>(records) + static_cast<ptrdiff_t>(index) * stride;
      answer = blockEdit(record, bytes.data(), length, int16_t(flags));
    }
    engine_standin::LogCall("Gram.edit " + edit + " -> " + std::to_string(answer));
  }
  dlclose(module);
  engine_standin::LogCall("Gram.GrVe.table " + TableText(records, count, stride, sentenceStart));
}
