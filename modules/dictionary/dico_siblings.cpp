// The sibling function table: binding by name and the serialised wrappers through which
// the module calls the spelling and frequency modules.
#include <cstddef>
#include <type_traits>

#include "modules/dictionary/brev_dictionary_bindings/bound_functions.h"
#include "modules/dictionary/dico_state.h"

namespace dico {

ModuleState g_state;
SiblingFunctions g_raw;
SiblingFunctions g_sibling;

namespace {

// Holds the call semaphore for the duration of one sibling call.
class CallTurn {
 public:
  CallTurn() {
    if (bound::myWaitSemaphore != nullptr && g_state.callSemaphore != 0) {
      bound::myWaitSemaphore(g_state.callSemaphore, kSemaphoreForever);
    }
  }
  ~CallTurn() {
    if (bound::mySignalSemaphore != nullptr && g_state.callSemaphore != 0) {
      bound::mySignalSemaphore(g_state.callSemaphore);
    }
  }
  CallTurn(const CallTurn&) = delete;
  CallTurn& operator=(const CallTurn&) = delete;
};

// The serialised call of one raw function: waits for the call semaphore, calls, signals and
// hands the raw result back unchanged.
template <auto Member, typename Fn>
struct DICO_SerializedCall;
template <auto Member, typename R, typename... A>
struct DICO_SerializedCall<Member, R (*)(A...)> {
  static R Call(A... args) {
    CallTurn turn;
    return (g_raw.*Member)(args...);
  }
};

template <auto Member>
bool BindOne(const char* name, SiblingModule module, bool required, bool serialize) {
  intptr_t handle = module == SiblingModule::kSpelling  ? g_state.spelling
                    : module == SiblingModule::kGrammar ? g_state.grammar
                                                        : g_state.frequency;
  void* raw = handle != 0 && bound::myGetProcAddress != nullptr
                  ? bound::myGetProcAddress(handle, name)
                  : nullptr;
  using Fn = std::remove_reference_t<decltype(g_raw.*Member)>;
  g_raw.*Member = reinterpret_cast<Fn>(raw);
  if (raw == nullptr) {
    g_sibling.*Member = nullptr;
    return !required;
  }
  g_sibling.*Member = serialize ? &DICO_SerializedCall<Member, Fn>::Call : g_raw.*Member;
  return true;
}

}  // namespace

bool BindSiblingFunctions() {
  using M = SiblingModule;
  constexpr M kOrth = M::kSpelling;
  bool ok = true;
  // Every function is bound (no early exit), so that the table shows all that was found.
  ok &= BindOne<&SiblingFunctions::BdFLwO>("BdFLwO", kOrth, true, true);
  ok &= BindOne<&SiblingFunctions::BdAL>("BdAL", kOrth, true, true);
  ok &= BindOne<&SiblingFunctions::BTSwO>("BTSwO", kOrth, true, true);
  ok &= BindOne<&SiblingFunctions::SyEE>("SyEE", kOrth, true, true);
  ok &= BindOne<&SiblingFunctions::SyFE>("SyFE", kOrth, true, true);
  ok &= BindOne<&SiblingFunctions::FAWs>("FAWs", kOrth, true, true);
  ok &= BindOne<&SiblingFunctions::AlGc>("AlGc", kOrth, true, true);
  ok &= BindOne<&SiblingFunctions::gSfA>("gSfA", kOrth, true, true);
  ok &= BindOne<&SiblingFunctions::gSfG>("gSfG", kOrth, true, true);
  ok &= BindOne<&SiblingFunctions::DiSv>("DiSv", kOrth, true, true);
  ok &= BindOne<&SiblingFunctions::SMfFL>("SMfFL", kOrth, true, true);
  ok &= BindOne<&SiblingFunctions::WDaF>("WDaF", kOrth, true, true);
  ok &= BindOne<&SiblingFunctions::dcFI>("dcFI", kOrth, false, true);
  ok &= BindOne<&SiblingFunctions::gSfC>("gSfC", kOrth, false, true);
  ok &= BindOne<&SiblingFunctions::SpFd>("SpFd", kOrth, false, true);
  ok &= BindOne<&SiblingFunctions::CoCa>("CoCa", kOrth, false, true);
  ok &= BindOne<&SiblingFunctions::wTiP>("wTiP", M::kGrammar, true, false);
  ok &= BindOne<&SiblingFunctions::OwFq>("OwFq", M::kFrequency, false, true);
  if (!ok) ClearSiblingFunctions();
  return ok;
}

void ClearSiblingFunctions() {
  g_raw = SiblingFunctions{};
  g_sibling = SiblingFunctions{};
}

}  // namespace dico
