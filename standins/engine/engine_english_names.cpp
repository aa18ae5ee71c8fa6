// The engine names that the English module binds but never calls: each is an export of its
// own that records the call and answers 0 (null, nothing done). They stand behind every
// offered name, so a feature that serves one of them later takes its place (and removes it
// from this list).
#include <cstring>
#include <string>

#include "standins/engine/engine_english.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

#define BREV_UNSERVED_NAMES(X)                                                                     \
  X(mtnGPA)                                                                                        \
  X(TIFN)                                                                                          \
  X(mtnMSG) X(mtnMsg) X(FSXR) X(caCT) X(kEL) \
      X(kIDiL) X(kDDiL) X(kFCOf) X(kGLCfL) X(kSCfL) X(kCLOf) X(kSLOb) X(RmBI)      \
          X(RmAB) X(HdAc) X(HdFr) X(BF_NewEmptyBlocFile) X(BF_SetBlocSize) X(BF_DelBloc)           \
              X(BF_DirList) X(BF_FreeDirList) X(mELI) X(rELiOR)    \
                  X(WC3D)

// Arguments are not read: the callers' forms differ, and none of them is served.
#define BREV_UNSERVED_FUNCTION(name)            \
  extern "C" STANDIN_API intptr_t name() {      \
    engine_standin::LogCall(#name " unserved"); \
    return 0;                                   \
  }
BREV_UNSERVED_NAMES(BREV_UNSERVED_FUNCTION)

namespace engine_standin {
namespace {

struct Unserved {
  const char* name;
  void* function;
};
#define BREV_UNSERVED_ENTRY(name) {#name, reinterpret_cast<void*>(&::name)},
const Unserved kUnserved[] = {BREV_UNSERVED_NAMES(BREV_UNSERVED_ENTRY)};

}  // namespace

void* FindUnserved(const char* name) {
  if (name == nullptr) return nullptr;
  for (const Unserved& u : kUnserved) {
    if (std::strcmp(u.name, name) == 0) return u.function;
  }
  return nullptr;
}

void* ResolveName(intptr_t context, const char* name) {
  bool module = false;
  void* exported = ResolveModuleExport(context, name, &module);
  if (module) return exported;
  if (void* offered = FindOffered(name)) return offered;
  return FindUnserved(name);
}

}  // namespace engine_standin
