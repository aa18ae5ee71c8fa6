/*
 * Implements length-prefixed wide strings, variant clearing, a per-thread error description and
 * fault injection for tests. Each string is one malloc block holding a 4-byte byte count, the
 * units and a zero unit; the pointer handed out points past the count, so SysStringLen and
 * SysFreeString step back 4 bytes. gLiveStrings and gLiveObjects count live strings and objects
 * for tests, and injected faults sit in a mutex-guarded list that test::FailCall fills and
 * CallFault consumes.
 */
#include "standins/objects/objects_values.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace objects {
namespace {

std::atomic<long> gLiveObjects{0};
std::atomic<long> gLiveStrings{0};

struct Fault {
  std::string method;
  int left;
  HResult result;
};
std::mutex gFaultLock;
std::vector<Fault> gFaults;

thread_local std::u16string t_description;
thread_local bool t_hasDescription = false;

}  // namespace

Bstr SysAllocStringLen(const char16_t* text, uint32_t length) {
  // Keeps the byte count length*2 within 32 bits: the largest length allowed is 2147483643, giving
  // 4294967286 bytes.
  if (length > (UINT32_MAX - 8) / 2) return nullptr;
  // Four bytes of count, then length units plus the zero unit: a length of 5 takes 4 + 6*2 = 16
  // bytes.
  auto* block = static_cast<unsigned char*>(std::malloc(4 + (size_t{length} + 1) * 2));
  if (block == nullptr) return nullptr;
  const uint32_t bytes = length * 2;
  std::memcpy(block, &bytes, 4);
  auto* units = reinterpret_cast<char16_t*>(block + 4);
  if (text != nullptr)
    std::memcpy(units, text, size_t{length} * 2);
  else
    std::memset(units, 0, size_t{length} * 2);
  // The zero sits past `length`, so a 5-unit string has units[5] == 0 even when it holds zeros
  // inside.
  units[length] = 0;
  ++gLiveStrings;
  return units;
}

Bstr SysAllocString(const char16_t* text) {
  if (text == nullptr) return nullptr;
  // The length stops at the first zero unit, so strings with embedded zeros must come from
  // SysAllocStringLen.
  return SysAllocStringLen(text, static_cast<uint32_t>(std::char_traits<char16_t>::length(text)));
}

void SysFreeString(Bstr text) {
  if (text == nullptr) return;
  --gLiveStrings;
  std::free(reinterpret_cast<unsigned char*>(text) - 4);
}

uint32_t SysStringLen(const char16_t* text) {
  if (text == nullptr) return 0;
  uint32_t bytes = 0;
  // The prefix holds bytes, not units, hence the halving.
  std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(text) - 4, 4);
  return bytes / 2;
}

void VariantInit(Variant* v) {
  if (v == nullptr) return;
  std::memset(v, 0, sizeof *v);
}

// Scalar kinds hold nothing to free; an unknown kind answers kBadVarType and leaves the variant
// untouched.
HResult VariantClear(Variant* v) {
  if (v == nullptr) return kInvalidArg;
  switch (v->vt) {
    case VT_EMPTY:
    case VT_I2:
    case VT_I4:
    case VT_ERROR:
    case VT_BOOL: break;
    case VT_BSTR: SysFreeString(v->bstrVal); break;
    case VT_UNKNOWN:
      if (v->punkVal != nullptr) v->punkVal->Release();
      break;
    default: return kBadVarType;
  }
  // All-zero bytes make vt VT_EMPTY.
  VariantInit(v);
  return kOk;
}

void SetErrorDescription(const char16_t* text) {
  // An empty text still counts as a description, distinct from none.
  t_hasDescription = text != nullptr;
  t_description = text != nullptr ? text : u"";
}

HResult TakeErrorDescription(Bstr* out) {
  if (out == nullptr) return kPointer;
  *out = nullptr;
  if (!t_hasDescription) return kFalse;
  *out = SysAllocStringLen(t_description.data(), static_cast<uint32_t>(t_description.size()));
  t_hasDescription = false;
  t_description.clear();
  return *out != nullptr ? kOk : kOutOfMemory;
}

void ObjectMade() { ++gLiveObjects; }
void ObjectGone() { --gLiveObjects; }

// Only the first entry armed for the method is counted down, so a second arming waits until the
// first fires: armed with nth 3, calls one and two answer kOk and call three answers the result
// and removes the entry.
HResult CallFault(const char* method) {
  std::lock_guard<std::mutex> hold(gFaultLock);
  for (auto it = gFaults.begin(); it != gFaults.end(); ++it) {
    if (it->method != method) continue;
    if (--it->left > 0) return kOk;
    const HResult result = it->result;
    gFaults.erase(it);
    return result;
  }
  return kOk;
}

namespace test {
long LiveObjects() { return gLiveObjects; }
long LiveStrings() { return gLiveStrings; }
void FailCall(const char* method, int nth, HResult result) {
  std::lock_guard<std::mutex> hold(gFaultLock);
  // An nth below 1 is taken as 1, the next call.
  gFaults.push_back({method, nth < 1 ? 1 : nth, result});
}
void ClearFaults() {
  std::lock_guard<std::mutex> hold(gFaultLock);
  gFaults.clear();
}
}  // namespace test

}  // namespace objects
