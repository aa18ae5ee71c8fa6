// The names the engine stand-in resolves for modules and adapters (its name resolver). Each
// source file of the stand-in offers its own functions with one OfferNames object at file
// scope, so that features add names without touching a shared table:
//   const engine_standin::OfferNames kMenuNames{{"emXR", &emXR}, {"meXR", &meXR}};
// A name offered twice answers the first registration. Unknown names resolve to null.
#pragma once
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

}  // namespace engine_standin
