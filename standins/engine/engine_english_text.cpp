// The engine's text services to language modules: text buffers (NwBP, ClBP, FrBP, n2BP,
// A2BP), host string lists (myGetIndString), alerts (alXR) and queries by selector (ifXR).
// Every call is recorded; alerts and queries take their answers from the script.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "interfaces/engine_services.h"
#include "standins/engine/engine_dico_resources.h"
#include "standins/engine/engine_english.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

namespace engine_standin {
namespace {

constexpr int32_t kBufferOk = 0;
constexpr int32_t kBufferNoMemory = -2;
constexpr int32_t kBufferBadArgument = -4;
constexpr int32_t kStringBufferSize = 256;  // what myGetIndString may write, its zero included

// Makes room for `more` bytes of text after the current text; the zero stays after it.
int32_t Reserve(TextBuffer* b, size_t more) {
  size_t used = b->data != nullptr && b->used > 0 ? size_t(b->used) : 1;
  size_t need = used + more;
  if (need > size_t(INT32_MAX)) return kBufferNoMemory;
  size_t capacity = b->data != nullptr && b->engineWord > 0 ? size_t(b->engineWord) : 0;
  if (need <= capacity) return kBufferOk;
  size_t grown = capacity < 64 ? 64 : capacity;
  while (grown < need) grown = grown > size_t(INT32_MAX) / 2 ? size_t(INT32_MAX) : grown * 2;
  char* data = static_cast<char*>(std::realloc(b->data, grown));
  if (data == nullptr) return kBufferNoMemory;
  if (b->data == nullptr || b->used <= 0) {
    data[0] = 0;
    b->used = 1;
  }
  b->data = data;
  b->engineWord = int32_t(grown);
  return kBufferOk;
}

int32_t Append(TextBuffer* b, const char* bytes, size_t count) {
  if (int32_t r = Reserve(b, count); r != kBufferOk) return r;
  if (count > 0) std::memcpy(b->data + b->used - 1, bytes, count);
  b->used += int32_t(count);
  b->data[b->used - 1] = 0;
  return kBufferOk;
}

// The text of format with its one conversion applied to argument; false when the format
// holds a conversion the engine does not take, or more than one.
bool Format(const char* format, intptr_t argument, std::string* out) {
  bool converted = false;
  for (const char* p = format; *p != 0; ++p) {
    if (*p != '%') {
      out->push_back(*p);
      continue;
    }
    ++p;
    if (*p == '%') {
      out->push_back('%');
      continue;
    }
    if (converted) return false;
    converted = true;
    int longs = 0;
    while (*p == 'l' && longs < 2) {
      ++longs;
      ++p;
    }
    char number[32];
    switch (*p) {
      case 's': {
        if (longs != 0) return false;
        const char* text = reinterpret_cast<const char*>(argument);
        out->append(text != nullptr ? text : "(null)");
        break;
      }
      case 'd':
      case 'i':
        if (longs == 0) {
          std::snprintf(number, sizeof number, "%" PRId32, int32_t(argument));
        } else {
          std::snprintf(number, sizeof number, "%" PRIdPTR, argument);
        }
        out->append(number);
        break;
      case 'u':
      case 'x':
      case 'X': {
        uint64_t v = longs == 0 ? uint64_t(uint32_t(argument)) : uint64_t(uintptr_t(argument));
        const char* form = *p == 'u' ? "%" PRIu64 : *p == 'x' ? "%" PRIx64 : "%" PRIX64;
        std::snprintf(number, sizeof number, form, v);
        out->append(number);
        break;
      }
      case 'c':
        if (longs != 0) return false;
        out->push_back(char(argument));
        break;
      default: return false;
    }
  }
  return true;
}

std::string Quoted(const char* text) {
  return text != nullptr ? "\"" + std::string(text) + "\"" : "null";
}

}  // namespace
}  // namespace engine_standin

using engine_standin::Call;
using engine_standin::CallSelector;
using engine_standin::LogCall;

extern "C" STANDIN_API int32_t NwBP(TextBuffer* buffer) {
  if (engine_standin::Logging()) LogCall("NwBP");
  if (buffer == nullptr) return engine_standin::kBufferBadArgument;
  *buffer = TextBuffer{};
  return engine_standin::Reserve(buffer, 0);
}

extern "C" STANDIN_API int32_t ClBP(TextBuffer* buffer) {
  if (engine_standin::Logging()) LogCall("ClBP");
  if (buffer == nullptr) return engine_standin::kBufferBadArgument;
  if (buffer->data == nullptr) return engine_standin::Reserve(buffer, 0);
  buffer->used = 1;
  buffer->data[0] = 0;
  return engine_standin::kBufferOk;
}

