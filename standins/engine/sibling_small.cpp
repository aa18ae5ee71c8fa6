// The exception ('MRLG') and frequencies ('Freq') module stand-ins, siblings that the
// engine announces to language modules: the exports a language module binds of them, each
// recorded in the engine's call log and answered from the script ("MRLG.ExIN" ...), else 0;
// ExIN in the text check's call form.
// One source, built once per kind (SIBLING_MRLG or SIBLING_FREQ).
#include <string>
#include <type_traits>

#include "interfaces/english_check.h"

#include "standins/engine/sibling_args.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

using engine_standin::Args;

#if defined(SIBLING_MRLG)
// The text check's exception test at a '.', ':' or '@' of a token: recorded with the token up
// to that character and the character; the script's answer n > 0 makes the address end n
// characters after it, 0 (or none) says there is no address. Nothing after the position is
// read: the checked text need not be zero-terminated.
extern "C" STANDIN_API const char* ExIN(const char* position, const char* tokenStart) {
  std::string seen;
  if (position != nullptr && tokenStart != nullptr && tokenStart <= position)
    seen.assign(tokenStart, size_t(position - tokenStart) + 1);
  const int32_t n = engine_standin::Call("MRLG.ExIN", "MRLG.ExIN \"" + seen + "\"").value;
  return n > 0 && position != nullptr ? position + n : nullptr;
}
static_assert(std::is_same_v<decltype(&ExIN), ExceptionTestFunction>);

extern "C" STANDIN_API int32_t ExCT(intptr_t a, intptr_t b, intptr_t c) {
  return engine_standin::Call("MRLG.ExCT", "MRLG.ExCT" + Args({a != 0, b, c})).value;
}
#elif defined(SIBLING_FREQ)
extern "C" STANDIN_API int32_t OwFaD(intptr_t a, intptr_t b) {
  return engine_standin::Call("Freq.OwFaD", "Freq.OwFaD" + Args({a != 0, b})).value;
}
#endif
