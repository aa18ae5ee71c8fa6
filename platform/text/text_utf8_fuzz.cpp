// Fuzz target for the UTF-8 decoders: strict and lenient, counted and zero-terminated. Checks
// that nothing reads outside the input and that legal input survives a round trip exactly.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/text/text_convert.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The bytes src..end back from UTF-16 must be exactly the consumed input.
void RoundTrip16(const char* src, size_t consumed, const char16_t* units, size_t count) {
  std::vector<char> back(count * 3 + 1);
  const char16_t* s = units;
  char* d = back.data();
  Check(TXT_ConvertUtf16ToUtf8(&s, units + count, &d, back.data() + back.size(), kTxtStrict) ==
        kTxtConversionOk);
  Check(size_t(d - back.data()) == consumed);
  Check(consumed == 0 || std::memcmp(back.data(), src, consumed) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // An exact-size copy, so that any read past the end is caught.
  std::vector<char> input(data, data + size);
  const char* src = input.data();
  const char* end = src + size;

  for (int32_t flags : {kTxtStrict, kTxtLenient}) {
    std::vector<char16_t> units(size + 1);
    const char* s = src;
    char16_t* d = units.data();
    const int32_t r = TXT_ConvertUtf8ToUtf16(&s, end, &d, units.data() + units.size(), flags);
    Check(r >= kTxtConversionOk && r <= kTxtSourceIllegal && r != kTxtTargetExhausted);
    Check(s >= src && s <= end);
    RoundTrip16(src, size_t(s - src), units.data(), size_t(d - units.data()));
    if (r == kTxtConversionOk) Check(s == end);

    std::vector<char32_t> wide(size + 1);
    const char* s32 = src;
    char32_t* d32 = wide.data();
    const int32_t r32 = TXT_ConvertUtf8ToUtf32(&s32, end, &d32, wide.data() + wide.size(), flags);
    Check(r32 == r && s32 == s);
    std::vector<char> back(size + 1);
    const char32_t* w = wide.data();
    char* b = back.data();
    Check(TXT_ConvertUtf32ToUtf8(&w, d32, &b, back.data() + back.size(), kTxtStrict) ==
          kTxtConversionOk);
    Check(b - back.data() == s - src);
    Check(b == back.data() || std::memcmp(back.data(), src, size_t(b - back.data())) == 0);
  }

  // Counted, with a target that is often too small.
  const int32_t room = size ? int32_t(data[0] % 8) : 0;
  std::vector<char16_t> small(size_t(room) + 1);
  int32_t sc = int32_t(size), dc = room;
  const int32_t rc = TXT_Utf8ToUtf16(src, &sc, small.data(), &dc);
  Check(rc == kTxtDone || rc == kTxtTargetFull || rc == kTxtBadInput);
  Check(sc >= 0 && sc <= int32_t(size) && dc >= 0 && dc <= room);
  RoundTrip16(src, size_t(sc), small.data(), size_t(dc));

  // Every position: the legality test stays inside the input.
  for (const char* p = src; p < end; ++p) {
    if (TXT_IsLegalUtf8Sequence(p, end)) {
      char16_t u[2];
      int32_t one = int32_t(end - p), two = 2;
      TXT_Utf8ToUtf16(p, &one, u, &two);
      Check(two >= 1);
    }
  }

  // Zero-terminated forms, on a terminated copy.
  std::vector<char> z(input);
  z.push_back(0);
  const size_t zlen = std::strlen(z.data());
  std::vector<char16_t> zu(zlen + 1);
  const int32_t rz = TXT_Utf8ToUtf16Z(z.data(), zu.data(), int32_t(zu.size()));
  Check(rz == kTxtDone || rz == kTxtBadInput);
  std::vector<char> zb(zlen * 3 + 1);
  if (rz == kTxtDone) {
    Check(TXT_Utf16ToUtf8Z(zu.data(), zb.data(), int32_t(zb.size())) == kTxtDone);
    Check(std::strcmp(zb.data(), z.data()) == 0);
  }
  std::vector<char> cp(zlen + 1);
  const int32_t rcp = TXT_Utf8ToCp1252Z(z.data(), cp.data(), int32_t(cp.size()));
  Check(rcp == kTxtDone || rcp == kTxtBadInput);
  Check((rcp == kTxtDone) == (rz == kTxtDone));
  std::vector<char> inPlace(z);
  const int32_t rip = TXT_Utf8ToCp1252(inPlace.data(), inPlace.data());
  Check((rip == 0) == (rz == kTxtDone));
  if (rip == 0) Check(std::strcmp(inPlace.data(), cp.data()) == 0);
  return 0;
}