extern "C" STANDIN_API int32_t FrBP(TextBuffer* buffer) {
  if (engine_standin::Logging()) LogCall("FrBP");
  if (buffer == nullptr) return engine_standin::kBufferBadArgument;
  std::free(buffer->data);
  *buffer = TextBuffer{};
  return engine_standin::kBufferOk;
}

extern "C" STANDIN_API int32_t n2BP(TextBuffer* buffer, const void* bytes, int32_t count) {
  if (engine_standin::Logging()) LogCall("n2BP " + std::to_string(count));
  if (buffer == nullptr || count < 0 || (bytes == nullptr && count > 0))
    return engine_standin::kBufferBadArgument;
  return engine_standin::Append(buffer, static_cast<const char*>(bytes), size_t(count));
}

extern "C" STANDIN_API int32_t A2BP(TextBuffer* buffer, const char* format, intptr_t argument) {
  // A script's non-zero "A2BP" line makes the engine refuse to append: that is the answer.
  const engine_standin::Answer refusal = engine_standin::CallAsRead(
      "A2BP", engine_standin::Logging() ? "A2BP " + engine_standin::Quoted(format) : "");
  if (refusal.scripted && refusal.value != kA2BPAppended) return refusal.value;
  std::string text;
  // Without a format the argument is the text, appended as it is.
  if (format == nullptr && buffer != nullptr && argument != 0)
    return engine_standin::Append(buffer, reinterpret_cast<const char*>(argument),
                                  std::strlen(reinterpret_cast<const char*>(argument)));
  if (buffer == nullptr || format == nullptr || !engine_standin::Format(format, argument, &text))
    return kA2BPBadFormat;
  return engine_standin::Append(buffer, text.data(), text.size());
}
static_assert(std::is_same_v<decltype(&A2BP), A2BPFunction>);

// Writes item `item` of list `list` into a 256-byte buffer, cut to fit; an unknown item
// gives an empty text. The started module's own lists come first when the reference names
// its resources, then the host's. Answers 1 when the item exists, even empty (callers walk a
// list until an item is missing), else 0.
extern "C" STANDIN_API int32_t myGetIndString(intptr_t reference, char* buffer, int32_t list,
                                              int32_t item) {
  LogCall("myGetIndString " + std::to_string(list) + " " + std::to_string(item));
  if (buffer == nullptr) return 0;
  std::string text;
  const bool exists = (reference == engine_standin::kModuleResources &&
                       engine_standin::ModuleStringItem(list, item, &text)) ||
                      engine_standin::StringItem(list, item, &text);
  size_t n = std::min(text.size(), size_t(engine_standin::kStringBufferSize - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return exists ? 1 : 0;
}

extern "C" STANDIN_API int32_t alXR(intptr_t reference, int32_t kind, int32_t list, int32_t item,
                                    const char* text) {
  return Call("alXR", "alXR " + std::to_string(reference) + " " + std::to_string(kind) + " " +
                          std::to_string(list) + " " + std::to_string(item) + " " +
                          engine_standin::Quoted(text))
      .value;
}

// The third argument is read in full width only by the selectors that take an address
// (their servers, offered_names.h); the others take its low 32 bits.
extern "C" STANDIN_API ENGINE_TWO_CALL_FORMS intptr_t ifXR(int32_t selector, int32_t kind,
                                                           intptr_t argument) {
  const int32_t language = int32_t(argument);
  if (selector == -6 || selector == -13) {
    if (intptr_t sibling = engine_standin::EnglishSiblingHandle(kind, language)) {
      LogCall("ifXR " + std::to_string(selector) + " " + std::to_string(kind) + " " +
              std::to_string(language));
      return sibling;
    }
  }
  if (auto serve = engine_standin::FindSelector("ifXR", selector)) {
    return serve(selector, kind, argument);
  }
  return CallSelector("ifXR", selector,
                      "ifXR " + std::to_string(selector) + " " + std::to_string(kind) + " " +
                          std::to_string(language))
      .value;
}

namespace {

const engine_standin::OfferNames kEnglishTextNames{
    {"NwBP", &NwBP}, {"ClBP", &ClBP}, {"FrBP", &FrBP},
    {"n2BP", &n2BP}, {"A2BP", &A2BP}, {"myGetIndString", &myGetIndString},
    {"alXR", &alXR}, {"ifXR", &ifXR},
};

}  // namespace
