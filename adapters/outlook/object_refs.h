// What the mail adapter's calls into the mail client's object model share: a reference
// released at the end of its scope, a string taken over from a call (freed here; a missing
// string stays missing) and an integer argument. Used on the thread the objects belong to.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "standins/objects/objects_values.h"

namespace object_refs {

// Releases what it holds when it goes.
template <class T>
struct Held {
  T* p = nullptr;
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (p != nullptr) p->Release();
  }
  // Hands the reference over to the caller.
  T* take() {
    T* out = p;
    p = nullptr;
    return out;
  }
};

inline std::optional<std::u16string> Take(objects::Bstr text) {
  if (text == nullptr) return std::nullopt;
  std::u16string out(text, objects::SysStringLen(text));
  objects::SysFreeString(text);
  return out;
}

// A 32-bit integer variant (collection indexes, control types).
inline objects::Variant Int(int32_t value) {
  objects::Variant v;
  objects::VariantInit(&v);
  v.vt = objects::VT_I4;
  v.lVal = value;
  return v;
}

}  // namespace object_refs
