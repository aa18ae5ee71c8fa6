// Values that component objects exchange: wide strings with a length prefix, a subset of
// variants, per-thread error descriptions, the count of live objects and of live strings, and
// fault injection for tests (the n-th call of a named method fails). Part of "ole32.dll"; any
// thread (error descriptions are the calling thread's own).
#pragma once
#include <cstdint>

#include "standins/objects/objects.h"
#include "standins/standin_export.h"

namespace objects {

// A wide string: the units follow a 32-bit byte length and end with a zero unit; null is the
// empty string. The caller that allocates frees.
using Bstr = char16_t*;
STANDIN_API Bstr SysAllocString(const char16_t* text);
// `length` units from `text` (null: zero units of that length).
STANDIN_API Bstr SysAllocStringLen(const char16_t* text, uint32_t length);
STANDIN_API void SysFreeString(Bstr text);
STANDIN_API uint32_t SysStringLen(const char16_t* text);

// Truth as variants carry it.
using VariantBool = int16_t;
inline constexpr VariantBool kVariantTrue = -1;
inline constexpr VariantBool kVariantFalse = 0;

// The variant kinds served.
enum VarType : uint16_t {
  VT_EMPTY = 0,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_UNKNOWN = 13,
};
// A missing optional argument is VT_ERROR with this code.
inline constexpr HResult kParamNotFound = MakeHResult(0x80020004);
inline constexpr HResult kBadVarType = MakeHResult(0x80020008);

struct Variant {
  uint16_t vt;
  uint16_t reserved1, reserved2, reserved3;
  union {
    int32_t lVal;
    int16_t iVal;
    VariantBool boolVal;
    HResult scode;
    Bstr bstrVal;
    Unknown* punkVal;
    int64_t pad[2];
  };
};
static_assert(sizeof(Variant) == 24);
STANDIN_API void VariantInit(Variant* v);
// Frees the string or releases the object held; the variant is VT_EMPTY after.
STANDIN_API HResult VariantClear(Variant* v);

// The calling thread's last error description: set replaces it (null clears), take answers
// it as a new string and clears it (kFalse and null when there is none).
STANDIN_API void SetErrorDescription(const char16_t* text);
STANDIN_API HResult TakeErrorDescription(Bstr* out);

// A stand-in's method asks at its start whether a fault was injected for it: kOk, or the
// failure the test asked for.
STANDIN_API HResult CallFault(const char* method);

namespace test {
STANDIN_API long LiveObjects();
STANDIN_API long LiveStrings();
// The `nth` call (1 the next one) of `method` answers `result`; one shot per arming.
STANDIN_API void FailCall(const char* method, int nth, HResult result);
STANDIN_API void ClearFaults();
}  // namespace test

}  // namespace objects
