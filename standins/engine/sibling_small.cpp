// The exception ('MRLG') and frequencies ('Freq') module stand-ins, siblings that the
// engine announces to language modules: the exports a language module binds of them, each
// recorded in the engine's call log and answered from the script ("MRLG.ExIN" ...), else 0;
// ExIN in the text check's call form, which without a script line finds the address as the
// exception module does (address_finder.h), within the text's end that ExTE sets.
// One source, built once per kind (SIBLING_MRLG or SIBLING_FREQ).
#include <string>
#include <type_traits>

#include "interfaces/english_check.h"

#include "standins/engine/address_finder.h"
#include "standins/engine/sibling_args.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

using engine_standin::Args;

#if defined(SIBLING_MRLG)
namespace {

// How much of the token the call log shows at most, ending at the position: a long run of
// full stops calls ExIN at each, and the log must not copy the run each time.
constexpr size_t kLoggedToken = 80;

std::string Seen(const char* position, const char* tokenStart) {
  if (position == nullptr || tokenStart == nullptr || tokenStart > position) return "";
  const size_t n = size_t(position - tokenStart) + 1;
  if (n <= kLoggedToken) return std::string(tokenStart, n);
  return "..." + std::string(position + 1 - kLoggedToken, kLoggedToken);
}

// The last question: its token and where in it. A check asks about a token at places further
// on in it (a run of full stops asks at each), and those questions take the script as the
// token's first question read it, so that a long run costs no look at the file per full stop.
struct Question {
  const char* token = nullptr;
  const char* position = nullptr;
};
thread_local Question t_last;

// The end of the text under check, as the language module set it (null: none).
thread_local const char* t_textEnd = nullptr;

}  // namespace

// The end of the text the next questions are about: ExIN reads nothing at or after it.
extern "C" STANDIN_API void ExTE(const char* end) { t_textEnd = end; }
static_assert(std::is_same_v<decltype(&ExTE), ExceptionTextEndFunction>);

// The text check's exception test at a '.', ':' or '@' of a token: recorded with the token up
// to that character and the character (at most its last kLoggedToken characters). A script
// line answers: n > 0 makes the address end n characters after the position, 0 says there is
// none, and nothing after the position is read. Without one the address finder answers, reading
// at most kAddressReach characters past the position, never at or past the end that ExTE set,
// and stopping at the first that no address holds (without ExTE, the text must end in a zero). The script is looked at again for each token: a
// question about the token of the last one, further on in it, takes the script as read then.
extern "C" STANDIN_API const char* ExIN(const char* position, const char* tokenStart) {
  std::string line;
  if (engine_standin::Logging()) line = "MRLG.ExIN \"" + Seen(position, tokenStart) + "\"";
  const bool sameToken = tokenStart == t_last.token && position > t_last.position;
  t_last = {tokenStart, position};
  const engine_standin::Answer a = sameToken ? engine_standin::CallAsRead("MRLG.ExIN", line)
                                             : engine_standin::Call("MRLG.ExIN", line);
  if (a.scripted) return a.value > 0 && position != nullptr ? position + a.value : nullptr;
  return engine_standin::FindAddressEnd(position, tokenStart, t_textEnd);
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
