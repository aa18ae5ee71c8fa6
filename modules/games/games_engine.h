// The engine functions the word games call, through the slots the module's binder fills.
// Engine thread.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "interfaces/engine_services.h"
#include "modules/english/brev_english_bindings/bound_functions.h"

namespace games {

// The buffer's text: its bytes up to its first zero or its used length.
inline std::string_view BufferText(const TextBuffer* buffer) {
  if (buffer == nullptr || buffer->data == nullptr || buffer->used <= 0) return {};
  return std::string_view(buffer->data, strnlen(buffer->data, size_t(buffer->used)));
}

// Appends the text and its zero; the used length then counts one zero, as the engine's own
// appends leave it, so that later appends follow on.
inline bool AppendText(TextBuffer* buffer, std::string_view text) {
  if (buffer == nullptr || bound::n2BP == nullptr) return false;
  std::string copy(text);
  if (bound::n2BP(buffer, copy.c_str(), int32_t(copy.size() + 1)) != 0) return false;
  buffer->used -= 1;
  return true;
}

// Replaces the buffer's text.
inline bool SetText(TextBuffer* buffer, std::string_view text) {
  if (buffer == nullptr || bound::ClBP == nullptr || bound::ClBP(buffer) != 0) return false;
  return AppendText(buffer, text);
}

// A buffer of the engine for the length of one call.
class ScratchBuffer {
 public:
  ScratchBuffer() {
    std::memset(&buffer_, 0, sizeof buffer_);
    ok_ = bound::NwBP != nullptr && bound::NwBP(&buffer_) == 0;
  }
  ~ScratchBuffer() {
    if (ok_ && bound::FrBP != nullptr) bound::FrBP(&buffer_);
  }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;
  bool ok() const { return ok_; }
  TextBuffer* get() { return &buffer_; }

 private:
  TextBuffer buffer_;
  bool ok_ = false;
};

}  // namespace games
