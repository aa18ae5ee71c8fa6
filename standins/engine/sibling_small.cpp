// The exception ('MRLG') and frequencies ('Freq') module stand-ins, siblings that the
// engine announces to language modules: the exports a language module binds of them, each
// recorded in the engine's call log and answered from the script ("MRLG.ExIN" ...), else 0.
// One source, built once per kind (SIBLING_MRLG or SIBLING_FREQ).
#include <string>

#include "standins/engine/sibling_args.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

using engine_standin::Args;

#if defined(SIBLING_MRLG)
extern "C" STANDIN_API int32_t ExIN(intptr_t a, intptr_t b) {
  return engine_standin::Call("MRLG.ExIN", "MRLG.ExIN" + Args({a, b != 0})).value;
}

extern "C" STANDIN_API int32_t ExCT(intptr_t a, intptr_t b, intptr_t c) {
  return engine_standin::Call("MRLG.ExCT", "MRLG.ExCT" + Args({a != 0, b, c})).value;
}
#elif defined(SIBLING_FREQ)
extern "C" STANDIN_API int32_t OwFaD(intptr_t a, intptr_t b) {
  return engine_standin::Call("Freq.OwFaD", "Freq.OwFaD" + Args({a != 0, b})).value;
}
#endif
