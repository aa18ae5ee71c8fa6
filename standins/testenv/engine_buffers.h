// For tests that call a module's exports under the engine stand-in: text buffers made and freed
// by the engine's own NwBP and FrBP, and the module's exports found by name. Header-only; the
// test's thread only.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/engine_records.h"
#include "interfaces/engine_services.h"

namespace brev_testing {

// The module's export `name`, reported as a failure when missing.
template <typename F>
F* ModuleExport(intptr_t module, const char* name) {
  void* f = dlsym(reinterpret_cast<void*>(module), name);
  EXPECT_NE(f, nullptr) << name;
  return reinterpret_cast<F*>(f);
}

// The text a buffer holds, without its closing zero.
inline std::string BufferText(const TextBuffer* b) {
  return b->data != nullptr && b->used > 0 ? std::string(b->data, size_t(b->used - 1)) : "";
}

// Buffers the engine made; FreeAll must run while the engine is still loaded.
class EngineBuffers {
 public:
  // False when the engine lacks either call.
  bool Bind(EngineNameResolver resolve, intptr_t context) {
    new_ = reinterpret_cast<BufferFn*>(resolve(context, "NwBP"));
    free_ = reinterpret_cast<BufferFn*>(resolve(context, "FrBP"));
    return new_ != nullptr && free_ != nullptr;
  }
  // A buffer the caller holds (one of an array, say), made or freed by the engine.
  int32_t Make(TextBuffer* b) { return new_(b); }
  int32_t Free(TextBuffer* b) { return free_(b); }
  TextBuffer* New() {
    buffers_.push_back(std::make_unique<TextBuffer>());
    new_(buffers_.back().get());
    return buffers_.back().get();
  }
  void FreeAll() {
    for (auto& b : buffers_) free_(b.get());
    buffers_.clear();
  }

 private:
  using BufferFn = int32_t(TextBuffer*);
  BufferFn* new_ = nullptr;
  BufferFn* free_ = nullptr;
  std::vector<std::unique_ptr<TextBuffer>> buffers_;
};

}  // namespace brev_testing
