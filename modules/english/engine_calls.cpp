/*
 * Wraps the bound engine text-buffer slots. Each report is formatted here into a fixed 1024-byte
 * array and then handed to A2BP as the single argument of "%s". The word-list library's text
 * output is sent through that same path by a small adapter.
 */
#include "modules/english/engine_calls.h"

#include <cstdarg>
#include <cstdio>

#include "modules/english/capitalisation.h"

void ENG_Report(TextBuffer* buffer, const char* format, ...) {
  if (buffer == nullptr || bound::A2BP == nullptr) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  // Text longer than 1023 bytes is cut, because vsnprintf always ends what it writes with a zero.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  bound::A2BP(buffer, "%s", reinterpret_cast<intptr_t>(text));
}

bool ENG_AppendBytes(TextBuffer* buffer, const void* bytes, int32_t count) {
  if (buffer == nullptr || bound::n2BP == nullptr) return false;
  return bound::n2BP(buffer, bytes, count) >= 0;
}

int32_t ENG_TextLength(const TextBuffer* buffer) {
  if (buffer == nullptr || buffer->data == nullptr || buffer->used <= 0) return 0;
  // used counts the terminating zero, so a buffer holding "ab" has used 3 and answers 2.
  return buffer->used - 1;
}

namespace {
void AppendToTextBuffer(void* buffer, const char* text) {
  ENG_Report(static_cast<TextBuffer*>(buffer), "%s", text);
}
}  // namespace

void ENG_InstallWordListServices() {
  WordListServices s{};
  // The adapter only reformats through ENG_Report, so word-list text is dropped whenever A2BP is
  // unbound.
  s.appendText = AppendToTextBuffer;
  s.recapitalize = CAP_RecapitalizeService;
  WL_SetServices(&s);
}
