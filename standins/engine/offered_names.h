// The names the engine stand-in resolves for modules and adapters (its name resolver). Each
// source file of the stand-in offers its own functions with one OfferNames object at file
// scope, so that features add names without touching a shared table:
//   const engine_standin::OfferNames kMenuNames{{"emXR", &emXR}, {"meXR", &meXR}};
// A name offered twice answers the first registration. Unknown names resolve to null.
#pragma once
#include <cstdint>
#include <initializer_list>

namespace engine_standin {

struct OfferedName {
  const char* name;
  void* function;
  template <typename F>
  OfferedName(const char* n, F* f) : name(n), function(reinterpret_cast<void*>(f)) {}
};

class OfferNames {
 public:
  OfferNames(std::initializer_list<OfferedName> names);
};

// The address offered under name, or null.
void* FindOffered(const char* name);

// Entries that answer by selector (ifXR, glXR ...) hand some selectors to the feature that
// serves them: a file offers its selectors with one OfferSelectors object at file scope:
//   const engine_standin::OfferSelectors kDicoQueries{"ifXR", {-6, 89}, &ServeQuery};
// The entry asks FindSelector first and answers as before when no feature took the selector.
// The server gets the entry's arguments; an address argument arrives in full width.
using SelectorServer = intptr_t (*)(int32_t selector, int32_t kind, intptr_t argument);
class OfferSelectors {
 public:
  OfferSelectors(const char* entry, std::initializer_list<int32_t> selectors,
                 SelectorServer server);
};
SelectorServer FindSelector(const char* entry, int32_t selector);

// Marks an entry that callers reach in two call forms (ifXR: an int32_t or a pointer-wide third
// argument), so that the sanitizer's function-type check does not take either for a mistake.
#if defined(__clang__)
#define ENGINE_TWO_CALL_FORMS __attribute__((no_sanitize("function")))
#else
#define ENGINE_TWO_CALL_FORMS
#endif

}  // namespace engine_standin
